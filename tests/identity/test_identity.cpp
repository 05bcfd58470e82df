/*
 * Tests the identity clients against the loopback servers: the connection-information and
 * password-verification requests made through KEVAClientOC, its dictionary conversion, the refusal
 * of addresses that are not HTTP, the behavior when the service classes are missing from the
 * registry, and YORClientOC's login lookup with the launcher. The Identity fixture resets the
 * registry and the timeouts before and after each test and collects every log line, so tests can
 * check both what was sent and what was logged. Timing checks allow the shortened timeout plus
 * Slack, not an exact delay.
 */
#include "identity/KEVAClient.h"
#include "identity/KEVAClientOC.h"
#include "identity/QXAppDockClient.h"
#include "identity/ServiceRegistry.h"
#include "identity/YORClientOC.h"
#include "identity/LoopbackServers.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// Values print as the log prints them.
void PrintTo(const QVariant &v, std::ostream *os) { *os << foundation::description(v).toStdString(); }
// Quoted so that gtest failure messages show empty strings and surrounding spaces.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace identity;
using namespace testsupport;
using foundation::isNullValue;

namespace {

// The clients run a local event loop: the process needs its application object.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "test_identity";
        static char *argv[] = {name, nullptr};
        // An application object made elsewhere is kept as it is; TearDown then has nothing to
        // destroy.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
// Registered during static initialization, so the application exists before any test runs; gtest
// owns the environment, and the variable only serves to make the call.
const auto *const coreApplication = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

// Milliseconds, used in place of the client timeouts by the tests that wait on dead or silent
// peers.
constexpr int ShortTimeout = 400;
// Allowed beyond the timeout for connecting and tearing down, generous for a loaded machine.
constexpr int Slack = 1500;

class Identity : public ::testing::Test {
protected:
    // Every test starts from the default service classes and 3000 ms client timeouts, and log
    // lines go to logLines instead of the previous sink.
    void SetUp() override
    {
        ServiceRegistry::restoreDefaultClasses();
        KEVAClient::setDefaultTimeout(3000);
        QXAppDockClient::setTimeout(3000);
        m_previousSink = foundation::setLogSink([this](const QString &line) { logLines << line; });
    }
    // Puts back the sink and the registry, so the capture does not leak into the next test.
    void TearDown() override
    {
        foundation::setLogSink(m_previousSink);
        ServiceRegistry::restoreDefaultClasses();
        KEVAClient::setDefaultTimeout(5000);
        QXAppDockClient::setTimeout(3000);
    }
    // A body that is not a JSON object gives an empty map, which then fails the comparison.
    QVariantMap bodyOf(const HttpExchange &ex) { return QJsonDocument::fromJson(ex.body).object().toVariantMap(); }

