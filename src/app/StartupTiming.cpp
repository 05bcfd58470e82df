/*
 * Prints start-up stages as milliseconds since the launch time read from DEVADA_STARTUP_TIMING,
 * and can end the program after a window's first paint.
 */
#include "app/StartupTiming.h"

#include "platform/appkit/Window.h"

#include <QWidget>
#include <chrono>
#include <cstdio>

namespace startuptiming {

namespace {
qint64 launchNs()
{
    // Read once and kept. A missing or non-numeric value gives 0, which turns all timing off.
    static const qint64 launch = qEnvironmentVariable("DEVADA_STARTUP_TIMING").toLongLong();
    return launch;
}
} // namespace

bool enabled() { return launchNs() > 0; }

void mark(const char *stage)
{
    if (!enabled())
        return;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Launch at 1000000000 ns and now at 1234500000 ns prints "stage interface 234.5".
    std::printf("stage %s %.1f\n", stage, double(now - launchNs()) / 1e6);
    std::fflush(stdout);
}

void endAfterFirstPaint(QWidget *window, void (*end)())
{
    if (!enabled() || !window)
        return;
    appkit::afterNextPaint(window, [end] {
        mark("shown");
        end();
    });
}

} // namespace startuptiming
