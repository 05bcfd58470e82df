#pragma once
// A search or input window: the window, its criterion field, its result table and an optional
// delegate. Subclasses give chercher: and the choice their meaning; here closing hides the window.
#include "platform/appkit/Nib.h"

#include <QVariant>
#include <optional>

namespace appkit {
class TableView;
class TextField;
class Window;
} // namespace appkit

// What a search window's delegate answers: the result of an operation it knows, nothing for
// one it does not.
class ControleurSaisieDelegate {
public:
    virtual ~ControleurSaisieDelegate() = default;
    virtual std::optional<QVariant> performOperation(const QString &operation) = 0;
};

class ControleurSaisie : public appkit::NibOwner {
public:
    ControleurSaisie();
    ~ControleurSaisie() override;

    // Action of the window's search control.
    virtual void chercher(QObject *sender);
    virtual void fermerWindow(QObject *sender);
    virtual void quitterWindow(QObject *sender);

    // Makes the criterion field editable on white (YES) or read-only and greyed (NO).
    appkit::TextField *setFieldEnabled(bool enabled);
    appkit::TextField *field() const { return m_field; }
    appkit::TableView *tbv() const { return m_tbv; }
    appkit::Window *window() const { return m_window; }

    virtual QVariant selection() const { return {}; }
    virtual void setSelection(const QVariant &selection) { (void)selection; }

    ControleurSaisieDelegate *delegate() const { return m_delegate; }
    void setDelegate(ControleurSaisieDelegate *delegate) { m_delegate = delegate; }
    // The delegate's answer to `operation`, or absent when there is no delegate or it does not
    // know the operation.
    QVariant dispatchToDelegate(const QString &operation);

protected:
    ControleurSaisieDelegate *m_delegate = nullptr;
    appkit::TableView *m_tbv = nullptr;
    appkit::Window *m_window = nullptr;
    appkit::TextField *m_field = nullptr;
};
