// The program's own resources (configuration, model, report template) on a demo database:
// the connection, the parameter lookups, the authorisation check and a PDF report of the
// demo logins.
#include "base/ZELApplicationOC.h"
#include "databus/ZELDataBusOC.h"
#include "db/Database.h"
#include "platform/appkit/Nib.h"
#include "platform/eo/EOModel.h"
#include "services/UtilAgent.h"
#include "support/ScriptedPresenterScope.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The order matters: the demo file is built and its connection dropped, the SQLite procedures are
// registered and DEVADA_DATABASE is set, and only then is ZELApplicationOC built on that file.
TEST(DemoDatabase, StartsOnTheProgramsOwnResources)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.sqlite");
    {
        // The connection lives in an inner scope so that its QSqlDatabase handle is gone before
        // removeDatabase; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo-e2e");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        devada::db::generateDemoData(db, 1);
    }
    QSqlDatabase::removeDatabase("demo-e2e");
    devada::db::registerSQLiteProcedures();
    qputenv("DEVADA_DATABASE", file.toUtf8());
    // The program's own configuration, model and report template are looked up under this bundle
    // path.
    ZELApplicationOC::setMainBundlePath(QString::fromUtf8(qgetenv("DEVADA_BINARY_DIR")) + "/bin");

    // The presenter records the files that are opened, and the report check below reads the PDF's
    // path from it.
    testsupport::ScriptedPresenterScope presenter;
    ZELApplicationOC app;
    EXPECT_EQ(app.superTitle(), "DEVADA - Identification...");
    app.initAccesBase();
    ASSERT_NE(app.superDataBus(), nullptr);
    EXPECT_EQ(app.superModel()->name(), "DEVADA");

    EXPECT_EQ(app.getStringValue("KEVA_USER", "MERIS.MERIS_PARAMETRES").toString(), "NON");
    const QString user = devada::db::operatingSystemUser();
    bool listed = false;
    // Each parameter value is lowercased before it is compared with the operating-system user. The
    // |= keeps any match, and an empty list leaves listed false, which fails the check.
    for (const eo::EOObject &r : app.getValues("ORVI_DROITS_AUTORISATION", "STRING"))
        listed |= r->valueForKey("paramValue").toString().toLower() == user;
    EXPECT_TRUE(listed) << user.toStdString();

    UtilAgent agent;
    ASSERT_TRUE(appkit::loadNibNamed("UtilAgent", &agent));
    EXPECT_GT(agent.verifierAutorisation(user), 0);
    // A listed user gets a positive result, while an unknown login gets kAucunLogin.
    EXPECT_EQ(agent.verifierAutorisation("personne-inconnue"), UtilAgent::kAucunLogin);

    const eo::EOArray logins = app.superDataBus()->fetchArray(
        "OrviDroitLogin", "dlogValide = 'O'", {},
        {eo::EOSortOrdering::sortOrderingWithKey("dlogNom", eo::EOCompare::CaseInsensitiveAscending)});
    // Only valid logins are fetched, sorted by name without regard to case. The PDF text must then
    // hold the login of the first row and of the last row.
    ASSERT_GT(logins.size(), 100);
    app.printPDF("Logins", logins, {{"titre", "Logins valides"}});
    ASSERT_EQ(presenter.presenter.openedFiles().size(), 1);
    const QString pdf = presenter.presenter.openedFiles().first();
    QProcess text;
    // The "-" argument makes pdftotext write its text to standard output. The tool must be
    // installed, or the wait below fails.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains(logins.first()->valueForKey("dlogLogin").toString()));
    EXPECT_TRUE(content.contains(logins.last()->valueForKey("dlogLogin").toString()));
    // DEVADA_REPORT_SAMPLES=<folder> keeps the report for a look.
    if (const QString keep = qEnvironmentVariable("DEVADA_REPORT_SAMPLES"); !keep.isEmpty())
        QFile::copy(pdf, keep + "/demo-logins.pdf");
    // The variable is unset so that later tests in the same process do not open this temporary
    // file.
    QFile::remove(pdf);
    qunsetenv("DEVADA_DATABASE");
}

} // namespace
