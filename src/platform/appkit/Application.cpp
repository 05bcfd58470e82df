/*
 * Runs the shared application object. Constructing it makes sure a Fusion-styled QApplication
 * exists, and it records itself as the shared instance and the application responder. Modal
 * sessions are heap records kept on the m_modal stack: runModalForWindow runs a nested QEventLoop
 * per session, and stopping, aborting or closing the window marks a session stopped and exits its
 * loop. Exceptions escaping event delivery are caught in notify and shown in an alert panel.
 */
#include "platform/appkit/Application.h"

#include "platform/appkit/Cursor.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QStyle>
#include <algorithm>

namespace appkit {

// One entry on the modal stack. code stays NSRunContinuesResponse until the session is stopped,
// and madeModal records whether the session changed the window's modality, so that endModalSession
// undoes only that.
struct ModalSession {
    QPointer<Window> window;
    QEventLoop *loop = nullptr; // null for a session driven by runModalSession
    bool stopped = false;
    int code = NSRunContinuesResponse;
    bool madeModal = false;
};

namespace {
// Returned by reference so that the constructor and destructor can set it; it holds the
// Application constructed last.
Application *&shared()
{
    static Application *a = nullptr;
    return a;
}

} // namespace

// Rethrows to pick the wording by type: a foundation::Exception named kDatabaseException gets the
// database message, other foundation or standard exceptions the generic one with their text, and
// anything else a fixed text.
QString describeException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const foundation::Exception &e) {
        if (e.name() == foundation::kDatabaseException)
            return QStringLiteral("Erreur de la base de données : %1").arg(e.description());
        return QStringLiteral("Erreur inattendue : %1").arg(e.description());
    } catch (const std::exception &e) {
        return QStringLiteral("Erreur inattendue : %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Erreur inattendue, d'origine inconnue.");
    }
}

namespace {

// Hands a caught exception to the shared application; a second one while the first is being
// shown (its panel runs its own loop) is only logged.
void reportCaughtException(std::exception_ptr failure)
{
    // Guards against reentry, since the panel shown by reportEventException runs a loop that can
    // deliver more throwing events.
    static bool reporting = false;
    const QString detail = describeException(failure);
    Application *application = Application::sharedApplication();
    if (reporting || !application) {
        foundation::NSLog(QStringLiteral(">>>>> ERREUR... %1").arg(detail));
        return;
    }
    reporting = true;
    // Without this catch, a failure while reporting would escape and leave reporting stuck at
    // true.
    try {
        application->reportEventException(detail);
    } catch (...) {
        foundation::NSLog(QStringLiteral(">>>>> ERREUR... %1").arg(detail));
    }
    reporting = false;
}
} // namespace

bool EventLoopApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCaughtException(std::current_exception());
    }
    // An event whose handling threw counts as not processed.
    return false;
}

QApplication *Application::ensureQApplication()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    // Kept static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "devada";
    static char *argv[] = {name, nullptr};
    auto *app = new EventLoopApplication(argc, argv); // lives until the process ends
    QApplication::setStyle(QStringLiteral("Fusion"));
    return app;
}

Application::Application()
{
    ensureQApplication();
    // Needed when a QApplication already existed, because ensureQApplication then returns without
    // setting the style.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    shared() = this;
    setApplicationResponder(this);
}

Application::~Application()
{
    // Asks each nested loop still running to exit, and forgets it before the sessions are deleted
    // below.
    for (ModalSession *s : m_modal) {
        if (s->loop)
            s->loop->exit();
        s->loop = nullptr;
    }
    if (shared() == this)
        shared() = nullptr;
    if (applicationResponder() == this)
        setApplicationResponder(nullptr);
    // Sessions still open belong to nobody now.
    for (ModalSession *s : m_modal)
        delete s;
}

Application *Application::sharedApplication() { return shared(); }

void Application::reportEventException(const QString &detail)
{
    foundation::NSLog(QStringLiteral(">>>>> ERREUR... %1").arg(detail));
    Cursor::restoreDefault();
    NSRunAlertPanel(QStringLiteral("ERREUR..."), QStringLiteral("%@"), QStringLiteral("OK"), QString(), QString(),
                    detail);
}

void Application::terminate(QObject *)
{
    // The delegate can veto; otherwise the will-terminate notification is posted before the
    // presenter ends with status 0.
    if (m_delegate && !m_delegate->applicationShouldTerminate(this))
        return;
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("NSApplicationWillTerminateNotification"), this);
    presenter().terminate(0);
}

void Application::setModal(Window *window, bool modal)
{
    if (!window)
        return;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    // Returning here keeps a visible window from being hidden and shown again for nothing.
    if (window->windowModality() == wanted)
        return;
    // Qt takes a change of modality into account at the next show.
    const bool visible = window->isVisible();
    if (visible)
        window->hide();
    window->setWindowModality(wanted);
    if (visible)
        window->show();
}

