// The application object: modal loops and sessions, termination through the delegate,
// the key window and its notification, actions along the responder chain.
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Host.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace appkit;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    // Each test gets a fresh Application, so sharedApplication always points at the fixture's
    // instance.
    Application app;
    testsupport::ScriptedPresenterScope scope;
};

} // namespace

TEST_F(ApplicationTest, IsTheSharedApplicationOnAQApplicationAndEndsTheChain)
{
    EXPECT_EQ(Application::sharedApplication(), &app);
    EXPECT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    // The application is the last responder of the chain.
    EXPECT_EQ(applicationResponder(), &app);
    EXPECT_FALSE(Host::currentHost().name().isEmpty());
    EXPECT_FALSE(NSUserName().isEmpty());
}

TEST(ApplicationLifetime, ASecondApplicationCanBeMadeAfterTheFirstIsGone)
{
    {
        Application first;
        EXPECT_EQ(Application::sharedApplication(), &first);
    }
    // Destroying the application clears both the shared pointer and the end of the responder
    // chain.
    EXPECT_EQ(Application::sharedApplication(), nullptr);
    EXPECT_EQ(applicationResponder(), nullptr);
    Application second;
    EXPECT_EQ(Application::sharedApplication(), &second);
}

TEST_F(ApplicationTest, ModalLoopRunsUntilStoppedAndNestedSessionsReportTheInnermostWindow)
{
    Panel outer, inner;
    int sessionAnswerBeforeStop = 0, sessionAnswerAfterStop = 0;
    Window *seenOuter = nullptr, *seenInner = nullptr, *seenAfterInner = nullptr;
    bool runningInside = false;
    // A zero timer fires inside the outer modal loop started below, which is where all of these
    // checks run.
    QTimer::singleShot(0, [&] {
        runningInside = app.isRunningModal();
        seenOuter = app.modalWindow();
        NSModalSession s = app.beginModalSessionForWindow(&inner);
        seenInner = app.modalWindow();
        // A running session answers "continues" until it is stopped.
        sessionAnswerBeforeStop = app.runModalSession(s);
        // stopModal stops only the innermost modal level, the session, and leaves the outer loop
        // running.
        app.stopModal(); // stops the innermost: the session
        sessionAnswerAfterStop = app.runModalSession(s);
        app.endModalSession(s);
        // Ending the session makes the outer window modal again.
        seenAfterInner = app.modalWindow();
        app.stopModal(); // now the outer loop
    });
    EXPECT_EQ(app.runModalForWindow(&outer), NSRunStoppedResponse);

    EXPECT_TRUE(runningInside);
    EXPECT_EQ(seenOuter, &outer);
    EXPECT_EQ(seenInner, &inner);
    EXPECT_EQ(sessionAnswerBeforeStop, NSRunContinuesResponse);
    EXPECT_EQ(sessionAnswerAfterStop, NSRunStoppedResponse);
    EXPECT_EQ(seenAfterInner, &outer);
    EXPECT_FALSE(app.isRunningModal());
    EXPECT_EQ(app.modalWindow(), nullptr);
    // The loop leaves the window shown and resets its modality; hiding it is the caller's job.
    EXPECT_TRUE(outer.isVisible()); // the caller orders it out
    EXPECT_EQ(outer.windowModality(), Qt::NonModal);
    app.stopModal(); // no loop: nothing happens
}

TEST_F(ApplicationTest, NestedLoopsStopOneAtATimeAndClosingTheModalWindowAbortsItsLoop)
{
    Panel outer, inner;
    int innerAnswer = 0;
    QTimer::singleShot(0, [&] {
        // This second zero timer fires inside the inner loop started on the next line.
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(app.modalWindow(), &inner);
            // Closing the modal window ends its loop with NSRunAbortedResponse.
            inner.close(); // the user closes the panel
        });
        innerAnswer = app.runModalForWindow(&inner);
        EXPECT_EQ(app.modalWindow(), &outer);
        // The code given to stopModalWithCode becomes the outer runModalForWindow's return value.
        app.stopModalWithCode(7);
    });
    EXPECT_EQ(app.runModalForWindow(&outer), 7);
    EXPECT_EQ(innerAnswer, NSRunAbortedResponse);
}

