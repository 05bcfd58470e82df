// A user's actions on the real program at scale 10, each timed around the program's own code
// (the application object, its forms and screens, the main window shown on the offscreen
// platform, so Qt's drawing of what changed is counted too), beside the raw SQL giving the same
// answer where there is one, then the peak resident memory of the process after the sequence.
//     bench_actions [runs]      (DEVADA_BENCH_DATABASE: the scale-10 database; it is copied,
//                               the actions write)
// Each repeatable action runs `runs` times (default 7); the median and the fastest are printed.
#include "BenchDatabase.h"
#include "app/Superviseur.h"
#include "db/Database.h"
#include "platform/appkit/Browser.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Cell.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/ScriptedPresenter.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOPagedFetch.h"
#include "screens/Fiche1.h"
#include "screens/Fiche2.h"
#include "screens/Fiche3.h"
#include "screens/Fiche4.h"
#include "services/UtilArbre.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

namespace {

const QString kRaw = QStringLiteral("bench-actions-raw");
int g_runs = 7;

// Flushes pending work three rounds deep: posted events, then deferred deletions, then whatever
// the event loop has ready. Work posted while the first round is handled, such as a repaint after
// a model change or a deleteLater, is delivered before the caller stops its clock. Anything posted
// further than three rounds stays queued.
void pump()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Wall-clock milliseconds of the action plus the pump after it, so the drawing the action causes
// is part of the figure. Dividing nanoseconds by 1e6 keeps sub-millisecond precision, e.g. 2345678
// ns gives 2.345678 ms.
double millis(const std::function<void()> &action)
{
    QElapsedTimer t;
    t.start();
    action();
    pump();
    return double(t.nsecsElapsed()) / 1e6;
}

// The two numbers printed for each timed action, in milliseconds.
struct Figure {
    double median = 0, best = 0;
};

// `prepare` (untimed) puts the screen back before each timed run of `action`.
Figure measure(const std::function<void()> &prepare, const std::function<void()> &action)
{
    // Each run calls prepare untimed, then pumps so that prepare's redraw is not charged to the
    // action, then times the action. g_runs is at least 1, so times is never empty.
    std::vector<double> times;
    for (int i = 0; i < g_runs; ++i) {
        if (prepare)
            prepare();
        pump();
        times.push_back(millis(action));
    }
    // After sorting, index size/2 is the median and index 0 the fastest. With 7 runs that is the
    // fourth time; with 4 runs it is index 2, the upper of the two middle times.
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

// The raw query read to its last row; answers the number of rows.
int rawRows(const QString &sql, const QVariantList &bindings = {})
{
    // Every column of every row is read, so the figure counts the conversion of values and not
    // only the stepping through rows.
    QSqlQuery q = bench::rawQuery(kRaw, sql, bindings);
    int n = 0;
    while (q.next()) {
        for (int c = 0; c < q.record().count(); ++c)
            (void)q.value(c);
        ++n;
    }
    return n;
}

// Prints one markdown table row; without a raw figure the last column is a dash. The flush makes
// each line appear as soon as it is measured, even when stdout is a pipe.
void row(const char *action, int rows, const Figure &ours, const Figure *raw = nullptr)
{
    if (raw)
        std::printf("| %s | %d | %.1f (%.1f) | %.1f (%.1f) |\n", action, rows, ours.median, ours.best, raw->median,
                    raw->best);
    else
        std::printf("| %s | %d | %.1f (%.1f) | — |\n", action, rows, ours.median, ours.best);
    std::fflush(stdout);
}

// A rights record with its login, its habilitation level and its diploma; callers append their own
// WHERE and ORDER BY, whose placeholders are bound by position.
const QString kRights = QStringLiteral(
    "SELECT d.*, l.DLOG_LOGIN, l.DLOG_NOM, l.DLOG_PRENOM, h.FHAB_NIVEAU, g.FGRA_CODE, g.FDOM_CODE, g.FDIP_MENTION,"
    " g.FDIP_SPECIALITE FROM ORVI_DROIT_DIPLOME d JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY"
    " JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY"
    " JOIN ORVI_FORMATION_SPECIALISATION s ON s.FSPN_KEY = h.FSPN_KEY"
    " JOIN ORVI_FORMATION_DIPLOME g ON g.FDIP_KEY = s.FDIP_KEY");

// The open habilitations of the year under a node of the tree, with their diploma, in the
// basket's order.
const QString kDescendants = QStringLiteral(
    "WITH RECURSIVE d(CODE) AS (SELECT CODE FROM V_ORVI_HABILITATION_ARBRE WHERE CODE = ?"
    " UNION SELECT a.CODE FROM V_ORVI_HABILITATION_ARBRE a JOIN d ON a.PERE = d.CODE)"
    " SELECT h.*, g.FDOM_CODE, g.FGRA_CODE, g.FDIP_MENTION, g.FDIP_SPECIALITE"
    " FROM ORVI_FORMATION_HABILITATION h JOIN ORVI_FORMATION_SPECIALISATION s ON s.FSPN_KEY = h.FSPN_KEY"
    " JOIN ORVI_FORMATION_DIPLOME g ON g.FDIP_KEY = s.FDIP_KEY"
    " WHERE h.FANN_KEY = ? AND h.FHAB_OUVERT = 'O' AND h.FSPN_KEY IN (SELECT a.KEY_INT FROM"
    " V_ORVI_HABILITATION_ARBRE a JOIN d ON d.CODE = a.CODE WHERE a.NIVEAU = 3 AND a.LMD != 'C'"
    " AND (a.ANNEE IS NULL OR a.ANNEE = 0 OR a.ANNEE = ?))"
    " ORDER BY g.FDOM_CODE, g.FGRA_CODE, g.FDIP_MENTION, g.FDIP_SPECIALITE, h.FHAB_NIVEAU");

// The person search's answer for the typed text as one raw statement, in the list's order: the
// conditions the program sends (the surname's range in the sorted index's collation too); with a
// limit, its first page.
QString personsSql(const QString &typed, int limit = 0)
{
    // With no text, the condition still compares every surname under NOCASE; a NULL surname fails
    // the comparison and drops out.
    QString where = QStringLiteral(" WHERE NOM_USUEL COLLATE NOCASE >= ''");
    if (!typed.isEmpty()) {
        // Each upper bound is the text with its last character raised by one: "DUP" gives the
        // range ["DUP", "DUQ") in binary order and ["dup", "duq") under NOCASE, so both
        // comparisons bound the prefix.
        QString high = typed, lowHigh = typed.toLower();
        high.back() = QChar(high.back().unicode() + 1);
        lowHigh.back() = QChar(lowHigh.back().unicode() + 1);
        where = QStringLiteral(" WHERE NOM_USUEL >= '%1' AND NOM_USUEL < '%2' AND NOM_USUEL COLLATE NOCASE >= '%3'"
                               " AND NOM_USUEL COLLATE NOCASE < '%4'")
                    .arg(typed, high, typed.toLower(), lowHigh);
    }
    // A positive limit adds LIMIT for the first page; 0 asks for the whole answer. The order ends
    // on PERS_ID and CPT_ORDRE, so rows with equal names come back in the same order every time.
    return QStringLiteral("SELECT CPT_ORDRE, PERS_ID, NOM_USUEL, PRENOM, CPT_LOGIN FROM V_ORVI_PERSONNES") + where
           + QStringLiteral(" ORDER BY NOM_USUEL COLLATE NOCASE, PRENOM COLLATE NOCASE, PERS_ID, CPT_ORDRE")
           + (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString());
}

// Ours and the raw query by turns (which goes first alternates): medians, bests and the median
// of the pairs' ratios.
struct Paired {
    // Median and fastest of each side, taken separately.
    Figure ours, raw;
    // The median of ours[i] / raw[i] over the runs, each pair measured in the same iteration.
    double ratio = 0;
};
// ours and raw are indexed together, so both vectors come from the same loop and have the same
// size.
Paired paired(const std::vector<double> &ours, const std::vector<double> &raw)
{
    // Takes its vector by value, so sorting does not reorder the callers' vectors, which are
    // paired by index.
    auto figure = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return Figure{v[v.size() / 2], v.front()};
    };
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / raw[i]);
    return {figure(ours), figure(raw), figure(ratios).median};
}

