#include "app/StartupTiming.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace startuptiming {

namespace {
qint64 launchNs()
{
    static const qint64 launch = qEnvironmentVariable("DEVADA_STARTUP_TIMING").toLongLong();
    return launch;
}

class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget *window, void (*end)()) : QObject(window), m_end(end) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // The paint itself is done once the event is handled: end after it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    mark("shown");
                    m_end();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void (*m_end)();
    bool m_done = false;
};
} // namespace

bool enabled() { return launchNs() > 0; }

void mark(const char *stage)
{
    if (!enabled())
        return;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::printf("stage %s %.1f\n", stage, double(now - launchNs()) / 1e6);
    std::fflush(stdout);
}

void endAfterFirstPaint(QWidget *window, void (*end)())
{
    if (!enabled() || !window)
        return;
    window->installEventFilter(new PaintWatcher(window, end));
}

} // namespace startuptiming
