/*
 * Writes one audit row for each "avertirMouchard" notification by running kPLmdInsDmouchard on the
 * shared data bus. Nothing is written until loadNotifications has registered the observer;
 * m_observation keeps the token the notification center returned.
 */
#include "services/UtilMouchard.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"

#include <QDateTime>

#include "ui_UtilMouchard.h"

APPKIT_REGISTER_NIB(UtilMouchard)

void UtilMouchard::loadNotifications()
{
    // The observer has no sender filter and calls back into this object through the captured
    // pointer.
    m_observation = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &n) { executerNotification(n); }, QStringLiteral("avertirMouchard"));
}

void UtilMouchard::executerNotification(const foundation::Notification &notification)
{
    // The procedure's argument names and the report's values, in the same order.
    static const QStringList names{QStringLiteral("dmoukey"),         QStringLiteral("dlogkey"),
                                   QStringLiteral("dmouapplication"), QStringLiteral("dmouoperation"),
                                   QStringLiteral("dmoutable"),       QStringLiteral("dmouenregistrement"),
                                   QStringLiteral("dmouquand")};
    const QVariantMap &info = notification.userInfo;
    // dmoukey is always 0, and dmouquand is the local time of writing, not of the change. A key
    // missing from the user info gives an invalid QVariant.
    const QVariantList values{0,
                              info.value(QStringLiteral("Qui")),
                              info.value(QStringLiteral("Application")),
                              info.value(QStringLiteral("Operation")),
                              info.value(QStringLiteral("Table")),
                              info.value(QStringLiteral("Enregistrement")),
                              QDateTime::currentDateTime()};
    QVariantMap arguments;
    // Names and values are paired by index; both lists hold seven entries.
    for (qsizetype i = 0; i < names.size(); ++i)
        arguments.insert(names.at(i), values.at(i));
    // A refused row shows the data bus's error panel; the audited change stays as it is.
    ZELApplicationOC::sharedApplicationBase()->superDataBus()->executerProcedure(databus::kPLmdInsDmouchard, arguments);
}
