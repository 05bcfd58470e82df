/*
 * Drives the program without anyone at the screen when DEVADA_QUIT_ONCE_SHOWN is set. arm starts a
 * 50 ms timer that answers whichever message box is the active modal widget, and closes the given
 * window after its next paint. Each answered alert and the closing are logged on stderr.
 */
#include "app/QuitOnceShown.h"

#include "platform/appkit/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace quitonceshown {

namespace {

QString answer() { return qEnvironmentVariable("DEVADA_QUIT_ONCE_SHOWN"); }

void tell(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Answers the alert panel on screen, if any.
void answerAlert()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Only a visible QMessageBox that is the active modal widget is answered; other modal widgets
    // are left alone.
    if (!box || !box->isVisible())
        return;
    QAbstractButton *chosen = box->defaultButton();
    // A button whose text equals the variable's value replaces the default button. With neither,
    // nothing is clicked and the log shows "?".
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == answer())
            chosen = button;
    }
    tell(QStringLiteral("alerte : %1 | %2 -> %3")
             .arg(box->text(), box->informativeText(), chosen ? chosen->text() : QStringLiteral("?")));
    if (chosen)
        chosen->click();
}

} // namespace

bool enabled() { return !answer().isEmpty(); }

void arm(QWidget *window)
{
    if (!enabled() || !window)
        return;
    // The timer is parented to the application and never stopped, so it keeps polling for the
    // whole run.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, answerAlert);
    timer->start(50);
    // Once painted, the window is shown: close it as the close box does.
    appkit::afterNextPaint(window, [window] {
        tell(QStringLiteral("fenêtre principale : %1").arg(window->windowTitle()));
        window->close();
    });
}

} // namespace quitonceshown
