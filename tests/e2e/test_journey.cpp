// A working day on the real program: the application object, its interface files and the four
// screens on a fresh demo database, driven only through the windows (mouse clicks, double
// clicks and key presses on widgets found by object name), the database read back with plain
// SQL after each step. The steps run in one test because each builds on the previous one.
#include "app/Superviseur.h"

#include "platform/appkit/Browser.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Cell.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "screens/Entete.h"
#include "screens/Fiche1.h"
#include "screens/Fiche2.h"
#include "screens/Fiche3.h"
#include "screens/Fiche4.h"
#include "support/ScreenFixture.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QTest>

namespace {

using appkit::Matrix;
using appkit::TableView;

// The widget of that class and object name under `root` (its own window or view), else among
// the top-level windows (panels are windows of their own).
template <class T>
T *widget(QObject *root, const char *name)
{
    // The search tries root first, then the top-level windows even when a root was given, since
    // panels are windows of their own. A top-level window matches on its own class and name before
    // its children are searched.
    if (root) {
        if (auto *w = root->findChild<T *>(QString::fromLatin1(name)))
            return w;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<T *>(top); w && top->objectName() == QLatin1String(name))
            return w;
        if (auto *w = top->findChild<T *>(QString::fromLatin1(name)))
            return w;
    }
    return nullptr;
}

// A click on a cell as the mouse makes it: on the cell's own widget when it has one (buttons),
// else on the matrix, which paints its cells (browser rows).
void clickCell(Matrix *m, int row, int column)
{
    // cellFrameAtRow is in the matrix's coordinates. The point is mapped into the child's
    // coordinates before a button is clicked.
    const QPoint centre = m->cellFrameAtRow(row, column).center();
    QWidget *child = m->childAt(centre);
    if (child)
        QTest::mouseClick(child, Qt::LeftButton, {}, child->mapFrom(m, centre));
    else
        QTest::mouseClick(m, Qt::LeftButton, {}, centre);
}

void clickTag(Matrix *m, int tag)
{
    int row = -1, column = -1;
    // A failing ASSERT in this void helper returns only from the helper. The failure is recorded
    // and the test goes on.
    ASSERT_TRUE(m->getRowColumnOfCell(m->cellWithTag(tag), &row, &column)) << m->objectName().toStdString();
    clickCell(m, row, column);
}

QPoint rowCentre(TableView *t, int row)
{
    // The row is scrolled into view first. For an off-screen row, visualRect lies outside the
    // viewport and the click would miss.
    t->scrollTo(t->model()->index(row, 0));
    return t->visualRect(t->model()->index(row, 0)).center();
}

void clickRow(TableView *t, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(t->viewport(), Qt::LeftButton, modifiers, rowCentre(t, row));
}

void doubleClickRow(TableView *t, int row)
{
    const QPoint p = rowCentre(t, row);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, p);
    // A plain click comes before the double click, as a real mouse sends, so the row is already
    // selected when the double-click event arrives.
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, p);
}

// The rows of a table showing `text` in one of their columns.
QList<int> rowsShowing(const TableView *t, const QString &text)
{
    // Each row is listed at most once, because the break stops at its first matching column. If
    // "jdoe" shows in columns 0 and 2 of row 4, the result is {4}.
    QList<int> rows;
    const QAbstractItemModel *m = t->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->index(r, c).data().toString() == text) {
                rows << r;
                break;
            }
    return rows;
}

QString rowText(const TableView *t, int row)
{
    QStringList cells;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        cells << t->model()->index(row, c).data().toString();
    // Cells are joined with '|'. Step 2 splits on the same character to check that the new login
    // was one of the chosen row's cells.
    return cells.join('|');
}

template <class Objects>
QVariantList valeurs(const Objects &objects, const char *key)
{
    // Values come out in the objects' order, so an index in this list matches an index in the
    // display group's list.
    QVariantList out;
    for (const eo::EOObject &o : objects)
        out << o->valueForKey(QString::fromLatin1(key));
    return out;
}

