/*
 * Sends each log line first to the capture sink when one is set, then to stderr, then, when a log
 * file is set, appends it there after an ISO timestamp.
 */
#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>

namespace foundation {
namespace {
LogSink &sink()
{
    static LogSink s;
    return s;
}
QString &logFile()
{
    static QString f;
    return f;
}
} // namespace

void NSLog(const QString &line)
{
    if (sink())
        sink()(line);
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    if (!logFile().isEmpty()) {
        // The file is opened anew for each line, so a failed open drops only that line from the
        // file.
        QFile f(logFile());
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            f.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' + bytes + '\n');
        }
    }
}

LogSink setLogSink(LogSink s)
{
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void setLogFile(const QString &path) { logFile() = path; }

} // namespace foundation
