/*
 * Turns a face's TFaultOptionSet into command-line options and reads them back into a
 * TFaultConfig. One knob table serves both steps, so each fault option's name, help text and range
 * are written once. The stale knob exists only for sets whose stale flag is true. Knob options get
 * the set's prefix, while the silent and filter options use their names as given.
 */
#include "emulator/FaultOptions.h"

#include "emulator/EmulatorFace.h"

#include <functional>

namespace zlv {

namespace {

QString named(const TFaultOptionSet& set, const char* name) {
    // Example: prefix "lan" and name "lose" give "lan-lose".
    return QString::fromLatin1(set.prefix) + u'-' + QString::fromLatin1(name);
}

struct Knob {
    const char* name;
    const char* help;
    const char* value;
    int64_t min, max;
    // Stores a value that has already been range-checked into its field of the config.
    std::function<void(TFaultConfig&, int64_t)> set;
};

std::vector<Knob> knobs(const TFaultOptionSet& set) {
    std::vector<Knob> k = {
        {"lose", "Fault: lose this percentage of replies.", "PCT", 0, 100,
         [](TFaultConfig& c, int64_t v) { c.lose = int(v); }},
        {"lose-every", "Fault: lose every N-th reply.", "N", 0, 1 << 30,
         [](TFaultConfig& c, int64_t v) { c.lose_every = int(v); }},
        {"delay", "Fault: delay this percentage of replies by the delay time.", "PCT", 0, 100,
         [](TFaultConfig& c, int64_t v) { c.delay = int(v); }},
        {"delay-ms", "Delay of a delayed reply (default 300).", "MS", 0, 60000,
         [](TFaultConfig& c, int64_t v) { c.delay_time = std::chrono::milliseconds(v); }},
        {"corrupt", "Fault: change one byte in this percentage of replies.", "PCT", 0, 100,
         [](TFaultConfig& c, int64_t v) { c.corrupt = int(v); }},
        {"refuse", "Fault: refuse (and do not carry out) this percentage of requests.", "PCT", 0,
         100, [](TFaultConfig& c, int64_t v) { c.refuse = int(v); }},
    };
    if (set.stale)
        k.push_back({"stale",
                     "Fault: before this percentage of replies, send the previous reply "
                     "again.",
                     "PCT", 0, 100, [](TFaultConfig& c, int64_t v) { c.stale = int(v); }});
    return k;
}

} // namespace

void AddFaultOptions(QCommandLineParser& p, const TFaultOptionSet& set) {
    for (const Knob& k : knobs(set))
        p.addOption(
            {named(set, k.name), QString::fromLatin1(k.help), QString::fromLatin1(k.value)});
    p.addOption({QString::fromLatin1(set.silent), QString::fromLatin1(set.silent_help),
                 QStringLiteral("N")});
    p.addOption({QString::fromLatin1(set.filter), QString::fromLatin1(set.filter_help),
                 QStringLiteral("LIST")});
}

bool ConfigureFaults(const QCommandLineParser& p, const TFaultOptionSet& set, TFaultConfig& config,
                     QString& error) {
    // On a bad value, the error names the option and its bounds, and parsing stops there.
    auto number = [&](const QString& name, int64_t min, int64_t max, int64_t& v) {
        if (ParseOptionNumber(p.value(name), min, max, v)) return true;
        error =
            QStringLiteral("--%1: a number from %2 to %3 is expected").arg(name).arg(min).arg(max);
        return false;
    };
    for (const Knob& k : knobs(set)) {
        const QString name = named(set, k.name);
        int64_t v = 0;
        // Options that are not given keep the values config already has.
        if (!p.isSet(name)) continue;
        if (!number(name, k.min, k.max, v)) return false;
        // When a later option fails, config keeps the knobs set before it.
        k.set(config, v);
    }
    const QString silent = QString::fromLatin1(set.silent);
    if (p.isSet(silent)) {
        int64_t v = 0;
        // The upper bound is 2^40 requests; negative values are refused, so -1 (never silent) can
        // only be the default.
        if (!number(silent, 0, 1LL << 40, v)) return false;
        config.silent_after = v;
    }
    const QString filter = QString::fromLatin1(set.filter);
    if (p.isSet(filter)) {
        // Codes are separated by commas, with empty parts skipped and each part trimmed. Like the
        // numbers, they may be hexadecimal or octal, and a repeated code is stored once.
        for (const QString& c : p.value(filter).split(u',', Qt::SkipEmptyParts)) {
            int64_t v = 0;
            if (!ParseOptionNumber(c.trimmed(), 0, 255, v)) {
                error = QStringLiteral("--%1: codes 0..255 are expected").arg(filter);
                return false;
            }
            config.commands.insert(int(v));
        }
    }
    return true;
}

} // namespace zlv
