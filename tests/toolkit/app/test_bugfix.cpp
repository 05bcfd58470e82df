/*
 * Tests BugFixApplication's modal handling. Only the innermost modal window is held, and an HWND
 * session clears the native handle once a window session begins. With the key-window observer
 * registered through awakeFromNib, the modal panel is made key again when another window takes
 * focus; without the observer, the other window keeps it.
 */
#include "toolkit/app/BugFixApplication.h"

#include "platform/appkit/Window.h"
#include "support/DevadaTestBundle.h"

#include <QApplication>

namespace {

// A subclass that keeps the inherited awakeFromNib, so the key-window observer is registered.
class WithObserver : public BugFixApplication {
public:
    // The inherited awakeFromNib is called so that the observer gets registered.
    WithObserver() { BugFixApplication::awakeFromNib(); }
};

TEST(BugFixApplication, HoldsTheInnermostModalWindowOnly)
{
    testsupport::DevadaTestBundle bundle;
    BugFixApplication app;
    appkit::Window outer, inner;
    appkit::NSModalSession s1 = app.beginModalSessionForWindow(&outer);
    EXPECT_EQ(app.heldModalWindow(), &outer);
    app.beginModalSessionWithHWND(reinterpret_cast<void *>(0x1234));
    appkit::NSModalSession s2 = app.beginModalSessionForWindow(&inner);
    EXPECT_EQ(app.heldModalWindow(), &inner);
    // The window session begun after the HWND session leaves no native handle.
    EXPECT_EQ(app.nativeHandle(), nullptr);
    app.endModalSession(s2);
    // Ending the inner session leaves nothing held, not the outer window.
    EXPECT_EQ(app.heldModalWindow(), nullptr); // the outer window is not held again
    app.endModalSession(s1);
    EXPECT_EQ(app.heldModalWindow(), nullptr);
}

TEST(BugFixApplication, BringsTheModalWindowBackWhenObserving)
{
    testsupport::DevadaTestBundle bundle;
    appkit::Window panel, other;
    panel.show();
    other.show();
    {
        WithObserver app;
        appkit::NSModalSession s = app.beginModalSessionForWindow(&panel);
        // Another window takes focus; after the events run, the observer returns focus to the
        // modal panel.
        other.makeKeyAndOrderFront();
        QApplication::processEvents();
        EXPECT_EQ(app.keyWindow(), &panel);
        app.endModalSession(s);
    }
    {
        BugFixApplication plain; // observer not registered
        appkit::NSModalSession s = plain.beginModalSessionForWindow(&panel);
        other.makeKeyAndOrderFront();
        QApplication::processEvents();
        // Without the observer, the other window stays key.
        EXPECT_EQ(plain.keyWindow(), &other);
        plain.endModalSession(s);
    }
}

} // namespace
