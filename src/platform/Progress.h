#pragma once
// The progress indicator the core reports to (position 0-100); the window adapts a progress bar.

namespace zlv {
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void SetPosition(int percent) = 0;
};
} // namespace zlv
