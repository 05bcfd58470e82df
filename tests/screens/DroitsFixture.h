/*
 * Sets up the shared test ground for the rights screens. DroitsFixture fills a test database
 * through its DevadaTestBundle. It then creates a TestApplication, which registers itself as
 * General's shared instance, and calls initAccesBase on it. The helpers read stored rights, list
 * the keys or texts a display group shows, and click or inspect a Matrix, pumping the Qt event
 * loop after each action so queued work runs before a test checks it. TestApplication records each
 * refresh request by table name and runs the callbacks in `refresh`, which lets a test make one
 * screen react to another's update.
 */
#pragma once
// What the rights screens' tests share: an application object as the screens see it, and a
// small database of diplomas, habilitations, logins and rights records.
#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "platform/appkit/Matrix.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <functional>

namespace testsupport {

// The reference year, the agent, the parameters, and the refresh requests, which reach the
// screens given in `refresh`.
class TestApplication : public ZELApplicationOC, public General {
public:
    // Registers this object as General's shared instance, and the destructor sets it back to null.
    // At most one TestApplication may be alive at a time: destroying either of two would clear the
    // registration the other still relies on.
    TestApplication() { General::setShared(this); }
    ~TestApplication() override { General::setShared(nullptr); }
    // The table name is recorded before the callbacks run, so a callback that reads `refreshes`
    // already sees it. Every callback runs for every table, whatever its name.
    void mettreAJourLesAutresModules(const QString &table) override
    {
        refreshes << table;
        for (const auto &f : refresh)
            f();
    }
    // The audit, window and colour hooks do nothing. chercherDansCouleurs returns a
    // default-constructed QColor, which is invalid.
    void repercuterMouchard(const QVariant &, const QString &, const QString &) override {}
    void deminiaturiserApplication() override {}
    void miniaturiserApplication() override {}
    void quitterApplication() override {}
    QColor chercherDansCouleurs(const QString &, const QString &, const QString &) override { return {}; }
    // Returns `year` as it stands at the call. A test that changes `year` changes what the screens
    // read next, and announceYear sends that same value.
    QVariant anneeReference() override { return year; }
    // Falls back to an empty map when parametersDictionary() holds no value. appAlias() then finds
    // no APP_ALIAS entry and yields an empty string.
    QVariantMap parameters() const override { return parametersDictionary().value_or(QVariantMap()); }
    QString appAlias() const override { return parameters().value(QStringLiteral("APP_ALIAS")).toString(); }
    // Matches the 'dupont' login row (key 5) that the fixture inserts. That agent owns eight of
    // the twelve rights records.
    QString userName() const override { return QStringLiteral("dupont"); }
    int agent() const override { return 5; }

    QVariant year = 2005;
    QStringList refreshes;
    // Runs in insertion order on each refresh request. Tests append callbacks here to react to a
    // screen's refresh.
    std::vector<std::function<void()>> refresh;
};

// Delivers the events already queued, so signal-driven updates have run before a test reads the
// result.
inline void pump() { QApplication::processEvents(); }

// Years 2004 and 2005; diplomas of two grades and two domains; the specialisations 10, 20, 30,
// 40 and 1234; logins 0 (valid), 5, 6, 7 (valid) and 9 (not valid). Rights records, all rights
// "I" unless said: Dupont (5) holds 12, 15, 16, 17, 18 in 2005 on four specialisations, 19 in
// 2004; record 15 has ddipBilan "A" and ddipEdt null. On specialisation 1234 in 2005: 30 (Martin,
// level 2), 31 (durand), 32 (Dupont), 33 (Martin, level 1); 34 is of 2004.
class DroitsFixture {
public:
    DroitsFixture()
    {
        bundle.exec(
            "INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_FIN) VALUES (2004, 2004, 2005), (2005, 2005, 2006)");
        bundle.exec("INSERT INTO ORVI_FORMATION_DOMAINE VALUES ('SCI', 'Sciences'), ('DRT', 'Droit')");
        bundle.exec("INSERT INTO ORVI_FORMATION_GRADE VALUES ('L', 'Licence'), ('M', 'Master')");
        bundle.exec("INSERT INTO ORVI_FORMATION_DIPLOME (FDIP_KEY, FDIP_CODE, FDOM_CODE, FGRA_CODE, FDIP_MENTION, "
                    "FDIP_SPECIALITE, FDIP_LIBELLE, FDIP_LMD) VALUES "
                    "(1, 'D1', 'SCI', 'M', 'Physique', 'Optique', 'M Physique', 'O'),"
                    "(2, 'D2', 'SCI', 'L', 'chimie', 'Organique', 'L Chimie', 'O'),"
                    "(3, 'D3', 'DRT', 'L', 'Droit prive', 'Affaires', 'L Droit', 'O'),"
                    "(4, 'D4', 'SCI', 'L', 'chimie', 'analytique', 'L Chimie 2', 'O'),"
                    "(5, 'D5', 'DRT', 'M', 'Droit public', 'Fiscal', 'M Droit', 'N')");
        bundle.exec("INSERT INTO ORVI_FORMATION_SPECIALISATION VALUES (10, 1, 'Optique'), (20, 2, 'Organique'), "
                    "(30, 3, 'Affaires'), (40, 4, 'Analytique'), (1234, 5, 'Fiscal')");
        bundle.exec(
            "INSERT INTO ORVI_FORMATION_HABILITATION (FHAB_KEY, FSPN_KEY, FANN_KEY, FHAB_NIVEAU) VALUES "
            "(100, 10, 2005, 1), (101, 10, 2005, 2), (200, 20, 2005, 3), (300, 30, 2005, 1), (400, 40, 2005, 2), "
            "(199, 20, 2004, 1), (500, 1234, 2005, 1), (501, 1234, 2005, 2), (599, 1234, 2004, 1)");
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                    "(0, 'devada', 'APPLICATION', 'Devada', 'O'), (5, 'dupont', 'DUPONT', 'Jean', 'O'),"
                    "(6, 'durand', 'durand', 'Luc', 'O'), (7, 'amartin', 'MARTIN', 'Anne', 'O'),"
                    "(9, 'bernard', 'BERNARD', 'Paul', 'N')");
        // Each entry is key, login, habilitation and year, and every right column gets 'I'. The
        // habilitation fixes the record's specialisation and diploma. For example, record 15 is
        // login 5 on habilitation 100, which leads to specialisation 10 and so to diploma 1 in
        // 2005.
        for (const auto &[key, login, hab, year] : std::vector<std::array<int, 4>>{{12, 5, 400, 2005},
                                                                                   {15, 5, 100, 2005},
                                                                                   {16, 5, 300, 2005},
                                                                                   {17, 5, 101, 2005},
                                                                                   {18, 5, 200, 2005},
                                                                                   {19, 5, 199, 2004},
                                                                                   {20, 7, 100, 2005},
                                                                                   {30, 7, 501, 2005},
                                                                                   {31, 6, 500, 2005},
                                                                                   {32, 5, 500, 2005},
                                                                                   {33, 7, 500, 2005},
                                                                                   {34, 5, 599, 2004}})
            bundle.exec(
                QStringLiteral("INSERT INTO ORVI_DROIT_DIPLOME VALUES (%1, %2, %3, %4, 'I', 'I', 'I', 'I', 'I', "
                               "'I', 'I', 'I', 'I')")
                    .arg(key)
                    .arg(login)
                    .arg(hab)
                    .arg(year));
        // This runs after the insert loop, which writes 'I' into these two columns like every
        // other.
        bundle.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_BILAN = 'A', DDIP_EDT = NULL WHERE DDIP_KEY = 15");
        // The application is created only after every row exists, and initAccesBase is called on
        // it within this constructor.
        app = std::make_unique<TestApplication>();
        app->initAccesBase();
    }

