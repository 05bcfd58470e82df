#pragma once
// Target/action. An action is a selector name ("mouseWheeledUp:", "loadOngletBox:").
// A responder answers the actions it knows; a control sends its action to its target or,
// with no target, along the responder chain: the focus widget, its ancestors, the key
// window, then the application.
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace appkit {

class Responder {
public:
    virtual ~Responder() = default;
    // Performs `selector` with `sender` and answers YES, or answers NO when it does not know it.
    virtual bool tryToPerform(const QString &selector, QObject *sender)
    {
        (void)selector;
        (void)sender;
        return false;
    }
    // YES when tryToPerform would perform `selector` (used to check interface files).
    virtual bool respondsToSelector(const QString &selector) const
    {
        (void)selector;
        return false;
    }
};

// The application's place at the end of the chain (set by the application object).
void setApplicationResponder(Responder *application);
Responder *applicationResponder();

// Actions answered on behalf of widgets that are not responders themselves (the kit's
// additions to Qt classes, such as scroll areas answering the wheel actions). Each widget of
// the chain that does not perform an action is offered to the categories, in the order they
// were added; a category answers whether it performed the action.
using ResponderCategory = std::function<bool(QWidget *widget, const QString &selector, QObject *sender)>;
void addResponderCategory(ResponderCategory category);

// Sends `selector` to `target`, or along the chain when target is null (starting at the
// focus widget, or at `from` when given). Answers whether someone performed it.
bool sendAction(const QString &selector, Responder *target, QObject *sender, QWidget *from = nullptr);

} // namespace appkit
