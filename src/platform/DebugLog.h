#pragma once
// The debug log called at every step of device operations. It writes nothing: the texts are
// diagnostics only. A test can watch them through a sink.

#include <QString>

#include <functional>

namespace zlv {

void open_log(const QString& path);
void write_log(const QString& text);
void close_log();

// Receives every write_log text (from whichever thread writes it); empty to remove. Returns once
// no call of the earlier sink is running. The sink may call code that logs or locks (it runs
// outside the log's lock), but must not set the sink itself.
void SetLogSink(std::function<void(const QString&)> sink);

} // namespace zlv
