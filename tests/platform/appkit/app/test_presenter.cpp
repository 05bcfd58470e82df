// Message formatting and the scripted presenter: what an alert shows, what it answers, and
// how a test fails on an alert nobody expected.
#include "platform/appkit/Format.h"
#include "platform/appkit/Presenter.h"
#include "platform/foundation/Value.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace appkit;

// Queued answers are handed out in order, one per alert; an answer may also name the title its
// alert must have.
TEST(AlertPanel, ShowsTheGivenButtonsAndAnswersFromTheQueue)
{
    testsupport::ScriptedPresenterScope scope;
    ScriptedPresenter &p = scope.presenter;
    // This answer also requires that the alert it answers be titled "ATTENTION".
    p.answerNextAlert(NSAlertAlternateReturn, QStringLiteral("ATTENTION"));
    p.answerNextAlert(NSAlertDefaultReturn);
    p.answerNextAlert(NSAlertOtherReturn);

    EXPECT_EQ(NSRunAlertPanel(QStringLiteral("ATTENTION"),
                              QStringLiteral("Etes-vous sur de vouloir quitter l'application ?"), QStringLiteral("OUI"),
                              QStringLiteral("NON"), QString()),
              NSAlertAlternateReturn);
    // No default button given: "OK"; empty alternate/other buttons are not shown.
    EXPECT_EQ(NSRunAlertPanel(QString(), QStringLiteral("ERREUR %@ : %@..."), nullptr, nullptr, nullptr, 12, "refus"),
              NSAlertDefaultReturn);
    // "%@" takes its text from the trailing argument, so the message becomes "x".
    EXPECT_EQ(NSRunAlertPanel(QStringLiteral("SUPPRESSION"), QStringLiteral("%@"), QStringLiteral("OUI"),
                              QStringLiteral("NON"), QStringLiteral("Annuler"), QStringLiteral("x")),
              NSAlertOtherReturn);

    // The presenter records each alert's title, formatted message and the buttons actually shown.
    ASSERT_EQ(p.alerts().size(), 3);
    EXPECT_EQ(p.alerts()[0].title, QStringLiteral("ATTENTION"));
    EXPECT_EQ(p.alerts()[0].message, QStringLiteral("Etes-vous sur de vouloir quitter l'application ?"));
    EXPECT_EQ(p.alerts()[0].buttons, QStringList({"OUI", "NON"}));
    EXPECT_EQ(p.alerts()[1].title, QString());
    // Each "%@" takes the next trailing argument in turn, whether a number or a string: 12, then
    // "refus".
    EXPECT_EQ(p.alerts()[1].message, QStringLiteral("ERREUR 12 : refus..."));
    EXPECT_EQ(p.alerts()[1].buttons, QStringList({"OK"}));
    EXPECT_EQ(p.alerts()[2].buttons, QStringList({"OUI", "NON", "Annuler"}));
}

// EXPECT_NONFATAL_FAILURE requires its block to raise exactly one non-fatal failure whose message
// contains the given text.
TEST(AlertPanel, AnUnexpectedOrMistitledAlertOrAnUnusedAnswerFailsTheTest)
{
    // An alert with no queued answer is answered with its default and fails the test.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::ScriptedPresenterScope scope;
            EXPECT_EQ(NSRunAlertPanel(QStringLiteral("ERREUR..."), QStringLiteral("%@"), QStringLiteral("OK"),
                                      QString(), QString(), QStringLiteral("ORA-00001")),
                      NSAlertDefaultReturn);
        },
        "unexpected alert \"ERREUR...\" / \"ORA-00001\" [OK]");
    // The queued answer expects "MODIFICATION" but is consumed by a "SUPPRESSION" alert, and the
    // mismatch is reported.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::ScriptedPresenterScope scope;
            scope.presenter.answerNextAlert(NSAlertDefaultReturn, QStringLiteral("MODIFICATION"));
            NSRunAlertPanel(QStringLiteral("SUPPRESSION"), QStringLiteral("?"), QStringLiteral("NON"),
                            QStringLiteral("OUI"), QString());
        },
        "expected an alert titled \"MODIFICATION\"");
    // Nothing uses the queued answer, so the only thing that can report "never asked for" is the
    // scope ending.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::ScriptedPresenterScope scope;
            scope.presenter.answerNextAlert(NSAlertDefaultReturn);
        },
        "never asked for");
    // Outside any scope the presenter is the Qt one again.
    EXPECT_EQ(dynamic_cast<ScriptedPresenter *>(&presenter()), nullptr);
}

