/*
 * Speaks to an identity service over HTTP: each request POSTs a compact JSON body to a path under
 * a base address and blocks the caller until the answer, a deadline or a size limit ends a local
 * event loop. initClient must run first; without a valid http or https base, every request fails
 * as unreachable without any network traffic. post() gathers the outcome in a Result, which the
 * public request methods turn into the answer text, an empty QVariant, or a map with errno and msg
 * keys. toDictionary turns such answers into nested maps and lists, and a small factory class
 * hands out new clients.
 */
#include "identity/KEVAClient.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace identity {

KEVAClientProtocol::~KEVAClientProtocol() = default;

namespace {

// Milliseconds shared by every client; the constructor copies it, so changing it later does not
// affect clients that already exist.
int g_defaultTimeout = 5000;

// Factory handed out by defaultClass(); each newClient() call makes a fresh, independent client.
class DefaultKEVAClientClass final : public KEVAClientClass {
public:
    std::shared_ptr<KEVAClientProtocol> newClient() override { return std::make_shared<KEVAClient>(); }
    QVariant toDictionary(const QVariant &answer) override { return KEVAClient::toDictionary(answer); }
};

// An absent text travels as JSON null, any other text as a JSON string.
QJsonValue jsonText(const QString &s) { return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

// Recurses into arrays and objects instead of calling toVariant on them, so that every nested null
// or undefined also becomes foundation::nullValue(); only scalars use toVariant.
QVariant fromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return foundation::nullValue();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &e : v.toArray())
            list << fromJson(e);
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    default: return v.toVariant();
    }
}

// Builds the map that userInfo returns in place of an answer when the service cannot be used.
QVariantMap refusal(int number, const QString &message)
{
    return {{QStringLiteral("errno"), number}, {QStringLiteral("msg"), message}};
}

} // namespace

struct KEVAClient::Result {
    bool ok = false;          // a 2xx answer of acceptable size, fully received in time
    bool unreachable = false; // not ok because the service could not be reached or did not finish in time
    QByteArray body;
    QString failure; // why not ok, for the log; never holds request data
};

// Takes the default timeout current at construction time.
KEVAClient::KEVAClient() : m_timeout(g_defaultTimeout) {}
KEVAClient::~KEVAClient() = default;

std::shared_ptr<KEVAClientClass> KEVAClient::defaultClass() { return std::make_shared<DefaultKEVAClientClass>(); }

// Values below 1 are clamped: setDefaultTimeout(0) or setDefaultTimeout(-5) both store 1 ms.
void KEVAClient::setDefaultTimeout(int milliseconds) { g_defaultTimeout = qMax(1, milliseconds); }
int KEVAClient::defaultTimeout() { return g_defaultTimeout; }
void KEVAClient::setTimeout(int milliseconds) { m_timeout = qMax(1, milliseconds); }

