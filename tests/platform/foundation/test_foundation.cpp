/*
 * These tests cover the foundation layer: value classification, leading-integer parsing,
 * notification delivery with owned tokens, .strings parsing, time zones, user defaults, the log
 * sink and printf-style formatting with %@. Notification tests each build a private centre, so
 * their registrations never leak. The default time zone, the standard user defaults, the log sink
 * and the locales are shared by the process. The log sink and the locales are restored after use,
 * while the time zone and defaults file stay as set.
 */
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/StringsFile.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

#include <QLocale>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <locale>
#include <stdexcept>

using namespace foundation;

TEST(Value, AbsentNullAndEmptyLike)
{
    // isAbsent holds only for an invalid QVariant and isNullValue only for the null marker.
    // isEmptyLike covers both, plus an empty string and the exact texts "<null>", "NaN" and
    // "*nil*".
    EXPECT_TRUE(isAbsent(QVariant()));
    EXPECT_FALSE(isAbsent(nullValue()));
    EXPECT_TRUE(isNullValue(nullValue()));
    EXPECT_FALSE(isNullValue(QVariant()));
    for (const QVariant &v : {QVariant(), nullValue(), QVariant(QString()), QVariant(QStringLiteral("<null>")),
                              QVariant(QStringLiteral("NaN")), QVariant(QStringLiteral("*nil*"))})
        EXPECT_TRUE(isEmptyLike(v)) << description(v).toStdString();
    // Exact comparison only: neighbours of the empty-like texts are values.
    for (const QVariant &v : {QVariant(QStringLiteral(" ")), QVariant(QStringLiteral("nan")),
                              QVariant(QStringLiteral("<NULL>")), QVariant(0), QVariant(QStringLiteral("0"))})
        EXPECT_FALSE(isEmptyLike(v)) << description(v).toStdString();
}

