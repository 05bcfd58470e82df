#include "platform/appkit/Nib.h"

#include "platform/appkit/Control.h"
#include "platform/appkit/Window.h"

#include <QHash>
#include <memory>

namespace appkit {

namespace {
QHash<QString, NibBuilder> &registry()
{
    static QHash<QString, NibBuilder> r;
    return r;
}
QString baseName(const QString &name)
{
    return name.endsWith(QLatin1String(".nib")) ? name.chopped(4) : name;
}
} // namespace

NibOwner::~NibOwner()
{
    for (const QPointer<QWidget> &w : std::as_const(m_nibObjects))
        delete w.data();
}

void NibOwner::bindAction(const QString &selector, std::function<void(QObject *)> action)
{
    m_actions.emplace_back(selector, std::move(action));
}

bool NibOwner::tryToPerform(const QString &selector, QObject *sender)
{
    for (const auto &[sel, action] : m_actions)
        if (sel == selector) {
            action(sender);
            return true;
        }
    return false;
}

QList<QWidget *> NibOwner::nibObjects() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : m_nibObjects)
        if (w)
            out << w.data();
    return out;
}

bool registerNib(const QString &name, NibBuilder builder)
{
    registry().insert(baseName(name), std::move(builder));
    return true;
}

bool isNibRegistered(const QString &name) { return registry().contains(baseName(name)); }

bool loadNibNamed(const QString &name, NibOwner *owner)
{
    const auto it = registry().constFind(baseName(name));
    if (it == registry().constEnd() || !owner)
        return false;
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("File's Owner"));
    (*it)(root.get());

    bool ok = true;
    for (const NibOwner::Outlet &outlet : owner->m_outlets) {
        QObject *o = root->findChild<QObject *>(outlet.name);
        if (o && !outlet.connect(o))
            ok = false;
    }

    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QVariant action = w->property("action");
        auto *control = dynamic_cast<Control *>(w);
        if (!control || !action.isValid())
            continue;
        control->setAction(action.toString());
        const QString target = w->property("target").toString();
        if (target == QLatin1String("owner"))
            control->setTarget(owner);
        else if (!target.isEmpty())
            control->setTarget(dynamic_cast<Responder *>(root->findChild<QObject *>(target)));
    }

    // The direct children become the interface's top-level objects, owned by the owner.
    const QList<QWidget *> tops = root->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : tops) {
        const QSize size = w->size();
        if (dynamic_cast<Window *>(w))
            w->setParent(nullptr, w->windowFlags() | Qt::Window);
        else
            w->setParent(nullptr);
        w->hide();
        w->resize(size);
        owner->m_nibObjects << QPointer<QWidget>(w);
    }
    owner->awakeFromNib();
    return ok;
}

} // namespace appkit
