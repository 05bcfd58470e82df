// The wait cursor (no counting) and the mouse wheel: one action per started step of 120,
// scroll areas scrolling a whole number of lines.
#include "platform/appkit/Application.h"
#include "platform/appkit/Cursor.h"
#include "toolkit/MouseWheel.h"
#include "toolkit/WaitCursor.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override { Hacked_NSWin32EventHandler::load(); }
    appkit::Application app;
};

// Sends a vertical wheel event with no pixel delta, an angle delta of `dy` and no buttons or
// modifiers, aimed at the widget's centre. sendEvent delivers it synchronously, so the caller can
// check the result on the next line. In these tests a positive `dy` reads as up and a negative one
// as down.
void wheel(QWidget *w, int dy)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

// Makes `w` the first responder of the key window.
void focus(QWidget *w)
{
    w->window()->show();
    w->window()->activateWindow();
    w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus();
    // Lets the show and the activation take effect before the two checks below.
    QCoreApplication::processEvents();
    // An ASSERT in a void helper only returns from `focus`; the test is marked failed but goes on
    // running.
    ASSERT_EQ(QApplication::activeWindow(), w->window());
    ASSERT_EQ(w->window()->focusWidget(), w);
}

// A widget that is also a responder. It records each selector starting with "mouseWheeled" and
// claims it. Any other selector gets false, so it is not consumed here.
struct WheelCounter : QWidget, appkit::Responder {
    QStringList got;
    bool tryToPerform(const QString &selector, QObject *) override
    {
        if (!selector.startsWith(QLatin1String("mouseWheeled")))
            return false;
        got << selector;
        return true;
    }
};

// A scroll area over a tall document, with a visible height of `h`.
struct Area {
    // The document is 200 wide and 2000 tall, far taller than any `h` used. With the horizontal
    // bar off and no frame, the viewport height is exactly `h`.
    QScrollArea area;
    explicit Area(int h, int line = 10, int page = 20)
    {
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *doc = new QWidget;
        doc->setFixedSize(200, 2000);
        area.setWidget(doc);
        area.resize(220, h);
        area.show();
        QCoreApplication::processEvents();
        // The line step and the "pageScroll" property are set after the first event pass has laid
        // the area out.
        area.verticalScrollBar()->setSingleStep(line);
        area.setProperty("pageScroll", page);
    }
    int value() const { return area.verticalScrollBar()->value(); }
};

} // namespace

