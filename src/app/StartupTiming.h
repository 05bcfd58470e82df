#pragma once
// Start-up measurement, for the benchmark only. When DEVADA_STARTUP_TIMING holds the time
// the process was launched (nanoseconds since the epoch, e.g. `date +%s%N`), the program
// prints the end of each start-up stage in milliseconds since that launch, and ends once the
// main window has been painted after the start-up sequence.
class QWidget;

namespace startuptiming {

bool enabled();
// Prints "stage <name> <milliseconds>".
void mark(const char *stage);
// After the next paint of `window`: marks "shown" and runs `end`.
void endAfterFirstPaint(QWidget *window, void (*end)());

} // namespace startuptiming