int Application::runModalForWindow(Window *window)
{
    // A modal loop is a session run to its end, so subclasses that follow the sessions
    // (the window held in front) see the loops too.
    QEventLoop loop;
    NSModalSession s = beginModalSessionForWindow(window);
    s->loop = &loop;
    // The session may already be stopped, for instance by a close during makeKeyAndOrderFront.
    // exec is then skipped, because an exit called before exec would not end the loop.
    if (!s->stopped) {
        if (window)
            QTimer::singleShot(0, &loop, [this, s] { letPresenterAct(s); });
        loop.exec();
    }
    // The loop is a local about to go away, so nothing may exit it after this.
    s->loop = nullptr;
    const int code = s->code;
    endModalSession(s);
    return code;
}

// If the session is not innermost it retries every 10 ms. Otherwise it asks the presenter
// repeatedly: LeftToUser leaves the loop running for input, Acted asks again, and NobodyActs ends
// the session with NSRunAbortedResponse.
void Application::letPresenterAct(ModalSession *session)
{
    // A panel under another modal one waits until it is in front again.
    if (!session->stopped && !m_modal.empty() && m_modal.back() != session && session->loop) {
        QTimer::singleShot(10, session->loop, [this, session] { letPresenterAct(session); });
        return;
    }
    while (!session->stopped && session->window) {
        switch (presenter().actInModalPanel(session->window)) {
        case ModalPanelTurn::LeftToUser: return;
        case ModalPanelTurn::Acted: break;
        case ModalPanelTurn::NobodyActs:
            session->stopped = true;
            session->code = NSRunAbortedResponse;
            if (session->loop)
                session->loop->exit();
            return;
        }
    }
}

void Application::stopInnermost(int code)
{
    if (m_modal.empty())
        return;
    // Only the top session is stopped; the sessions below keep running until each is stopped in
    // turn, and code becomes what runModalForWindow returns.
    ModalSession *s = m_modal.back();
    s->stopped = true;
    s->code = code;
    if (s->loop)
        s->loop->exit();
}

void Application::stopModal() { stopInnermost(NSRunStoppedResponse); }
void Application::stopModalWithCode(int code) { stopInnermost(code); }
void Application::abortModal() { stopInnermost(NSRunAbortedResponse); }

NSModalSession Application::beginModalSessionForWindow(Window *window)
{
    // The session stays on the stack until endModalSession deletes it. With a null window it
    // changes no modality and no key window.
    auto *s = new ModalSession;
    s->window = window;
    m_modal.push_back(s);
    if (window) {
        // A window that was already ApplicationModal gives false, so ending the session leaves it
        // modal.
        s->madeModal = window->windowModality() != Qt::ApplicationModal;
        setModal(window, true);
        window->makeKeyAndOrderFront(this);
    }
    return s;
}

// Processes pending events once, then returns the stop code, or NSRunContinuesResponse while the
// session runs; a null session counts as aborted.
int Application::runModalSession(NSModalSession session)
{
    if (!session)
        return NSRunAbortedResponse;
    if (!session->stopped)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return session->stopped ? session->code : NSRunContinuesResponse;
}

void Application::endModalSession(NSModalSession session)
{
    // The session is searched for, so it can be ended from any depth; one that is not on the stack
    // is ignored and not deleted.
    const auto it = std::find(m_modal.begin(), m_modal.end(), session);
    if (it == m_modal.end())
        return;
    m_modal.erase(it);
    if (session->madeModal && session->window)
        setModal(session->window, false);
    delete session;
}

Window *Application::keyWindow() const { return m_keyWindow.data(); }

// The innermost session's window, which is null once that window was destroyed, since the field is
// a QPointer.
Window *Application::modalWindow() const { return m_modal.empty() ? nullptr : m_modal.back()->window.data(); }

void Application::finishLaunching()
{
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("NSApplicationDidFinishLaunchingNotification"), this);
}

bool Application::sendAction(const QString &selector, Responder *target, QObject *sender)
{
    return appkit::sendAction(selector, target, sender);
}

bool Application::tryToPerform(const QString &selector, QObject *sender)
{
    // NibOwner's actions come first, so terminate: here applies only when it does not handle that
    // selector.
    if (NibOwner::tryToPerform(selector, sender))
        return true;
    if (selector == QLatin1String("terminate:")) {
        terminate(sender);
        return true;
    }
    return false;
}

bool Application::respondsToSelector(const QString &selector) const
{
    return NibOwner::respondsToSelector(selector) || selector == QLatin1String("terminate:");
}

void Application::windowBecameKey(Window *window)
{
    // Repeating the current key window does nothing, so the signal and the notification fire once
    // per change.
    if (!window || m_keyWindow == window)
        return;
    m_keyWindow = window;
    emit window->windowDidBecomeKey();
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("NSWindowDidBecomeKeyNotification"), static_cast<const void *>(window));
}

void Application::windowWasHidden(Window *window)
{
    // Hiding a window that is not key leaves the key window as it is.
    if (m_keyWindow == window)
        m_keyWindow = nullptr;
}

void Application::windowWasClosed(Window *window)
{
    // A modal window closed by the user ends its loop instead of leaving it running with
    // nothing on the screen.
    for (ModalSession *s : m_modal)
        if (s->window == window && !s->stopped) {
            s->stopped = true;
            s->code = NSRunAbortedResponse;
            if (s->loop)
                s->loop->exit();
        }
}

void Application::windowWillBeDestroyed(Window *window)
{
    // Run before the window goes, so its sessions abort and it stops being the key window.
    windowWasClosed(window);
    windowWasHidden(window);
}

} // namespace appkit
