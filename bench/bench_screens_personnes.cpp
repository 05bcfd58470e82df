// The person search as the user runs it: the logins screen's search window, the typed text,
// the search control, the table shown. Each search is timed against the same answer read by
// one raw SQL query (the prefix range, sorted by the database, rows into plain structs), and
// the memory the records hold is measured for the whole directory.
#include "BenchDatabase.h"
#include "base/ZELApplicationOC.h"
#include "db/Database.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Exception.h"
#include "services/UtilPersonnes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

// Name of the connection that rawSearch reads through. main opens it on the benchmark database
// with bench::openRawConnection before the application starts.
const QString kRawConnection = QStringLiteral("bench-raw");

// One row of the raw answer, with fields in the column order of the SELECT. check compares only
// nomUsuel and prenom; the other fields are read so that the raw side pays for building the whole
// row.
struct PersonRow {
    qint64 cptOrdre = 0, persId = 0;
    QString nomUsuel, prenom, cptLogin;
};

// The answer of the search for `typed`, read raw: the surnames in [PREFIX, PREFIX') sorted as
// the window shows them.
std::vector<PersonRow> rawSearch(const QString &typed)
{
    // The bounds are upper-cased and compared to NOM_USUEL as stored, so the range is a plain
    // comparison on the upper-case surnames.
    const QString prefix = typed.toUpper();
    QString sql = QStringLiteral("SELECT CPT_ORDRE, PERS_ID, NOM_USUEL, PRENOM, CPT_LOGIN FROM V_ORVI_PERSONNES");
    QVariantList bindings;
    // An empty text adds no WHERE clause, so the whole view is read and sorted.
    // measureWholeDirectory uses this for its whole-directory figure.
    if (!prefix.isEmpty()) {
        QString high = prefix;
        // Raises the last character by one code unit to form an exclusive upper bound. Typing
        // "dup" gives the range [DUP, DUQ), which holds DUPONT, DUPOND, DUPUY and DUPUIS but not
        // DURAND.
        high.back() = QChar(high.back().unicode() + 1);
        sql += QStringLiteral(" WHERE NOM_USUEL >= ? AND NOM_USUEL < ?");
        bindings << prefix << high;
    }
    // Surname then first name, both ignoring case, then CPT_ORDRE so that homonyms have a fixed
    // order. check compares the two answers row by row, so this order must match the window's.
    sql += QStringLiteral(" ORDER BY NOM_USUEL COLLATE NOCASE, PRENOM COLLATE NOCASE, CPT_ORDRE");
    QSqlQuery q = bench::rawQuery(kRawConnection, sql, bindings);
    std::vector<PersonRow> rows;
    // Every row is copied into a struct, so the timed raw side covers building the result as well
    // as running the query.
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()});
    return rows;
}

// Set in main once the nib has loaded, and reset to null before the object it points to is
// destroyed. Every helper below dereferences it unchecked, so they may only run in between.
UtilPersonnes *g_personnes = nullptr;

// What the user does: types the text, presses the search control; the table is laid out and
// drawn before the next event.
void searchOnScreen(const QString &typed)
{
    // The field is filled first and chercher is then called with the field as argument, in the
    // order of a user typing and then pressing the control.
    g_personnes->field()->setStringValue(typed);
    g_personnes->chercher(g_personnes->field());
    // repaint paints at once rather than scheduling a paint, so drawing the table falls inside the
    // measured span. processEvents then drains what the search posted, so each search starts from
    // an idle queue.
    g_personnes->tbv()->viewport()->repaint();
    QApplication::processEvents();
}

void BM_screen(benchmark::State &state, const QString typed)
{
    // With UseRealTime, each iteration is charged its wall-clock time, painting included.
    for (auto _ : state)
        searchOnScreen(typed);
    // Read after the loop, so the counter reports the row count of the last search.
    state.counters["rows"] = double(g_personnes->personnes()->displayedObjects().size());
}