TEST_F(ApplicationTest, StopModalBeforeTheLoopStartsReturnsAtOnce)
{
    Panel panel;
    // Stopping from inside the key-window notification, before the loop is entered.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, [&](const foundation::Notification &) { app.stopModal(); },
        QStringLiteral("NSWindowDidBecomeKeyNotification"));
    EXPECT_EQ(app.runModalForWindow(&panel), NSRunStoppedResponse);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

namespace {
struct Delegate : ApplicationDelegate {
    bool answer = true;
    int asked = 0;
    bool applicationShouldTerminate(Application *) override
    {
        ++asked;
        return answer;
    }
};
} // namespace

TEST_F(ApplicationTest, TerminateAsksTheDelegateWhenThereIsOne)
{
    struct Case {
        bool hasDelegate;
        bool delegateAnswer;
        int expectedAsks;
        bool ends;
    };
    // The cases are: no delegate, terminate without asking; delegate says no, asked once and no
    // end; delegate says yes, asked once and ends.
    const Case cases[] = {{false, false, 0, true}, {true, false, 1, false}, {true, true, 1, true}};
    for (const Case &c : cases) {
        // Each case records its termination in its own scope's presenter, so the counts do not add
        // up across cases.
        testsupport::ScriptedPresenterScope local;
        Delegate d;
        d.answer = c.delegateAnswer;
        app.setDelegate(c.hasDelegate ? &d : nullptr);
        app.terminate(nullptr);
        EXPECT_EQ(d.asked, c.expectedAsks);
        EXPECT_EQ(local.presenter.terminations().size(), c.ends ? 1 : 0);
    }
    app.setDelegate(nullptr);
    // The "terminate:" action reaches the application at the end of the chain.
    EXPECT_TRUE(app.sendAction(QStringLiteral("terminate:"), nullptr, nullptr));
    // The fixture scope records the action's termination with code 0.
    EXPECT_EQ(scope.presenter.terminations(), QList<int>({0}));

    // A test can make the end of the program stop the code that asked for it.
    scope.presenter.setTerminateThrows(true);
    bool after = false;
    EXPECT_THROW(
        {
            app.terminate(nullptr);
            after = true;
        },
        ScriptedPresenter::Terminated);
    EXPECT_FALSE(after);
}

TEST_F(ApplicationTest, BecomingKeyPostsTheNotificationOncePerChange)
{
    Window w1, w2;
    QList<const void *> posted;
    auto &center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [&](const foundation::Notification &n) { posted << n.object; },
        QStringLiteral("NSWindowDidBecomeKeyNotification"));
    w1.makeKeyAndOrderFront();
    // Making the same window key again posts nothing, so w1 appears only once.
    w1.makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    w2.makeKeyAndOrderFront();
    QCoreApplication::processEvents();
    center.removeObserver(this);
    EXPECT_EQ(posted, QList<const void *>({&w1, &w2}));
    EXPECT_EQ(app.keyWindow(), &w2);
    EXPECT_TRUE(w2.isKeyWindow());
    // Ordering out the key window leaves no key window.
    w2.orderOut();
    EXPECT_EQ(app.keyWindow(), nullptr);
}

TEST_F(ApplicationTest, FinishLaunchingPostsTheNotification)
{
    int seen = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, [&](const foundation::Notification &n) { seen += n.object == &app; },
        QStringLiteral("NSApplicationDidFinishLaunchingNotification"));
    app.finishLaunching();
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(seen, 1);
}

namespace {
// A window and a container that answer some actions, recording who performed what.
struct Recorder {
    QStringList log;
};
struct ResponderWindow : Window {
    Recorder *rec = nullptr;
    // The window answers "windowAction:" and "shared:", and logs each one it performs.
    bool tryToPerform(const QString &selector, QObject *) override
    {
        if (selector != QLatin1String("windowAction:") && selector != QLatin1String("shared:"))
            return false;
        rec->log << "window " + selector;
        return true;
    }
};
struct ResponderBox : QWidget, Responder {
    Recorder *rec = nullptr;
    // The box answers "shared:" and "valider:". It is asked before the window because it sits
    // between the field and the window.
    bool tryToPerform(const QString &selector, QObject *) override
    {
        if (selector != QLatin1String("shared:") && selector != QLatin1String("valider:"))
            return false;
        rec->log << "box " + selector;
        return true;
    }
};
} // namespace