// Reads VmHWM, the resident-memory high-water mark in kB, from Linux's /proc/self/status. For
// "VmHWM:   123456 kB", mid(6) and trimmed give "123456 kB", and the first space-separated field
// gives 123456. It answers -1 when the file or the line is absent.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Drives the program's screens through the application object; main calls the actions in a fixed
// order, and each of them first opens the tab or window it works on.
class Bench {
public:
    explicit Bench(Superviseur &application) : app(application) {}

    // The person search: for each text, the time from the click to the first rows drawn, and to
    // the whole list read (the event loop reading it in the background) and drawn, each beside
    // the raw query reading the first page and the whole answer, by turns. Then the peak memory.
    void personSearch()
    {
        // The search opens as a window of its own, so its widgets are then looked up among all the
        // top-level windows.
        app.fiche1()->view()->findChild<appkit::Button *>(QStringLiteral("personnesButton"))->click();
        pump();
        auto *field = topLevel<appkit::TextField>("field");
        auto *chercher = topLevel<appkit::Button>("chercherButton");
        auto *table = topLevel<appkit::TableView>("tbv");
        eo::EODisplayGroup *dg = table->displayGroup();
        // The page size serves as the raw first page's LIMIT and caps the row count reported for
        // the first rows.
        const int page = eo::EOPagedFetch::kDefaultPageSize;
        // Three searches: the empty text (every person), one letter, and three letters.
        for (const QString &typed : {QString(), QStringLiteral("D"), QStringLiteral("DUP")}) {
            std::vector<double> first, whole, rawFirst, rawWhole;
            int rows = 0;
            for (int i = 0; i < g_runs; ++i) {
                // An untimed search for "ZZZ" replaces the list first, so each timed search starts
                // from another answer.
                field->setStringValue(QStringLiteral("ZZZ"));
                chercher->click();
                pump();
                // Runs both raw reads for this iteration; rows is reset, then set by the whole
                // read, and the check after the loop uses it.
                const auto raws = [&] {
                    rawFirst.push_back(millis([&] { rawRows(personsSql(typed, page)); }));
                    rows = 0;
                    rawWhole.push_back(millis([&] { rows = rawRows(personsSql(typed)); }));
                };
                // Odd runs read raw first and even runs read it after, so neither side always
                // finds the caches warmed by the other.
                if (i % 2)
                    raws();
                QElapsedTimer t;
                t.start();
                field->setStringValue(typed);
                chercher->click();
                // repaint draws the viewport at once, so the first figure includes drawing the
                // first page without waiting for the event loop.
                table->viewport()->repaint();
                first.push_back(double(t.nsecsElapsed()) / 1e6);
                // The rest of the answer is read while the event loop runs; each pass lets the
                // display group fetch more until it reports nothing left.
                while (dg->canFetchMore())
                    QCoreApplication::processEvents();
                table->viewport()->repaint();
                whole.push_back(double(t.nsecsElapsed()) / 1e6);
                if (!(i % 2))
                    raws();
            }
            // The table's final row count must equal the raw whole answer's count from the last
            // run, or the benchmark stops.
            if (table->model()->rowCount() != rows)
                qFatal("person search \"%s\": %d rows shown, %d by the raw query", qPrintable(typed),
                       table->model()->rowCount(), rows);
            const QString label = QStringLiteral("person search \"%1\"").arg(typed);
            const Paired f = paired(first, rawFirst), w = paired(whole, rawWhole);
            // Rows reported for the first page are the smaller of the page size and the answer,
            // e.g. a page of 100 with 40 rows gives 40.
            row(qPrintable(label + QStringLiteral(", first rows drawn")), std::min(page, rows), f.ours, &f.raw);
            row(qPrintable(label + QStringLiteral(", whole list read and drawn")), rows, w.ours, &w.raw);
            std::printf("|   ratios, median of the pairs: first rows %.2f, whole list %.2f | | | |\n", f.ratio,
                        w.ratio);
        }
        std::printf("| peak resident memory after the person searches (VmHWM) | | %.1f MB | — |\n",
                    double(peakResidentKb()) / 1024.0);
        topLevel<appkit::Button>("fermerButton")->click();
        pump();
    }

