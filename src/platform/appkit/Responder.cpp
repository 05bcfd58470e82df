#include "platform/appkit/Responder.h"

#include <QApplication>
#include <QWidget>
#include <vector>

namespace appkit {
namespace {
Responder *&appResponder()
{
    static Responder *r = nullptr;
    return r;
}
std::vector<ResponderCategory> &categories()
{
    static std::vector<ResponderCategory> c;
    return c;
}
// The widget itself when it is a responder, then the categories.
bool perform(QWidget *w, const QString &selector, QObject *sender)
{
    if (auto *r = dynamic_cast<Responder *>(w); r && r->tryToPerform(selector, sender))
        return true;
    for (const ResponderCategory &c : categories())
        if (c(w, selector, sender))
            return true;
    return false;
}
} // namespace

void addResponderCategory(ResponderCategory category) { categories().push_back(std::move(category)); }

void setApplicationResponder(Responder *application) { appResponder() = application; }
Responder *applicationResponder() { return appResponder(); }

bool sendAction(const QString &selector, Responder *target, QObject *sender, QWidget *from)
{
    if (target)
        return target->tryToPerform(selector, sender);
    QWidget *w = from ? from : QApplication::focusWidget();
    QWidget *window = w ? w->window() : QApplication::activeWindow();
    QWidget *walkedTop = nullptr;
    for (; w; w = w->parentWidget()) {
        if (perform(w, selector, sender))
            return true;
        walkedTop = w;
    }
    // The window itself was walked above when it is the top ancestor; try the active window
    // for chains that started outside it.
    if (window && window != walkedTop)
        if (perform(window, selector, sender))
            return true;
    if (Responder *app = applicationResponder())
        return app->tryToPerform(selector, sender);
    return false;
}

} // namespace appkit
