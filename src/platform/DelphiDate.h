#pragma once
// Date values as the controllers' tools store them: days since 1899-12-30, the fraction being
// the time of day.

#include <QDateTime>

namespace zlv {

using TDateTime = double;

TDateTime toDelphiDate(const QDateTime& local);
QDateTime fromDelphiDate(TDateTime value);
TDateTime delphiNow();

} // namespace zlv
