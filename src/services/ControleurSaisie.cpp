/*
 * A base search window. It binds the table, window and field outlets, and three actions that call
 * virtual methods, so a subclass changes the behaviour while the form's bindings stay the same.
 * chercher does nothing here, and both closing actions only hide the window.
 */
#include "services/ControleurSaisie.h"

#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <QColor>

ControleurSaisie::ControleurSaisie()
{
    // Bound before the form loads; each pointer stays null until then, or for good when the form
    // lacks that outlet.
    bindOutlet(QStringLiteral("tbv"), &m_tbv);
    bindOutlet(QStringLiteral("window"), &m_window);
    bindOutlet(QStringLiteral("field"), &m_field);
    bindAction(QStringLiteral("chercher:"), [this](QObject *sender) { chercher(sender); });
    bindAction(QStringLiteral("fermerWindow:"), [this](QObject *sender) { fermerWindow(sender); });
    bindAction(QStringLiteral("quitterWindow:"), [this](QObject *sender) { quitterWindow(sender); });
}

ControleurSaisie::~ControleurSaisie() = default;

// Left empty for subclasses to give the search its meaning.
void ControleurSaisie::chercher(QObject *) {}

void ControleurSaisie::fermerWindow(QObject *)
{
    if (m_window)
        m_window->orderOut();
}

void ControleurSaisie::quitterWindow(QObject *)
{
    if (m_window)
        m_window->orderOut();
}

appkit::TextField *ControleurSaisie::setFieldEnabled(bool enabled)
{
    if (!m_field)
        return nullptr;
    m_field->setEditable(enabled);
    m_field->setEnabled(enabled);
    // Read-only fields use a grey of 213/255 on each channel, fully opaque.
    m_field->setBackgroundColor(enabled ? QColor(Qt::white)
                                        : QColor::fromRgbF(213 / 255.0f, 213 / 255.0f, 213 / 255.0f, 1.0f));
    return m_field;
}

QVariant ControleurSaisie::dispatchToDelegate(const QString &operation)
{
    if (!m_delegate)
        return {};
    // value_or turns an operation the delegate does not know into an empty QVariant, the same
    // answer as having no delegate, so callers cannot tell the two apart.
    return m_delegate->performOperation(operation).value_or(QVariant());
}
