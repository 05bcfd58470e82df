#pragma once
// The platform log: one line per call, to stderr and, when set, to a file.
// Tests may capture lines with a sink.
#include <QString>
#include <functional>

namespace foundation {

void NSLog(const QString &line);

// Replaces the capture sink (null: none). Returns the previous one.
using LogSink = std::function<void(const QString &)>;
LogSink setLogSink(LogSink sink);
// Also appends every line to this file (empty: no file).
void setLogFile(const QString &path);

} // namespace foundation