    QStringList logLines;

private:
    foundation::LogSink m_previousSink;
};

// Carries both spellings of the user name and a JSON null, so the test can check each kind of
// value the dictionary must keep.
const QByteArray ConnectionAnswer = R"({"username":"scott","userName":"scott","password":"tiger",)"
                                    R"("serverId":"PROD","URL":"db.example:1521/ORVI","port":1521,"note":null})";

TEST_F(Identity, ConnectionInfoIsAskedAndAnsweredAsADictionary)
{
    TestHttpServer server([](const HttpExchange &) { return HttpAnswer{200, ConnectionAnswer}; });
    KEVAClientOC keva;
    // No client exists until initClient is given an address.
    EXPECT_EQ(keva.client, nullptr);
    keva.initClient(server.baseUrl());
    ASSERT_NE(keva.client, nullptr);

    // The decrypted request is the first one the server records, sent[0] below.
    const QVariant dict = KEVAClientOC::toDictionary(keva.requestDecryptedConnectionInfo("DEVADA", "ORVI_DROITS"));
    ASSERT_EQ(dict.typeId(), QMetaType::QVariantMap);
    const QVariantMap m = dict.toMap();
    EXPECT_EQ(m.value("username"), "scott");
    EXPECT_EQ(m.value("userName"), "scott");
    EXPECT_EQ(m.value("password"), "tiger");
    EXPECT_EQ(m.value("serverId"), "PROD");
    EXPECT_EQ(m.value("URL"), "db.example:1521/ORVI");
    EXPECT_EQ(m.value("port").toInt(), 1521);
    // JSON null is the platform's null value, which reads as empty, not a stray value.
    EXPECT_TRUE(isNullValue(m.value("note")));
    EXPECT_TRUE(foundation::isEmptyLike(m.value("note")));

    // The plain request asks the same place without decryption; a trailing slash in the
    // base address changes nothing.
    keva.initClient(server.baseUrl() + "/");
    // An empty alias is the case checked at the end: it must be sent as JSON null.
    EXPECT_TRUE(keva.requestConnectionInfo("DEVADA", QString()).isValid());

    const QList<HttpExchange> sent = server.requests();
    ASSERT_EQ(sent.size(), 2);
    for (const HttpExchange &ex : sent) {
        EXPECT_EQ(ex.method, "POST");
        EXPECT_EQ(ex.path, "/keva/connection");
        EXPECT_TRUE(ex.headers.value("content-type").startsWith("application/json"));
    }
    // The exact map also shows that no extra keys are sent.
    EXPECT_EQ(bodyOf(sent[0]), (QVariantMap{{"id", "DEVADA"}, {"alias", "ORVI_DROITS"}, {"decrypted", true}}));
    const QVariantMap plain = bodyOf(sent[1]);
    EXPECT_EQ(plain.value("decrypted"), false);
    EXPECT_TRUE(plain.contains("alias"));
    EXPECT_EQ(plain.value("alias").typeId(), QMetaType::Nullptr); // an absent alias is sent as null
}

TEST_F(Identity, VerificationAcceptsOrRefusesWithTheServiceMessage)
{
    // Only dupont with s3cret is accepted; every other login gets errno 12 with a message.
    TestHttpServer server([](const HttpExchange &ex) {
        const QJsonObject in = QJsonDocument::fromJson(ex.body).object();
        if (in.value("login") == "dupont" && in.value("password") == "s3cret")
            return HttpAnswer{200, R"({"errno":0})"};
        return HttpAnswer{200, R"({"errno":12,"msg":"Mot de passe incorrect"})"};
    });
    struct Case {
        const char *password;
        int errnoValue;
        const char *msg;
    };
    // A fresh client for each case, so one answer cannot carry over to the next.
    for (const Case &c : {Case{"s3cret", 0, ""}, Case{"faux", 12, "Mot de passe incorrect"}}) {
        KEVAClientOC keva;
        keva.initClient(server.baseUrl());
        const QVariantMap m = KEVAClientOC::toDictionary(keva.requestDecryptedUserInfo("dupont", c.password, "ORVI"))
                                  .toMap();
        EXPECT_EQ(m.value("errno").toInt(), c.errnoValue) << c.password;
        EXPECT_EQ(m.value("msg").toString(), QString::fromUtf8(c.msg)) << c.password;
    }
    KEVAClientOC keva;
    keva.initClient(server.baseUrl());
    EXPECT_EQ(
        KEVAClientOC::toDictionary(keva.requestUserInfo("dupont", "s3cret", "ORVI")).toMap().value("errno").toInt(), 0);

    const QList<HttpExchange> sent = server.requests();
    // Two verifications from the loop plus one plain verification.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].path, "/keva/verify");
    EXPECT_EQ(bodyOf(sent[1]),
              (QVariantMap{{"login", "dupont"}, {"password", "faux"}, {"alias", "ORVI"}, {"decrypted", true}}));
    EXPECT_EQ(bodyOf(sent[2]).value("decrypted"), false);
    // A normal exchange, accepted or refused, writes no log line.
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
}

// A service that is down, silent or stalled never holds the program beyond the timeout:
// connection information is then unknown (nil, the null value once converted), and a
// password is refused, not taken as verified. The password reaches no log line.
TEST_F(Identity, UnreachableServiceAnswersWithinTheTimeout)
{
    // silent reads the request and never answers, stalled stops halfway through the body, and the
    // refused address has no listener, so each client call can only end by its timeout or by a
    // refused connection.
    KEVAClient::setDefaultTimeout(ShortTimeout);
    TestHttpServer silent([](const HttpExchange &) { return HttpAnswer{200, {}, HttpAnswer::Never}; });
    TestHttpServer stalled([](const HttpExchange &) { return HttpAnswer{200, ConnectionAnswer, HttpAnswer::Stall}; });
    const QString refused = QStringLiteral("http://127.0.0.1:%1/keva").arg(refusedPort());
    const QString password = QStringLiteral("Pa55-word-never-logged");

    for (const QString &url : {silent.baseUrl(), stalled.baseUrl(), refused}) {
        SCOPED_TRACE(url.toStdString());
        KEVAClientOC keva;
        keva.initClient(url);
        QElapsedTimer clock;
        clock.start();
        const QVariant info = keva.requestDecryptedConnectionInfo("DEVADA", "ORVI");
        EXPECT_LT(clock.elapsed(), ShortTimeout + Slack);
        EXPECT_FALSE(info.isValid());
        EXPECT_TRUE(isNullValue(KEVAClientOC::toDictionary(info)));

        clock.restart();
        const QVariantMap verdict =
            KEVAClientOC::toDictionary(keva.requestDecryptedUserInfo("dupont", password, "ORVI")).toMap();
        EXPECT_LT(clock.elapsed(), ShortTimeout + Slack);
        EXPECT_EQ(verdict.value("errno").toInt(), KEVAClient::ErrnoServiceUnreachable);
        EXPECT_EQ(verdict.value("msg"), "Le service d'identification ne repond pas");
    }
    // Each live server gets one connection request and one verification; the refused address
    // reaches no server.
    EXPECT_EQ(silent.requests().size(), 2);
    EXPECT_EQ(stalled.requests().size(), 2);
    // Failures are logged, and each line carries the log prefix but never the password.
    ASSERT_FALSE(logLines.isEmpty());
    for (const QString &line : std::as_const(logLines)) {
        EXPECT_TRUE(line.startsWith(">>>>> ")) << line.toStdString();
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
}

TEST_F(Identity, UnreadableAnswersGiveNoInformationAndRefuseTheLogin)
{
    struct Case {
        const char *name;
        HttpAnswer answer;
    };
    // Every answer fails in its own way: bad syntax, a JSON value that is not an object, an error
    // status despite a valid body, or a body larger than KEVAClient::MaxAnswerBytes.
    const QList<Case> cases = {
        {"malformed JSON", {200, R"({"username": "scott", )"}},
        {"JSON array", {200, R"([{"errno": 0}])"}},
        {"JSON scalar", {200, "0"}},
        {"server error", {500, R"({"errno": 0})"}},
        {"not found", {404, R"({"errno": 0})"}},
        {"oversized", {200, "{\"x\":\"" + QByteArray(KEVAClient::MaxAnswerBytes + 10, 'a') + "\"}"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // c is captured by reference; the server lives only within this iteration, so the
        // reference stays valid while it answers.
        TestHttpServer server([&c](const HttpExchange &) { return c.answer; });
        KEVAClientOC keva;
        keva.initClient(server.baseUrl());
        EXPECT_TRUE(isNullValue(KEVAClientOC::toDictionary(keva.requestDecryptedConnectionInfo("DEVADA", "ORVI"))));
        const QVariantMap verdict = KEVAClientOC::toDictionary(keva.requestDecryptedUserInfo("dupont", "x", "ORVI"))
                                        .toMap();
        // Each of these answers gets the same unreadable-answer errno, distinct from the
        // unreachable one.
        EXPECT_EQ(verdict.value("errno").toInt(), KEVAClient::ErrnoUnreadableAnswer);
        EXPECT_EQ(verdict.value("msg"), "Reponse invalide du service d'identification");
    }
}

TEST_F(Identity, ToDictionaryKeepsDictionariesAndTurnsEverythingElseIntoTheNullValue)
{
    const QVariantMap ready{{"errno", 3}};
    EXPECT_EQ(KEVAClientOC::toDictionary(ready), QVariant(ready));
    EXPECT_EQ(KEVAClientOC::toDictionary(QStringLiteral("{}")), QVariant(QVariantMap()));
    EXPECT_EQ(KEVAClientOC::toDictionary(QByteArray(R"({"a":[1,null]})")).toMap().value("a").toList().size(), 2);
    // An invalid variant, the null value, bad JSON, a JSON array, an empty string and a number all
    // give the null value; only a map or the text of a JSON object gives a map.
    for (const QVariant &v : {QVariant(), foundation::nullValue(), QVariant(QStringLiteral("{bad")),
                              QVariant(QStringLiteral("[]")), QVariant(QStringLiteral("")), QVariant(42)})
        EXPECT_TRUE(isNullValue(KEVAClientOC::toDictionary(v))) << foundation::description(v).toStdString();
}

TEST_F(Identity, AddressesThatAreNotHttpAreNeverUsed)
{
    // Empty, blank, file, data, ftp and scheme-less addresses: each must be refused without any
    // network use.
    for (const QString &url : {QString(), QStringLiteral("  "), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("data:application/json,{}"), QStringLiteral("ftp://127.0.0.1/keva"),
                               QStringLiteral("keva.example")}) {
        SCOPED_TRACE(url.toStdString());
        KEVAClientOC keva;
        keva.initClient(url);
        EXPECT_FALSE(keva.requestDecryptedConnectionInfo("DEVADA", "ORVI").isValid());
        // An unusable address gets the same verdict as a service that is down.
        EXPECT_EQ(
            KEVAClientOC::toDictionary(keva.requestDecryptedUserInfo("dupont", "x", "ORVI")).toMap().value("errno"),
            KEVAClient::ErrnoServiceUnreachable);
    }
}

TEST_F(Identity, MissingServiceClassesAnswerNil)
{
    TestHttpServer keva([](const HttpExchange &) { return HttpAnswer{200, ConnectionAnswer}; });
    TestLauncher launcher([](const QByteArray &) { return QByteArray("OK dupont\n"); });

    // With a service class missing or wrong, every request, the conversion and the launcher lookup
    // answer an invalid variant.
    const auto checkAllNil = [&] {
        KEVAClientOC c;
        c.initClient(keva.baseUrl());
        EXPECT_EQ(c.client, nullptr);
        EXPECT_FALSE(c.requestConnectionInfo("DEVADA", "ORVI").isValid());
        EXPECT_FALSE(c.requestDecryptedConnectionInfo("DEVADA", "ORVI").isValid());
        EXPECT_FALSE(c.requestUserInfo("dupont", "x", "ORVI").isValid());
        EXPECT_FALSE(c.requestDecryptedUserInfo("dupont", "x", "ORVI").isValid());
        EXPECT_FALSE(KEVAClientOC::toDictionary(QStringLiteral("{}")).isValid());
        EXPECT_FALSE(YORClientOC().getNetID("", launcher.port(), "T1").isValid());
    };
    ServiceRegistry::removeClass("KEVAClient");
    ServiceRegistry::removeClass("QXAppDockClient");
    checkAllNil();
    // A class of the wrong kind under the expected name is no better than none.
    ServiceRegistry::registerClass("KEVAClient", QXAppDockClient::defaultClass());
    ServiceRegistry::registerClass("QXAppDockClient", KEVAClient::defaultClass());
    checkAllNil();
    // Neither server was contacted in either state, so the nil answers come before any network
    // use.
    EXPECT_TRUE(keva.requests().isEmpty());
    EXPECT_EQ(launcher.connections(), 0);

    // Restored, the same calls reach the services.
    ServiceRegistry::restoreDefaultClasses();
    // Same calls, same servers: only the registry changed.
    EXPECT_EQ(YORClientOC().getNetID("", launcher.port(), "T1"), QVariant("dupont"));
    KEVAClientOC c;
    c.initClient(keva.baseUrl());
    EXPECT_TRUE(c.requestConnectionInfo("DEVADA", "ORVI").isValid());
}

TEST_F(Identity, LauncherAnswersTheLoginOfTheTicket)
{
    // T-1 to T-3 differ only in line endings; T-4 sends an empty login; T-5 closes without
    // writing; any other ticket gets an error line.
    TestLauncher launcher([](const QByteArray &line) -> std::optional<QByteArray> {
        if (line == "GETNETID T-1")
            return QByteArray("OK Dupont\n"); // the login comes back as the launcher has it
        if (line == "GETNETID T-2")
            return QByteArray("OK martin\r\n");
        if (line == "GETNETID T-3")
            return QByteArray("OK durand"); // last line closed without its newline
        if (line == "GETNETID T-4")
            return QByteArray("OK \n");
        if (line == "GETNETID T-5")
            return QByteArray(); // hangs up without a word
        return QByteArray("ERR unknown ticket\n");
    });
    struct Case {
        const char *ticket;
        QVariant login;
    };
    // An empty login, a silent hang-up and an error answer all give an invalid variant.
    for (const Case &c : {Case{"T-1", "Dupont"}, Case{"T-2", "martin"}, Case{"T-3", "durand"}, Case{"T-4", {}},
                          Case{"T-5", {}}, Case{"expired", {}}}) {
        EXPECT_EQ(YORClientOC().getNetID("", launcher.port(), c.ticket), c.login) << c.ticket;
    }
    // The server strips the newline, so the request line is exactly the command and the ticket.
    EXPECT_EQ(launcher.lines().value(0), "GETNETID T-1");
}

TEST_F(Identity, LauncherAbsentSilentOrGivenUnusableInputAnswersNil)
{
    QXAppDockClient::setTimeout(ShortTimeout);
    TestLauncher silent([](const QByteArray &) { return std::nullopt; });
    // Refused, then silent: both must give nil within the timeout.
    for (const QString &port : {QString::number(refusedPort()), silent.port()}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(YORClientOC().getNetID("", port, "T-1").isValid()) << port.toStdString();
        EXPECT_LT(clock.elapsed(), ShortTimeout + Slack);
    }
    // The silent launcher got exactly one line; the refused port got none.
    EXPECT_EQ(silent.lines(), QList<QByteArray>{"GETNETID T-1"});

    // A port that is no port, or a ticket that would not be one word on the line, is not sent.
    TestLauncher launcher([](const QByteArray &) { return QByteArray("OK dupont\n"); });
    // Ports that are not a number, 0, above 65535 or empty; tickets that are empty, contain a
    // space, or contain a newline that would add a second command line.
    for (const auto &[port, ticket] : {std::pair{QString("abc"), QString("T-1")},
                                       {QString("0"), QString("T-1")},
                                       {QString("70000"), QString("T-1")},
                                       {QString(), QString("T-1")},
                                       {launcher.port(), QString()},
                                       {launcher.port(), QString("T 1")},
                                       {launcher.port(), QString("T-1\nGETNETID T-2")}}) {
        EXPECT_FALSE(YORClientOC().getNetID("", port, ticket).isValid())
            << port.toStdString() << "/" << ticket.toStdString();
    }
    // None of these reached the launcher, so the checks happen before connecting.
    EXPECT_EQ(launcher.connections(), 0);
    for (const QString &line : std::as_const(logLines))
        EXPECT_FALSE(line.contains("T-1")) << line.toStdString(); // the ticket is a credential
}

} // namespace
