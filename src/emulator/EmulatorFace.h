#pragma once
// One face of the device emulator: a device that answers on some channel (the networked
// controller on UDP, the USB programmer behind our driver library). The program's main parses
// the command line, lets every face take its options, starts the faces that were asked for and
// stops them on SIGINT or SIGTERM. A new face plugs in by implementing this interface and adding
// one line to the face list in EmulatorMain.cpp.

#include <QCommandLineParser>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace zlv {

// An option's name; the names are plain ASCII.
inline QString OptionName(const char* name) {
    return QString::fromLatin1(name);
}

// A whole number as an option gives it (decimal, 0x… hexadecimal, 0… octal) within min … max.
inline bool ParseOptionNumber(const QString& text, int64_t min, int64_t max, int64_t& value) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 0);
    if (!ok || v < min || v > max) return false;
    value = v;
    return true;
}

// Options every face may use.
struct TEmulatorCommon {
    uint64_t seed = 1;   // of every pseudo-random choice (fault injection)
    int64_t busy_us = 0; // how long a module stays busy after an erase or a page write
};

class TEmulatorFace {
public:
    virtual ~TEmulatorFace() = default;
    // Adds the face's own options (each documented, so --help shows them).
    virtual void AddOptions(QCommandLineParser& parser) = 0;
    // Takes the face's options; false with a message when they are wrong.
    virtual bool Configure(const QCommandLineParser& parser, const TEmulatorCommon& common,
                           QString& error) = 0;
    // Whether the command line asked for this face.
    virtual bool Active() const = 0;
    // Opens the face's channel and starts serving on a thread of its own; prints one line that
    // says where it listens. False with a message when it cannot.
    virtual bool Start(QString& error) = 0;
    // Called about twice a second on the main thread: a chance to save changed module images.
    virtual void Idle() {}
    // Stops serving and saves what must persist.
    virtual void Stop() = 0;
};

std::unique_ptr<TEmulatorFace> MakeLanFace();
std::unique_ptr<TEmulatorFace> MakeUsbFace();

} // namespace zlv
