// Report engine: template syntax, PDF read back by pdftotext, PostScript, failures, speed.
#include "base/report/ReportEngine.h"
#include "base/report/ReportTemplate.h"
#include "platform/foundation/Value.h"

#include <QDir>
#include <QElapsedTimer>
#include <ctime>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <poppler-qt6.h>

using devada::report::ReportEngine;
using devada::report::ReportTemplate;
using eo::EOArray;
using eo::makeDictionaryObject;

namespace {

// Fonts and the PDF writer need a GUI application.
class GuiEnvironment : public ::testing::Environment {
public:
    // argc and argv are static because QGuiApplication keeps references to them for as long as it
    // lives, so locals would leave it pointing at a dead stack frame.
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_report";
        static char *argv[] = {name, nullptr};
        // An application is created only when none exists yet; otherwise m_app stays null and
        // TearDown's delete of a null pointer does nothing.
        if (!QCoreApplication::instance())
            m_app = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QGuiApplication *m_app = nullptr;
};
// Registering at static initialisation puts the environment in place before any test runs; gtest
// takes ownership of the object, and the constant exists only to force the call.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A record that notes every key it is asked for.
class CountingRecord : public eo::EODictionaryObject {
public:
    using EODictionaryObject::EODictionaryObject;
    // Each key is noted before delegating, so a test can later check which fields the renderer
    // touched; the set is mutable because this override is const.
    QVariant valueForKey(const QString &key) const override
    {
        asked.insert(key);
        return EODictionaryObject::valueForKey(key);
    }
    mutable QSet<QString> asked;
};

// Writes the PDF bytes to a temporary file, then lets pdftotext print its text, with layout kept
// and UTF-8 output, to standard output ("-"). A failed open, a missing pdftotext or a run longer
// than 60 s yields an empty string, which makes every later contains check fail rather than crash.
QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(pdf);
    // The file must be closed so its bytes are flushed to disk before pdftotext reads it.
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// With DEVADA_REPORT_SAMPLES set to a folder, reports are kept there for a look.
void keepSample(const QString &name, const QByteArray &bytes)
{
    // When the variable is unset the directory is empty and the && short-circuits, so no file is
    // opened.
    const QString dir = qEnvironmentVariable("DEVADA_REPORT_SAMPLES");
    QFile out(QDir(dir).filePath(name));
    if (!dir.isEmpty() && out.open(QIODevice::WriteOnly))
        out.write(bytes);
}

// Returns -1 when the bytes cannot be parsed as a PDF, so a page count check fails instead of
// dereferencing null.
int pageCount(const QByteArray &pdf)
{
    const auto doc = Poppler::Document::loadFromData(pdf);
    return doc ? doc->numPages() : -1;
}

// Builds a login record with the five dlog keys the tests read; valide defaults to "O", and
// callers pass "N" for an invalid login.
eo::EOObject login(int key, const QString &login, const QString &nom, const QString &prenom,
                   const QVariant &valide = QStringLiteral("O"))
{
    return makeDictionaryObject({{QStringLiteral("dlogKey"), key},
                                 {QStringLiteral("dlogLogin"), login},
                                 {QStringLiteral("dlogNom"), nom},
                                 {QStringLiteral("dlogPrenom"), prenom},
                                 {QStringLiteral("dlogValide"), valide}});
}

class ReportEngineTest : public ::testing::Test {
protected:
    // Clearing the resources directory gives each test the default lookup, while TearDown clears
    // it again so a test that sets it does not affect the next one.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ReportEngine::setResourcesDirectory(QString());
    }
    void TearDown() override { ReportEngine::setResourcesDirectory(QString()); }
    // Saves the text as UTF-8 in the test's temporary directory and returns the full path; the
    // file is flushed and closed when f goes out of scope, before the caller uses the path.
    QString writeTemplate(const QString &name, const QString &text)
    {
        QFile f(m_dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return f.fileName();
    }
    QTemporaryDir m_dir;
};

} // namespace

