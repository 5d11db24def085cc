// The LAN link against the emulator program's networked controller, on the loopback only.

#include "LinkRig.h"
#include "links/lan/LANDeviceUnit.h"
#include "support/EmulatorProcess.h"

namespace zlv::test {

namespace {

class LanRig : public LinkRig {
public:
    bool startDevice(std::optional<uint8_t> status) override { return start(status, {}); }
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

    bool hasFaultPlan() const override { return true; }
    bool startFaultyDevice(uint8_t status, const QString& image, TReplyFault fault) override {
        // Command 61 asks for module data.
        QStringList f{QStringLiteral("--smp-image"), image, QStringLiteral("--lan-fault-cmd"),
                      QStringLiteral("61")};
        switch (fault) {
        case TReplyFault::Late:
            f << QStringLiteral("--lan-delay") << QStringLiteral("20")
              << QStringLiteral("--lan-delay-ms") << QStringLiteral("150");
            break;
        case TReplyFault::Lost:
            f << QStringLiteral("--lan-lose-every") << QStringLiteral("40");
            break;
        case TReplyFault::Corrupted:
            f << QStringLiteral("--lan-corrupt") << QStringLiteral("5");
            break;
        case TReplyFault::Vanish:
            f << QStringLiteral("--lan-silent-after") << QStringLiteral("60");
            break;
        }
        return start(status, f);
    }
    // A lost or damaged data reply is asked for again from the same place.
    TDeviceError outcomeUnder(TReplyFault fault) const override {
        return fault == TReplyFault::Vanish ? deOperationError : deOK;
    }

private:
    bool start(std::optional<uint8_t> status, const QStringList& extra) {
        // The same port again after a restart, so a device object made earlier finds it.
        const QString where = QStringLiteral("127.0.0.1:%1").arg(port_);
        QStringList args{QStringLiteral("--lan"), where, QStringLiteral("--busy-us"),
                         QStringLiteral("200")};
        if (status) args << QStringLiteral("--smp-status") << QString::number(*status);
        const QString line = emulator_.launch(args + extra);
        if (!line.startsWith(QStringLiteral("lan listening"))) return false;
        port_ = static_cast<uint16_t>(line.section(u':', -1).toUInt());
        return port_ != 0;
    }

    uint16_t port_ = 0;
    EmulatorProcess emulator_;
};

} // namespace

std::unique_ptr<LinkRig> MakeLanRig() {
    return std::make_unique<LanRig>();
}

} // namespace zlv::test
