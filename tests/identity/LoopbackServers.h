#pragma once
// Small servers on 127.0.0.1 for the network clients' tests, each on its own thread, so
// that they answer whatever the client under test does with the main thread:
//  - TestHttpServer: minimal HTTP/1.1 (one request per connection), answers from a handler;
//  - TestLauncher: the single-sign-on launcher's one-line exchange.
// Both record what they received. Header-only, usable by any test folder.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace testsupport {

// A listening socket on an ephemeral loopback port; each connection is handed to the
// callback on the server's thread (the socket belongs to the server and dies with it).
class LoopbackServer : public QThread {
public:
    using OnConnection = std::function<void(QTcpSocket *)>;

    explicit LoopbackServer(OnConnection onConnection) : m_onConnection(std::move(onConnection))
    {
        std::future<quint16> ready = m_ready.get_future();
        start();
        m_port = ready.get();
    }
    ~LoopbackServer() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            m_ready.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                m_onConnection(socket);
        });
        m_ready.set_value(server.serverPort());
        exec();
    }

private:
    OnConnection m_onConnection;
    std::promise<quint16> m_ready;
    quint16 m_port = 0;
};

// A loopback port with nobody listening: connections to it are refused.
inline quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct HttpExchange {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpAnswer {
    enum Mode {
        Answer, // status and body, then close
        Never,  // read the request, answer nothing, keep the connection open
        Stall   // send the status line, headers and half the body, then nothing more
    };
    int status = 200;
    QByteArray body;
    Mode mode = Answer;
};

class TestHttpServer {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange &)>;

    explicit TestHttpServer(Handler handler)
        : m_handler(std::move(handler)), m_server([this](QTcpSocket *s) { serve(s); })
    {}
    quint16 port() const { return m_server.port(); }
    // Base address of the service, with a path prefix as a deployed service would have.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/keva").arg(port()); }
    QList<HttpExchange> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            HttpExchange ex;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            ex.method = start.value(0);
            ex.path = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    ex.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = ex.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            ex.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            {
                QMutexLocker lock(&m_mutex);
                m_requests << ex;
            }
            const HttpAnswer a = m_handler(ex);
            if (a.mode == HttpAnswer::Never)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                              + "Content-Length: " + QByteArray::number(a.body.size())
                              + "\r\nConnection: close\r\n\r\n";
            if (a.mode == HttpAnswer::Stall) {
                socket->write(head + a.body.left(a.body.size() / 2));
                return;
            }
            socket->write(head + a.body);
            socket->disconnectFromHost();
        });
    }

    Handler m_handler;
    mutable QMutex m_mutex;
    QList<HttpExchange> m_requests;
    LoopbackServer m_server; // last: stopped first, before the handler goes
};

class TestLauncher {
public:
    // Answer for one request line (without its newline); nullopt: answer nothing and stay connected.
    using Handler = std::function<std::optional<QByteArray>(const QByteArray &line)>;

    explicit TestLauncher(Handler handler)
        : m_handler(std::move(handler)), m_server([this](QTcpSocket *s) { serve(s); })
    {}
    QString port() const { return QString::number(m_server.port()); }
    QList<QByteArray> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }

private:
    void serve(QTcpSocket *socket)
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            {
                QMutexLocker lock(&m_mutex);
                m_lines << line;
            }
            if (const std::optional<QByteArray> answer = m_handler(line)) {
                socket->write(*answer);
                socket->disconnectFromHost();
            }
        });
    }

    Handler m_handler;
    mutable QMutex m_mutex;
    QList<QByteArray> m_lines;
    int m_connections = 0;
    LoopbackServer m_server;
};

} // namespace testsupport