void BM_raw(benchmark::State &state, const QString typed)
{
    size_t n = 0;
    for (auto _ : state)
        n = rawSearch(typed).size();
    state.counters["rows"] = double(n);
}

// Same persons in the same order on both sides.
bool check(const QString &typed)
{
    searchOnScreen(typed);
    const std::vector<PersonRow> raw = rawSearch(typed);
    eo::EODisplayGroup *dg = g_personnes->personnes();
    // A size mismatch ends the loop before its first pass, so misplaced stays 0 but the function
    // still returns false.
    bool same = qsizetype(raw.size()) == dg->displayedObjects().size();
    qsizetype misplaced = 0;
    for (size_t i = 0; same && i < raw.size(); ++i) {
        const int row = int(i);
        // A row counts as misplaced when its surname or first name differs, ignoring case, from
        // the raw row at the same index. CPT_ORDRE is not compared, so two homonyms in swapped
        // order are not seen.
        if (dg->valueForObjectAtIndex(row, QStringLiteral("nomUsuel"))
                    .toString()
                    .compare(raw[i].nomUsuel, Qt::CaseInsensitive)
                != 0
            || dg->valueForObjectAtIndex(row, QStringLiteral("prenom"))
                       .toString()
                       .compare(raw[i].prenom, Qt::CaseInsensitive)
                   != 0)
            ++misplaced;
    }
    std::printf("check \"%s\": %lld personnes (raw %zu), %lld positions différentes\n", qPrintable(typed),
                static_cast<long long>(dg->displayedObjects().size()), raw.size(), static_cast<long long>(misplaced));
    return same && misplaced == 0;
}

