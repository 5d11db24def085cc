#pragma once
// The LAN face of the device emulator: a UDP server, bound to the one address it is given, that
// answers as a networked controller with its removable and built-in module.

#include "emulator/EmulatorFace.h"
#include "emulator/FaultPlan.h"
#include "emulator/FlashModule.h"
#include "emulator/LanController.h"

#include <atomic>
#include <string>
#include <thread>

namespace zlv {

class TLanFace : public TEmulatorFace {
public:
    ~TLanFace() override;
    void AddOptions(QCommandLineParser& parser) override;
    bool Configure(const QCommandLineParser& parser, const TEmulatorCommon& common,
                   QString& error) override;
    bool Active() const override { return !address_.empty(); }
    bool Start(QString& error) override;
    void Idle() override;
    void Stop() override;

private:
    struct Module {
        std::shared_ptr<TFlashModule> flash;
        QString path;
        int64_t saved_changes = 0;
        int64_t seen_changes = 0;
    };
    bool configureModule(const QCommandLineParser& parser, const QString& kind, Module& m,
                         QString& error);
    void saveIfSettled(Module& m, bool force);
    void serve();

    std::string address_;
    uint16_t port_ = 0;
    uint32_t full_version_ = 0x01000000;
    int hold_timeout_ms_ = 10000;
    TEmulatorCommon common_;
    TFaultConfig faults_;
    Module smp_, wmp_;
    int fd_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace zlv
