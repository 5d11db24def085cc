// The fake link over the flash model in memory: the contract's reference, without sockets.

#include "LinkRig.h"
#include "support/FakeLink.h"

namespace zlv::test {

namespace {

// A fake link that tells its rig when it goes, so the rig never reaches a destroyed device.
class RigFakeLink : public TFakeLink {
public:
    RigFakeLink(uint8_t status, RigFakeLink** slot) : TFakeLink(status), slot_(slot) {}
    ~RigFakeLink() override {
        if (*slot_ == this) *slot_ = nullptr;
    }

private:
    RigFakeLink** slot_;
};

class FakeRig : public LinkRig {
public:
    bool startDevice(std::optional<uint8_t> status) override {
        on_ = true;
        status_ = status;
        if (last_) last_->SetAnswers(true);
        return true;
    }
    void stopDevice() override {
        on_ = false;
        if (last_) last_->SetAnswers(false);
    }
    TDevicePtr<TDeviceClass> makeDevice() override {
        auto dev =
            std::make_unique<RigFakeLink>(status_.value_or(TFlashModule::kStatusBrelk), &last_);
        dev->SetAnswers(on_);
        dev->SetModuleSeated(status_.has_value());
        last_ = dev.get();
        TDevicePtr<TDeviceClass> device(dev.release());
        device->AfterConstruction();
        // The real links probe the device once when they are made; so does this one.
        device->DeviceOpen();
        device->DeviceClose();
        return device;
    }
    bool pullModule() override {
        if (!last_) return false;
        last_->SetModuleSeated(false);
        last_->FailFromCall(1);
        return true;
    }
    bool hasNotifier() const override { return false; }

private:
    bool on_ = false;
    std::optional<uint8_t> status_;
    RigFakeLink* last_ = nullptr; // the device the last makeDevice made, while it lives
};

} // namespace

std::unique_ptr<LinkRig> MakeFakeRig() {
    return std::make_unique<FakeRig>();
}

} // namespace zlv::test
