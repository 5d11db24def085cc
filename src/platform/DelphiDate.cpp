/*
 * Converts between QDateTime and day counts from 1899-12-30, with whole days plus a fraction for
 * the time of day, by way of local time; delphiNow gives the current local time in that form.
 */
#include "platform/DelphiDate.h"

#include <cmath>

namespace zlv {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime toDelphiDate(const QDateTime& local) {
    const QDateTime l = local.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(l.date()));
    const double frac = l.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight, with the whole part
    // negative: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDelphiDate(TDateTime value) {
    // Values that are not finite, or whose magnitude exceeds 3e6 days, give an invalid QDateTime.
    if (!std::isfinite(value) || std::fabs(value) > 3e6) return {};
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    // Rounding can reach a full day: 0.9999999999 rounds to 86400000 ms, which becomes midnight of
    // the next day.
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime delphiNow() {
    return toDelphiDate(QDateTime::currentDateTime());
}

} // namespace zlv
