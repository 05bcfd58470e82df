#pragma once
// The application object of the kit. One shared instance, standing on the process's one
// QApplication; the program's application class derives from it. It ends the responder
// chain, runs modal loops and sessions, tracks the key window and ends the program
// through its delegate and the presenter.
#include "platform/appkit/Nib.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <exception>
#include <vector>

class QEventLoop;

namespace appkit {

// The French text of a caught exception: a database failure or an unexpected one, with its detail.
QString describeException(std::exception_ptr failure);

// The process's QApplication. Every event handler (a click, a key, a timer, a queued call)
// runs inside its notify: an exception that escaped the handler is caught there and handed
// to the shared application, and the program goes on.
class EventLoopApplication : public QApplication {
public:
    EventLoopApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

class Application;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Asked by terminate(): YES lets the program end.
    virtual bool applicationShouldTerminate(Application *sender) = 0;
};

// Answers of the modal loops and sessions.
enum ModalResponse { NSRunStoppedResponse = -1000, NSRunAbortedResponse = -1001, NSRunContinuesResponse = -1002 };

struct ModalSession;
using NSModalSession = ModalSession *;

class Application : public QObject, public NibOwner {
    Q_OBJECT
public:
    // Becomes the shared application (making the QApplication when there is none yet).
    Application();
    ~Application() override;

    static Application *sharedApplication();
    // The process's QApplication, made on first need (an EventLoopApplication, style Fusion).
    static QApplication *ensureQApplication();

    // An exception escaped an event handler: the arrow comes back and the error panel shows
    // `detail`. Subclasses put back what they showed for the interrupted work, then call this.
    virtual void reportEventException(const QString &detail);

    ApplicationDelegate *delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }

    // Ends the program, unless the delegate (when there is one) refuses.
    virtual void terminate(QObject *sender);

    // Runs `window` modally in a nested event loop until stopModal (NSRunStoppedResponse),
    // abortModal or the user closing the window (NSRunAbortedResponse).
    virtual int runModalForWindow(Window *window);
    // Stops the innermost modal loop or session.
    virtual void stopModal();
    virtual void stopModalWithCode(int code);
    virtual void abortModal();
    virtual NSModalSession beginModalSessionForWindow(Window *window);
    // Handles the pending events; NSRunContinuesResponse while the session goes on.
    virtual int runModalSession(NSModalSession session);
    virtual void endModalSession(NSModalSession session);
    // YES while a modal loop or session runs.
    bool isRunningModal() const { return !m_modal.empty(); }
    // The window of the innermost modal loop or session (null: none).
    Window *modalWindow() const;

    Window *keyWindow() const;

    // Posts "NSApplicationDidFinishLaunchingNotification" (object: the application).
    void finishLaunching();

    // Sends an action to `target`, or along the responder chain when it is null.
    bool sendAction(const QString &selector, Responder *target, QObject *sender);

    bool tryToPerform(const QString &selector, QObject *sender) override;
    bool respondsToSelector(const QString &selector) const override;

    // Called by the windows.
    void windowBecameKey(Window *window);
    void windowWasHidden(Window *window);
    void windowWasClosed(Window *window);
    void windowWillBeDestroyed(Window *window);

private:
    void stopInnermost(int code);
    // Lets the presenter act in the modal window of `session` until it stops or is left to the user.
    void letPresenterAct(ModalSession *session);
    void setModal(Window *window, bool modal);

    ApplicationDelegate *m_delegate = nullptr;
    QPointer<Window> m_keyWindow;
    std::vector<ModalSession *> m_modal; // innermost last
};

} // namespace appkit