TEST_F(ApplicationTest, ActionsWithoutTargetWalkTheChainUpToTheApplication)
{
    Recorder rec;
    ResponderWindow window;
    window.rec = &rec;
    auto *box = new ResponderBox;
    box->rec = &rec;
    // The plain widget is not a Responder, so the chain walk passes over it from the field to the
    // box.
    auto *plain = new QWidget;
    auto *field = new TextField;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    new QVBoxLayout(box);
    box->layout()->addWidget(plain);
    new QVBoxLayout(plain);
    plain->layout()->addWidget(field);
    bool appPerformed = false;
    app.bindAction(QStringLiteral("appAction:"), [&](QObject *) { appPerformed = true; });

    // "shared:" is performed by the box, the first answering responder, and the window is never
    // asked.
    EXPECT_TRUE(sendAction(QStringLiteral("shared:"), nullptr, nullptr, field));
    EXPECT_TRUE(sendAction(QStringLiteral("windowAction:"), nullptr, nullptr, field));
    EXPECT_TRUE(sendAction(QStringLiteral("appAction:"), nullptr, nullptr, field));
    // An action that no responder or application binding answers returns false.
    EXPECT_FALSE(sendAction(QStringLiteral("nobody:"), nullptr, nullptr, field));
    // With a target, only the target is asked.
    EXPECT_FALSE(sendAction(QStringLiteral("shared:"), &app, nullptr, field));
    EXPECT_EQ(rec.log, QStringList({"box shared:", "window windowAction:"}));
    EXPECT_TRUE(appPerformed);

    // Return in a field sends its action with no target along the chain from the field.
    field->setAction(QStringLiteral("valider:"));
    window.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(rec.log.last(), QStringLiteral("box valider:"));
}

namespace {
// An application class that holds the window of the running session, as the program's does.
struct HoldingApplication : Application {
    // A QPointer would become null if the window were destroyed while held.
    QPointer<Window> held;
    NSModalSession beginModalSessionForWindow(Window *window) override
    {
        held = window;
        return Application::beginModalSessionForWindow(window);
    }
    void endModalSession(NSModalSession session) override
    {
        held = nullptr;
        Application::endModalSession(session);
    }
};
} // namespace

TEST(ApplicationSubclass, ModalLoopsGoThroughTheSessionOperations)
{
    testsupport::ScriptedPresenterScope scope;
    HoldingApplication app;
    Panel panel;
    Window *heldInside = nullptr;
    QTimer::singleShot(0, [&] {
        // Read inside the loop, held shows that runModalForWindow went through the overridden
        // beginModalSessionForWindow.
        heldInside = app.held;
        app.stopModal();
    });
    EXPECT_EQ(app.runModalForWindow(&panel), NSRunStoppedResponse);
    EXPECT_EQ(heldInside, &panel);
    // Leaving the loop went through the overridden endModalSession, which cleared held.
    EXPECT_EQ(app.held, nullptr);
}

namespace {
// An identification panel as the program builds it: two fields, a validating button (also
// Return in the password field); a wrong password is refused and the panel stays up.
struct IdentificationPanel : NibOwner {
    Panel panel;
    TextField *login = new TextField(&panel);
    TextField *password = new TextField(&panel);
    Button *valider = new Button(&panel);
    QStringList attempts;

    explicit IdentificationPanel(Application &app)
    {
        // The scripted presenter finds the panel and its fields by these object names.
        panel.setObjectName("identificationPanel");
        login->setObjectName("loginField");
        password->setObjectName("passwordField");
        valider->setObjectName("validerButton");
        // Both the password field, on Return, and the button send the same action to this owner.
        for (Control *c : std::initializer_list<Control *>{password, valider}) {
            c->setAction("validerIdentification:");
            c->setTarget(this);
        }
        bindAction("validerIdentification:", [this, &app](QObject *) {
            attempts << login->stringValue() + "/" + password->stringValue();
            // Only the password "secret" stops the modal loop; any other attempt is logged and the
            // panel stays up.
            if (password->stringValue() == "secret")
                app.stopModal();
        });
    }
};
} // namespace