double heapMegabytes()
{
    // glibc's view of the heap: bytes in use in ordinary chunks plus bytes in mmapped blocks,
    // converted to megabytes.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Resident size from the VmRSS line, which the kernel gives in kB: "VmRSS:   204800 kB" gives 200.
// Returns 0 when the file cannot be opened or the line is absent.
double rssMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The empty search lists the whole directory: its time, the memory its records hold, and
// what is left once a narrower search replaced it and once the window closed.
void measureWholeDirectory()
{
    // The baseline is taken with the window closed and freed pages trimmed. held therefore counts
    // reopening the window as well as the records of the empty search.
    g_personnes->window()->close();
    malloc_trim(0);
    const double base = heapMegabytes();
    g_personnes->ouvrirWindow(nullptr);
    QElapsedTimer t;
    t.start();
    // std::clock gives process CPU time beside the wall time from QElapsedTimer, so each side
    // shows how much of its time is computation.
    std::clock_t cpu = std::clock();
    searchOnScreen(QString());
    const double screenMs = double(t.nsecsElapsed()) / 1e6;
    const double screenCpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    const double held = heapMegabytes() - base;
    const double rss = rssMegabytes();
    t.restart();
    cpu = std::clock();
    const size_t rawRows = rawSearch(QString()).size();
    const double rawMs = double(t.nsecsElapsed()) / 1e6;
    const double rawCpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    // A narrower search replaces the full list, then the heap is trimmed. What stays above the
    // baseline is memory the directory's records did not give back.
    searchOnScreen(QStringLiteral("dup"));
    malloc_trim(0);
    const double afterReplace = heapMegabytes() - base;
    // The full list is loaded again before closing, so afterClose measures what closing the window
    // frees from a full directory.
    searchOnScreen(QString());
    g_personnes->window()->close();
    QApplication::processEvents();
    malloc_trim(0);
    const double afterClose = heapMegabytes() - base;
    std::printf("\nRecherche vide (tout l'annuaire) : %zu personnes, écran %.0f ms (processeur %.0f ms), "
                "brut %.0f ms (processeur %.0f ms), écran/brut %.2f\n",
                rawRows, screenMs, screenCpuMs, rawMs, rawCpuMs, screenMs / rawMs);
    std::printf("  mémoire tenue par la liste : %.1f Mo (RSS du processus %.0f Mo)\n", held, rss);
    std::printf("  après la recherche « dup » : %.1f Mo ; recherche vide puis fenêtre fermée : %.1f Mo\n", afterReplace,
                afterClose);
    // Reopened so that the registered benchmarks find the window open.
    g_personnes->ouvrirWindow(nullptr);
}

// Passes every run on to the console output and also records its adjusted real time in
// milliseconds. Times are keyed by benchmark name without "/real_time", for the summary table that
// main prints after the runs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[name(r.benchmark_name())] = r.GetAdjustedRealTime()
                                                  * (r.time_unit == benchmark::kMillisecond ? 1.0 : 1e-3);
        ConsoleReporter::ReportRuns(runs);
    }
    static std::string name(std::string n)
    {
        const std::string suffix = "/real_time";
        // "personnes_DUP/ecran/real_time" becomes "personnes_DUP/ecran", the key main looks up. A
        // name equal to the suffix alone is kept unchanged.
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            n.resize(n.size() - suffix.size());
        return n;
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the benchmark runs without a display; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    // QApplication is constructed first, so Google Benchmark parses the arguments Qt has left.
    benchmark::Initialize(&argc, argv);

    const QString path = bench::databasePath();
    bench::openRawConnection(kRawConnection, path);
    QTemporaryDir resources;
    bench::writeResources(resources.path(), path);
    qunsetenv("DEVADA_DATABASE");
    // The application reads its bundle from the temporary directory. That directory is removed
    // only when main returns, after the scope below has ended.
    ZELApplicationOC::setMainBundlePath(resources.path());
    bool allSame = true;
    {
        // Inside a scope so that personnes and app are destroyed before the bundle path is cleared
        // and the library shut down.
        ZELApplicationOC app;
        UtilPersonnes personnes;
        try {
            // Any failure to reach the database or to load the nib ends the program through
            // qFatal.
            app.initAccesBase();
            if (!appkit::loadNibNamed(QStringLiteral("UtilPersonnes"), &personnes))
                qFatal("UtilPersonnes");
        } catch (const foundation::Exception &e) {
            qFatal("%s", qPrintable(e.reason()));
        }
        g_personnes = &personnes;
        personnes.ouvrirWindow(nullptr);
        std::printf("Base %s\n", qPrintable(path));

        const QStringList typed = {QStringLiteral("dup"), QStringLiteral("d")};
        for (const QString &t : typed)
            allSame = check(t) && allSame;
        // Runs before the timed benchmarks, and leaves the window reopened at its end.
        measureWholeDirectory();

        for (const QString &t : typed) {
            // Gives names such as "personnes_DUP/ecran" and "personnes_DUP/brut"; the summary
            // below builds the same names to find the times.
            const std::string name = "personnes_" + t.toUpper().toStdString();
            benchmark::RegisterBenchmark((name + "/ecran").c_str(), BM_screen, t)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((name + "/brut").c_str(), BM_raw, t)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\n%-20s %10s %10s %8s\n", "cas", "écran ms", "brut ms", "ratio");
        for (const QString &t : typed) {
            const std::string name = "personnes_" + t.toUpper().toStdString();
            // The ratio is screen time over raw time. A case is left out when either run failed or
            // was not selected.
            const auto s = reporter.times.find(name + "/ecran"), r = reporter.times.find(name + "/brut");
            if (s != reporter.times.end() && r != reporter.times.end())
                std::printf("%-20s %10.2f %10.2f %8.2f\n", name.c_str(), s->second, r->second, s->second / r->second);
        }
        if (!allSame)
            std::printf("\nATTENTION : les deux réponses diffèrent (voir les lignes « check »).\n");
        // Cleared while personnes is still alive, before the scope destroys it.
        g_personnes = nullptr;
    }
    ZELApplicationOC::setMainBundlePath(QString());
    benchmark::Shutdown();
    // Exit status 1 when any check found the two answers different.
    return allSame ? 0 : 1;
}
