#pragma once
// The identity and connection-information service client, registered as "KEVAClient".
// KEVAClientProtocol and KEVAClientClass are what any class registered under that name
// offers; KEVAClient is our own client, speaking JSON over HTTP(S) (see README.md).
#include "identity/ServiceRegistry.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>

class QNetworkAccessManager;

namespace identity {

// Instance side of a "KEVAClient". Answers are opaque until given to toDictionary.
class KEVAClientProtocol {
public:
    virtual ~KEVAClientProtocol();
    virtual void initClient(const QString &url) = 0;
    virtual QVariant requestConnectionInfo(const QString &identifier, const QString &alias) = 0;
    virtual QVariant requestDecryptedConnectionInfo(const QString &identifier, const QString &alias) = 0;
    virtual QVariant requestUserInfo(const QString &login, const QString &password, const QString &alias) = 0;
    virtual QVariant requestDecryptedUserInfo(const QString &login, const QString &password, const QString &alias) = 0;
};

// Class side of a "KEVAClient": creation with the plain initialiser, and toDictionary.
class KEVAClientClass : public ServiceClass {
public:
    virtual std::shared_ptr<KEVAClientProtocol> newClient() = 0;
    virtual QVariant toDictionary(const QVariant &answer) = 0;
};

class KEVAClient : public KEVAClientProtocol {
public:
    // Error numbers of the refusals this client makes itself when a verification cannot
    // be completed: a password is never taken as verified because the service failed.
    static constexpr int ErrnoServiceUnreachable = 900;
    static constexpr int ErrnoUnreadableAnswer = 901;

    KEVAClient();
    ~KEVAClient() override;

    // The service's base address (http or https); requests go to <base>/connection and <base>/verify.
    void initClient(const QString &url) override;

    // Connection information: the answer text of the service, or nil when it could not be had
    // (no or bad address, refused, timed out, HTTP status other than 2xx, oversized answer).
    QVariant requestConnectionInfo(const QString &identifier, const QString &alias) override;
    QVariant requestDecryptedConnectionInfo(const QString &identifier, const QString &alias) override;

    // User verification: the answer text of the service when it is a JSON object; otherwise a
    // refusal dictionary {"errno": 900 or 901, "msg": French text}.
    QVariant requestUserInfo(const QString &login, const QString &password, const QString &alias) override;
    QVariant requestDecryptedUserInfo(const QString &login, const QString &password, const QString &alias) override;

    // An answer as a dictionary: a dictionary stays as it is; a text (or bytes) holding a JSON
    // object becomes a QVariantMap (JSON null becomes the null value); anything else — nil,
    // the null value, malformed JSON, a JSON array or scalar — is the null value.
    static QVariant toDictionary(const QVariant &answer);

    // Longest wait for one request, in milliseconds (default 5000); never waits longer.
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeout; }
    // The timeout given to new clients (those the wrappers create).
    static void setDefaultTimeout(int milliseconds);
    static int defaultTimeout();

    // Answers larger than this are refused (a misdirected address must not fill memory).
    static constexpr qint64 MaxAnswerBytes = 1 << 20;

    // The class object registered as "KEVAClient" unless a test replaces it.
    static std::shared_ptr<KEVAClientClass> defaultClass();

private:
    struct Result;
    Result post(const QString &path, const QByteArray &json);
    QVariant connectionInfo(const QString &identifier, const QString &alias, bool decrypted);
    QVariant userInfo(const QString &login, const QString &password, const QString &alias, bool decrypted);

    QUrl m_base;
    int m_timeout;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace identity
