#include "identity/QXAppDockClient.h"

#include "platform/foundation/Log.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace identity {

namespace {

int g_timeout = 3000;
constexpr qint64 MaxLineBytes = 4096;

class DefaultQXAppDockClientClass final : public QXAppDockClientClass {
public:
    QVariant getNetID(const QString &host, const QString &port, const QString &ticket) override
    {
        return QXAppDockClient::getNetID(host, port, ticket);
    }
};

// A ticket is one printable word: anything else could smuggle a second command into the line.
bool isUsableTicket(const QString &ticket)
{
    if (ticket.isEmpty() || ticket.size() > 1024)
        return false;
    for (const QChar c : ticket)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

void logFailure(const QString &where, const QString &why)
{
    // The ticket is a credential: it never reaches the log.
    foundation::NSLog(QStringLiteral(">>>>> Single-sign-on launcher at %1: %2").arg(where, why));
}

} // namespace

std::shared_ptr<QXAppDockClientClass> QXAppDockClient::defaultClass()
{
    return std::make_shared<DefaultQXAppDockClientClass>();
}

void QXAppDockClient::setTimeout(int milliseconds) { g_timeout = qMax(1, milliseconds); }
int QXAppDockClient::timeout() { return g_timeout; }

QVariant QXAppDockClient::getNetID(const QString &host, const QString &port, const QString &ticket)
{
    bool numeric = false;
    const int portNumber = port.trimmed().toInt(&numeric);
    if (!numeric || portNumber < 1 || portNumber > 65535 || !isUsableTicket(ticket))
        return {};
    const QString hostName = host.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : host.trimmed();
    const QString where = hostName + QLatin1Char(':') + QString::number(portNumber);

    // Blocking socket calls bounded by one deadline: no event loop runs, so nothing else
    // happens in the program while the launcher is asked.
    QDeadlineTimer deadline(g_timeout);
    const auto left = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QTcpSocket socket;
    socket.connectToHost(hostName, quint16(portNumber));
    if (!socket.waitForConnected(left())) {
        logFailure(where, QStringLiteral("not reachable (%1)").arg(socket.errorString()));
        return {};
    }
    socket.write(QByteArrayLiteral("GETNETID ") + ticket.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(left())) {
        logFailure(where, QStringLiteral("request not sent (%1)").arg(socket.errorString()));
        return {};
    }
    QByteArray line;
    bool complete = false;
    while (!complete) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(left()))
            break; // timed out, or the launcher closed the connection
        line += socket.read(MaxLineBytes + 1 - line.size());
        const qsizetype end = line.indexOf('\n');
        if (end >= 0) {
            line.truncate(end);
            complete = true;
        } else if (line.size() > MaxLineBytes || deadline.hasExpired()) {
            break;
        }
    }
    // A last line without its newline still counts when the launcher closed after it.
    if (!complete && !line.isEmpty() && line.size() <= MaxLineBytes
        && socket.state() != QAbstractSocket::ConnectedState)
        complete = true;
    socket.abort();
    if (!complete) {
        logFailure(where, deadline.hasExpired() ? QStringLiteral("no answer within %1 ms").arg(g_timeout)
                                                : QStringLiteral("no complete answer"));
        return {};
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.startsWith("OK ")) {
        logFailure(where, QStringLiteral("ticket refused"));
        return {};
    }
    const QString login = QString::fromUtf8(line.mid(3)).trimmed();
    if (login.isEmpty())
        return {};
    return login;
}

} // namespace identity
