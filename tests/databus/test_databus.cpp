/*
 * Exercises the data bus of a full application against a test database: fetches and the one-shot
 * refresh flag, refetching a display group, stored procedures and their accumulated outputs, raw
 * SQL and new records. Each fixture-based test seeds five login rows, builds a fresh application
 * and takes its bus; the tests then drive the bus and check the rows, display groups, alerts and
 * log it leaves behind. Alerts go to a scripted presenter, which answers only the panels each test
 * has queued in advance.
 */
#include "databus/ZELDataBusOC.h"

#include "platform/appkit/Window.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOGenericRecord.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QSqlDatabase>

namespace {

// A procedure of the tests' own: answers its "valeur" argument in "sortie", or refuses.
void registerTestProcedures()
{
    eo::registerSQLiteProcedure(
        QStringLiteral("pTestSortie"), [](QSqlDatabase &, const QVariantMap &args, QVariantMap &out) {
            // Each input is copied only when present, so a call without "fonction" leaves
            // "returnValue" out of the outputs altogether; the function-form tests below depend on
            // this.
            if (args.value(QStringLiteral("valeur")).isValid())
                out.insert(QStringLiteral("sortie"), args.value(QStringLiteral("valeur")));
            if (args.value(QStringLiteral("fonction")).isValid())
                out.insert(QStringLiteral("returnValue"), args.value(QStringLiteral("fonction")));
        });
}

// The model with one extra procedure the tests call.
void addTestProcedure(QJsonObject &model)
{
    // The array is copied out, extended and written back, because QJsonObject::value returns a
    // copy and appending to it would not change the model.
    QJsonArray procedures = model.value(QStringLiteral("storedProcedures")).toArray();
    procedures.append(QJsonObject{
        {QStringLiteral("name"), QStringLiteral("pTestSortie")},
        {QStringLiteral("externalName"), QStringLiteral("P_TEST_SORTIE")},
        {QStringLiteral("arguments"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("valeur")},
                                                             {QStringLiteral("direction"), QStringLiteral("in")}},
                                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("fonction")},
                                                             {QStringLiteral("direction"), QStringLiteral("in")}},
                                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("sortie")},
                                                             {QStringLiteral("direction"), QStringLiteral("out")}}}}});
    model.insert(QStringLiteral("storedProcedures"), procedures);
}

class DataBusTest : public ::testing::Test {
protected:
    // The bundle receives addTestProcedure as a hook on the model, so "pTestSortie" is declared in
    // the model by the time the bus loads it; the SQLite body is registered in the constructor
    // body below.
    DataBusTest() : bundle(testsupport::kDefaultConfig, addTestProcedure)
    {
        registerTestProcedures();
        // DLOG_NOM is stored as upper(login), so the row for "alpha" holds "ALPHA"; the refresh
        // test relies on that value to see the database overwrite an in-memory edit.
        for (const char *login : {"alpha", "bravo", "charlie", "delta", "echo"})
            bundle.exec(QStringLiteral("INSERT INTO ORVI_DROIT_LOGIN (DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) "
                                       "VALUES ('%1', upper('%1'), 'Prénom', 'O')")
                            .arg(QLatin1String(login)));
        // Created only after the rows exist, and initAccesBase must run before superDataBus is
        // asked for the bus.
        app = std::make_unique<ZELApplicationOC>();
        app->initAccesBase();
        bus = app->superDataBus();
    }

    eo::EOSortOrderings byLogin() const
    {
        return {eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("dlogLogin"),
                                                        eo::EOCompare::CaseInsensitiveAscending)};
    }
    QString loginAt(const eo::EODisplayGroup &dg, int i) const
    {
        return dg.valueForObjectAtIndex(i, QStringLiteral("dlogLogin")).toString();
    }

    // Members are destroyed in reverse order, so the application and its bus go before the alert
    // scope and the bundle.
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    ZELDataBusOC *bus = nullptr;
};

