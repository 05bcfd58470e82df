#pragma once
// A presenter for tests: records every alert, save panel, colour panel, opened file, beep
// and termination, and answers from queues filled by the test. An alert (or panel) that
// finds no queued answer is "unexpected": it is recorded in unexpected(), answered with
// its default, and the test fails (see tests/support/ScriptedPresenterScope.h).
#include "platform/appkit/Presenter.h"

#include <QList>
#include <utility>
#include <deque>

namespace appkit {

class ScriptedPresenter : public Presenter {
public:
    struct Alert {
        QString title;
        QString message;
        QStringList buttons; // shown buttons: default, then alternate/other when given
        int answer = NSAlertDefaultReturn;
    };

    // Queues the answer of the next alert (NSAlertDefaultReturn, ...). With a title, the
    // alert must carry that title, otherwise it counts as unexpected.
    void answerNextAlert(int answer, const QString &expectedTitle = QString());
    // Queues the user's Escape (or close box) on the next alert: it answers the alert's safe
    // answer; an alert without one counts as unexpected (the user would be left facing it).
    void dismissNextAlert(const QString &expectedTitle = QString());
    // Custom modal panels (run with Application::runModalForWindow). Queues what the user does
    // in the next one: types each text into the text field of that object name (replacing
    // what it held), then clicks the control named `validatingControl` (a text field: Return
    // in it). With `expectedWindow`, the panel must have that object name. A panel still
    // running after its turn takes the next queued turn (a refused identification, typed again).
    // Once a test has queued turns, a panel that finds none is unexpected and is aborted
    // (NSRunAbortedResponse); a test that never queues any acts in its panels itself.
    using TypedTexts = QList<std::pair<QString, QString>>;
    void answerNextPanel(const TypedTexts &typed, const QString &validatingControl,
                         const QString &expectedWindow = QString());
    // The same, then the user closes the panel with its close box.
    void closeNextPanel(const TypedTexts &typed = {}, const QString &expectedWindow = QString());
    // The object names of the panels acted in, in order.
    const QStringList &modalPanels() const { return m_modalPanels; }
    // Queues the save panel's outcome: a path, or nothing for cancel.
    void answerNextSavePanel(std::optional<QString> path);
    void answerNextColorPanel(std::optional<QColor> color);
    // Makes terminate() throw Terminated after recording it, so that nothing after the end
    // of the program runs in a test.
    void setTerminateThrows(bool throws) { m_terminateThrows = throws; }
    struct Terminated {
        int code;
    };

    const QList<Alert> &alerts() const { return m_alerts; }
    const QList<SavePanelRequest> &savePanels() const { return m_savePanels; }
    const QList<QColor> &colorPanels() const { return m_colorPanels; }
    const QStringList &openedFiles() const { return m_openedFiles; }
    int beeps() const { return m_beeps; }
    const QList<int> &terminations() const { return m_terminations; }
    // Alerts and panels shown with no queued answer, one description per line.
    const QStringList &unexpected() const { return m_unexpected; }
    // Queued answers that nothing asked for.
    QStringList unused() const;
    // The answer openFile gives (true by default).
    void setOpenFileSucceeds(bool ok) { m_openFileSucceeds = ok; }

    int runAlertPanel(const AlertRequest &alert) override;
    std::optional<QString> runSavePanel(const SavePanelRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    bool openFile(const QString &path) override;
    void beep() override { ++m_beeps; }
    void terminate(int code) override;
    ModalPanelTurn actInModalPanel(Window *panel) override;

private:
    struct PanelTurn {
        TypedTexts typed;
        QString control;
        QString window;
        bool close = false;
    };
    bool typeInto(Window *panel, const QString &field, const QString &text, const QString &described);
    bool validate(Window *panel, const QString &control, const QString &described);
    std::deque<PanelTurn> m_panelTurns;
    QStringList m_modalPanels;
    int m_panelTurnsQueued = 0;
    struct QueuedAlert {
        int answer;
        QString title;
        bool dismissed = false;
    };
    std::deque<QueuedAlert> m_alertAnswers;
    struct SaveAnswer {
        bool chosen;
        QString path;
    };
    std::deque<SaveAnswer> m_saveAnswers;
    std::deque<std::optional<QColor>> m_colorAnswers;
    QList<Alert> m_alerts;
    QList<SavePanelRequest> m_savePanels;
    QList<QColor> m_colorPanels;
    QStringList m_openedFiles;
    QStringList m_unexpected;
    QList<int> m_terminations;
    int m_beeps = 0;
    bool m_terminateThrows = false;
    bool m_openFileSucceeds = true;
};

} // namespace appkit
