#pragma once
// The ground of a screen test: a copy of the demo database (made once per test binary, then
// copied for each test, so a test's writes never reach the next one), throw-away Resources
// pointing at it, the application object connected to it (its data bus ready), the scripted
// presenter, and an event pump.
//
//     class LoginsScreen : public testsupport::ScreenFixture<TestApplication> {};
//
//     TEST_F(LoginsScreen, DeletesALogin)
//     {
//         Fiche1 screen;
//         ASSERT_TRUE(appkit::loadNibNamed("Fiche1", &screen));
//         screen.load();
//         pump();                                   // tables follow their display groups
//         presenter.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
//         screen.supprimerConstante(nullptr);
//         pump();
//         EXPECT_EQ(bundle.value("select count(*) from ...").toInt(), ...);
//     }
//
// The application type is the test's: ZELApplicationOC or a class derived from it (the
// program's application object, or a test one answering General). It is created after the
// database and the presenter and destroyed before them; override startApplication to start
// it otherwise than with initAccesBase. demoUser() is in the database's access list.
#include "base/ZELApplicationOC.h"
#include "db/Database.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// The demo database of this test binary, generated on first use at the smallest scale.
inline QString demoDatabaseFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("demo.sqlite"));
        const QString connection = QStringLiteral("demo-template");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            devada::db::generateDemoData(db, 1);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return path;
    }();
    return file;
}

template <class App = ZELApplicationOC>
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() : bundle(kDefaultConfig, {}, demoDatabaseFile()) {}

    void SetUp() override
    {
        app = std::make_unique<App>();
        startApplication();
        pump();
    }
    void TearDown() override
    {
        pump();
        app.reset();
        pump();
    }

    // Connects the application object to the database (the data bus exists afterwards).
    virtual void startApplication() { app->initAccesBase(); }

    // Runs what the last action left pending: queued calls (a table taking its display
    // group's selection), timers due now, deferred deletions.
    static void pump()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    static QString demoUser() { return devada::db::operatingSystemUser(); }
    App &application() { return *app; }

    DevadaTestBundle bundle;
    ScriptedPresenterScope presenter;
    std::unique_ptr<App> app;
};

} // namespace testsupport