    // Rights by diploma: the leaf holding the most records under the first level-2 node of the
    // first level-1 node, and its neighbour clicked between runs.
    void leafAndRight()
    {
        // Clicks column 2 of the tab matrix; the tree then opens its first level-1 node and that
        // node's first level-2 node.
        app.tabs()->performClick(0, 2);
        pump();
        appkit::Browser *tree = app.fiche3()->arbre()->browser();
        tree->matrixInColumn(0)->performClick(0, 0);
        pump();
        tree->matrixInColumn(1)->performClick(0, 0);
        pump();
        appkit::Matrix *leaves = tree->matrixInColumn(2);
        // Every leaf is clicked in turn and its rights count read; only a strictly larger count
        // replaces best, so a tie keeps the earliest leaf.
        int best = 0, most = -1;
        for (int r = 0; r < leaves->numberOfRows(); ++r) {
            leaves->performClick(r, 0);
            pump();
            const int n = app.fiche3()->droitsTable()->model()->rowCount();
            if (n > most)
                most = n, best = r;
        }
        // The neighbour is leaf 0, or leaf 1 when best is 0. With a single leaf it is 0 as well,
        // and prepare clicks the measured leaf itself.
        const int other = best == 0 ? std::min(1, leaves->numberOfRows() - 1) : 0;
        const Figure ours = measure([leaves, other] { leaves->performClick(other, 0); },
                                    [leaves, best] { leaves->performClick(best, 0); });
        const int shown = app.fiche3()->droitsTable()->model()->rowCount();
        // Read after the timed clicks, from the selected leaf, in the order of the WHERE's
        // placeholders.
        const QVariantList keys{app.fiche3()->primaryKey(), app.anneeReference()};
        const Figure raw = measure({}, [keys] {
            rawRows(kRights
                        + QStringLiteral(" WHERE s.FSPN_KEY = ? AND d.FANN_KEY = ?"
                                         " ORDER BY l.DLOG_NOM, l.DLOG_PRENOM, l.DLOG_LOGIN, h.FHAB_NIVEAU"),
                    keys);
        });
        row("select a leaf", shown, ours, &raw);

        appkit::TableView *table = app.fiche3()->droitsTable();
        // Selects rows 0 to 2; true extends the selection instead of replacing it.
        table->selectRow(0, false);
        table->selectRow(1, true);
        table->selectRow(2, true);
        pump();
        QVariantList three;
        // The selected records' keys, for the raw update below.
        for (const eo::EOObject &o : app.fiche3()->droits()->selectedObjects())
            three << o->valueForKey(QStringLiteral("ddipKey"));
        auto *examens = app.fiche3()->view()->findChild<appkit::Matrix *>(QStringLiteral("ddipExamens"));
        // tag alternates between 0 and 1, so each timed click sets the other cell and changes the
        // value of the three rights. The cell is found by its tag, then clicked at its row and
        // column.
        int tag = 0;
        const Figure click = measure({}, [examens, &tag] {
            int r = -1, c = -1;
            examens->getRowColumnOfCell(examens->cellWithTag(tag), &r, &c);
            examens->performClick(r, c);
            tag = 1 - tag;
        });
        int value = 0;
        // The raw counterpart: one immediate transaction writing "A" or "I" in turn to the same
        // three rows. It relies on the busy timeout set in main to wait for the program's locks.
        const Figure raw3 = measure({}, [&three, &value] {
            QSqlDatabase db = QSqlDatabase::database(kRaw, false);
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            q.prepare(QStringLiteral("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EXAMENS = ? WHERE DDIP_KEY = ?"));
            for (const QVariant &k : three) {
                q.bindValue(0, value ? QStringLiteral("A") : QStringLiteral("I"));
                q.bindValue(1, k);
                q.exec();
            }
            q.exec(QStringLiteral("COMMIT"));
            value = 1 - value;
        });
        row("click a right, 3 rows selected", int(three.size()), click, &raw3);
    }

