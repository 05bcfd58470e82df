/*
 * Sends a control's action through appkit::sendAction, with its widget as both sender and start of
 * the chain.
 */
#include "platform/appkit/Control.h"

#include <QWidget>

namespace appkit {

bool Control::sendAction()
{
    if (m_action.isEmpty())
        return false;
    QWidget *w = controlWidget();
    return appkit::sendAction(m_action, m_target, w, w);
}

} // namespace appkit
