#pragma once
// A presenter for tests: records every alert, save panel, colour panel, opened file, beep
// and termination, and answers from queues filled by the test. An alert (or panel) that
// finds no queued answer is "unexpected": it is recorded in unexpected(), answered with
// its default, and the test fails (see tests/support/ScriptedPresenterScope.h).
#include "platform/appkit/Presenter.h"

#include <QList>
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

private:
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
