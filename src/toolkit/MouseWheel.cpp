#include "toolkit/MouseWheel.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {
const QString kUp = QStringLiteral("mouseWheeledUp:");
const QString kDown = QStringLiteral("mouseWheeledDown:");

// The key window's first responder: the widget with the keyboard focus in the key window
// (the window itself when nothing in it has the focus); null without a key window. The
// active window comes first, so an alert in front takes the wheel, not the window behind.
QWidget *keyWindowFirstResponder()
{
    appkit::Application *app = appkit::Application::sharedApplication();
    QWidget *key = QApplication::activeWindow();
    if (!key && app)
        key = app->keyWindow();
    if (!key)
        return nullptr;
    QWidget *focus = key->focusWidget();
    return focus ? focus : key;
}

void scroll(QAbstractScrollArea *area, bool up)
{
    if (!area || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    const float distance = MouseWheelEvents::mouseWheelDistance(area);
    // Qt's scroll areas are flipped: the value grows toward the document's bottom.
    const float y = MouseWheelEvents::scrolledOrigin(float(bar->value()), distance, up, true);
    bar->setValue(qBound(bar->minimum(), int(std::lround(y)), bar->maximum()));
}
} // namespace

namespace MouseWheelEvents {

float mouseWheelDistance(float lineScroll, float pageScroll, float visibleHeight)
{
    const float line = lineScroll > 0 ? lineScroll : 1.0f;
    const float d = (visibleHeight - pageScroll) / 10.0f;
    if (d < line)
        return line;
    return line * std::trunc(d / line);
}

float mouseWheelDistance(const QAbstractScrollArea *area)
{
    const QScrollBar *bar = area->verticalScrollBar();
    const auto *items = qobject_cast<const QAbstractItemView *>(area);
    if (items && items->verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        return mouseWheelDistance(float(bar->singleStep()), 0.0f, float(bar->pageStep()));
    const float h = float(area->viewport()->height());
    const QVariant page = area->property("pageScroll");
    const float overlap = page.isValid() ? page.toFloat() : qMax(0.0f, h - float(bar->pageStep()));
    return mouseWheelDistance(float(bar->singleStep()), overlap, h);
}

float scrolledOrigin(float originY, float distance, bool up, bool flipped)
{
    return (up == flipped) ? originY - distance : originY + distance;
}

void mouseWheeledUp(QAbstractScrollArea *area, QObject *) { scroll(area, true); }
void mouseWheeledDown(QAbstractScrollArea *area, QObject *) { scroll(area, false); }

} // namespace MouseWheelEvents

void Hacked_NSWin32EventHandler::load()
{
    static Hacked_NSWin32EventHandler *handler = nullptr;
    if (handler)
        return;
    QApplication *app = appkit::Application::ensureQApplication();
    handler = new Hacked_NSWin32EventHandler;
    handler->setParent(app);
    app->installEventFilter(handler);
    appkit::addResponderCategory([](QWidget *w, const QString &selector, QObject *sender) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area || (selector != kUp && selector != kDown))
            return false;
        if (selector == kUp)
            MouseWheelEvents::mouseWheeledUp(area, sender);
        else
            MouseWheelEvents::mouseWheeledDown(area, sender);
        return true;
    });
}

int Hacked_NSWin32EventHandler::handleWheelDelta(int delta, QWidget *from)
{
    // One action per started step: the remainder of the last step never turns into a step
    // the other way.
    int sent = 0;
    if (delta > 0)
        for (; delta > 0; delta -= 120, ++sent)
            appkit::sendAction(kUp, nullptr, nullptr, from);
    else
        for (; delta < 0; delta += 120, ++sent)
            appkit::sendAction(kDown, nullptr, nullptr, from);
    return sent;
}

bool Hacked_NSWin32EventHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (!qobject_cast<QWidget *>(watched) || dy == 0)
        return false;
    // Wherever the pointer is, the wheel scrolls what the keyboard works in.
    if (QWidget *from = keyWindowFirstResponder())
        handleWheelDelta(dy, from);
    return true;
}