TEST_F(ApplicationTest, AScriptedUserTypesInAModalPanelThenValidatesOrClosesIt)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedPresenter &)> script;
        int answer;
        QStringList attempts;
    };
    const Case cases[] = {
        {"validated by the button",
         [](ScriptedPresenter &p) {
             // The script fills the named fields, then activates the named control. The last
             // argument names the panel it expects.
             p.answerNextPanel({{"loginField", "jdupont"}, {"passwordField", "secret"}}, "validerButton",
                               "identificationPanel");
         },
         NSRunStoppedResponse,
         {"jdupont/secret"}},
        {"refused, then Return in the password field",
         [](ScriptedPresenter &p) {
             p.answerNextPanel({{"loginField", "jdupont"}, {"passwordField", "faux"}}, "validerButton");
             // The second turn sets only the password, so the login keeps "jdupont". Activating
             // the password field acts as Return.
             p.answerNextPanel({{"passwordField", "secret"}}, "passwordField");
         },
         NSRunStoppedResponse,
         {"jdupont/faux", "jdupont/secret"}},
        {"closed",
         [](ScriptedPresenter &p) {
             // Closing the panel aborts the loop without any validation, so no attempts are
             // logged.
             p.closeNextPanel({{"loginField", "jdupont"}});
         },
         NSRunAbortedResponse,
         {}},
    };
    for (const Case &c : cases) {
        // Each case builds its own panel, so the attempts of one case do not carry over to the
        // next.
        IdentificationPanel id(app);
        c.script(scope.presenter);
        EXPECT_EQ(app.runModalForWindow(&id.panel), c.answer) << c.name;
        EXPECT_EQ(id.attempts, c.attempts) << c.name;
        EXPECT_FALSE(app.isRunningModal());
    }
}

TEST_F(ApplicationTest, AScriptedPanelLeftWithoutATurnIsAbortedAndFailsTheTest)
{
    IdentificationPanel id(app);
    // After the refused attempt the script has no further turn, so the presenter aborts the loop
    // and records the problem instead of waiting.
    scope.presenter.answerNextPanel({{"passwordField", "faux"}}, "validerButton");
    EXPECT_EQ(app.runModalForWindow(&id.panel), NSRunAbortedResponse); // instead of hanging
    // An answer naming a field the panel lacks is also aborted and recorded.
    scope.presenter.answerNextPanel({{"champInconnu", "x"}}, "validerButton");
    EXPECT_EQ(app.runModalForWindow(&id.panel), NSRunAbortedResponse);
    EXPECT_EQ(scope.presenter.unexpected(),
              QStringList({"unexpected modal panel \"identificationPanel\" ()",
                           "no enabled text field \"champInconnu\" in modal panel \"identificationPanel\" ()"}));
    // Both recorded problems are expected here, so the scope's own check is turned off.
    scope.disableCheck();
}

// An exception escaping any event handler (a timer, a key, a queued call) is caught by the
// event loop: the error panel shows it in French, the wait cursor goes, and the loop goes on.
TEST_F(ApplicationTest, AnExceptionEscapingAnEventHandlerIsShownAndTheLoopGoesOn)
{
    Window window;
    TextField field(&window);
    window.show();
    struct KeyThrower : QObject {
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Throwing from the filter on any key press simulates a handler that fails while a key
            // event is delivered.
            if (e->type() == QEvent::KeyPress)
                throw std::runtime_error("touche refusée");
            return false;
        }
    } keyThrower;
    field.installEventFilter(&keyThrower);
    struct Case {
        const char *what;
        std::function<void()> raise;
        const char *message;
    };
    const Case cases[] = {
        {"a timer",
         [] {
             QTimer::singleShot(0, [] {
                 throw foundation::Exception(foundation::kDatabaseException, "database disk image is malformed");
             });
         },
         "Erreur de la base de données : database disk image is malformed"},
        {"a queued call",
         [] {
             QMetaObject::invokeMethod(
                 qApp, [] { throw 42; }, Qt::QueuedConnection);
         },
         "Erreur inattendue, d'origine inconnue."},
        {"a key",
         [&] { QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a")); },
         "Erreur inattendue : touche refusée"},
    };
    for (const Case &c : cases) {
        // The wait cursor is set before each case to check that handling the exception removes it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The error alert's answer is scripted so that showing it does not block.
        scope.presenter.answerNextAlert(NSAlertDefaultReturn, "ERREUR...");
        c.raise();
        bool after = false;
        // This timer is queued after the failure; it firing shows the loop carried on past the
        // exception.
        QTimer::singleShot(0, [&] { after = true; });
        // Two passes let both the failing event and the timer queued after it run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(after) << c.what;
        ASSERT_FALSE(scope.presenter.alerts().isEmpty()) << c.what;
        EXPECT_EQ(scope.presenter.alerts().last().message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.what;
    }
    // Each of the three cases added exactly one alert.
    EXPECT_EQ(scope.presenter.alerts().size(), 3);
}
