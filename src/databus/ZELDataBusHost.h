#pragma once
// What the data bus asks of the application it serves: the application's title, the main
// window's title during a fetch, the error panel of a failed procedure and the wait cursor.
// The application base implements it with widgets; the bus itself needs none. A bus without
// a host touches no title or cursor and writes a failed procedure's error to the log.
#include <QString>

class ZELDataBusHost {
public:
    virtual ~ZELDataBusHost() = default;
    // The application's title, put back on the main window after a fetch.
    virtual QString superTitle() const = 0;
    // Shows `title` on the main window (nothing when there is none).
    virtual void setMainWindowTitle(const QString &title) = 0;
    // Shows a modal alert panel with one button; returns once the user has closed it.
    virtual void runDataBusAlert(const QString &title, const QString &message, const QString &button) = 0;
    // The wait cursor around a fetch; stopping brings the arrow back at once.
    virtual void startDataBusWaitCursor() = 0;
    virtual void stopDataBusWaitCursor() = 0;
};
