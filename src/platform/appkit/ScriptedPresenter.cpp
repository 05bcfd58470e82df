#include "platform/appkit/ScriptedPresenter.h"

namespace appkit {

void ScriptedPresenter::answerNextAlert(int answer, const QString &expectedTitle)
{
    m_alertAnswers.push_back({answer, expectedTitle});
}

void ScriptedPresenter::dismissNextAlert(const QString &expectedTitle)
{
    m_alertAnswers.push_back({NSAlertDefaultReturn, expectedTitle, true});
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
    for (const QueuedAlert &a : m_alertAnswers)
        out << QStringLiteral("alert answer %1 never asked for%2")
                   .arg(a.dismissed ? QStringLiteral("Escape") : QString::number(a.answer))
                   .arg(a.title.isNull() ? QString() : QStringLiteral(" (title \"%1\")").arg(a.title));
    for (const auto &s : m_saveAnswers)
        out << QStringLiteral("save panel answer \"%1\" never asked for").arg(s.chosen ? s.path : QStringLiteral("<cancel>"));
    for (std::size_t i = 0; i < m_colorAnswers.size(); ++i)
        out << QStringLiteral("colour panel answer never asked for");
    return out;
}

int ScriptedPresenter::runAlertPanel(const AlertRequest &alert)
{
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
        if (!q.title.isNull() && q.title != alert.title)
            m_unexpected << QStringLiteral("expected an alert titled \"%1\", got ").arg(q.title) + described;
        shown.answer = q.answer;
        if (q.dismissed) {
            const std::optional<int> safe = safeAlertAnswer(alert);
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
    std::optional<QColor> a = m_colorAnswers.front();
    m_colorAnswers.pop_front();
    return a;
}

bool ScriptedPresenter::openFile(const QString &path)
{
    m_openedFiles << path;
    return m_openFileSucceeds;
}

void ScriptedPresenter::terminate(int code)
{
    m_terminations << code;
    if (m_terminateThrows)
        throw Terminated{code};
}

} // namespace appkit
