// Shows a window with the kit's controls and draws it into a PNG (first argument, default
// /tmp/kit1.png), to look at what the kit draws.
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ColorWell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

using namespace appkit;

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    // The kit's Application is created after the QApplication it runs on.
    Application app;
    // The PNG path is the first argument, or /tmp/kit1.png when none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kit1.png");

    Window window;
    window.setTitle(QStringLiteral("l'application des DEVADA - Version L.M.D. (démo du kit)"));
    // Widgets added to layouts under the window are reparented to it, so the raw new calls are
    // freed along with the window.
    auto *root = new QVBoxLayout(&window);

    auto *titre = new TextField;
    titre->setStringValue(QStringLiteral("Gestion des logins"));
    // The title field is made read-only, borderless and transparent, so it draws as a plain label.
    titre->setEditable(false);
    titre->setBordered(false);
    titre->setDrawsBackground(false);
    titre->setFont(fontWithName(QStringLiteral("Helvetica-Bold"), 16));
    titre->setAlignment(Qt::AlignHCenter);
    root->addWidget(titre);

    auto *fields = new QGroupBox(QStringLiteral("Champs"));
    auto *form = new QFormLayout(fields);
    auto *login = new TextField;
    login->setStringValue(QStringLiteral("dupont"));
    auto *nom = new TextField;
    nom->setStringValue(QStringLiteral("DUPONT"));
    nom->setEditable(false);
    nom->setBackgroundColor(colorWithCalibratedRed(60 / 255.0, 170 / 255.0, 1.0, 1.0));
    auto *passwd = new TextField;
    passwd->setEchoMode(QLineEdit::Password);
    passwd->setStringValue(QStringLiteral("secret"));
    auto *annee = new PopUpButton;
    annee->addItemsWithTitles({"2024", "2023", "2022"});
    annee->selectItemAtIndex(0);
    auto *well = new ColorWell;
    well->setColor(colorWithCalibratedRed(21 / 255.0, 94 / 255.0, 200 / 255.0, 1));
    auto *wellRed = new ColorWell;
    wellRed->setColor(redColor());
    // The second colour well is disabled so that its disabled look is drawn too.
    wellRed->setEnabled(false);
    auto *wells = new QHBoxLayout;
    wells->addWidget(well);
    wells->addWidget(wellRed);
    wells->addStretch();
    form->addRow(QStringLiteral("Login :"), login);
    form->addRow(QStringLiteral("Nom (non modifiable) :"), nom);
    form->addRow(QStringLiteral("Mot de passe :"), passwd);
    form->addRow(QStringLiteral("Année :"), annee);
    form->addRow(QStringLiteral("Couleur :"), wells);
    root->addWidget(fields);

    auto *fonts = new QGroupBox(QStringLiteral("Polices"));
    auto *fontBox = new QVBoxLayout(fonts);
    // Each font name also appears in its label's text, so every line shows the name it is drawn
    // with.
    for (const char *name : {"Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique"}) {
        auto *l = new QLabel(
            QStringLiteral("%1 12 : Licence Mathématiques — Habilitation 2024").arg(QLatin1String(name)));
        l->setFont(fontWithName(QLatin1String(name), 12));
        fontBox->addWidget(l);
    }
    root->addWidget(fonts);

    auto *swapBox = new QGroupBox(QStringLiteral("Vue interchangeable"));
    auto *swapLayout = new QVBoxLayout(swapBox);
    auto *swap = new SwapView;
    auto *screen = new QWidget;
    auto *screenLayout = new QHBoxLayout(screen);
    auto *label = new QLabel(QStringLiteral("Écran 1 : Logins"));
    label->setFont(fontWithName(QStringLiteral("Helvetica-Bold"), 12));
    label->setStyleSheet(QStringLiteral("color: rgb(21, 94, 200)"));
    screenLayout->addWidget(label);
    screenLayout->addWidget(new Button(QStringLiteral("Ajouter")));
    screenLayout->addWidget(new Button(QStringLiteral("Modifier")));
    swap->setContentView(screen);
    swapLayout->addWidget(swap);
    root->addWidget(swapBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new Button(QStringLiteral("Annuler")));
    auto *ok = new Button(QStringLiteral("OK"));
    // OK is the default button, so it is drawn as such.
    ok->setDefault(true);
    buttons->addWidget(ok);
    root->addLayout(buttons);

    // A height of 0 lets the layout settle on its minimum height at the 560 width.
    window.resize(560, 0);
    window.center();
    window.makeKeyAndOrderFront();
    // The login text is selected so the capture shows a selection.
    login->selectText();

    int status = 0;
    // With a second path, the quit confirmation's alert panel is drawn there as well.
    if (argc > 2) {
        const QString alertOut = QString::fromLocal8Bit(argv[2]);
        // The outer timer opens the alert after 200 ms. NSRunAlertPanel then blocks in its own
        // loop, and the inner timer, queued 300 ms later, fires inside that loop while the box is
        // showing.
        QTimer::singleShot(200, [alertOut] {
            QTimer::singleShot(300, [alertOut] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                        if (!box->grab().save(alertOut))
                            std::fprintf(stderr, "cannot write %s\n", qPrintable(alertOut));
                        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        // Escape answers the box with its alternate button, "NON", which ends the
                        // alert panel's loop.
                        QApplication::sendEvent(box, &esc); // Escape: the alternate button
                    }
            });
            const int answer = NSRunAlertPanel(
                QStringLiteral("ATTENTION"),
                QStringLiteral("Etes-vous sur de vouloir quitter l'application ?\nValeur : <null>"),
                QStringLiteral("OUI"), QStringLiteral("NON"), QString());
            std::printf("alert answer %d\n", answer);
        });
    }
    // With an alert path, the window is captured at 1200 ms, after the alert sequence that ends
    // around 500 ms; otherwise it is captured at 300 ms.
    QTimer::singleShot(argc > 2 ? 1200 : 300, [&] {
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            // A failed save makes main return 1 once the event loop ends.
            status = 1;
        }
        // Leave the window on screen a moment for a screenshot of the whole display.
        // APP_GALLERY_TERMINATE=1 ends through the application's terminate (the real presenter).
        QTimer::singleShot(qEnvironmentVariableIntValue("APP_GALLERY_HOLD_MS"), &qapp, [&] {
            if (qEnvironmentVariableIntValue("APP_GALLERY_TERMINATE"))
                app.terminate(nullptr);
            // Quitting is still requested after terminate, so the loop ends even when terminate
            // returns.
            QApplication::quit();
        });
    });
    qapp.exec();
    return status;
}
