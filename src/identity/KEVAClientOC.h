#pragma once
// Wrapper round the identity and connection-information service client: finds the class
// "KEVAClient" by name and forwards every request unchanged. With no such class, every
// request answers nil.
#include <QString>
#include <QVariant>
#include <memory>

namespace identity {

class KEVAClientProtocol;

class KEVAClientOC {
public:
    KEVAClientOC();

    // Creates an instance of "KEVAClient" with its plain initialiser, keeps it in `client`
    // and sends it initClient with the address.
    void initClient(const QString &url);

    QVariant requestConnectionInfo(const QString &identifier, const QString &alias);
    QVariant requestDecryptedConnectionInfo(const QString &identifier, const QString &alias);
    QVariant requestUserInfo(const QString &login, const QString &password, const QString &alias);
    QVariant requestDecryptedUserInfo(const QString &login, const QString &password, const QString &alias);

    // The class operation toDictionary of "KEVAClient"; nil when the class is missing.
    static QVariant toDictionary(const QVariant &answer);

    // The instance made by initClient; null before, and when the class is missing.
    std::shared_ptr<KEVAClientProtocol> client;
};

} // namespace identity
