/*
 * Keeps at most one child widget in a margin-free vertical layout. setContentView hides the old
 * child, leaves it without a parent, then reparents the new one into this layout, first taking it
 * out of another swap view's layout if it was there.
 */
#include "platform/appkit/SwapView.h"

#include <QVBoxLayout>

namespace appkit {

SwapView::SwapView(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

QWidget *SwapView::contentView() const
{
    // A view since moved into another swap view is no longer shown here.
    return m_content && m_content->parentWidget() == this ? m_content.data() : nullptr;
}

void SwapView::setContentView(QWidget *view)
{
    QWidget *current = contentView();
    if (view == current)
        return;
    if (current) {
        layout()->removeWidget(current);
        current->hide();
        current->setParent(nullptr);
    }
    m_content = view;
    if (view) {
        // After this the other swap view's contentView() returns null, because the view's parent
        // is no longer that swap view.
        if (auto *other = qobject_cast<SwapView *>(view->parentWidget()))
            other->layout()->removeWidget(view);
        view->setParent(this);
        layout()->addWidget(view);
        view->show();
    }
}

} // namespace appkit