TEST_F(DataBusTest, RefreshFlagHoldsForExactlyOneFetch)
{
    const eo::EOArray first = bus->fetchArray(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = %@"),
                                              {QStringLiteral("alpha")}, {});
    ASSERT_EQ(first.size(), 1);
    // Changes only the in-memory record; the row in the database still holds "ALPHA".
    first.first()->takeValueForKey(QStringLiteral("EN MEMOIRE"), QStringLiteral("dlogNom"));

    // Turns refreshing off for the next fetch only: after that fetch the flag reads true again, so
    // the third fetch overwrites the edit with the row's value.
    bus->notRefreshFetchedObjects();
    EXPECT_FALSE(bus->refreshesObjects());
    const eo::EOArray kept = bus->fetchArray(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = %@"),
                                             {QStringLiteral("alpha")}, {});
    EXPECT_EQ(kept.first().get(), first.first().get()); // one record object per row
    EXPECT_EQ(kept.first()->valueForKey(QStringLiteral("dlogNom")).toString(), "EN MEMOIRE");
    EXPECT_TRUE(bus->refreshesObjects());

    const eo::EOArray refreshed = bus->fetchArray(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = %@"),
                                                  {QStringLiteral("alpha")}, {});
    EXPECT_EQ(refreshed.first()->valueForKey(QStringLiteral("dlogNom")).toString(), "ALPHA");
}

