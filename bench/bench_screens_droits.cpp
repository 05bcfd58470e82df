// Three user actions of the rights screens, timed around the real screen code on the scale-10
// demo database, each beside the raw SQL that gives the same answer:
//   feuille  rights by diploma: a click on a leaf of the tree (the specialisation holding the
//            most records of the year); the tree announces it, the screen fetches, sorts and
//            shows its records;
//   login    rights by login: the user selects the login holding the most records of the year;
//            the screen fetches, sorts and shows them;
//   droit    rights by diploma, three records selected: a click on a right sets it on the three
//            and saves once.
// Each action is timed twice: with the screens' views hidden (our work: fetch, sort, lists and
// matrices updated, save) and shown offscreen ("dessin": Qt drawing the lists too). The screens
// run with the application's one editing context, as in the program: the records
// of a list already seen are registered and refreshed, not built again.
#include "BenchDatabase.h"
#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "db/Database.h"
#include "platform/appkit/Browser.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Nib.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/Fiche3.h"
#include "screens/Fiche4.h"
#include "services/UtilArbre.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const QString kRawConnection = QStringLiteral("bench-raw");

// The application object as the screens see it, on the bench database.
class BenchApplication : public ZELApplicationOC, public General {
public:
    BenchApplication() { General::setShared(this); }
    ~BenchApplication() override { General::setShared(nullptr); }
    void mettreAJourLesAutresModules(const QString &) override {}
    void repercuterMouchard(const QVariant &, const QString &, const QString &) override {}
    void deminiaturiserApplication() override {}
    void miniaturiserApplication() override {}
    void quitterApplication() override {}
    QColor chercherDansCouleurs(const QString &, const QString &, const QString &) override { return {}; }
    QVariant anneeReference() override { return year; }
    QVariantMap parameters() const override { return parametersDictionary().value_or(QVariantMap()); }
    QString appAlias() const override { return parameters().value(QStringLiteral("APP_ALIAS")).toString(); }
    QString userName() const override { return QStringLiteral("bench"); }
    int agent() const override { return 0; }
    QVariant year;
};

QSqlQuery rawQuery(const QString &sql, const QVariantList &bindings = {})
{
    return bench::rawQuery(kRawConnection, sql, bindings);
}

QVariant scalar(const QString &sql, const QVariantList &bindings = {})
{
    return bench::rawScalar(kRawConnection, sql, bindings);
}

// What a rights row shows: its own columns, its login's, its level and its diploma's sort texts.
struct RightRow {
    qint64 ddipKey = 0;
    QString rights[9];
    QString dlogLogin, dlogNom, dlogPrenom;
    qint64 fhabNiveau = 0;
    QString fgraCode, fdomCode, fdipMention, fdipSpecialite;
};

const QString kRightsSelect = QStringLiteral(
    "SELECT d.DDIP_KEY, d.DDIP_STATISTIQUES, d.DDIP_MAQUETTES, d.DDIP_IPEDAGOGIQUES, d.DDIP_GROUPES, d.DDIP_EXAMENS,"
    " d.DDIP_EDT, d.DDIP_BILAN, d.DDIP_CHARGES, d.DDIP_COMPLEMENTS, l.DLOG_LOGIN, l.DLOG_NOM, l.DLOG_PRENOM,"
    " h.FHAB_NIVEAU, g.FGRA_CODE, g.FDOM_CODE, g.FDIP_MENTION, g.FDIP_SPECIALITE"
    " FROM ORVI_DROIT_DIPLOME d"
    " JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY"
    " JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY"
    " JOIN ORVI_FORMATION_SPECIALISATION s ON s.FSPN_KEY = h.FSPN_KEY"
    " JOIN ORVI_FORMATION_DIPLOME g ON g.FDIP_KEY = s.FDIP_KEY");

