/*
 * Scripts the presenter for tests: each kind of request takes the front of its own queue, filled
 * beforehand by the answerNext and closeNext calls, and each request is recorded. A request with
 * no queued answer, a title or panel that does not match, or a field or control that cannot be
 * used is noted in m_unexpected instead of failing at once, and unused() lists the answers left
 * over, so a test checks both afterwards. Modal panels are acted in as a user would, by typing
 * into line edits and clicking.
 */
#include "platform/appkit/ScriptedPresenter.h"

#include "platform/appkit/Control.h"
#include "platform/appkit/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace appkit {

void ScriptedPresenter::answerNextAlert(int answer, const QString &expectedTitle)
{
    // A null expected title accepts any alert; a non-null one must equal the alert's title.
    m_alertAnswers.push_back({answer, expectedTitle});
}

void ScriptedPresenter::dismissNextAlert(const QString &expectedTitle)
{
    // When the alert comes up, its safe answer is returned in place of this one, as Escape would
    // give.
    m_alertAnswers.push_back({NSAlertDefaultReturn, expectedTitle, true});
}

void ScriptedPresenter::answerNextPanel(const TypedTexts &typed, const QString &validatingControl,
                                        const QString &expectedWindow)
{
    m_panelTurns.push_back({typed, validatingControl, expectedWindow, false});
    // Counts every turn ever queued and is never lowered, so an empty queue can tell a script that
    // ran out from a test that acts by itself.
    ++m_panelTurnsQueued;
}

void ScriptedPresenter::closeNextPanel(const TypedTexts &typed, const QString &expectedWindow)
{
    m_panelTurns.push_back({typed, QString(), expectedWindow, true});
    ++m_panelTurnsQueued;
}

ModalPanelTurn ScriptedPresenter::actInModalPanel(Window *panel)
{
    const QString described = QStringLiteral("modal panel \"%1\" (%2)").arg(panel->objectName(), panel->title());
    if (m_panelTurns.empty()) {
        // No turn queued: the test acts in the panel itself, or scripted turns ran out.
        if (m_panelTurnsQueued == 0)
            return ModalPanelTurn::LeftToUser;
        m_unexpected << QStringLiteral("unexpected ") + described;
        return ModalPanelTurn::NobodyActs;
    }
    const PanelTurn turn = m_panelTurns.front();
    m_panelTurns.pop_front();
    // Each panel offered a turn is recorded by object name, even when the turn then fails.
    m_modalPanels << panel->objectName();
    if (!turn.window.isEmpty() && turn.window != panel->objectName()) {
        m_unexpected << QStringLiteral("expected the panel \"%1\", got ").arg(turn.window) + described;
        return ModalPanelTurn::NobodyActs;
    }
    // Fields are filled in queue order; the first one missing or disabled stops the turn.
    for (const auto &[field, text] : turn.typed)
        if (!typeInto(panel, field, text, described))
            return ModalPanelTurn::NobodyActs;
    if (turn.close) {
        panel->close();
        return ModalPanelTurn::Acted;
    }
    return validate(panel, turn.control, described) ? ModalPanelTurn::Acted : ModalPanelTurn::NobodyActs;
}

bool ScriptedPresenter::typeInto(Window *panel, const QString &field, const QString &text, const QString &described)
{
    auto *edit = panel->findChild<QLineEdit *>(field);
    if (!edit || !edit->isEnabled()) {
        m_unexpected << QStringLiteral("no enabled text field \"%1\" in ").arg(field) + described;
        return false;
    }
    // As typed: the field's editing signals are sent.
    edit->setFocus();
    // Selecting first makes the insert replace the field's text: "old" becomes "new", not
    // "oldnew".
    edit->selectAll();
    edit->insert(text);
    return true;
}

bool ScriptedPresenter::validate(Window *panel, const QString &control, const QString &described)
{
    QWidget *w = panel->findChild<QWidget *>(control);
    if (!w || !w->isEnabled()) {
        m_unexpected << QStringLiteral("no enabled control \"%1\" in ").arg(control) + described;
        return false;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->click();
    } else if (qobject_cast<QLineEdit *>(w)) {
        // The Return press goes through the line edit's own key handling, as when the user
        // validates the field.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    } else if (auto *c = dynamic_cast<Control *>(w)) {
        c->sendAction();
    } else {
        m_unexpected << QStringLiteral("\"%1\" cannot be clicked in ").arg(control) + described;
        return false;
    }
    return true;
}