// Save panels and file opening are answered and recorded by the scripted presenter, like alerts.
TEST(SavePanelAndWorkspace, GoThroughThePresenter)
{
    testsupport::ScriptedPresenterScope scope;
    ScriptedPresenter &p = scope.presenter;
    p.answerNextSavePanel(QStringLiteral("/tmp/export.txt"));
    // An empty answer stands for a cancelled save panel.
    p.answerNextSavePanel(std::nullopt);

    SavePanel panel = SavePanel::savePanel();
    panel.setRequiredFileType(QStringLiteral("txt"));
    EXPECT_EQ(panel.runModalForDirectory(QStringLiteral("/home/u"), QString()), NSOKButton);
    EXPECT_EQ(panel.filename(), QStringLiteral("/tmp/export.txt"));
    // A cancelled run leaves the panel with an empty filename.
    EXPECT_EQ(panel.runModalForDirectory(QStringLiteral("/home/u"), QString()), NSCancelButton);
    EXPECT_EQ(panel.filename(), QString());
    ASSERT_EQ(p.savePanels().size(), 2);
    EXPECT_EQ(p.savePanels()[0].requiredFileType, QStringLiteral("txt"));
    EXPECT_EQ(p.savePanels()[0].directory, QStringLiteral("/home/u"));

    EXPECT_TRUE(Workspace::sharedWorkspace().openFile(QStringLiteral("/tmp/r.pdf")));
    // From here on, opening files reports failure, yet each attempt is still recorded.
    p.setOpenFileSucceeds(false);
    EXPECT_FALSE(Workspace::sharedWorkspace().openFile(QStringLiteral("/tmp/s.xls")));
    EXPECT_EQ(p.openedFiles(), QStringList({"/tmp/r.pdf", "/tmp/s.xls"}));
    NSBeep();
    EXPECT_EQ(p.beeps(), 1);
}

namespace {
// Once the Qt presenter's alert is up: Escape or its close box; then, if it is still up, a
// click on its button titled `button`.
void dismissShownAlert(bool escape, const QString &button, bool *stayedOpen)
{
    // The zero-delay timer runs from the event loop, which turns while the modal alert is up, so
    // the box is found as the active modal widget.
    QTimer::singleShot(0, [=] {
        // QPointer becomes null if the box is deleted once it is dismissed, so later checks never
        // touch a destroyed object.
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no alert shown";
            return;
        }
        if (escape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &key);
        } else {
            box->close();
        }
        // A second turn of the event loop lets the box handle the Escape or close before checking
        // whether it is still visible.
        QTimer::singleShot(0, [=] {
            if (!box || !box->isVisible())
                return;
            *stayedOpen = true;
            // Reached only when the dismissal was refused; clicking the named button ends the
            // modal run, so the test does not hang.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    });
}
} // namespace

TEST(AlertPanel, EscapeAndTheCloseBoxGiveTheSafeAnswerOrNothing)
{
    const Presenter *previous = setPresenter(nullptr); // the real dialogs
    ASSERT_EQ(dynamic_cast<const ScriptedPresenter *>(&presenter()), nullptr);
    struct Case {
        const char *title;
        const char *defaultButton;
        const char *alternateButton;
        int answer;         // after Escape or the close box
        bool stays = false; // no safe answer: the alert waits for "Annuler"
    };
    // Expected safe answer: whichever button is titled "NON", or "OK" when it is the only one.
    // "CHOIX" has neither, so it stays open until "Annuler" is clicked.
    const Case cases[] = {
        {"ATTENTION", "OUI", "NON", NSAlertAlternateReturn},       {"MODIFICATION", "NON", "OUI", NSAlertDefaultReturn},
        {"SUPPRESSION", "NON", "OUI", NSAlertDefaultReturn},       {"ERREUR...", "OK", "", NSAlertDefaultReturn},
        {"CHOIX", "OUI", "Annuler", NSAlertAlternateReturn, true},
    };
    for (const Case &c : cases)
        for (const bool escape : {true, false}) {
            bool stayed = false;
            // The dismissal is armed before the blocking call, because nothing else runs until the
            // alert's modal loop starts.
            dismissShownAlert(escape, QStringLiteral("Annuler"), &stayed);
            EXPECT_EQ(NSRunAlertPanel(c.title, QStringLiteral("Confirmez-vous ?"), c.defaultButton, c.alternateButton,
                                      nullptr),
                      c.answer)
                << c.title << (escape ? " Escape" : " close box");
            EXPECT_EQ(stayed, c.stays) << c.title << (escape ? " Escape" : " close box");
        }
    // Restores the presenter that was active before the real dialogs were installed.
    setPresenter(const_cast<Presenter *>(previous));
}

// dismissNextAlert scripts an Escape instead of a button; a title may be given, as with queued
// answers.
TEST(AlertPanel, AScriptedEscapeGivesTheSafeAnswerAndFailsWhereThereIsNone)
{
    testsupport::ScriptedPresenterScope scope;
    scope.presenter.dismissNextAlert(QStringLiteral("SUPPRESSION"));
    // "NON" is the default button here, so Escape gives the default return.
    EXPECT_EQ(NSRunAlertPanel(QStringLiteral("SUPPRESSION"), QStringLiteral("?"), QStringLiteral("NON"),
                              QStringLiteral("OUI"), nullptr),
              NSAlertDefaultReturn);
    scope.presenter.dismissNextAlert();
    NSRunAlertPanel(QStringLiteral("CHOIX"), QStringLiteral("?"), QStringLiteral("OUI"), QStringLiteral("Annuler"),
                    nullptr);
    // With no safe answer, the ignored Escape is recorded as unexpected, including the title,
    // message and buttons.
    EXPECT_EQ(scope.presenter.unexpected(), QStringList({"Escape ignored by alert \"CHOIX\" / \"?\" [OUI, Annuler]"}));
    // The unexpected entry has already been checked above, so the scope's own check is turned off
    // before it ends.
    scope.disableCheck();
}