TEST_F(DataBusTest, FetchesSortAndAnswerSingleRecords)
{
    // A null qualifier fetches all five rows; with descending order "echo" comes first.
    const eo::EOArray all = bus->fetchArray(
        QStringLiteral("OrviDroitLogin"), eo::EOQualifierPtr(),
        {eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("dlogLogin"), eo::EOCompare::Descending)});
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.first()->valueForKey(QStringLiteral("dlogLogin")).toString(), "echo");
    EXPECT_TRUE(bus->fetchArray(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = 'zulu'"), {}, byLogin())
                    .isEmpty());
    // fetchObject answers a record even when all five rows match the condition.
    EXPECT_FALSE(bus->fetchObject(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogValide = 'O'"), {}) == nullptr);
    EXPECT_TRUE(bus->fetchObject(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = 'zulu'"), {})
                == nullptr);
    // An entity name the model does not know throws rather than answering an empty array.
    EXPECT_THROW(bus->fetchArray(QStringLiteral("PasUneEntite"), eo::EOQualifierPtr(), {}), foundation::Exception);
}

TEST_F(DataBusTest, WaitingMessageInTheTitleDuringTheFetch)
{
    appkit::Window window;
    // Stands in for the application so the bus has a real window whose title can be watched.
    struct Host : ZELApplicationOC {
        appkit::Window *w = nullptr;
        appkit::Window *superWindow() const override { return w; }
    };
    // Replaces the fixture's application with the host, which gets its own bus.
    app.reset();
    auto host = std::make_unique<Host>();
    host->w = &window;
    host->initAccesBase();
    QStringList titles;
    // The observer runs on each SQL statement, so it records the title while the query executes,
    // not after it.
    host->superDataBus()->dataBusAdaptor()->setStatementObserver([&](const QString &) { titles << window.title(); });
    host->superDataBus()->fetchEntityName(
        QStringLiteral("OrviDroitLogin"),
        eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogLogin = 'alpha'"), {}), {});
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_TRUE(titles.first().startsWith("Veuillez Patienter, RECHERCHE : OrviDroitLogin -> "))
        << titles.first().toStdString();
    EXPECT_TRUE(titles.first().contains("alpha"));
    // Once the fetch ends, the title goes back to the application's normal title.
    EXPECT_EQ(window.title(), host->superTitle());
}

TEST_F(DataBusTest, RefetchWithSameSelection)
{
    eo::EODisplayGroup dg;
    // Nothing displayed: no fetch at all.
    int statements = 0;
    bus->dataBusAdaptor()->setStatementObserver([&](const QString &) { ++statements; });
    // With nothing displayed the refetch returns before issuing any SQL, which the statement
    // counter checks.
    bus->refetchWithSameSelection(&dg, QStringLiteral("OrviDroitLogin"));
    EXPECT_EQ(statements, 0);

    // The last argument makes this fetch select the first row, hence selection {0}.
    bus->fetchTable(&dg, QStringLiteral("OrviDroitLogin"), eo::EOQualifierPtr(), byLogin(), true);
    ASSERT_EQ(dg.displayedObjects().size(), 5);
    EXPECT_EQ(dg.selectionIndexes(), QList<int>{0});
    // The display group is given the login order so that row indexes after each refetch are
    // predictable.
    dg.setSortOrderings(byLogin());

    struct Case {
        QList<int> before;
        QString deleteLogin; // removed from the database before the refetch
        QList<int> after;
    };
    // Third case traced: after "echo" is deleted four rows remain (indexes 0 to 3), so the kept
    // index 4 lies past the end and becomes 3, the last row.
    const Case cases[] = {
        {{}, {}, {0}},                      // no selection: row 0
        {{2, 4}, {}, {2}},                  // several rows: the first only
        {{4}, QStringLiteral("echo"), {3}}, // beyond the new end: the last row
    };
    for (const Case &c : cases) {
        dg.setSelectionIndexes(c.before);
        if (!c.deleteLogin.isEmpty())
            bundle.exec(QStringLiteral("DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '%1'").arg(c.deleteLogin));
        bus->refetchWithSameSelection(&dg, QStringLiteral("OrviDroitLogin"));
        EXPECT_EQ(dg.selectionIndexes(), c.after);
    }
    EXPECT_FALSE(dg.selectsFirstObjectAfterFetch()); // the refetch does not select the first

    // With every row deleted, the refetch leaves nothing displayed and no selection.
    bundle.exec(QStringLiteral("DELETE FROM ORVI_DROIT_LOGIN"));
    bus->refetchWithSameSelection(&dg, QStringLiteral("OrviDroitLogin"));
    EXPECT_TRUE(dg.displayedObjects().isEmpty());
    EXPECT_TRUE(dg.selectionIndexes().isEmpty());
}

TEST_F(DataBusTest, RefetchTableUsesTheDisplayGroupsOwnConditionAndOrder)
{
    eo::EODisplayGroup dg;
    dg.setQualifier(eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogLogin != 'charlie'"), {}));
    dg.setSortOrderings(
        {eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("dlogLogin"), eo::EOCompare::Descending)});
    // An earlier fetch with a different condition and order; the refetch must not reuse them.
    bus->fetchArray(QStringLiteral("OrviDroitLogin"), QStringLiteral("dlogLogin = 'alpha'"), {}, byLogin());
    // With "charlie" excluded and descending order, four rows come back from "echo" down to
    // "alpha".
    bus->refetchTable(&dg, QStringLiteral("OrviDroitLogin"));
    ASSERT_EQ(dg.displayedObjects().size(), 4);
    EXPECT_EQ(loginAt(dg, 0), "echo");
    EXPECT_EQ(loginAt(dg, 3), "alpha");
}

TEST_F(DataBusTest, OutputValuesAccumulateAcrossCalls)
{
    // dlogkey goes in as 0 and comes back in the outputs as the key of the new row, which then
    // locates "foxtrot" in the table.
    ASSERT_TRUE(bus->executerProcedure(
        QStringLiteral("pLmdInsDlogin"),
        {{"dlogkey", 0}, {"dloglogin", "foxtrot"}, {"dlognom", "FOX"}, {"dlogprenom", "Trot"}, {"dlogvalide", "O"}}));
    const QVariant key = bus->myExecutedProcResult().value(QStringLiteral("dlogkey"));
    EXPECT_GT(key.toInt(), 5);
    EXPECT_EQ(
        bundle.value(QStringLiteral("SELECT DLOG_LOGIN FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(key.toInt())),
        "foxtrot");
    // A later call without that output keeps it.
    ASSERT_TRUE(bus->executerProcedure(QStringLiteral("pLmdUpdDlogin"), {{"dlogkey", key}, {"dlogvalide", "N"}}));
    EXPECT_EQ(bus->myExecutedProcResult().value(QStringLiteral("dlogkey")), key);

    // Function forms: the value under "returnValue", the earlier one when a call returns none.
    EXPECT_EQ(bus->executerIntFonction(QStringLiteral("pTestSortie"), {{"fonction", 42}}), 42);
    // Without "fonction" the procedure sets no "returnValue", so the 42 left by the previous call
    // is returned.
    EXPECT_EQ(bus->executerIntFonction(QStringLiteral("pTestSortie"), {{"valeur", "x"}}), 42);
    EXPECT_EQ(bus->executerStringFonction(QStringLiteral("pTestSortie"), {{"fonction", "texte"}}).toString(), "texte");
}

TEST_F(DataBusTest, FailingProcedureShowsOnePanelRollsBackAndAnswersNo)
{
    // A successful call whose outputs, "sortie" = 7, serve as the snapshot that the failing call
    // below must leave untouched.
    ASSERT_TRUE(bus->executerProcedure(QStringLiteral("pTestSortie"), {{"valeur", 7}}));
    const QVariantMap before = bus->myExecutedProcResult();

    // A caller's own transaction with a write, then a refused procedure: all of it rolled back.
    bus->beginTransaction();
    bus->beginTransaction(); // a second begin opens nothing more
    EXPECT_TRUE(bus->dataBusAdaptorContext()->hasOpenTransaction());
    // Queues the answer for the single error panel the failing call is expected to raise.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, QStringLiteral("ERREUR..."));
    // The test expects this insert of an existing login to fail; the failure closes the
    // transaction opened above, raises a one-button panel, and leaves the previous outputs and
    // lastProcedureError unchanged.
    EXPECT_FALSE(bus->executerProcedure(
        QStringLiteral("pLmdInsDlogin"),
        {{"dlogkey", 0}, {"dloglogin", "alpha"}, {"dlognom", "A"}, {"dlogprenom", "B"}, {"dlogvalide", "O"}}));
    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    EXPECT_EQ(alerts.presenter.alerts().first().title, "ERREUR...");
    EXPECT_FALSE(alerts.presenter.alerts().first().message.isEmpty());
    EXPECT_EQ(alerts.presenter.alerts().first().buttons, QStringList{"OK"});
    EXPECT_FALSE(bus->dataBusAdaptorContext()->hasOpenTransaction());
    EXPECT_EQ(bus->myExecutedProcResult(), before);
    EXPECT_EQ(bus->lastProcedureError(), 0);
    // "alpha" is still counted exactly once, so the failed insert left no row.
    EXPECT_EQ(bundle.value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'alpha'")).toInt(),
              1);

    // The function forms answer their failure values.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, QStringLiteral("ERREUR..."));
    // Each unknown procedure raises its own panel, so an answer is queued before every call. The
    // failure values are 0, an invalid QVariant and an empty string.
    EXPECT_EQ(bus->executerIntFonction(QStringLiteral("pInconnue"), {}), 0);
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, QStringLiteral("ERREUR..."));
    EXPECT_FALSE(bus->executerNumberFonction(QStringLiteral("pInconnue"), {}).isValid());
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, QStringLiteral("ERREUR..."));
    EXPECT_EQ(bus->executerStringFonction(QStringLiteral("pInconnue"), {}).toString(), QString());
}

TEST_F(DataBusTest, ProcedureCommitsTheCallersTransaction)
{
    // Even after two begins, a successful procedure commits and closes the transaction, and the
    // new row is visible through the bundle.
    bus->beginTransaction();
    bus->beginTransaction();
    ASSERT_TRUE(bus->executerProcedure(
        QStringLiteral("pLmdInsDlogin"),
        {{"dlogkey", 0}, {"dloglogin", "golf"}, {"dlognom", "G"}, {"dlogprenom", "O"}, {"dlogvalide", "O"}}));
    EXPECT_FALSE(bus->dataBusAdaptorContext()->hasOpenTransaction());
    EXPECT_EQ(bundle.value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'golf'")).toInt(),
              1);
}

TEST_F(DataBusTest, RawRowsAndRowsThroughAnEntity)
{
    bundle.exec(QStringLiteral("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('KEVA_USER', 'NON')"));
    // Without an entity name, the columns come back under positional keys, "Attribute0" for the
    // first.
    const QList<QVariantMap> raw = bus->executeSQLQuery(
        QStringLiteral("select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'"));
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw.first().value(QStringLiteral("Attribute0")).toString(), "NON");

    QStringList log;
    // Log lines are captured for the rest of the test; the previous sink is put back before any
    // assertion can return early.
    auto old = foundation::setLogSink([&](const QString &l) { log << l; });
    // The channel is closed on purpose; the entity query below must reopen it, as checked after
    // the sink is restored.
    bus->dataBusAdaptorChannel()->closeChannel();
    const QList<QVariantMap> rows = bus->executeSQLQuery(
        QStringLiteral("select param_value, param_key from MERIS_PARAMETRES"), QStringLiteral("Parametres"));
    const QList<QVariantMap> none = bus->executeSQLQuery(
        QStringLiteral("select param_value, param_key from MERIS_PARAMETRES where 1 = 0"),
        QStringLiteral("Parametres"));
    // Neither a successful query nor one that returns no rows writes to the log.
    EXPECT_TRUE(log.isEmpty());
    // With an entity name, a failing query answers an empty list and writes a single ">>>>>
    // ERREUR" line instead of throwing.
    const QList<QVariantMap> failed = bus->executeSQLQuery(QStringLiteral("select * from PAS_DE_TABLE"),
                                                           QStringLiteral("Parametres"));
    foundation::setLogSink(old);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(bus->dataBusAdaptorChannel()->isOpen());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(log, QStringList{">>>>> ERREUR"});

    // Without an entity name, the same failing query throws.
    EXPECT_THROW(bus->executeSQLQuery(QStringLiteral("select * from PAS_DE_TABLE")), foundation::Exception);
}

TEST_F(DataBusTest, NewRecords)
{
    // newObjectLikeEntity builds a record but leaves the editing context without inserted objects;
    // newObjectInEntity registers its record there.
    const eo::EOObject like = bus->newObjectLikeEntity(QStringLiteral("OrviDroitDiplome"));
    ASSERT_TRUE(like);
    EXPECT_TRUE(bus->dataBusEditingContext()->insertedObjects().isEmpty());
    const eo::EOObject inserted = bus->newObjectInEntity(QStringLiteral("OrviDroitDiplome"));
    ASSERT_TRUE(inserted);
    EXPECT_TRUE(bus->dataBusEditingContext()->insertedObjects().contains(inserted));
    // An unknown entity answers a null object, not an exception.
    EXPECT_FALSE(bus->newObjectLikeEntity(QStringLiteral("PasUneEntite")));
}

TEST(DataBusException, TraitementExceptionCutsTheDatabaseMessage)
{
    // A bare bus, with no fixture or database, is enough because only the message cutting is
    // exercised.
    ZELDataBusOC bus;
    auto cut = [&](const QString &reason) {
        return bus.traitementException(foundation::Exception(foundation::kDatabaseException, reason));
    };
    // As the expected results show, the 11-character code prefix is dropped and the text stops
    // just before the next "ORA", even one inside a word, as the second case gives "Le F"; a
    // reason shorter than the prefix yields an empty string.
    EXPECT_EQ(cut(QStringLiteral("ORA-20001: Login inconnu.\nORA-06512: ligne 3")), "Login inconnu.\n");
    EXPECT_EQ(cut(QStringLiteral("ORA-20002: Le FORAT est plein")), "Le F");
    EXPECT_EQ(cut(QStringLiteral("DEV-20003: Message entier")), "Message entier");
    EXPECT_EQ(cut(QStringLiteral("court")), QString());
}

} // namespace