QString enListe(const QVariantList &keys)
{
    // Keys are written as integers for an SQL IN list: {12, 40} becomes "12,40".
    QStringList out;
    for (const QVariant &k : keys)
        out << QString::number(k.toLongLong());
    return out.join(',');
}

// The row of a browser column with that title, -1 when none.
int rowTitled(const Matrix *m, const QString &title)
{
    // Only column 0 of each row is compared, the column a browser shows its titles in.
    for (int r = 0; r < m->numberOfRows(); ++r)
        if (m->cellAtRow(r, 0)->stringValue() == title)
            return r;
    return -1;
}

// A single fixture serves the whole day. startApplication loads the main interface and then
// finishes launching, before any step runs.
class Journey : public testsupport::ScreenFixture<Superviseur> {
protected:
    void startApplication() override
    {
        ASSERT_TRUE(app->loadMainNib());
        app->finishLaunching();
    }

    // Each query's first value is returned. An invalid value converts to 0 or to an empty string.
    int count(const QString &sql) const { return bundle.value(sql).toInt(); }
    QString text(const QString &sql) const { return bundle.value(sql).toString(); }
    // Journal rows are counted by operation, table and record key. The key is compared as a quoted
    // string.
    int audits(const QString &operation, const QString &table, const QVariant &record) const
    {
        return count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_MOUCHARD WHERE DMOU_OPERATION = '%1' "
                                    "AND DMOU_TABLE = '%2' AND DMOU_ENREGISTREMENT = '%3'")
                         .arg(operation, table, record.toString()));
    }
    // The click goes to cell (0, tab) of the tab matrix. Events are then pumped so that the screen
    // swap is done before the caller checks contentView.
    void showTab(int tab)
    {
        clickCell(app->tabs(), 0, tab);
        pump();
    }
};

