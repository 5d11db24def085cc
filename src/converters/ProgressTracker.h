#pragma once
// Reports item i of n as round(100 * i / n) to a progress indicator, calling it only when the
// shown value changes, so a converter can report every character for the cost of a compare.

#include "platform/Progress.h"

#include <QtGlobal>

#include <limits>

namespace zlv {

class ProgressTracker {
public:
    ProgressTracker(TProgress* progress, qsizetype total) : progress_(progress), total_(total) {
        if (progress_) progress_->SetPosition(0);
        if (!progress_ || total_ <= 0)
            next_ = kNever;
        else
            next_ = threshold(0);
    }
    // Back to 0 however the work ends, also when an exception leaves it.
    ~ProgressTracker() {
        if (progress_ && shown_ != 0) progress_->SetPosition(0);
    }
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;

    // i is the 1-based number of the item being worked on.
    void step(qsizetype i) {
        if (i >= next_) advance(i);
    }
    // The same as step(i) for every i from first to last, in order, at the cost of the values
    // that actually change: lets a caller report a whole run of items at once.
    void stepRange(qsizetype first, qsizetype last) {
        while (next_ <= last)
            advance(next_ < first ? first : next_);
    }

private:
    static constexpr qsizetype kNever = std::numeric_limits<qsizetype>::max();

    // round(100 * i / n), halves rounded up.
    int percent(qsizetype i) const {
        if (i >= total_) return 100;
        return static_cast<int>((200 * i + total_) / (2 * total_));
    }
    // The first item whose rounded value exceeds p.
    qsizetype threshold(int p) const {
        if (p >= 100) return kNever;
        const qsizetype num = total_ * (2 * p + 1);
        return (num + 199) / 200;
    }
    void advance(qsizetype i) {
        const int p = percent(i);
        if (p != shown_) {
            shown_ = p;
            progress_->SetPosition(p);
        }
        next_ = threshold(p);
    }

    TProgress* progress_;
    qsizetype total_;
    qsizetype next_ = kNever;
    int shown_ = 0;
};

} // namespace zlv
