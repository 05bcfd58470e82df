/*
 * Wraps two stored procedures run through the shared data bus. connectionAuServeur inserts the
 * connection row for an agent, host and application alias, and deconnectionDuServeur updates it
 * from the same three values. Both answer the result of executerProcedure.
 */
#include "services/UtilClient.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"

#include "ui_UtilClient.h"

APPKIT_REGISTER_NIB(UtilClient)

QString UtilClient::description() const { return QStringLiteral("<UtilClient: 0x%1>").arg(quintptr(this), 0, 16); }

bool UtilClient::connectionAuServeur(int agent, const QString &host, const QString &alias)
{
    // dlokclient gets description(), the address in unpadded hexadecimal, such as "<UtilClient:
    // 0x1a2b>"; dlokkey is always sent as 0.
    const QVariantMap arguments{{QStringLiteral("dlokkey"), 0},
                                {QStringLiteral("dlogkey"), agent},
                                {QStringLiteral("dlokapplication"), alias},
                                {QStringLiteral("dlokhostname"), host},
                                {QStringLiteral("dlokclient"), description()}};
    return ZELApplicationOC::sharedApplicationBase()->superDataBus()->executerProcedure(databus::kPLmdInsDlock,
                                                                                        arguments);
}

bool UtilClient::deconnectionDuServeur(int agent, const QString &host, const QString &alias)
{
    // Only agent, alias and host are sent, with no key and no client description.
    const QVariantMap arguments{{QStringLiteral("dlogkey"), agent},
                                {QStringLiteral("dlokapplication"), alias},
                                {QStringLiteral("dlokhostname"), host}};
    return ZELApplicationOC::sharedApplicationBase()->superDataBus()->executerProcedure(databus::kPLmdUpdDlock,
                                                                                        arguments);
}
