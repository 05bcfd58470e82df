#pragma once
// Keeps the window of the running modal session in front: the window is held while its
// session runs, and brought back to the front when another window becomes key.
#include "base/ZELApplicationOC.h"
#include "platform/appkit/Window.h"

#include <QPointer>

namespace foundation {
struct Notification;
}

class BugFixApplication : public ZELApplicationOC {
    Q_OBJECT
public:
    // Installs the mouse-wheel handling for the whole program.
    BugFixApplication();
    ~BugFixApplication() override;

    // Registers windowDidBecomeKey for every window's "NSWindowDidBecomeKeyNotification".
    void awakeFromNib() override;

    appkit::NSModalSession beginModalSessionForWindow(appkit::Window *window) override;
    int runModalSession(appkit::NSModalSession session) override;
    void endModalSession(appkit::NSModalSession session) override;
    void beginModalSessionWithHWND(void *handle) { hWnd = handle; }
    void endHWNDModalSession() { hWnd = nullptr; }

    void windowDidBecomeKey(const foundation::Notification &notification);

    appkit::Window *heldModalWindow() const { return theModalWindow; }
    void *nativeHandle() const { return hWnd; }

private:
    void releaseModalWindow();

    QPointer<appkit::Window> theModalWindow;
    void *hWnd = nullptr;
};
