/*
 * Keeps the modal session's window in front. The constructor installs the wheel handling, and
 * awakeFromNib subscribes to key-window notifications, which the destructor removes. Beginning a
 * session holds its window in a QPointer, which turns null if the window is destroyed, and ending
 * the session drops it. While a modal run is going on and another window becomes key,
 * windowDidBecomeKey brings the held window back to the front.
 */
#include "toolkit/app/BugFixApplication.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"
#include "toolkit/MouseWheel.h"

BugFixApplication::BugFixApplication() { Hacked_NSWin32EventHandler::load(); }

BugFixApplication::~BugFixApplication() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void BugFixApplication::awakeFromNib()
{
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, [this](const foundation::Notification &n) { windowDidBecomeKey(n); },
        QStringLiteral("NSWindowDidBecomeKeyNotification"));
}

void BugFixApplication::releaseModalWindow()
{
    theModalWindow = nullptr;
    hWnd = nullptr;
}

appkit::NSModalSession BugFixApplication::beginModalSessionForWindow(appkit::Window *window)
{
    // Clears any previous window, and also a native handle stored by beginModalSessionWithHWND.
    releaseModalWindow();
    theModalWindow = window;
    return ZELApplicationOC::beginModalSessionForWindow(window);
}

int BugFixApplication::runModalSession(appkit::NSModalSession session)
{
    return ZELApplicationOC::runModalSession(session);
}

void BugFixApplication::endModalSession(appkit::NSModalSession session)
{
    releaseModalWindow();
    ZELApplicationOC::endModalSession(session);
}

void BugFixApplication::windowDidBecomeKey(const foundation::Notification &notification)
{
    // Acts only during a modal run, and only when the window that became key is not the held one.
    if (isRunningModal() && theModalWindow && notification.object != static_cast<const void *>(theModalWindow.data()))
        theModalWindow->makeKeyAndOrderFront(this);
}