TEST(Value, LeadingInteger)
{
    // Leading spaces are skipped and a sign counts only directly before a digit, so "- 4" gives 0.
    // Reading stops at the first non-digit, text with no digits gives 0, and runs beyond int
    // clamp: "99999999999" gives INT_MAX.
    const std::pair<const char *, int> cases[] = {{"12abc", 12},
                                                  {"  -7 ans", -7},
                                                  {"+3", 3},
                                                  {"abc", 0},
                                                  {"", 0},
                                                  {"- 4", 0},
                                                  {"99999999999", INT_MAX},
                                                  {"-99999999999", INT_MIN},
                                                  {"2147483647", INT_MAX},
                                                  {"-2147483648", INT_MIN}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(leadingInteger(QString::fromUtf8(text)), expected) << text;
}

TEST(NotificationCenter, DeliversInRegistrationOrderByNameAndObject)
{
    NotificationCenter c;
    QStringList seen;
    int a = 0, b = 0, poster = 0, other = 0;
    // The first registration takes "x" from any sender, the second takes "x" only from &poster,
    // and the third, with an empty name, takes every name. Posting "x" from poster reaches all
    // three in order. From &other it skips b, and "y" reaches only the third.
    c.addObserver(
        &a, [&](const Notification &n) { seen << "a:" + n.name; }, QStringLiteral("x"));
    c.addObserver(
        &b, [&](const Notification &n) { seen << "b:" + n.userInfo.value("k").toString(); }, QStringLiteral("x"),
        &poster);
    c.addObserver(
        &a, [&](const Notification &) { seen << "a-any"; }, QString());
    c.postNotificationName(QStringLiteral("x"), &poster, {{"k", "v"}});
    c.postNotificationName(QStringLiteral("x"), &other);
    c.postNotificationName(QStringLiteral("y"), &poster);
    EXPECT_EQ(seen, (QStringList{"a:x", "b:v", "a-any", "a:x", "a-any", "a-any"}));

    seen.clear();
    // This removes both of a's registrations. In b's delivery the missing "k" reads as empty text,
    // giving "b:".
    c.removeObserver(&a);
    c.postNotificationName(QStringLiteral("x"), &poster);
    EXPECT_EQ(seen, QStringList{"b:"});
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter c;
    int a = 0, b = 0, calls = 0;
    // This handler removes b while the centre is still delivering. b's handler must not then run,
    // even though it was registered for the same post.
    c.addObserver(
        &a, [&](const Notification &) { c.removeObserver(&b); }, QStringLiteral("n"));
    c.addObserver(
        &b, [&](const Notification &) { ++calls; }, QStringLiteral("n"));
    c.postNotificationName(QStringLiteral("n"), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, ATokenRemovesItsRegistrationWhenItGoes)
{
    NotificationCenter c;
    QStringList seen;
    auto handler = [&](const QString &who) { return [&seen, who](const Notification &) { seen << who; }; };
    int legacy = 0;
    c.addObserver(&legacy, handler("legacy"), QStringLiteral("n"));
    ObserverToken kept;
    {
        // A token owns a registration with no observer object, and destroying the token removes
        // it. Moving the token transfers the registration without re-registering, so the delivery
        // order stays legacy, scoped, first.
        ObserverToken scoped = c.addObserver(handler("scoped"), QStringLiteral("n"));
        kept = c.addObserver(handler("first"), QStringLiteral("n"));
        ObserverToken moved = std::move(scoped); // the registration follows the move
        EXPECT_FALSE(scoped.isActive());
        EXPECT_TRUE(moved.isActive());
        c.postNotificationName(QStringLiteral("n"), nullptr);
    }
    EXPECT_EQ(seen, QStringList({"legacy", "scoped", "first"}));

    // Assigning over a token removes what it held; removing a null observer keeps the tokens'.
    kept = c.addObserver(handler("second"), QStringLiteral("n"));
    c.removeObserver(nullptr);
    seen.clear();
    c.postNotificationName(QStringLiteral("n"), nullptr);
    EXPECT_EQ(seen, QStringList({"legacy", "second"}));
    kept.reset();
    EXPECT_FALSE(kept.isActive());
    EXPECT_EQ(c.observerCount(), 1);
}

TEST(NotificationCenter, ATokenMayGoDuringDeliveryOrOutliveItsCentre)
{
    ObserverToken survivor;
    {
        NotificationCenter c;
        int calls = 0;
        ObserverToken second;
        // Resetting a token from inside another handler stops its own handler in the same
        // delivery.
        ObserverToken first = c.addObserver([&](const Notification &) { second.reset(); }, QStringLiteral("n"));
        second = c.addObserver([&](const Notification &) { ++calls; }, QStringLiteral("n"));
        c.postNotificationName(QStringLiteral("n"), nullptr);
        EXPECT_EQ(calls, 0);
        survivor = c.addObserver([](const Notification &) {}, QStringLiteral("n"));
    }
    // A token that outlives its centre becomes inactive, and resetting it then does nothing.
    EXPECT_FALSE(survivor.isActive());
    survivor.reset(); // the centre is gone: nothing to do, no crash
}

TEST(StringsFile, ParsesEntriesCommentsAndEscapes)
{
    const auto d = parseStringsFile(QStringLiteral("/* configuration */\n"
                                                   "\"DEFAULT_TITLE\" = \"DEVADA\";\n"
                                                   "// a line comment\n"
                                                   "\"APP_ALIAS\" = \"orvi \\\"prod\\\"\\n\\u00e9\\\\\";\n"
                                                   "KEY_BARE = value_bare;\n"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->value("DEFAULT_TITLE"), "DEVADA");
    EXPECT_EQ(d->value("APP_ALIAS"), QString::fromUtf8("orvi \"prod\"\n\xC3\xA9\\"));
    EXPECT_EQ(d->value("KEY_BARE"), "value_bare");
    // Empty text gives an empty dictionary, not "no dictionary".
    EXPECT_TRUE(parseStringsFile(QString())->isEmpty());
}

TEST(StringsFile, MalformedTextGivesNoDictionary)
{
    for (const char *text :
         {"\"a\" = \"b\"", "\"a\" = ;", "\"a\" \"b\";", "\"a\" = \"b;", "/* open", "= \"b\";", "\"a\" = \"\\u12\";"})
        EXPECT_FALSE(parseStringsFile(QString::fromUtf8(text)).has_value()) << text;
}

TEST(TimeZone, KnownNamesAndAbbreviationsUnknownRaises)
{
    // The default time zone is process-wide and stays Europe/Paris after this test. An unknown
    // name throws and leaves the default unchanged.
    setDefaultTimeZone(QStringLiteral("Europe/Paris"));
    EXPECT_EQ(defaultTimeZone().id(), QByteArray("Europe/Paris"));
    EXPECT_TRUE(timeZoneWithName(QStringLiteral("CET")).isValid());
    EXPECT_TRUE(timeZoneWithName(QStringLiteral("GMT")).isValid());
    EXPECT_THROW(setDefaultTimeZone(QStringLiteral("Mars/Olympus")), Exception);
    EXPECT_EQ(defaultTimeZone().id(), QByteArray("Europe/Paris")); // unchanged after a failure
}

TEST(UserDefaults, StoresInTheChosenFile)
{
    QTemporaryDir dir;
    auto &d = UserDefaults::standardUserDefaults();
    // The standard defaults are shared. Pointing them at a fresh temporary file means no earlier
    // run's keys are present.
    d.useFile(dir.filePath("defaults.ini"));
    EXPECT_FALSE(d.objectForKey("QXAppDockPort").isValid());
    d.setObject(4242, "QXAppDockPort");
    d.setObject("TICKET-1", "QXAppDockTicket");
    EXPECT_EQ(d.integerForKey("QXAppDockPort"), 4242);
    EXPECT_EQ(d.stringForKey("QXAppDockTicket"), "TICKET-1");
    d.removeObjectForKey("QXAppDockTicket");
    EXPECT_TRUE(d.stringForKey("QXAppDockTicket").isEmpty());
}

TEST(Log, LinesReachTheSink)
{
    QStringList lines;
    // setLogSink returns the previous sink, which is restored at once, so other tests' output is
    // unaffected. The line reaches the sink unchanged.
    auto old = setLogSink([&](const QString &l) { lines << l; });
    NSLog(QStringLiteral(">>>>> ERREUR"));
    setLogSink(old);
    EXPECT_EQ(lines, QStringList{">>>>> ERREUR"});
}

TEST(StringFormat, DirectivesAsTheTextsUseThem)
{
    struct Case {
        QString format;
        QVariantList args;
        QString expected;
    };
    // %@ prints any value, with the null value as "<null>". %d, %s and %.Nf follow printf,
    // including width, zero padding and left alignment, and %% prints one %. A %d with no argument
    // left prints 0.
    const Case cases[] = {
        {"ERREUR %@ : %@...", {12, QStringLiteral("mot de passe")}, "ERREUR 12 : mot de passe..."},
        {"%@", {QStringLiteral("Vous ne pouvez pas\nContactez !")}, "Vous ne pouvez pas\nContactez !"},
        {"Erreur sur la longueur du champ : %@ - %d maximum",
         {QStringLiteral("dlogNom"), 40},
         "Erreur sur la longueur du champ : dlogNom - 40 maximum"},
        {"%.8f+%.8f+%.8f", {1.0, 0.0, 0.36862746}, "1.00000000+0.00000000+0.36862746"},
        {"%@_%@.%@",
         {QStringLiteral("rapport"), QStringLiteral("2024-01-02_03-04-05"), QStringLiteral("pdf")},
         "rapport_2024-01-02_03-04-05.pdf"},
        {"100%% et %s", {QStringLiteral("plus")}, "100% et plus"},
        {"valeur %@", {nullValue()}, "valeur <null>"},
        {"manque %@ et %d", {QStringLiteral("un")}, "manque un et 0"},
        {"%05d|%-4d|%3s", {42, 7, QStringLiteral("a")}, "00042|7   |  a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringWithFormat(c.format, c.args), c.expected) << c.format.toStdString();
    // The variadic form mixes argument types. 2.25 printed with %.1f gives 2.2, the tie going to
    // the even digit.
    EXPECT_EQ(stringWithFormatArgs(QStringLiteral("%@ %d %@ %.1f"), QStringLiteral("x"), 3, "lit", 2.25),
              QStringLiteral("x 3 lit 2.2"));

    // A French locale must not turn the decimal point into a comma.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Setting the classic locale first captures the previous global C++ locale for restoring. If
    // the C library lacks the French locale, only Qt's default changes.
    const std::locale previousStd = std::locale::global(std::locale::classic());
    try {
        std::locale::global(std::locale("fr_FR.UTF-8"));
    } catch (const std::runtime_error &) {
        // the C library has no French locale here: Qt's default still is French
    }
    // The point stays '.', and a bare %f gives six decimals.
    EXPECT_EQ(stringWithFormatArgs(QStringLiteral("%.2f %f"), 3.14159, 0.5), QStringLiteral("3.14 0.500000"));
    std::locale::global(previousStd);
    QLocale::setDefault(previous);
}
