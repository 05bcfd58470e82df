#pragma once
// The mouse wheel. Each started step of 120 in a wheel event's vertical delta becomes one
// "mouseWheeledUp:" or "mouseWheeledDown:" action sent along the responder chain from the
// key window's first responder, wherever the pointer is; scroll areas answer them by
// scrolling a whole number of lines. Without a key window the wheel does nothing.
#include <QObject>

class QAbstractScrollArea;
class QWidget;

class Hacked_NSWin32EventHandler : public QObject {
    Q_OBJECT
public:
    // Installs the wheel handling on the application (once) and teaches scroll areas the
    // wheel actions.
    static void load();
    // Sends the actions for `delta` from `from`; answers how many were sent.
    static int handleWheelDelta(int delta, QWidget *from);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The wheel actions of scroll areas.
namespace MouseWheelEvents {

// A whole number of lines, at least one: with d = (visibleHeight - pageScroll) / 10, the line
// when d is below it, else the line times the whole part of d / line.
float mouseWheelDistance(float lineScroll, float pageScroll, float visibleHeight);
// The distance for a scroll area: its line step, its page overlap (the dynamic property
// "pageScroll" when set, else what its page step leaves of the visible height) and its
// visible height; item views that scroll by items count in items.
float mouseWheelDistance(const QAbstractScrollArea *area);
// The new vertical origin after one wheel step: up moves toward the document's top, which
// is a smaller coordinate in a flipped view and a greater one otherwise.
float scrolledOrigin(float originY, float distance, bool up, bool flipped);
// Scroll by one wheel step; nothing without a vertical scroll bar.
void mouseWheeledUp(QAbstractScrollArea *area, QObject *sender = nullptr);
void mouseWheeledDown(QAbstractScrollArea *area, QObject *sender = nullptr);

} // namespace MouseWheelEvents