    // Rights by login: the login holding the most records of the year, another between runs.
    void login()
    {
        // Opens the tab at column 3.
        app.tabs()->performClick(0, 3);
        pump();
        const QVariant year = app.anneeReference();
        // The valid login with the most rights of the year; scalar keeps the first row of the
        // descending count.
        const QVariant most = scalar(
            QStringLiteral("SELECT d.DLOG_KEY FROM ORVI_DROIT_DIPLOME d JOIN ORVI_DROIT_LOGIN l"
                           " ON l.DLOG_KEY = d.DLOG_KEY WHERE d.FANN_KEY = %1 AND"
                           " l.DLOG_VALIDE = 'O' GROUP BY d.DLOG_KEY ORDER BY count(*) DESC")
                .arg(year.toInt()));
        auto *table = app.fiche4()->view()->findChild<appkit::TableView *>(QStringLiteral("loginTBV"));
        int at = -1;
        const auto &objects = table->displayGroup()->displayedObjects();
        // The row of that login in the table; when the key appears more than once the last match
        // wins.
        for (int r = 0; r < int(objects.size()); ++r)
            if (objects[r]->valueForKey(QStringLiteral("dlogKey")).toInt() == most.toInt())
                at = r;
        // prepare selects row 1 when the measured login is on row 0, otherwise row 0, so each
        // timed selection changes the row.
        const Figure ours = measure([table, at] { table->selectRow(at == 0 ? 1 : 0, false); },
                                    [table, at] { table->selectRow(at, false); });
        auto *droits = app.fiche4()->view()->findChild<appkit::TableView *>(QStringLiteral("droitDiplomeTBV"));
        // The count shown after the last timed selection is what the row reports.
        const int shown = droits->model()->rowCount();
        const QVariantList keys{most, year};
        const Figure raw = measure({}, [keys] {
            rawRows(kRights
                        + QStringLiteral(" WHERE d.DLOG_KEY = ? AND d.FANN_KEY = ? ORDER BY g.FGRA_CODE, g.FDOM_CODE,"
                                         " g.FDIP_MENTION, g.FDIP_SPECIALITE, h.FHAB_NIVEAU"),
                    keys);
        });
        row("select a login", shown, ours, &raw);
    }

