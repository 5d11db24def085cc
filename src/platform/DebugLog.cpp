#include "platform/DebugLog.h"

#include <mutex>

namespace zlv {

namespace {
// Recursive: a sink may call code that logs in turn (a test closing a device from its sink);
// holding the lock while the sink runs means none runs once SetLogSink has removed it.
std::recursive_mutex g_sink_lock;
std::function<void(const QString&)> g_sink;
} // namespace

void open_log(const QString&) {}
void close_log() {}

void write_log(const QString& text) {
    std::lock_guard lock(g_sink_lock);
    if (g_sink) g_sink(text);
}

void SetLogSink(std::function<void(const QString&)> sink) {
    std::lock_guard lock(g_sink_lock);
    g_sink = std::move(sink);
}

} // namespace zlv