void KEVAClient::initClient(const QString &url)
{
    // Only http and https: a file: or data: address would read local data instead of asking a service.
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Anything rejected leaves m_base as an empty, invalid QUrl, which post() reports as
    // unreachable; a later successful call replaces the previous base.
    m_base = (u.isValid() && !u.host().isEmpty()
              && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                 ? u
                 : QUrl();
}

KEVAClient::Result KEVAClient::post(const QString &path, const QByteArray &json)
{
    Result r;
    QUrl url = m_base;
    // What the log may show of the address: no user information, query or fragment.
    const auto shown = [&url] { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment); };
    if (!url.isValid()) {
        r.unreachable = true;
        r.failure = QStringLiteral("no valid http(s) address");
        foundation::NSLog(QStringLiteral(">>>>> Identity service request %1 not sent: %2").arg(path, r.failure));
        return r;
    }
    // Joins base path and request path with exactly one slash: base path /api gives /api/verify,
    // and an empty base path gives /verify.
    QString p = url.path();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    url.setPath(p + path);
    // The network manager and event loop need an application object; without one the request is
    // refused as unreachable.
    if (!QCoreApplication::instance()) {
        r.unreachable = true;
        r.failure = QStringLiteral("no application object to run the request");
        foundation::NSLog(QStringLiteral(">>>>> Identity service request %1 not sent: %2").arg(shown(), r.failure));
        return r;
    }

    // Created once on first use and reused by every later request of this client.
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        // A redirect must not carry a password to another host.
        m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    // The reply is owned here and deleted when post() returns, whatever the outcome.
    std::unique_ptr<QNetworkReply> reply(m_manager->post(request, json));

    // Synchronous for the caller: a local loop that ends on the answer, on the deadline or
    // on an oversized answer. User input waits, so no window action runs inside a request.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false, tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // bytesAvailable counts everything buffered and not yet read, so this measures the answer
        // received so far rather than the last chunk.
        if (reply->bytesAvailable() > MaxAnswerBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    // A reply that is already finished skips the loop and the deadline.
    if (!reply->isFinished()) {
        deadline.start(m_timeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Still running means the loop ended on the deadline or the size limit. Disconnecting first
    // keeps the signals that abort() emits from reaching the loop and its lambdas.
    if (!reply->isFinished()) {
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
    }

    // Checked in order: timeout, size, HTTP status outside 200–299, network error. A 404 gives
    // "HTTP status 404" and is not unreachable, because the server answered; an error with no
    // status at all, such as a refused connection, counts as unreachable.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        r.unreachable = true;
        r.failure = QStringLiteral("no answer within %1 ms").arg(m_timeout);
    } else if (tooLarge || reply->bytesAvailable() > MaxAnswerBytes) {
        r.failure = QStringLiteral("answer larger than %1 bytes").arg(MaxAnswerBytes);
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        r.failure = QStringLiteral("HTTP status %1").arg(status.toInt());
    } else if (reply->error() != QNetworkReply::NoError) {
        r.unreachable = !status.isValid();
        r.failure = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    } else {
        r.ok = true;
        r.body = reply->readAll();
    }
    // The log shows only the stripped address and the reason, never the body.
    if (!r.ok)
        foundation::NSLog(QStringLiteral(">>>>> Identity service request %1 failed: %2").arg(shown(), r.failure));
    return r;
}

QVariant KEVAClient::connectionInfo(const QString &identifier, const QString &alias, bool decrypted)
{
    const QJsonObject body{{QStringLiteral("id"), jsonText(identifier)},
                           {QStringLiteral("alias"), jsonText(alias)},
                           {QStringLiteral("decrypted"), decrypted}};
    const Result r = post(QStringLiteral("connection"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Both unreachable and other failures give an empty QVariant, so callers cannot tell them
    // apart.
    return r.ok ? QVariant(QString::fromUtf8(r.body)) : QVariant();
}

QVariant KEVAClient::userInfo(const QString &login, const QString &password, const QString &alias, bool decrypted)
{
    const QJsonObject body{{QStringLiteral("login"), jsonText(login)},
                           {QStringLiteral("password"), jsonText(password)},
                           {QStringLiteral("alias"), jsonText(alias)},
                           {QStringLiteral("decrypted"), decrypted}};
    const Result r = post(QStringLiteral("verify"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Unlike connectionInfo, failures come back as an errno/msg map. A 2xx body that is not a JSON
    // object is also reported as unreadable, and a good answer is returned as text, not yet
    // parsed.
    if (r.unreachable)
        return refusal(ErrnoServiceUnreachable, QStringLiteral("Le service d'identification ne repond pas"));
    if (!r.ok || !QJsonDocument::fromJson(r.body).isObject())
        return refusal(ErrnoUnreadableAnswer, QStringLiteral("Reponse invalide du service d'identification"));
    return QString::fromUtf8(r.body);
}

QVariant KEVAClient::requestConnectionInfo(const QString &identifier, const QString &alias)
{
    return connectionInfo(identifier, alias, false);
}

QVariant KEVAClient::requestDecryptedConnectionInfo(const QString &identifier, const QString &alias)
{
    return connectionInfo(identifier, alias, true);
}

QVariant KEVAClient::requestUserInfo(const QString &login, const QString &password, const QString &alias)
{
    return userInfo(login, password, alias, false);
}

QVariant KEVAClient::requestDecryptedUserInfo(const QString &login, const QString &password, const QString &alias)
{
    return userInfo(login, password, alias, true);
}

QVariant KEVAClient::toDictionary(const QVariant &answer)
{
    // A map, such as a refusal from userInfo, passes straight through. Text and bytes are parsed,
    // and any other type gives nullValue.
    if (answer.typeId() == QMetaType::QVariantMap)
        return answer;
    QByteArray bytes;
    if (answer.typeId() == QMetaType::QString)
        bytes = answer.toString().toUtf8();
    else if (answer.typeId() == QMetaType::QByteArray)
        bytes = answer.toByteArray();
    else
        return foundation::nullValue();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON that is not an object also yields nullValue: "[1,2]" is rejected, while
    // {"a":null} becomes a map whose a is nullValue.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return foundation::nullValue();
    return fromJson(doc.object());
}

} // namespace identity
