#include "app/QuitOnceShown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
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
    if (!box || !box->isVisible())
        return;
    QAbstractButton *chosen = box->defaultButton();
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == answer())
            chosen = button;
    }
    tell(QStringLiteral("alerte : %1 | %2 -> %3")
             .arg(box->text(), box->informativeText(), chosen ? chosen->text() : QStringLiteral("?")));
    if (chosen)
        chosen->click();
}

class CloseWhenPainted : public QObject {
public:
    explicit CloseWhenPainted(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // Once this paint is over: the window is shown, close it as the close box does.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    tell(QStringLiteral("fenêtre principale : %1").arg(m_window->windowTitle()));
                    m_window->close();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_done = false;
};

} // namespace

bool enabled() { return !answer().isEmpty(); }

void arm(QWidget *window)
{
    if (!enabled() || !window)
        return;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, answerAlert);
    timer->start(50);
    window->installEventFilter(new CloseWhenPainted(window));
}

} // namespace quitonceshown