TEST_F(ToolkitTest, WaitCursorHasNoCounting)
{
    StartWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    StartWaitCursor();
    StopWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the arrow, at the first stop
    StopWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_NE(appkit::Cursor::arrowCursor(), nullptr);
    EXPECT_EQ(appkit::Cursor::arrowCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(ToolkitTest, EachStartedStepOfTheWheelSendsOneAction)
{
    WheelCounter w;
    w.resize(100, 100);
    focus(&w);
    // One action for each started step of 120, and positive means up. 240 is two whole steps; 60
    // starts one step; -121 starts a second step, so it gives two; -120 gives exactly one; 0 gives
    // nothing.
    const std::pair<int, QStringList> cases[] = {
        {240, {"mouseWheeledUp:", "mouseWheeledUp:"}},
        {60, {"mouseWheeledUp:"}},
        {-121, {"mouseWheeledDown:", "mouseWheeledDown:"}},
        {-120, {"mouseWheeledDown:"}},
        {0, {}},
    };
    for (const auto &[delta, expected] : cases) {
        w.got.clear();
        wheel(&w, delta);
        EXPECT_EQ(w.got, expected) << delta;
    }
}

TEST(MouseWheelDistance, WholeLinesAtLeastOne)
{
    // Arguments are line step, page scroll and visible height, and the result is a whole number of
    // lines. For example 545 gives 50, five lines of 10, and a line of 7 with a visible height of
    // 200 gives 14, two lines.
    EXPECT_FLOAT_EQ(MouseWheelEvents::mouseWheelDistance(10, 20, 300), 20);
    EXPECT_FLOAT_EQ(MouseWheelEvents::mouseWheelDistance(10, 20, 100), 10);
    EXPECT_FLOAT_EQ(MouseWheelEvents::mouseWheelDistance(10, 20, 545), 50);
    EXPECT_FLOAT_EQ(MouseWheelEvents::mouseWheelDistance(7, 0, 200), 14);
    // Up goes toward the document's top: smaller in a flipped view, greater otherwise.
    EXPECT_FLOAT_EQ(MouseWheelEvents::scrolledOrigin(100, 20, true, true), 80);
    EXPECT_FLOAT_EQ(MouseWheelEvents::scrolledOrigin(100, 20, false, true), 120);
    EXPECT_FLOAT_EQ(MouseWheelEvents::scrolledOrigin(100, 20, true, false), 120);
    EXPECT_FLOAT_EQ(MouseWheelEvents::scrolledOrigin(100, 20, false, false), 80);
}

TEST_F(ToolkitTest, ScrollAreasScrollByTheWheelDistanceAndStopAtTheTop)
{
    Area tall(300);
    ASSERT_EQ(tall.area.viewport()->height(), 300);
    focus(&tall.area);
    wheel(tall.area.viewport(), -120);
    EXPECT_EQ(tall.value(), 20);
    // Two notches at once move two distances: 20 + 40 = 60.
    wheel(tall.area.viewport(), -240);
    EXPECT_EQ(tall.value(), 60);
    wheel(tall.area.viewport(), 120);
    EXPECT_EQ(tall.value(), 40);
    // Three notches up from 40 would reach -20, so the value stops at 0.
    wheel(tall.area.viewport(), 360);
    EXPECT_EQ(tall.value(), 0); // constrained at the top

    // A visible height of 100 gives a distance of 10, one line, matching mouseWheelDistance(10,
    // 20, 100).
    Area small(100);
    focus(&small.area);
    wheel(small.area.viewport(), -120);
    EXPECT_EQ(small.value(), 10);

    Area noBar(300);
    // With the vertical bar turned off, the same wheel leaves the value at 0.
    noBar.area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    focus(&noBar.area);
    wheel(noBar.area.viewport(), -120);
    EXPECT_EQ(noBar.value(), 0);
}

TEST_F(ToolkitTest, TheFirstAnsweringResponderTakesTheWheelAndUnansweredWheelsScrollNothing)
{
    // A responder inside the scroll area answers before the area.
    Area area(300);
    // The layout reparents `inner` into the scrolled document, so the area frees it. Because
    // `inner` has focus and answers, the area never scrolls.
    auto *inner = new WheelCounter;
    inner->setFixedSize(100, 100);
    new QVBoxLayout(area.area.widget());
    area.area.widget()->layout()->addWidget(inner);
    focus(inner);
    wheel(inner, -120);
    EXPECT_EQ(inner->got, QStringList({"mouseWheeledDown:"}));
    EXPECT_EQ(area.value(), 0);

    // Outside any scroll area nobody answers: nothing moves, and the event is consumed.
    QWidget lone;
    lone.resize(50, 50);
    focus(&lone);
    QWheelEvent e(QPointF(5, 5), lone.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is sent already ignored. handleWheelDelta is then called directly with one step
    // over the same widget, and it returns 1.
    e.ignore();
    QApplication::sendEvent(&lone, &e);
    EXPECT_EQ(Hacked_NSWin32EventHandler::handleWheelDelta(120, &lone), 1);
}

TEST_F(ToolkitTest, ItemViewsScrollingByItemsMoveATenthOfTheVisibleRows)
{
    QListWidget list;
    for (int i = 0; i < 500; ++i)
        list.addItem(QStringLiteral("ligne %1").arg(i));
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list.resize(200, 600);
    list.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = list.verticalScrollBar();
    // In per-item mode the bar's page step counts visible rows. Requiring at least 20 makes one
    // notch, rows / 10, move at least two items.
    const int rows = bar->pageStep(); // visible rows
    ASSERT_GE(rows, 20);
    focus(&list);
    wheel(list.viewport(), -120);
    EXPECT_EQ(bar->value(), rows / 10);
    wheel(list.viewport(), 120);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ToolkitTest, TheWheelScrollsTheKeyWindowsFocusedViewWhereverThePointerIs)
{
    // Only `focused` has focus. Both notches go to it, 20 each for a total of 40, wherever the
    // pointer is, and `pointed` stays at 0.
    Area focused(300), pointed(300);
    focus(&focused.area);
    // The pointer over another window's scroll area, then over a plain widget.
    wheel(pointed.area.viewport(), -120);
    QWidget elsewhere;
    elsewhere.resize(40, 40);
    elsewhere.show();
    wheel(&elsewhere, -120);
    EXPECT_EQ(focused.value(), 40);
    EXPECT_EQ(pointed.value(), 0);
}
