#include "platform/DebugLog.h"

namespace zlv {

void open_log(const QString& /*path*/) {}
void write_log(const QString& /*text*/) {}
void close_log() {}

} // namespace zlv
