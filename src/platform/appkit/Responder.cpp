#include "platform/appkit/Responder.h"

#include <QApplication>
#include <QWidget>

namespace appkit {
namespace {
Responder *&appResponder()
{
    static Responder *r = nullptr;
    return r;
}
} // namespace

void setApplicationResponder(Responder *application) { appResponder() = application; }
Responder *applicationResponder() { return appResponder(); }

bool sendAction(const QString &selector, Responder *target, QObject *sender, QWidget *from)
{
    if (target)
        return target->tryToPerform(selector, sender);
    QWidget *w = from ? from : QApplication::focusWidget();
    QWidget *window = w ? w->window() : QApplication::activeWindow();
    for (; w; w = w->parentWidget())
        if (auto *r = dynamic_cast<Responder *>(w); r && r->tryToPerform(selector, sender))
            return true;
    // The window itself was walked above when it is the top ancestor; try the active window
    // for chains that started outside it.
    if (window && window != (from ? from->window() : nullptr))
        if (auto *r = dynamic_cast<Responder *>(window); r && r->tryToPerform(selector, sender))
            return true;
    if (Responder *app = applicationResponder())
        return app->tryToPerform(selector, sender);
    return false;
}

} // namespace appkit
