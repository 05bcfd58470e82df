// Pictures of the program's windows for the documentation: starts the real program on the
// database DEVADA_DATABASE names, acts in it as a user would (through the same actions the
// controls send), and writes each window, as Qt draws it, to a PNG of the folder given.
//     devada-screenshots <folder>
#include "app/Superviseur.h"
#include "db/Database.h"
#include "platform/appkit/Browser.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "screens/Fiche1.h"
#include "screens/Fiche2.h"
#include "screens/Fiche3.h"
#include "screens/Fiche4.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {

QString g_folder;
int g_failures = 0;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void save(QWidget *w, const QString &name)
{
    if (!w) {
        std::fprintf(stderr, "%s: no window\n", qPrintable(name));
        ++g_failures;
        return;
    }
    settle();
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "%s: not written\n", qPrintable(file));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(file));
}

// The widget of that name under `root`, or in a window of its own when no root is given.
template <class T>
T *find(QObject *root, const char *name)
{
    if (root)
        return root->findChild<T *>(QString::fromLatin1(name));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<T *>(top); w && top->objectName() == QLatin1String(name))
            return w;
        if (auto *w = top->findChild<T *>(QString::fromLatin1(name)))
            return w;
    }
    return nullptr;
}

// Runs an action that opens a modal alert: the alert is drawn, then answered with `answer`.
void grabAlert(const std::function<void()> &open, const QString &name, const QString &answer)
{
    QTimer::singleShot(400, [name, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        save(box, name);
        if (!box)
            return;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer)
                b->click();
    });
    open();
}

void tabs(Superviseur &app)
{
    appkit::Matrix *onglets = app.tabs();
    onglets->performClick(0, 0);
    save(app.superWindow(), QStringLiteral("main-logins"));

    // Assignment: the first level-1 node's habilitations in the upper basket.
    onglets->performClick(0, 1);
    settle();
    if (auto *arbre = find<appkit::Browser>(app.fiche2()->view(), "arbreBrowser"); arbre && arbre->matrixInColumn(0)) {
        arbre->matrixInColumn(0)->performClick(0, 0);
        settle();
        if (auto *haut = find<appkit::Button>(app.fiche2()->view(), "mettreHautButton"))
            haut->click();
    }
    save(app.superWindow(), QStringLiteral("main-assignment"));

    // Rights by diploma: the first leaf of the first node.
    onglets->performClick(0, 2);
    settle();
    if (auto *arbre = find<appkit::Browser>(app.fiche3()->view(), "arbreBrowser")) {
        for (int column = 0; column < 3 && arbre->matrixInColumn(column); ++column) {
            arbre->matrixInColumn(column)->performClick(0, 0);
            settle();
        }
    }
    save(app.superWindow(), QStringLiteral("main-rights-by-diploma"));

    // Rights by login: the operating-system user's login.
    onglets->performClick(0, 3);
    settle();
    if (auto *logins = find<appkit::TableView>(app.fiche4()->view(), "loginTBV")) {
        for (int r = 0; r < logins->model()->rowCount(); ++r)
            for (int c = 0; c < logins->model()->columnCount(); ++c)
                if (logins->model()->index(r, c).data().toString() == devada::db::operatingSystemUser())
                    logins->selectRow(r, false);
    }
    save(app.superWindow(), QStringLiteral("main-rights-by-login"));
    onglets->performClick(0, 0);
    settle();
}

void personSearch(Superviseur &app)
{
    if (auto *b = find<appkit::Button>(app.fiche1()->view(), "personnesButton"))
        b->click();
    settle();
    auto *field = find<appkit::TextField>(nullptr, "field");
    auto *chercher = find<appkit::Button>(nullptr, "chercherButton");
    if (!field || !chercher) {
        save(nullptr, QStringLiteral("person-search"));
        return;
    }
    field->setStringValue(QStringLiteral("dup"));
    chercher->click();
    // The list read to its end, its count shown.
    if (auto *table = find<appkit::TableView>(nullptr, "tbv"))
        while (table->displayGroup() && table->displayGroup()->canFetchMore())
            QCoreApplication::processEvents();
    save(field->window(), QStringLiteral("person-search"));
    if (auto *fermer = find<appkit::Button>(nullptr, "fermerButton"))
        fermer->click();
}

void preferences(const Superviseur &app)
{
    if (QAction *a = app.superWindow()->findChild<QAction *>(QStringLiteral("actionPreferences")))
        a->trigger();
    settle();
    auto *panel = find<appkit::Panel>(nullptr, "oconstPanel");
    save(panel, QStringLiteral("preferences"));
    if (panel)
        panel->hide();
}

void identification(Superviseur &app)
{
    appkit::Panel *panel = app.identificationPanel();
    if (panel) {
        panel->setTitle(app.superWindow()->windowTitle());
        panel->show();
    }
    save(panel, QStringLiteral("identification"));
    if (panel)
        panel->hide();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    devada::db::registerSQLiteProcedures();
    QApplication qapp(argc, argv);
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    Superviseur app;
    if (!app.loadMainNib())
        return 1;
    app.finishLaunching();
    app.superWindow()->show();
    settle();

    tabs(app);
    personSearch(app);
    preferences(app);
    identification(app);
    // NON: the program goes on, so it ends here without the closing procedure.
    grabAlert([&app] { app.superWindow()->findChild<QAction *>(QStringLiteral("actionQuitter"))->trigger(); },
              QStringLiteral("quit-confirmation"), QStringLiteral("NON"));
    return g_failures == 0 ? 0 : 1;
}