// The expected list is alphabetical. titre lies outside objects, so it is not a record key.
// fannKey inside toLigne yields both fannKey and toLigne.fannKey.
TEST(ReportTemplateTest, ReadsOnlyTheKeysTheTemplateNames)
{
    const ReportTemplate t(QStringLiteral("<h1>{{titre}}</h1>{{#objects}}<p>{{dlogLogin}} {{toOrviDroitLogin.dlogNom}}"
                                          "{{#toLigne}}{{fannKey}}{{/toLigne}}</p>{{/objects}}"));
    ASSERT_TRUE(t.isValid()) << t.errorString().toStdString();
    // A name inside a section may belong to the section's value or to the record.
    EXPECT_EQ(t.recordKeyPaths().join(QLatin1Char(' ')).toStdString(),
              "dlogLogin fannKey toLigne.fannKey toOrviDroitLogin.dlogNom");

    auto rec = std::make_shared<CountingRecord>(
        QVariantMap{{QStringLiteral("dlogLogin"), QStringLiteral("jdupont")},
                    {QStringLiteral("dlogMotDePasse"), QStringLiteral("secret")},
                    {QStringLiteral("dlogNom"), QStringLiteral("Dupont")}});
    // Only the first segment of a key path is asked of the record, so asked holds toOrviDroitLogin
    // but not dlogNom, and never a key the template leaves out.
    const QString html = t.render({rec}, {{QStringLiteral("titre"), QStringLiteral("T")}});
    EXPECT_TRUE(html.contains(QStringLiteral("jdupont"))) << html.toStdString();
    EXPECT_FALSE(rec->asked.contains(QStringLiteral("dlogMotDePasse")));
    EXPECT_FALSE(rec->asked.contains(QStringLiteral("dlogNom")));
    EXPECT_TRUE(rec->asked.contains(QStringLiteral("toOrviDroitLogin")));
}