    void refresh()
    {
        // One call that refreshes the other screens after a change to the logins table; the 4
        // printed is a fixed count, not a measured one.
        const Figure ours = measure({},
                                    [this] { app.mettreAJourLesAutresModules(QStringLiteral("ORVI_DROIT_LOGIN")); });
        row("refresh of the four screens after a login change", 4, ours);
    }

    // Assignment: the upper basket filled from the level-1 node with the most habilitations,
    // emptied between runs; then 50 of them associated with 20 valid logins, once.
    void assignment(appkit::ScriptedPresenter &presenter)
    {
        app.tabs()->performClick(0, 1);
        pump();
        Fiche2 *f2 = app.fiche2();
        appkit::Matrix *nodes = f2->arbre()->browser()->matrixInColumn(0);
        auto *haut = f2->pageHaut()->findChild<appkit::Button *>(QStringLiteral("mettreHautButton"));
        int best = 0, most = -1;
        // Every level-1 node is tried: upper basket emptied, node clicked, basket filled, count
        // compared; ties keep the earliest node.
        for (int r = 0; r < nodes->numberOfRows(); ++r) {
            emptyUpper();
            nodes->performClick(r, 0);
            pump();
            haut->click();
            pump();
            const int n = int(f2->panierHaut()->displayedObjects().size());
            if (n > most)
                most = n, best = r;
        }
        nodes->performClick(best, 0);
        pump();
        const Figure ours = measure([this] { emptyUpper(); }, [haut] { haut->click(); });
        // kDescendants has three placeholders: the node's code, then the year for the
        // habilitations and the year for the tree.
        const QVariantList bindings{f2->arbre()->selectedRecord()->valueForKey(QStringLiteral("code")),
                                    app.anneeReference(), app.anneeReference()};
        const Figure raw = measure({}, [&bindings] { rawRows(kDescendants, bindings); });
        row("fill the upper basket from a level-1 node", int(f2->panierHaut()->displayedObjects().size()), ours, &raw);

        // 50 habilitations × 20 logins.
        appkit::TableView *upper = f2->panierHautTable();
        // Keeps the first 50: indexes 50 to n-1 are selected and removed, e.g. 73 rows give 23
        // indexes, 50 to 72; 50 rows or fewer give an empty list.
        QList<int> beyond50(std::max(0, upper->model()->rowCount() - 50));
        std::iota(beyond50.begin(), beyond50.end(), 50);
        f2->panierHaut()->setSelectionIndexes(beyond50);
        f2->retirerFeuillesDuPanierDuHaut(nullptr);
        pump();
        appkit::TableView *logins = f2->loginTable();
        auto *bas = f2->pageBas()->findChild<appkit::Button *>(QStringLiteral("mettreBasButton"));
        // The first 20 logins go one at a time into the lower basket.
        for (int r = 0; r < 20; ++r) {
            logins->selectRow(r, false);
            bas->click();
            pump();
        }
        // The record count before and after the click gives the number of records created.
        const int before = scalar(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME")).toInt();
        // The association asks for confirmation; the presenter is told beforehand which answer to
        // give.
        presenter.answerNextAlert(appkit::NSAlertAlternateReturn, QStringLiteral("ASSOCIATION"));
        auto *associer = f2->view()->findChild<appkit::Button *>(QStringLiteral("associerButton"));
        const double t = millis([associer] { associer->click(); });
        const int created = scalar(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME")).toInt() - before;
        std::printf("| associate %d × %d (records created) | %d | %.1f (once) | — |\n",
                    int(f2->panierHaut()->displayedObjects().size()), int(f2->panierBas()->displayedObjects().size()),
                    created, t);
    }

private:
    // Selects every object of the upper basket and removes them; an empty basket is left as it is.
    void emptyUpper()
    {
        eo::EODisplayGroup *upper = app.fiche2()->panierHaut();
        const int n = int(upper->displayedObjects().size());
        if (n == 0)
            return;
        QList<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        upper->setSelectionIndexes(all);
        app.fiche2()->retirerFeuillesDuPanierDuHaut(nullptr);
        pump();
    }
    // The first widget of type T with that object name under any top-level window; the benchmark
    // stops when none has one.
    template <class T>
    static T *topLevel(const char *name)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = top->findChild<T *>(QString::fromLatin1(name)))
                return w;
        qFatal("no widget %s", name);
    }
    // A single value from the raw connection; a query with no row stops the benchmark.
    static QVariant scalar(const QString &sql)
    {
        const QVariant v = bench::rawScalar(kRaw, sql);
        if (!v.isValid())
            qFatal("%s: no row", qPrintable(sql));
        return v;
    }

