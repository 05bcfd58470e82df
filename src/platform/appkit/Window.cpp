/*
 * Builds the kit's windows on top-level QWidgets and keeps the shared Application's key-window
 * records in step. When an application exists, showing, activation, a real hide, closing and
 * destruction each report to it. setContentView creates a margin-free vertical layout on first use
 * and swaps one widget in and out of it. afterNextPaint installs a one-shot event filter that
 * queues its callback behind the next paint.
 */
#include "platform/appkit/Window.h"

#include "platform/appkit/Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

namespace appkit {

namespace {
// The offscreen platform has no stacking order (and says so on every raise).
void bringToFront(QWidget *w)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
}
} // namespace

Window::Window(QWidget *parent) : QWidget(parent, Qt::Window) {}

Window::~Window()
{
    if (Application *app = Application::sharedApplication())
        app->windowWillBeDestroyed(this);
}

void Window::center()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // Takes the larger of the current frame and the size hint clipped to the screen. A 300×200
    // frame with a 1000×900 hint on an 800×600 area gives 800×600.
    const QSize size = frameGeometry().size().expandedTo(sizeHint().boundedTo(area.size()));
    const int x = area.x() + (area.width() - size.width()) / 2;
    // A third of the spare height goes above the window and two thirds below. For a 300-high
    // window in a 600-high area, y is 100. qMax keeps the top-left corner on the screen when the
    // window is larger than the area.
    const int y = area.y() + (area.height() - size.height()) / 3;
    move(qMax(area.x(), x), qMax(area.y(), y));
}

void Window::makeKeyAndOrderFront(QObject *)
{
    // showNormal both shows and restores a minimized window, while show alone would leave it
    // minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    bringToFront(this);
    activateWindow();
    // The platform reports activation later (or never, offscreen); the kit's key window
    // follows the request at once.
    if (Application *app = Application::sharedApplication())
        app->windowBecameKey(this);
}

void Window::orderFront(QObject *)
{
    show();
    bringToFront(this);
}

void Window::orderOut(QObject *) { hide(); }

void Window::miniaturize(QObject *) { showMinimized(); }

void Window::deminiaturize(QObject *)
{
    if (isMinimized())
        showNormal();
}

bool Window::isKeyWindow() const
{
    Application *app = Application::sharedApplication();
    return app && app->keyWindow() == this;
}

QWidget *Window::contentView() const { return m_contentView ? m_contentView : const_cast<Window *>(this); }

void Window::setContentView(QWidget *view)
{
    // Setting the same view again does nothing, so the view is not removed and added back.
    if (view == m_contentView)
        return;
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    if (m_contentView) {
        box->removeWidget(m_contentView);
        m_contentView->hide();
        // The old view is unparented, not deleted, so it is no longer owned by the window.
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view) {
        box->addWidget(view);
        view->show();
    }
}

bool Window::event(QEvent *e)
{
    if (Application *app = Application::sharedApplication()) {
        // A minimized window gets a Hide event while isVisible stays true, so only a real hide is
        // reported as hidden.
        if (e->type() == QEvent::WindowActivate)
            app->windowBecameKey(this);
        else if (e->type() == QEvent::Hide && !isVisible())
            app->windowWasHidden(this);
    }
    return QWidget::event(e);
}

void Window::closeEvent(QCloseEvent *e)
{
    // Listeners hear windowWillClose before the application records the close and before QWidget's
    // handler accepts the event.
    emit windowWillClose();
    if (Application *app = Application::sharedApplication())
        app->windowWasClosed(this);
    QWidget::closeEvent(e);
}

Panel::Panel(QWidget *parent) : Window(parent) {}

namespace {
class PaintWatcher : public QObject {
public:
    // The watcher is parented to the window, so it is deleted with it. After it fires it stays
    // installed but does nothing, because m_then is then empty.
    PaintWatcher(QWidget *window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            // The paint itself is done once the event is handled: run after it, once.
            QMetaObject::invokeMethod(this, std::exchange(m_then, nullptr), Qt::QueuedConnection);
        }
        // The event is never consumed, so the window still paints as usual.
        return false;
    }

private:
    std::function<void()> m_then;
};
} // namespace

void afterNextPaint(QWidget *window, std::function<void()> then)
{
    // With a null window the callback is dropped and never runs.
    if (window)
        window->installEventFilter(new PaintWatcher(window, std::move(then)));
}

} // namespace appkit