// Example: count renders 2, the number of records, although the extras set it to 99. now and today
// come from the given moment (05/03/2024 14:07). The date prints as dd/MM/yyyy and 12.5 prints
// with a comma. A true boolean section renders once, and the inverted section covers false.
TEST(ReportTemplateTest, RendersValuesKeyPathsExtrasAndEscapes)
{
    auto droit = makeDictionaryObject({{QStringLiteral("dlogNom"), QStringLiteral("Martin")}});
    EOArray records{
        makeDictionaryObject({{QStringLiteral("dlogLogin"), QStringLiteral("a<b>&c")},
                              {QStringLiteral("toOrviDroitLogin"), QVariant::fromValue(droit)},
                              {QStringLiteral("dlogValide"), true},
                              {QStringLiteral("dlogDate"), QDate(2024, 9, 1)},
                              {QStringLiteral("dlogTaux"), 12.5}}),
        makeDictionaryObject({{QStringLiteral("dlogLogin"), foundation::nullValue()},
                              {QStringLiteral("toOrviDroitLogin"), foundation::nullValue()},
                              {QStringLiteral("dlogValide"), false}}),
    };
    const ReportTemplate t(QStringLiteral(
        "{{ count }}|{{annee}}|{{info.annee}}|{{now}}|{{today}}\n"
        "{{#objects}}[{{dlogLogin}}/{{{dlogLogin}}}/{{toOrviDroitLogin.dlogNom}}/"
        "{{#dlogValide}}oui{{/dlogValide}}{{^dlogValide}}non{{/dlogValide}}/{{dlogDate}}/{{dlogTaux}}/{{annee}}]"
        "{{/objects}}"));
    ASSERT_TRUE(t.isValid());
    const QString html = t.render(records, {{QStringLiteral("annee"), 2024}, {QStringLiteral("count"), 99}},
                                  QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    EXPECT_EQ(html.toStdString(), "2|2024|2024|05/03/2024 14:07|05/03/2024\n"
                                  // Escaped by default, raw with triple braces; the record falls back on the extras.
                                  "[a&lt;b&gt;&amp;c/a<b>&c/Martin/oui/01/09/2024/12,5/2024]"
                                  // The null value reads as empty; a null relationship too.
                                  "[///non///2024]");
}

// The cases are an unclosed section, a stray close, crossed sections, an unterminated tag, a
// partial, a delimiter change, an empty tag and an empty path segment; an invalid template renders
// as an empty string.
TEST(ReportTemplateTest, RejectsMalformedTemplates)
{
    for (const char *text : {"{{#objects}}<tr>", "{{/objects}}", "{{#a}}{{#b}}{{/a}}{{/b}}", "<p>{{dlogLogin</p>",
                             "{{> entete}}", "{{=<% %>=}}", "{{}}", "{{a..b}}"}) {
        const ReportTemplate t(QString::fromUtf8(text));
        EXPECT_FALSE(t.isValid()) << text;
        EXPECT_TRUE(t.render({}, {}).isEmpty()) << text;
    }
}

// Relies on a Logins template in the Resources folder. The name with markup must read back
// literally, so it was escaped in the HTML. Login 103, marked "N", is still listed.
TEST_F(ReportEngineTest, PDFOfTheLoginsTemplateReadsBack)
{
    // The bare name is found in the Resources folder beside the test executable.
    ASSERT_FALSE(ReportEngine::templatePath(QStringLiteral("Logins")).isEmpty())
        << ReportEngine::resourcesDirectory().toStdString();
    const EOArray records{
        login(101, QStringLiteral("jdupont"), QStringLiteral("Dupont"), QStringLiteral("Jean")),
        login(102, QStringLiteral("emartin"), QStringLiteral("Martin & <b>Fils</b>"), QStringLiteral("Élodie")),
        login(103, QStringLiteral("pbernard"), QStringLiteral("Bernard"), QStringLiteral("Pierre"),
              QStringLiteral("N"))};
    const QByteArray pdf = ReportEngine::PDFReportWithTemplateNameOrPath(
        QStringLiteral("Logins"), records,
        {{QStringLiteral("titre"), QStringLiteral("Scolarité")}, {QStringLiteral("annee"), 2024}});
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pageCount(pdf), 1);
    const QString text = pdfText(pdf);
    for (const QString &expected :
         {QStringLiteral("Liste des logins"), QStringLiteral("Scolarité"), QStringLiteral("Année universitaire 2024"),
          QStringLiteral("jdupont"), QStringLiteral("emartin"), QStringLiteral("Martin & <b>Fils</b>"),
          QStringLiteral("Élodie"), QStringLiteral("103"), QStringLiteral("Nombre de logins : 3"),
          QStringLiteral("Page 1 / 1")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    keepSample(QStringLiteral("logins.pdf"), pdf);
}

// A full path is used as given, even while no resources directory is set.
TEST_F(ReportEngineTest, KeyPathThroughANestedRecordAndAPathGivenAsIs)
{
    const QString path = writeTemplate(
        QStringLiteral("Droits.rpt"),
        QStringLiteral("<html><body><h1>Droits {{info.annee}}</h1><table>{{#objects}}<tr><td>{{ddipLibelle}}</td>"
                       "<td>{{toOrviDroitLogin.dlogLogin}}</td><td>{{toOrviDroitLogin.dlogNom}}</td></tr>{{/objects}}"
                       "</table></body></html>"));
    const EOArray records{makeDictionaryObject(
        {{QStringLiteral("ddipLibelle"), QStringLiteral("Licence Histoire")},
         {QStringLiteral("toOrviDroitLogin"),
          QVariant::fromValue(login(7, QStringLiteral("lgarcia"), QStringLiteral("Garcia"), QStringLiteral("Luc")))}})};
    const QVariantMap info{{QStringLiteral("annee"), 2023}};
    const QString text = pdfText(ReportEngine::PDFReportWithTemplateNameOrPath(path, records, info));
    EXPECT_TRUE(text.contains(QStringLiteral("Droits 2023"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Licence Histoire")));
    EXPECT_TRUE(text.contains(QStringLiteral("lgarcia")));
    EXPECT_TRUE(text.contains(QStringLiteral("Garcia")));

    // A bare name is looked up in the folder set by the caller, with or without ".rpt".
    ReportEngine::setResourcesDirectory(m_dir.path());
    EXPECT_EQ(ReportEngine::templatePath(QStringLiteral("Droits")), path);
    EXPECT_EQ(ReportEngine::templatePath(QStringLiteral("Droits.rpt")), path);
    EXPECT_FALSE(ReportEngine::PDFReportWithTemplateNameOrPath(QStringLiteral("Droits"), records, info).isEmpty());
}

// %%Pages and %%EOF are PostScript document-structuring comments; a single record must fit on one
// page.
TEST_F(ReportEngineTest, PostScriptTwinOfThePDF)
{
    const EOArray records{login(1, QStringLiteral("jdupont"), QStringLiteral("Dupont"), QStringLiteral("Jean"))};
    const QByteArray ps = ReportEngine::PSReportWithTemplateNameOrPath(QStringLiteral("Logins"), records, {});
    ASSERT_TRUE(ps.startsWith("%!PS")) << ps.left(40).toStdString();
    EXPECT_TRUE(ps.contains("%%Pages: 1"));
    EXPECT_TRUE(ps.contains("%%EOF"));
}

// The four names cover an unknown bare name, a missing file path, an empty string and a template
// with an unclosed section; each gives empty bytes for both formats.
TEST_F(ReportEngineTest, FailuresGiveEmptyBytes)
{
    const EOArray records{login(1, QStringLiteral("jdupont"), QStringLiteral("Dupont"), QStringLiteral("Jean"))};
    const QString malformed = writeTemplate(QStringLiteral("Casse.rpt"),
                                            QStringLiteral("{{#objects}}<p>{{dlogLogin}}</p>"));
    for (const QString &name :
         {QStringLiteral("Inexistant"), m_dir.filePath(QStringLiteral("Absent.rpt")), QString(), malformed}) {
        EXPECT_TRUE(ReportEngine::PDFReportWithTemplateNameOrPath(name, records, {}).isEmpty()) << name.toStdString();
        EXPECT_TRUE(ReportEngine::PSReportWithTemplateNameOrPath(name, records, {}).isEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(ReportEngine::PSFromPDF(QByteArray("not a pdf")).isEmpty());
}

// Every seventh login (i = 0, 7, 14, …) is marked "N". Wall-clock times are only printed, and the
// pass limit applies to processor time alone.
TEST_F(ReportEngineTest, ThousandsOfRecordsStayFast)
{
    constexpr int kRecords = 3000;
    EOArray records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        records << login(i + 1, QStringLiteral("login%1").arg(i), QStringLiteral("Nom%1").arg(i),
                         QStringLiteral("Prénom%1").arg(i), i % 7 ? QStringLiteral("O") : QStringLiteral("N"));
    QElapsedTimer timer;
    timer.start();
    // The limit is on processor time, which other work on a shared machine does not inflate.
    const std::clock_t cpuStart = std::clock();
    const QByteArray pdf = ReportEngine::PDFReportWithTemplateNameOrPath(QStringLiteral("Logins"), records, {});
    // clock ticks are converted to milliseconds; for example, 2.5 s of CPU gives 2500.
    const qint64 pdfCpuMs = qint64(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const qint64 pdfMs = timer.elapsed();
    const QByteArray ps = ReportEngine::PSFromPDF(pdf);
    const qint64 totalMs = timer.elapsed();
    const int pages = pageCount(pdf);
    std::cout << "[ report   ] " << kRecords << " records: PDF " << pdfMs << " ms, " << pages << " pages, "
              << pdf.size() << " bytes; with PostScript " << totalMs << " ms\n";
    // More than 30 pages shows the 3000 rows were split across pages rather than crammed onto a
    // few.
    ASSERT_GT(pages, 30);
    // Text extraction runs after timing ends, so pdftotext's cost is not counted.
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("login2999")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nombre de logins : 3000")));
    // The footer of the last page must show the total, for example "Page 42 / 42" when the count
    // is 42.
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %1").arg(pages)));
    EXPECT_TRUE(ps.startsWith("%!PS"));
    keepSample(QStringLiteral("logins-3000.pdf"), pdf);
    keepSample(QStringLiteral("logins-3000.eps"), ps);
    EXPECT_LT(pdfCpuMs, 15000);
}
