#pragma once
namespace zlv { class TProgress { public: virtual ~TProgress() = default; virtual void SetPosition(int percent) = 0; }; }
