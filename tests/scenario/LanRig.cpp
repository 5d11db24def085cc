// The LAN link against the emulator program's networked controller, on the loopback only.

#include "LinkRig.h"
#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"

namespace zlv::test {

namespace {

class LanRig : public LinkRig {
public:
    bool startDevice(std::optional<uint8_t> status) override {
        // The same port again after a restart, so a device object made earlier finds it.
        const QString where = QStringLiteral("127.0.0.1:%1").arg(port_);
        QStringList args{QStringLiteral("--lan"), where, QStringLiteral("--busy-us"),
                         QStringLiteral("200")};
        if (status) args << QStringLiteral("--smp-status") << QString::number(*status);
        const QString line = emulator_.launch(args);
        if (!line.startsWith(QStringLiteral("lan listening"))) return false;
        port_ = static_cast<uint16_t>(line.section(u':', -1).toUInt());
        return port_ != 0;
    }
    void stopDevice() override { emulator_.stop(); }
    TDevicePtr<TDeviceClass> makeDevice() override {
        // Before any start there is no port yet: a closed loopback port stands for "nothing".
        auto dev = MakeDevice<TLANDeviceClass>("127.0.0.1", port_ ? port_ : uint16_t(9));
        dev->SetDevSubtype(dstSMP);
        return dev;
    }
    bool pullModule() override {
        emulator_.kill();
        return true;
    }
    bool hasNotifier() const override { return false; }

private:
    uint16_t port_ = 0;
    EmulatorProcess emulator_;
};

} // namespace

std::unique_ptr<LinkRig> MakeLanRig() {
    return std::make_unique<LanRig>();
}

} // namespace zlv::test
