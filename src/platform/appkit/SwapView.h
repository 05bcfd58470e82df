#pragma once
// A swap view shows one content view at a time; a swap-view item is a module whose
// interface provides the view ("view" outlet) that the application places in a swap view.
#include "platform/appkit/Nib.h"

#include <QPointer>
#include <QWidget>

namespace appkit {

class SwapView : public QWidget {
    Q_OBJECT
public:
    explicit SwapView(QWidget *parent = nullptr);
    // The view shown (null when empty).
    QWidget *contentView() const;
    // Shows `view` in place of the current one (null: empties the swap view). The view taken
    // out is hidden and handed back to nobody (its owner still holds it).
    void setContentView(QWidget *view);

private:
    QPointer<QWidget> m_content;
};

class SwapViewItem : public NibOwner {
public:
    SwapViewItem() { bindOutlet(QStringLiteral("view"), &m_view); }
    // The module's content view.
    virtual QWidget *view() const { return m_view; }

protected:
    QWidget *m_view = nullptr;
};

} // namespace appkit
