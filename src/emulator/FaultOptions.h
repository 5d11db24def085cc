#pragma once
// The command-line options of a face's fault plan, written once for every face: each face
// names its prefix (--lan-lose, --usb-lose, …), how its device goes silent and which request
// codes its filter takes.

#include "emulator/FaultPlan.h"

#include <QCommandLineParser>
#include <QString>

namespace zlv {

struct TFaultOptionSet {
    const char* prefix; // "lan": --lan-lose, --lan-delay, …
    bool stale;         // whether the channel can deliver an old reply again
    const char* silent; // option name of "nothing more after N requests"
    const char* silent_help;
    const char* filter; // option name of the request codes the faults apply to
    const char* filter_help;
};

void AddFaultOptions(QCommandLineParser& parser, const TFaultOptionSet& set);
// Takes the options into config; false with a message when one is wrong.
bool ConfigureFaults(const QCommandLineParser& parser, const TFaultOptionSet& set,
                     TFaultConfig& config, QString& error);

} // namespace zlv