TEST_F(Journey, AWorkingDay)
{
    const QString user = demoUser();
    // The current year is the database's (the newest year when none is marked).
    const int annee = count("SELECT coalesce((SELECT max(FANN_KEY) FROM ORVI_FORMATION_ANNEE WHERE FANN_COURANTE = 'O' "
                            "AND FANN_KEY > 0), (SELECT max(FANN_KEY) FROM ORVI_FORMATION_ANNEE))");
    // This is the largest positive year key below the current one. For years 2022, 2023 and 2024
    // with 2023 marked current, the current year is 2023 and this is 2022. With none marked, the
    // current year is 2024 and this is 2023. Step 7 expects a Down key in the year combo to land
    // here.
    const int anneePrecedente = count(QStringLiteral("SELECT max(FANN_KEY) FROM ORVI_FORMATION_ANNEE "
                                                     "WHERE FANN_KEY > 0 AND FANN_KEY < %1")
                                          .arg(annee));
    appkit::Window *window = app->superWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    pump();
    // The client connection is opened by the program's own action, which has no menu item.
    app->loadClient();
    // Exactly one lock row with no end must exist once the client connection is open. Step 8
    // expects none after quitting.
    ASSERT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NULL"), 1);

    // Every SCOPED_TRACE stays active to the end of the test, because they share one scope. A
    // later failure therefore prints all earlier step labels as well.
    SCOPED_TRACE("1. start-up");
    EXPECT_TRUE(presenter.presenter.alerts().isEmpty());
    EXPECT_TRUE(presenter.presenter.modalPanels().isEmpty());
    EXPECT_FALSE(app->identificationPanel()->isVisible());
    EXPECT_TRUE(window->isVisible());
    auto *annees = widget<appkit::ComboBox>(app->entete()->view(), "dipAnnee");
    ASSERT_NE(annees, nullptr);
    EXPECT_EQ(annees->currentText(), QString::number(annee));
    EXPECT_EQ(app->anneeReference().toInt(), annee);
    EXPECT_EQ(app->tabArea()->contentView(), app->fiche1()->view());

    // ---- 2. logins: a person chosen in the search becomes a login ----------------------------
    SCOPED_TRACE("2. new login from the person search");
    QWidget *f1 = app->fiche1()->view();
    auto *logins = widget<TableView>(f1, "oconstTBV");
    ASSERT_NE(logins, nullptr);
    // Only keys above 0 are counted, and the login table must show exactly that many rows.
    const int loginsAvant = count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY > 0");
    EXPECT_EQ(logins->model()->rowCount(), loginsAvant);
    QTest::mouseClick(widget<appkit::Button>(f1, "personnesButton"), Qt::LeftButton);
    pump();
    auto *critere = widget<appkit::TextField>(nullptr, "field");
    auto *personnes = widget<TableView>(nullptr, "tbv");
    ASSERT_NE(critere, nullptr);
    ASSERT_NE(personnes, nullptr);
    EXPECT_TRUE(critere->window()->isVisible());
    critere->setFocus();
    // The expected count uses LIKE 'DUP%', which SQLite matches without regard to case for ASCII.
    // So the typed "dup" must find the same people as a prefix search.
    QTest::keyClicks(critere, "dup");
    QTest::mouseClick(widget<appkit::Button>(nullptr, "chercherButton"), Qt::LeftButton);
    pump();
    ASSERT_GE(personnes->model()->rowCount(), 2);
    EXPECT_EQ(personnes->model()->rowCount(),
              count("SELECT count(*) FROM V_ORVI_PERSONNES WHERE NOM_USUEL LIKE 'DUP%'"));
    // Row 1 exists thanks to the ASSERT_GE above. Its text is taken before the double click, which
    // adds the login.
    const QString choisie = rowText(personnes, 1);
    // The new login is found as the key above this earlier maximum.
    const int maxAvant = count("SELECT max(DLOG_KEY) FROM ORVI_DROIT_LOGIN");
    doubleClickRow(personnes, 1);
    pump();
    const QVariant nouvelle = bundle.value(
        QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY > %1").arg(maxAvant));
    ASSERT_TRUE(nouvelle.isValid()) << "no login added for " << choisie.toStdString();
    const QString nouveauLogin = text(
        QStringLiteral("SELECT DLOG_LOGIN FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(nouvelle.toInt()));
    EXPECT_TRUE(choisie.split('|').contains(nouveauLogin)) << choisie.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY > 0"), loginsAvant + 1);
    EXPECT_EQ(audits("AJOUTER", "ORVI_DROIT_LOGIN", nouvelle), 1);
    EXPECT_EQ(rowsShowing(logins, nouveauLogin).size(), 1);

    // ---- 3. the new login switched to "Non Valide" -------------------------------------------
    SCOPED_TRACE("3. login made not valid");
    QList<int> ligne = rowsShowing(logins, nouveauLogin);
    ASSERT_EQ(ligne.size(), 1);
    clickRow(logins, ligne[0]);
    pump();
    auto *validite = widget<appkit::ComboBox>(f1, "oconstTValide");
    ASSERT_NE(validite, nullptr);
    EXPECT_EQ(validite->currentText(), "O ---> Valide");
    validite->setFocus();
    // Down moves the combo from "O ---> Valide" to the next entry, "N ---> Non Valide".
    QTest::keyClick(validite, Qt::Key_Down);
    EXPECT_EQ(validite->currentText(), "N ---> Non Valide");
    // The answer is queued before the click. The alert titled "MODIFICATION" then gets the
    // alternate return, which the trailing note marks as OUI.
    presenter.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION"); // OUI
    QTest::mouseClick(widget<appkit::Button>(f1, "modifierButton"), Qt::LeftButton);
    pump();
    EXPECT_EQ(
        text(QStringLiteral("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(nouvelle.toInt())),
        "N");
    EXPECT_EQ(audits("MODIFIER", "ORVI_DROIT_LOGIN", nouvelle), 1);
    ligne = rowsShowing(logins, nouveauLogin);
    ASSERT_EQ(ligne.size(), 1);
    // Once the row is made not valid, column 0 of the same row must be drawn in bold.
    EXPECT_TRUE(logins->model()->index(ligne[0], 0).data(Qt::FontRole).value<QFont>().bold());

    // ---- 4. assignment: a level-1 node's habilitations to two valid logins --------------------
    SCOPED_TRACE("4. assignment");
    showTab(1);
    ASSERT_EQ(app->tabArea()->contentView(), app->fiche2()->view());
    QWidget *f2 = app->fiche2()->view();
    auto *arbre2 = widget<appkit::Browser>(f2, "arbreBrowser");
    ASSERT_NE(arbre2, nullptr);
    ASSERT_NE(arbre2->matrixInColumn(0), nullptr);
    ASSERT_GT(arbre2->matrixInColumn(0)->numberOfRows(), 0);
    // The node's title is kept, so that step 5 can find the same node in the rights-by-diploma
    // browser.
    const QString noeud = arbre2->matrixInColumn(0)->cellAtRow(0, 0)->stringValue();
    clickCell(arbre2->matrixInColumn(0), 0, 0);
    pump();
    QTest::mouseClick(widget<appkit::Button>(f2, "mettreHautButton"), Qt::LeftButton);
    pump();
    auto *panierHaut = widget<TableView>(f2, "panierHautTBV");
    ASSERT_NE(panierHaut, nullptr);
    ASSERT_GT(panierHaut->model()->rowCount(), 0) << "upper basket empty for node " << noeud.toStdString();
    // These keys are the habilitations that the association must write for each chosen login.
    const QVariantList habilitations = valeurs(panierHaut->displayGroup()->displayedObjects(), "fhabKey");

    // When several matrices share the name, the last one found is used.
    Matrix *pages = nullptr;
    for (auto *m : f2->findChildren<Matrix *>(QStringLiteral("ongletMatrix")))
        pages = m;
    ASSERT_NE(pages, nullptr);
    // The second page is reached in either layout: column 1 when the matrix lies across, otherwise
    // row 1 of a single column.
    clickCell(pages, 0, pages->numberOfColumns() > 1 ? 1 : 0);
    if (pages->numberOfColumns() <= 1)
        clickCell(pages, 1, 0);
    pump();
    auto *valides = widget<TableView>(f2, "loginTBV");
    ASSERT_NE(valides, nullptr);
    QList<int> aChoisir = rowsShowing(valides, user);
    ASSERT_EQ(aChoisir.size(), 1) << "the user's login is not among the valid logins";
    // The second login is row 0, or row 1 when the user is row 0. User at row 3 gives rows {3, 0},
    // and user at row 0 gives {0, 1}.
    aChoisir << (aChoisir[0] == 0 ? 1 : 0);
    for (int row : aChoisir) {
        clickRow(valides, row);
        pump();
        QTest::mouseClick(widget<appkit::Button>(f2, "mettreBasButton"), Qt::LeftButton);
        pump();
    }
    auto *panierBas = widget<TableView>(f2, "panierBasTBV");
    ASSERT_EQ(panierBas->model()->rowCount(), 2);
    const QVariantList lesDeux = valeurs(panierBas->displayGroup()->displayedObjects(), "dlogKey");
    presenter.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "ASSOCIATION"); // OUI
    QTest::mouseClick(widget<appkit::Button>(f2, "associerButton"), Qt::LeftButton);
    pump();
    // Every habilitation is associated with both logins, so 3 habilitations yield 6 diploma rights
    // for the current year.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = %1 "
                                   "AND DLOG_KEY IN (%2) AND FHAB_KEY IN (%3)")
                        .arg(annee)
                        .arg(enListe(lesDeux), enListe(habilitations))),
              habilitations.size() * 2);

    // ---- 5. rights by diploma: two rights granted to the user on a leaf of that node ----------
    SCOPED_TRACE("5. rights by diploma");
    showTab(2);
    ASSERT_EQ(app->tabArea()->contentView(), app->fiche3()->view());
    QWidget *f3 = app->fiche3()->view();
    auto *arbre3 = widget<appkit::Browser>(f3, "arbreBrowser");
    auto *droits3 = widget<TableView>(f3, "droitLoginTBV");
    ASSERT_NE(arbre3, nullptr);
    ASSERT_NE(droits3, nullptr);
    // The two rights start refused in the database, so that only the clicks can grant them.
    bundle.exec(QStringLiteral("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EXAMENS = 'I', DDIP_EDT = 'I' WHERE FANN_KEY = %1 "
                               "AND DLOG_KEY = (SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '%2')")
                    .arg(annee)
                    .arg(user));
    // The node is found by its title, not assumed to sit at the same row as in the assignment
    // browser.
    const int rowNoeud = rowTitled(arbre3->matrixInColumn(0), noeud);
    ASSERT_GE(rowNoeud, 0);
    clickCell(arbre3->matrixInColumn(0), rowNoeud, 0);
    pump();
    // The first leaf under the node where the user now holds rights.
    QList<int> lignesUser;
    // Both loops stop as soon as a leaf lists the user. matrixInColumn is read again on each turn,
    // since a click rebuilds the later columns.
    for (int r1 = 0;
         lignesUser.isEmpty() && arbre3->matrixInColumn(1) && r1 < arbre3->matrixInColumn(1)->numberOfRows(); ++r1) {
        clickCell(arbre3->matrixInColumn(1), r1, 0);
        pump();
        for (int r2 = 0;
             lignesUser.isEmpty() && arbre3->matrixInColumn(2) && r2 < arbre3->matrixInColumn(2)->numberOfRows();
             ++r2) {
            clickCell(arbre3->matrixInColumn(2), r2, 0);
            pump();
            lignesUser = rowsShowing(droits3, user);
        }
    }
    ASSERT_FALSE(lignesUser.isEmpty()) << "no leaf of " << noeud.toStdString() << " lists the user's rights";
    clickRow(droits3, lignesUser[0]);
    // Control-clicks add the other rows to the first row's selection, so that every right of the
    // user on that leaf is selected.
    for (int i = 1; i < lignesUser.size(); ++i)
        clickRow(droits3, lignesUser[i], Qt::ControlModifier);
    pump();
    const QVariantList choisis = valeurs(droits3->displayGroup()->selectedObjects(), "ddipKey");
    ASSERT_EQ(choisis.size(), lignesUser.size());
    for (const char *droit : {"ddipExamens", "ddipEdt"}) {
        auto *m = widget<Matrix>(f3, droit);
        ASSERT_NE(m, nullptr) << droit;
        // The cell tagged 0 is clicked in each right's matrix. The check below expects both
        // columns of every selected right to hold 'A' afterwards.
        clickTag(m, 0);
        pump();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY IN (%1) "
                                   "AND DDIP_EXAMENS = 'A' AND DDIP_EDT = 'A'")
                        .arg(enListe(choisis))),
              choisis.size());

    // ---- 6. rights by login: the same values, then one record deleted -------------------------
    SCOPED_TRACE("6. rights by login");
    showTab(3);
    ASSERT_EQ(app->tabArea()->contentView(), app->fiche4()->view());
    QWidget *f4 = app->fiche4()->view();
    auto *logins4 = widget<TableView>(f4, "loginTBV");
    auto *droits4 = widget<TableView>(f4, "droitDiplomeTBV");
    ASSERT_NE(logins4, nullptr);
    ASSERT_NE(droits4, nullptr);
    const QList<int> ligneUser = rowsShowing(logins4, user);
    ASSERT_EQ(ligneUser.size(), 1);
    clickRow(logins4, ligneUser[0]);
    pump();
    EXPECT_EQ(droits4->model()->rowCount(),
              count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME d JOIN ORVI_DROIT_LOGIN l "
                                   "ON l.DLOG_KEY = d.DLOG_KEY WHERE l.DLOG_LOGIN = '%1' AND d.FANN_KEY = %2")
                        .arg(user)
                        .arg(annee)));
    const QVariantList affiches = valeurs(droits4->displayGroup()->displayedObjects(), "ddipKey");
    // The display group's order is taken as the table's row order, so this index is also the row
    // to click.
    const int ligneDroit = int(affiches.indexOf(choisis[0]));
    ASSERT_GE(ligneDroit, 0);
    clickRow(droits4, ligneDroit);
    pump();
    for (const char *droit : {"ddipExamens", "ddipEdt"}) {
        auto *m = widget<Matrix>(f4, droit);
        ASSERT_NE(m, nullptr) << droit;
        ASSERT_NE(m->selectedCell(), nullptr) << droit;
        // The right granted in step 5 must show with its tag-0 cell selected here as well.
        EXPECT_EQ(m->selectedCell()->tag(), 0) << droit;
    }
    const QVariant supprime = choisis[0];
    // No alert answer is queued before this click.
    QTest::mouseClick(widget<appkit::Button>(f4, "supprimerButton"), Qt::LeftButton);
    pump();
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %1").arg(supprime.toInt())), 0);
    EXPECT_FALSE(valeurs(droits4->displayGroup()->displayedObjects(), "ddipKey").contains(supprime));
    // The deleted right must also vanish from the rights-by-diploma list, not only from this
    // screen.
    EXPECT_FALSE(valeurs(droits3->displayGroup()->displayedObjects(), "ddipKey").contains(supprime));

    // ---- 7. another year: the rights screens empty, so does the upper basket ------------------
    SCOPED_TRACE("7. year change");
    // Something must be shown before the year changes, so that the empty lists after it prove the
    // change.
    ASSERT_GT(droits4->model()->rowCount() + droits3->model()->rowCount(), 0);
    annees->setFocus();
    QTest::keyClick(annees, Qt::Key_Down);
    pump();
    EXPECT_EQ(annees->currentText(), QString::number(anneePrecedente));
    EXPECT_EQ(app->anneeReference().toInt(), anneePrecedente);
    EXPECT_EQ(droits3->model()->rowCount(), 0);
    // Rights by login fetches the valid logins again and its list selects the first one: what
    // it shows then is that login's rights for the new year, never the old year's.
    const QList<eo::EOObject> loginChoisi = logins4->displayGroup()->selectedObjects();
    if (loginChoisi.isEmpty()) {
        EXPECT_EQ(droits4->model()->rowCount(), 0);
    } else {
        for (const QVariant &a : valeurs(droits4->displayGroup()->displayedObjects(), "fannKey"))
            ASSERT_EQ(a.toInt(), anneePrecedente);
        EXPECT_EQ(droits4->model()->rowCount(),
                  count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = %1 AND FANN_KEY = %2")
                            .arg(loginChoisi.first()->valueForKey(QStringLiteral("dlogKey")).toInt())
                            .arg(anneePrecedente)));
    }
    // The year change empties the upper basket, while the two logins in the lower basket stay.
    EXPECT_EQ(panierHaut->model()->rowCount(), 0);
    EXPECT_EQ(panierBas->model()->rowCount(), 2);

    // ---- 8. quit: confirmed, the client connection closed, the program ended ------------------
    SCOPED_TRACE("8. quit");
    // The quit confirmation titled "ATTENTION" gets the default return, which the trailing note
    // marks as OUI.
    presenter.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ATTENTION"); // OUI
    QAction *quitter = window->findChild<QAction *>(QStringLiteral("actionQuitter"));
    ASSERT_NE(quitter, nullptr);
    quitter->trigger();
    pump();
    ASSERT_FALSE(presenter.presenter.alerts().isEmpty());
    EXPECT_EQ(presenter.presenter.alerts().last().message, "Etes-vous sur de vouloir quitter l'application ?");
    // Quitting must close the lock row opened by loadClient.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NULL"), 0);
    // The presenter must have recorded exactly one termination, with code 0.
    EXPECT_EQ(presenter.presenter.terminations(), QList<int>{0});
}

} // namespace
