#pragma once
// Windows and panels: top-level widgets with the window vocabulary of the kit. A window is
// also a responder: it answers the actions an owner binds to it (see NibOwner) and sits in
// the responder chain of its widgets.
#include "platform/appkit/Responder.h"

#include <QWidget>
#include <functional>

namespace appkit {

class Window : public QWidget, public Responder {
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    QString title() const { return windowTitle(); }
    void setTitle(const QString &title) { setWindowTitle(title); }
    // Centres the window on its screen, a little above the middle.
    void center();
    // Shows the window in front of the others and makes it the key window.
    void makeKeyAndOrderFront(QObject *sender = nullptr);
    void orderFront(QObject *sender = nullptr);
    // Takes the window off the screen.
    void orderOut(QObject *sender = nullptr);
    void miniaturize(QObject *sender = nullptr);
    void deminiaturize(QObject *sender = nullptr);
    bool isMiniaturized() const { return isMinimized(); }
    bool isKeyWindow() const;
    // The widget that holds the window's content: the one set with setContentView, or the
    // window itself.
    QWidget *contentView() const;
    void setContentView(QWidget *view);

signals:
    void windowDidBecomeKey();
    // The user closed the window (title-bar button or the platform's close shortcut).
    void windowWillClose();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *m_contentView = nullptr;
};

// A panel: an auxiliary window (identification, preferences, search).
class Panel : public Window {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);
};

// Runs `then` once, just after the next paint of `window` has been handled (the window is then
// on the screen); nothing when `window` is null.
void afterNextPaint(QWidget *window, std::function<void()> then);

} // namespace appkit
