// zelvane-emulator: devices without hardware. Each face answers as one kind of device; the
// module contents live in raw image files.

#include "emulator/EmulatorFace.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <ctime>

using namespace zlv;

namespace {

// Prints the message after the program name to stderr and returns 2, which main passes on as the
// exit status.
int failWith(const QString& message) {
    QTextStream(stderr) << QStringLiteral("zelvane-emulator: ") << message << u'\n';
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Every thread started from here on inherits the blocked signals; main takes them itself.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // SIGHUP is in the set as well, so it also ends the wait loop below.
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvane-emulator"));

    // The order of this list is the order in which options are added, faces are configured and
    // faces start.
    std::vector<std::unique_ptr<TEmulatorFace>> faces;
    faces.push_back(MakeLanFace());
    faces.push_back(MakeUsbFace());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Emulates the devices Zelvane talks to, so that every module operation works without "
        "hardware. Runs until SIGINT or SIGTERM; module images are saved when they change and "
        "at exit."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seed"),
                      QStringLiteral("Seed of the pseudo-random fault choices (default 1)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("busy-us"),
                      QStringLiteral("Microseconds a module stays busy (ready bit clear) after "
                                     "an erase or a page write (default 0)."),
                      QStringLiteral("US")});
    for (auto& f : faces)
        f->AddOptions(parser);
    // process handles --help and unknown options itself and exits the program.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return failWith(QStringLiteral("unexpected argument '%1' (see --help)")
                            .arg(parser.positionalArguments().first()));

    TEmulatorCommon common;
    int64_t v = 0;
    if (parser.isSet(QStringLiteral("seed"))) {
        // The seed must lie in 0 … INT64_MAX, so a negative value is refused.
        if (!ParseOptionNumber(parser.value(QStringLiteral("seed")), 0, INT64_MAX, v))
            return failWith(QStringLiteral("--seed: a number is expected"));
        common.seed = uint64_t(v);
    }
    if (parser.isSet(QStringLiteral("busy-us"))) {
        if (!ParseOptionNumber(parser.value(QStringLiteral("busy-us")), 0, 10'000'000, v))
            return failWith(QStringLiteral("--busy-us: 0 to 10000000 is expected"));
        common.busy_us = v;
    }

    bool any = false;
    // Every face is configured, active or not, so a wrong option of any face fails before anything
    // starts.
    for (auto& f : faces) {
        QString error;
        if (!f->Configure(parser, common, error)) return failWith(error);
        any = any || f->Active();
    }
    if (!any)
        return failWith(
            QStringLiteral("nothing to emulate: give --lan ADDR:PORT or --usb (see --help)"));

    for (auto& f : faces) {
        if (!f->Active()) continue;
        QString error;
        if (!f->Start(error)) {
            // Stop is called on every face, including faces that were not started or are not
            // active.
            for (auto& g : faces)
                g->Stop();
            return failWith(error);
        }
    }

    for (;;) {
        const timespec tick{0, 500'000'000};
        // Waits at most half a second for a stop signal; a timeout gives -1, and the active faces
        // then get their Idle call.
        const int sig = sigtimedwait(&stop_signals, nullptr, &tick);
        if (sig > 0) break;
        for (auto& f : faces)
            if (f->Active()) f->Idle();
    }
    for (auto& f : faces)
        f->Stop();
    return 0;
}
