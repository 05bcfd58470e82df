#pragma once
// Target/action for the kit's controls: a control remembers its action (a selector name)
// and its target (null: the responder chain), and sends the action when the user acts.
#include "platform/appkit/Responder.h"

#include <QString>

class QWidget;

namespace appkit {

class Control {
public:
    virtual ~Control() = default;
    Responder *target() const { return m_target; }
    void setTarget(Responder *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &selector) { m_action = selector; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Sends the action with this control as sender; answers whether someone performed it.
    // Nothing is sent when no action is set.
    virtual bool sendAction();

protected:
    // The control's widget (the sender and the start of the chain).
    virtual QWidget *controlWidget() = 0;

private:
    Responder *m_target = nullptr;
    QString m_action;
    int m_tag = 0;
};

} // namespace appkit