std::vector<RightRow> rawRights(const QString &where, const QString &order, const QVariantList &bindings)
{
    std::vector<RightRow> rows;
    QSqlQuery q = rawQuery(kRightsSelect + where + order, bindings);
    while (q.next()) {
        RightRow r;
        r.ddipKey = q.value(0).toLongLong();
        for (int i = 0; i < 9; ++i)
            r.rights[i] = q.value(1 + i).toString();
        r.dlogLogin = q.value(10).toString();
        r.dlogNom = q.value(11).toString();
        r.dlogPrenom = q.value(12).toString();
        r.fhabNiveau = q.value(13).toLongLong();
        r.fgraCode = q.value(14).toString();
        r.fdomCode = q.value(15).toString();
        r.fdipMention = q.value(16).toString();
        r.fdipSpecialite = q.value(17).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

// The three keys the click sets, one UPDATE each in one transaction.
void rawSave(const QList<qint64> &keys, const QString &value)
{
    QSqlDatabase db = QSqlDatabase::database(kRawConnection, false);
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        qFatal("%s", qPrintable(begin.lastError().text()));
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EXAMENS = ? WHERE DDIP_KEY = ?"));
    for (qint64 key : keys) {
        update.bindValue(0, value);
        update.bindValue(1, key);
        if (!update.exec() || update.numRowsAffected() != 1)
            qFatal("%s", qPrintable(update.lastError().text()));
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        qFatal("%s", qPrintable(commit.lastError().text()));
}

struct Bench {
    BenchApplication *app = nullptr;
    Fiche3 *fiche3 = nullptr;
    Fiche4 *fiche4 = nullptr;
    QVariant leaf, login;
    // The leaf's place in the tree: its diploma type, its parent and grandparent nodes.
    int type = 0;
    QString parent, grandParent;
    int loginRow = -1;
    QList<qint64> clickedKeys;
} g;

void pump() { QApplication::processEvents(); }

// Shows the screens' views for the life of a "dessin" case.
struct Dessin {
    explicit Dessin(bool showing) : shown(showing) { show(showing); }
    ~Dessin() { show(false); }
    static void show(bool yn)
    {
        for (QWidget *view : {g.fiche3->view(), g.fiche4->view()})
            view->setVisible(yn);
        pump();
    }
    bool shown;
};

// Times `action` only; `reset` runs before it, untimed.
void timeAction(benchmark::State &state, const std::function<void()> &reset, const std::function<void()> &action)
{
    for (auto _ : state) {
        reset();
        const auto start = std::chrono::steady_clock::now();
        action();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// Clicks the row of the tree's column whose record has that code, as the user does.
void clickInTree(int column, const QString &code)
{
    const eo::EOArray &records = g.fiche3->arbre()->listeClefs().at(column);
    for (int row = 0; row < records.size(); ++row)
        if (records.at(row)->valueForKey(QStringLiteral("code")).toString() == code) {
            g.fiche3->arbre()->browser()->matrixInColumn(column)->performClick(row, 0);
            pump();
            return;
        }
    qFatal("no %s in column %d of the tree", qPrintable(code), column);
}

// Down the tree to the leaf's column; the leaf's parent is clicked, so no leaf is chosen.
void openLeafColumn()
{
    g.fiche3->typeDiplome()->performClick(0, g.type);
    pump();
    clickInTree(0, g.grandParent);
    clickInTree(1, g.parent);
}

void BM_feuille(benchmark::State &state, bool drawn)
{
    const Dessin dessin(drawn);
    timeAction(
        state, [] { clickInTree(1, g.parent); }, [] { clickInTree(2, g.leaf.toString()); });
    state.counters["rows"] = double(g.fiche3->droits()->displayedObjects().size());
}

void BM_feuille_raw(benchmark::State &state)
{
    size_t n = 0;
    for (auto _ : state)
        n = rawRights(QStringLiteral(" WHERE h.FSPN_KEY = ? AND d.FANN_KEY = ?"),
                      QStringLiteral(" ORDER BY l.DLOG_NOM COLLATE NOCASE, l.DLOG_PRENOM COLLATE NOCASE,"
                                     " l.DLOG_LOGIN COLLATE NOCASE, h.FHAB_NIVEAU"),
                      {g.leaf, g.app->year})
                .size();
    state.counters["rows"] = double(n);
}

void chooseLogin(int row)
{
    g.fiche4->loginTable()->selectRow(row, false);
    pump();
}

void BM_login(benchmark::State &state, bool drawn)
{
    const Dessin dessin(drawn);
    const int other = g.loginRow == 0 ? 1 : 0;
    timeAction(
        state, [other] { chooseLogin(other); }, [] { chooseLogin(g.loginRow); });
    state.counters["rows"] = double(g.fiche4->droits()->displayedObjects().size());
}

void BM_login_raw(benchmark::State &state)
{
    size_t n = 0;
    for (auto _ : state)
        n = rawRights(QStringLiteral(" WHERE d.DLOG_KEY = ? AND d.FANN_KEY = ?"),
                      QStringLiteral(" ORDER BY g.FGRA_CODE COLLATE NOCASE, g.FDOM_CODE COLLATE NOCASE,"
                                     " g.FDIP_MENTION COLLATE NOCASE, g.FDIP_SPECIALITE COLLATE NOCASE, h.FHAB_NIVEAU"),
                      {g.login, g.app->year})
                .size();
    state.counters["rows"] = double(n);
}

// The leaf's list with its first three records selected; answers their keys.
QList<qint64> selectThreeRecords()
{
    clickInTree(1, g.parent);
    clickInTree(2, g.leaf.toString());
    appkit::TableView *table = g.fiche3->droitsTable();
    for (int r = 0; r < 3 && r < table->numberOfRows(); ++r)
        table->selectRow(r, true);
    pump();
    QList<qint64> keys;
    for (const eo::EOObject &o : g.fiche3->droits()->selectedObjects())
        keys << o->valueForKey(QStringLiteral("ddipKey")).toLongLong();
    return keys;
}

void BM_droit(benchmark::State &state, bool drawn)
{
    const Dessin dessin(drawn);
    if (selectThreeRecords() != g.clickedKeys)
        state.SkipWithError("the three records are not selected");
    appkit::Matrix *examens = g.fiche3->modeleDroits().matrice(QStringLiteral("ddipExamens"));
    int tag = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        examens->performClick(0, tag);
        pump();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        tag = 1 - tag;
    }
    // The last click is in the database.
    const QString expected = tag == 1 ? QStringLiteral("A") : QStringLiteral("I");
    if (scalar(QStringLiteral("SELECT DDIP_EXAMENS FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = ?"),
               {g.clickedKeys.first()})
            .toString()
        != expected)
        state.SkipWithError("the right was not saved");
}

void BM_droit_raw(benchmark::State &state)
{
    bool granted = false;
    for (auto _ : state) {
        rawSave(g.clickedKeys, granted ? QStringLiteral("A") : QStringLiteral("I"));
        granted = !granted;
    }
}

// The leaf and login holding the most records of the current year, and three of the leaf's
// records for the click.
void chooseSubjects()
{
    QVariant year = scalar(
        QStringLiteral("SELECT FANN_KEY FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY > 0 AND FANN_COURANTE = 'O'"));
    if (!year.isValid())
        year = scalar(QStringLiteral("SELECT MAX(FANN_KEY) FROM ORVI_FORMATION_ANNEE"));
    g.app->year = year.toInt();
    g.leaf = scalar(QStringLiteral("SELECT h.FSPN_KEY FROM ORVI_DROIT_DIPLOME d JOIN ORVI_FORMATION_HABILITATION h"
                                   " ON h.FHAB_KEY = d.FHAB_KEY WHERE d.FANN_KEY = ? GROUP BY h.FSPN_KEY"
                                   " ORDER BY COUNT(*) DESC, h.FSPN_KEY LIMIT 1"),
                    {g.app->year})
                 .toInt();
    g.login = scalar(QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = ?"
                                    " GROUP BY DLOG_KEY ORDER BY COUNT(*) DESC, DLOG_KEY LIMIT 1"),
                     {g.app->year})
                  .toInt();
    QSqlQuery leaf = rawQuery(
        QStringLiteral("SELECT PERE, LMD FROM V_ORVI_HABILITATION_ARBRE WHERE NIVEAU = 3 AND CODE = ?"
                       " AND ANNEE IN (0, ?)"),
        {g.leaf.toString(), g.app->year});
    if (!leaf.next())
        qFatal("leaf %d not in the tree", g.leaf.toInt());
    g.parent = leaf.value(0).toString();
    g.type = leaf.value(1).toString() == QLatin1String("N") ? 1 : 0;
    g.grandParent = scalar(QStringLiteral("SELECT PERE FROM V_ORVI_HABILITATION_ARBRE WHERE NIVEAU = 2 AND CODE = ?"),
                           {g.parent})
                        .toString();
}

void openScreens()
{
    g.fiche3 = new Fiche3;
    g.fiche4 = new Fiche4;
    if (!appkit::loadNibNamed(QStringLiteral("Fiche3"), g.fiche3)
        || !appkit::loadNibNamed(QStringLiteral("Fiche4"), g.fiche4))
        qFatal("interfaces");
    g.fiche3->load();
    g.fiche3->loadNotifications();
    g.fiche4->load();
    g.fiche4->loadNotifications();
    for (QWidget *view : {g.fiche3->view(), g.fiche4->view()})
        view->resize(1280, 640);
    for (const char *name : {"bySuperviseurToFiche3", "bySuperviseurToFiche4"})
        foundation::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(name), g.app,
                                                                             {{QStringLiteral("Year"), g.app->year}});
    pump();
    eo::EODisplayGroup *logins = g.fiche4->logins();
    for (int i = 0; i < logins->displayedObjects().size(); ++i)
        if (logins->valueForObjectAtIndex(i, QStringLiteral("dlogKey")) == g.login)
            g.loginRow = i;
    // The click's three records: the first three of the leaf's list.
    openLeafColumn();
    g.clickedKeys = selectThreeRecords();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QString path = bench::databasePath();
    bench::openRawConnection(kRawConnection, path);
    QTemporaryDir folder;
    bench::writeResources(folder.path(), path);
    ZELApplicationOC::setMainBundlePath(folder.path());
    devada::db::registerSQLiteProcedures();
    try {
        g.app = new BenchApplication;
        g.app->initAccesBase();
        chooseSubjects();
        openScreens();
    } catch (const foundation::Exception &e) {
        qFatal("%s", qPrintable(e.reason()));
    }
    std::printf("Base %s, année %d, feuille %d, login %d (ligne %d), droit sur %lld enregistrements\n",
                qPrintable(path), g.app->year.toInt(), g.leaf.toInt(), g.login.toInt(), g.loginRow,
                static_cast<long long>(g.clickedKeys.size()));
    if (g.loginRow < 0 || g.clickedKeys.size() != 3)
        qFatal("no login or leaf to time");

    const std::pair<const char *, void (*)(benchmark::State &, bool)> screens[] = {
        {"feuille", BM_feuille}, {"login", BM_login}, {"droit", BM_droit}};
    const std::pair<const char *, void (*)(benchmark::State &)> raws[] = {
        {"feuille", BM_feuille_raw}, {"login", BM_login_raw}, {"droit", BM_droit_raw}};
    for (int i = 0; i < 3; ++i) {
        const std::string name = screens[i].first;
        benchmark::RegisterBenchmark((name + "/ecran").c_str(), screens[i].second, false)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark((name + "/ecran_dessin").c_str(), screens[i].second, true)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark((name + "/raw").c_str(), raws[i].second)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The screens, their forms and the database stack go while Qt still stands.
    delete g.fiche3;
    delete g.fiche4;
    delete g.app;
    ZELApplicationOC::setMainBundlePath(QString());
    return 0;
}