    // A right as the database holds it ("NULL" for none).
    QString stored(int key, const QString &column) const
    {
        // ifnull makes a NULL right read back as the text 'NULL' rather than an empty string. For
        // example, stored(15, "DDIP_EDT") gives "NULL". The column name is pasted into the SQL as
        // is, so it must name a real column, such as one built by columnOf.
        return bundle
            .value(QStringLiteral("SELECT ifnull(%1, 'NULL') FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2")
                       .arg(column)
                       .arg(key))
            .toString();
    }
    // Uppercases the name, then puts an underscore after each DDIP. For example, 'ddipBilan'
    // becomes 'DDIPBILAN' and then 'DDIP_BILAN'. A name with a second word after the prefix would
    // get no further underscore.
    static QString columnOf(const QString &attribute) { return attribute.toUpper().replace("DDIP", "DDIP_"); }

    // Reads ddipKey of each displayed object in display order, so the list reflects the group's
    // current filter and sort.
    static QList<int> keys(eo::EODisplayGroup *dg)
    {
        QList<int> values;
        for (int i = 0; i < dg->displayedObjects().size(); ++i)
            values << dg->valueForObjectAtIndex(i, QStringLiteral("ddipKey")).toInt();
        return values;
    }
    static QStringList texts(eo::EODisplayGroup *dg, const QString &key)
    {
        QStringList values;
        for (int i = 0; i < dg->displayedObjects().size(); ++i)
            values << dg->valueForObjectAtIndex(i, key).toString();
        return values;
    }
    // Finds the cell by tag, then clicks it by row and column. A failed ASSERT returns from this
    // helper only, so the calling test goes on unless it checks HasFatalFailure.
    static void click(appkit::Matrix *m, int tag)
    {
        ASSERT_NE(m, nullptr);
        int r = -1, c = -1;
        ASSERT_TRUE(m->getRowColumnOfCell(m->cellWithTag(tag), &r, &c));
        m->performClick(r, c);
        pump();
    }
    static int shownTag(appkit::Matrix *m)
    {
        const appkit::Cell *cell = m->selectedCell();
        // Returns -1 when the matrix has no selected cell.
        return cell ? cell->tag() : -1;
    }
    // Posts the named notification with this fixture as sender. The userInfo puts the
    // application's current year under "Year", the same key the header tests expect from Entete.
    void announceYear(const QString &notification)
    {
        foundation::NotificationCenter::defaultCenter().postNotificationName(notification, this,
                                                                             {{QStringLiteral("Year"), app->year}});
        pump();
    }

    // Members are destroyed in reverse order, so `app` goes first while the database and the
    // scripted alerts still exist.
    DevadaTestBundle bundle;
    ScriptedPresenterScope alerts;
    std::unique_ptr<TestApplication> app;
};

} // namespace testsupport