    Superviseur &app;
};

} // namespace

int main(int argc, char *argv[])
{
    // atoi gives 0 for text that is not a number, and max makes that 1.
    if (argc > 1)
        g_runs = std::max(1, atoi(argv[1]));
    // The offscreen platform unless the environment already names one, so no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    devada::db::registerSQLiteProcedures();
    QApplication qapp(argc, argv);

    const QString source = qEnvironmentVariable("DEVADA_BENCH_DATABASE", QStringLiteral(DEVADA_BENCH_DEFAULT_DATABASE));
    // The temporary folder is deleted with the folder object; the program writes to the copy only,
    // leaving the source database untouched.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!QFile::exists(source)) {
        std::fprintf(stderr, "Creating the scale-10 demo database %s...\n", qPrintable(source));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-create"));
        db.setDatabaseName(source);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(source));
        devada::db::generateDemoData(db, 10);
        db.close();
    }
    // Called on every path; the connection object from the creation branch is already out of scope
    // here.
    QSqlDatabase::removeDatabase(QStringLiteral("bench-create"));
    if (!QFile::copy(source, copy))
        qFatal("cannot copy %s", qPrintable(source));
    qputenv("DEVADA_DATABASE", copy.toLocal8Bit());
    {
        // The raw connection works on the same copy as the program; the 5000 ms busy timeout lets
        // its writes wait for the program's locks.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRaw);
        raw.setDatabaseName(copy);
        raw.open();
        QSqlQuery(raw).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    }

    // Installed before the application object exists, so every alert the program raises goes
    // through the script.
    appkit::ScriptedPresenter presenter;
    appkit::setPresenter(&presenter);
    std::printf("| Action | rows | ours ms: median (best) | raw ms: median (best) |\n|---|---|---|---|\n");
    // The timer covers constructing the application, loading its interface and the start-up
    // sequence, with the pump after it.
    QElapsedTimer t;
    t.start();
    Superviseur app;
    if (!app.loadMainNib())
        return 1;
    app.finishLaunching();
    pump();
    std::printf("| start-up: application object, interface, start-up sequence (once) | 1 | %.1f | — |\n",
                double(t.nsecsElapsed()) / 1e6);

    Bench bench(app);
    bench.personSearch();
    bench.leafAndRight();
    bench.login();
    bench.refresh();
    bench.assignment(presenter);
    std::printf("\npeak resident memory: %.1f MB\n", double(peakResidentKb()) / 1024.0);
    // Alerts the script was not told to expect are listed, and they turn the exit status into 1.
    for (const QString &u : presenter.unexpected())
        std::fprintf(stderr, "unexpected: %s\n", qPrintable(u));
    app.quitterApplication();
    return presenter.unexpected().isEmpty() ? 0 : 1;
}