void ScriptedPresenter::answerNextSavePanel(std::optional<QString> path)
{
    m_saveAnswers.push_back({path.has_value(), path.value_or(QString())});
}

void ScriptedPresenter::answerNextColorPanel(std::optional<QColor> color)
{
    m_colorAnswers.push_back(std::move(color));
}

QStringList ScriptedPresenter::unused() const
{
    QStringList out;
    // An unused dismissal for a title Quit reads: alert answer Escape never asked for (title
    // "Quit").
    for (const QueuedAlert &a : m_alertAnswers)
        out << QStringLiteral("alert answer %1 never asked for%2")
                   .arg(a.dismissed ? QStringLiteral("Escape") : QString::number(a.answer))
                   .arg(a.title.isNull() ? QString() : QStringLiteral(" (title \"%1\")").arg(a.title));
    for (const auto &s : m_saveAnswers)
        out << QStringLiteral("save panel answer \"%1\" never asked for")
                   .arg(s.chosen ? s.path : QStringLiteral("<cancel>"));
    for (std::size_t i = 0; i < m_colorAnswers.size(); ++i)
        out << QStringLiteral("colour panel answer never asked for");
    for (const PanelTurn &t : m_panelTurns)
        out << QStringLiteral("panel turn (%1) never asked for")
                   .arg(t.close ? QStringLiteral("close") : QStringLiteral("click ") + t.control);
    return out;
}

int ScriptedPresenter::runAlertPanel(const AlertRequest &alert)
{
    // Buttons are recorded in shown order, default first; the answer stays NSAlertDefaultReturn
    // when nothing is queued.
    Alert shown{alert.title, alert.message, {alert.defaultButton}, NSAlertDefaultReturn};
    if (!alert.alternateButton.isEmpty())
        shown.buttons << alert.alternateButton;
    if (!alert.otherButton.isEmpty())
        shown.buttons << alert.otherButton;
    const QString described = QStringLiteral("alert \"%1\" / \"%2\" [%3]")
                                  .arg(alert.title, alert.message, shown.buttons.join(QStringLiteral(", ")));
    if (m_alertAnswers.empty()) {
        m_unexpected << QStringLiteral("unexpected ") + described;
    } else {
        const QueuedAlert q = m_alertAnswers.front();
        m_alertAnswers.pop_front();
        // A wrong title is noted, but the queued answer is still used so the test runs on.
        if (!q.title.isNull() && q.title != alert.title)
            m_unexpected << QStringLiteral("expected an alert titled \"%1\", got ").arg(q.title) + described;
        shown.answer = q.answer;
        if (q.dismissed) {
            const std::optional<int> safe = safeAlertAnswer(alert);
            // An alert with no safe answer would ignore Escape; this is noted and the default
            // answer is given.
            if (!safe)
                m_unexpected << QStringLiteral("Escape ignored by ") + described;
            shown.answer = safe.value_or(NSAlertDefaultReturn);
        }
    }
    m_alerts << shown;
    return shown.answer;
}

std::optional<QString> ScriptedPresenter::runSavePanel(const SavePanelRequest &request)
{
    // Recorded before the queue is checked, so unexpected panels are listed too.
    m_savePanels << request;
    if (m_saveAnswers.empty()) {
        m_unexpected << QStringLiteral("unexpected save panel in \"%1\"").arg(request.directory);
        return std::nullopt;
    }
    const SaveAnswer a = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    if (!a.chosen)
        return std::nullopt;
    return a.path;
}

std::optional<QColor> ScriptedPresenter::chooseColor(const QColor &initial)
{
    m_colorPanels << initial;
    if (m_colorAnswers.empty()) {
        m_unexpected << QStringLiteral("unexpected colour panel");
        return std::nullopt;
    }
    // A queued empty optional answers as a cancelled panel.
    std::optional<QColor> a = m_colorAnswers.front();
    m_colorAnswers.pop_front();
    return a;
}

bool ScriptedPresenter::openFile(const QString &path)
{
    m_openedFiles << path;
    // The answer comes from a setting of the presenter, the same for every path.
    return m_openFileSucceeds;
}

void ScriptedPresenter::terminate(int code)
{
    m_terminations << code;
    // Unlike QtPresenter, the call returns unless set to throw; throwing Terminated keeps the
    // caller's following code from running.
    if (m_terminateThrows)
        throw Terminated{code};
}

} // namespace appkit
