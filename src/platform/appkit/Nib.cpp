/*
 * Keeps two process-wide tables, one from interface names to form builders and one from class
 * names to object factories, and drives the loading of a form into a NibOwner. loadNibNamed finds
 * the builder and hands it to a temporary NibLoader, whose load runs fixed steps: build the form
 * under a hidden root, replace class placeholders by created objects, build tables and matrices,
 * connect outlets, set control actions, record the result in the owner, then move the top-level
 * widgets to the owner and call awakeFromNib. The NibOwner methods answer actions by selector and
 * report what the loads left behind.
 */
#include "platform/appkit/Nib.h"

#include "platform/appkit/Control.h"
#include "platform/appkit/NibLoader.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"

#include <QHash>
#include <algorithm>

namespace appkit {

namespace {
// A function-local static is built on its first call, so a registration made from another file's
// static initializer finds the table ready whatever the initialization order.
QHash<QString, NibBuilder> &registry()
{
    static QHash<QString, NibBuilder> r;
    return r;
}
QHash<QString, NibClassFactory> &classRegistry()
{
    static QHash<QString, NibClassFactory> r;
    return r;
}
// "Fiche1.nib" and "Fiche1" give the same key "Fiche1"; every registry and loaded-record lookup
// goes through this.
QString baseName(const QString &name) { return name.endsWith(QLatin1String(".nib")) ? name.chopped(4) : name; }
} // namespace

// Members are destroyed in reverse declaration order, which would free the display groups before
// the created objects and would never delete the widgets; these explicit steps impose the order
// instead. pop_back frees the created objects newest first. A QPointer to a widget already
// destroyed elsewhere yields null, and deleting null does nothing.
NibOwner::~NibOwner()
{
    // Created objects may point at this owner's widgets: they go first, the display groups
    // last, once no table shows them any more.
    while (!m_ownedObjects.empty())
        m_ownedObjects.pop_back();
    for (const QPointer<QWidget> &w : std::as_const(m_nibObjects))
        delete w.data();
    m_formObjects.clear();
}

// Bindings are appended, not replaced: with two bindings for one selector, tryToPerform only ever
// runs the first.
void NibOwner::bindAction(const QString &selector, std::function<void(QObject *)> action)
{
    m_actions.emplace_back(selector, std::move(action));
}

// Linear scan in binding order; answers false, running nothing, when no binding has this selector.
bool NibOwner::tryToPerform(const QString &selector, QObject *sender)
{
    for (const auto &[sel, action] : m_actions)
        if (sel == selector) {
            action(sender);
            return true;
        }
    return false;
}

bool NibOwner::respondsToSelector(const QString &selector) const
{
    return std::any_of(m_actions.begin(), m_actions.end(), [&](const auto &a) { return a.first == selector; });
}

// Widgets destroyed since the load are skipped, so the list can be shorter than what was loaded.
QList<QWidget *> NibOwner::nibObjects() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : m_nibObjects)
        if (w)
            out << w.data();
    return out;
}

// isSet reads the slot itself, so an outlet filled by code rather than by a form does not appear
// here.
QStringList NibOwner::unconnectedOutlets() const
{
    QStringList out;
    for (const Outlet &o : m_outlets)
        if (!o.isSet())
            out << o.name;
    return out;
}

bool NibOwner::hasLoadedNib(const QString &name) const { return m_loadedNibs.contains(baseName(name)); }

// Answers a copy; an interface never loaded with this owner gives an empty list.
std::vector<std::pair<QString, NibOwner *>> NibOwner::objectsCreatedByNib(const QString &name) const
{
    const auto it = m_loadedNibs.constFind(baseName(name));
    return it == m_loadedNibs.constEnd() ? std::vector<std::pair<QString, NibOwner *>>{} : it->created;
}

// Every declared outlet with this name is set. When no outlet has the name the answer is still
// true, which is why the loader checks the declaration first.
bool NibOwner::connectOutlet(const QString &name, const NibObject &object)
{
    bool ok = true;
    for (const Outlet &outlet : m_outlets)
        if (outlet.name == name && !outlet.connect(object))
            ok = false;
    return ok;
}

// Registering a name again replaces its earlier builder.
bool registerNib(const QString &name, NibBuilder builder)
{
    registry().insert(baseName(name), std::move(builder));
    return true;
}

bool isNibRegistered(const QString &name) { return registry().contains(baseName(name)); }

void unregisterNib(const QString &name) { registry().remove(baseName(name)); }

// Sorted so that checks over all interfaces run in a stable order.
QStringList registeredNibNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

bool registerNibClass(const QString &className, NibClassFactory factory)
{
    classRegistry().insert(className, std::move(factory));
    return true;
}

bool isNibClassRegistered(const QString &className) { return classRegistry().contains(className); }

// Unknown class names give nullptr; otherwise each call runs the factory and yields a new object.
std::unique_ptr<NibOwner> createNibObjectOfClass(const QString &className)
{
    const auto it = classRegistry().constFind(className);
    return it == classRegistry().constEnd() ? nullptr : (*it)();
}

// The pointer points into the hash, so it stays usable only until the registry is modified.
const NibBuilder *nibBuilderNamed(const QString &name)
{
    const auto it = registry().constFind(baseName(name));
    return it == registry().constEnd() ? nullptr : &*it;
}

// A null owner or an unregistered name fails before anything is built. The loader gets the base
// name, so its record is stored under the key that hasLoadedNib looks up.
bool loadNibNamed(const QString &name, NibOwner *owner)
{
    const auto it = registry().constFind(baseName(name));
    if (it == registry().constEnd() || !owner)
        return false;
    return NibLoader(baseName(name), owner).load(*it);
}

// ---- Loading ----

bool NibLoader::load(const NibBuilder &builder)
{
    // A fresh root for each load; its unique_ptr deletes, when the loader dies, whatever widgets
    // are still under it.
    m_root = std::make_unique<QWidget>();
    m_root->setObjectName(QStringLiteral("File's Owner"));
    builder(m_root.get());

    // Order matters: placeholders must become objects before anything looks names up, and tables
    // must create their display groups before outlets are connected, so that objectNamed and
    // responderNamed can find both.
    createOwnedObjects();
    buildTables();
    buildMatrices();
    connectOwnerOutlets();
    connectOwnedObjectsOutlets();
    setActions();

    // Loading the same interface again replaces its earlier record rather than merging into it.
    NibOwner::LoadedNib &record = m_owner->m_loadedNibs[m_name];
    record = {};
    // Controls are collected while still under the root; after the hand-over, findChildren no
    // longer reaches them.
    for (QWidget *w : m_root->findChildren<QWidget *>())
        if (dynamic_cast<Control *>(w))
            record.controls << QPointer<QWidget>(w);
    record.problems = m_problems;
    record.created = m_created;

    // Must come before the loader and its root are destroyed, or the top-level widgets would be
    // deleted with the root.
    handOverTopLevelObjects();
    // The owner is woken even when an outlet had the wrong type; the false result is the only
    // sign.
    m_owner->awakeFromNib();
    return m_ok;
}

void NibLoader::problem(const QObject *o, const QString &what)
{
    m_problems << (o ? o->objectName() + QStringLiteral(": ") : QString()) + what;
}

// Lookup order is created objects, then display groups, then widgets under the root, so a name
// used twice resolves to the first. A created object that is not a QObject comes back with only
// its NibOwner side set.
NibObject NibLoader::objectNamed(const QString &name) const
{
    if (NibOwner *owned = m_owned.value(name))
        return {dynamic_cast<QObject *>(owned), owned};
    if (eo::EODisplayGroup *dg = m_displayGroups.value(name))
        return {dg, nullptr};
    return {m_root->findChild<QObject *>(name), nullptr};
}

Responder *NibLoader::responderNamed(const QString &name) const
{
    if (NibOwner *owned = m_owned.value(name))
        return owned;
    return dynamic_cast<Responder *>(m_root->findChild<QObject *>(name));
}

// The list is taken before the loop deletes anything. An unknown class is reported, but its
// placeholder is deleted all the same. Each object moves into the owner, which keeps the raw
// pointers in m_owned and m_created valid for later steps.
void NibLoader::createOwnedObjects()
{
    const QList<QWidget *> widgets = m_root->findChildren<QWidget *>();
    for (QWidget *placeholder : widgets) {
        const QVariant className = placeholder->property("class");
        if (!className.isValid())
            continue;
        const QString name = placeholder->objectName();
        if (std::unique_ptr<NibOwner> object = createNibObjectOfClass(className.toString())) {
            m_owned.insert(name, object.get());
            m_created.emplace_back(className.toString(), object.get());
            m_ownedOutlets.insert(name, placeholder->property("outlets").toStringList());
            m_owner->m_ownedObjects.push_back(std::move(object));
        } else {
            problem(placeholder, QStringLiteral("unknown class \"%1\"").arg(className.toString()));
        }
        // The placeholder only stood for the object: it is no part of the interface.
        delete placeholder;
    }
}

// An owner outlet with no object of its name is left alone, to show up in unconnectedOutlets; only
// a type mismatch fails the load.
void NibLoader::connectOwnerOutlets()
{
    for (const NibOwner::Outlet &outlet : m_owner->m_outlets) {
        const NibObject o = objectNamed(outlet.name);
        if (o.isNull())
            continue;
        if (!outlet.connect(o)) {
            m_ok = false;
            problem(nullptr, QStringLiteral("outlet %1: the form's object has another type").arg(outlet.name));
        }
    }
}

// Each entry reads outlet=name, e.g. "delegate = owner" gives outlet "delegate" and the loading
// owner. The checks run in order (malformed entry, no such object, undeclared outlet, wrong type),
// and only the last one makes the load fail.
void NibLoader::connectOwnedObjectsOutlets()
{
    for (auto it = m_ownedOutlets.constBegin(); it != m_ownedOutlets.constEnd(); ++it) {
        NibOwner *object = m_owned.value(it.key());
        for (const QString &entry : it.value()) {
            const int eq = entry.indexOf(QLatin1Char('='));
            const QString outlet = entry.left(eq).trimmed();
            const QString name = entry.mid(eq + 1).trimmed();
            const NibObject target = name == QLatin1String("owner")
                                         ? NibObject{dynamic_cast<QObject *>(m_owner), m_owner}
                                         : objectNamed(name);
            const QString where = it.key() + QStringLiteral(": outlet ") + outlet;
            if (eq <= 0 || name.isEmpty())
                m_problems << it.key() + QStringLiteral(": \"%1\" is not outlet=name").arg(entry);
            else if (target.isNull())
                m_problems << where + QStringLiteral(": no object named \"%1\"").arg(name);
            else if (std::none_of(object->m_outlets.begin(), object->m_outlets.end(),
                                  [&](const NibOwner::Outlet &o) { return o.name == outlet; }))
                m_problems << where + QStringLiteral(": the class declares no such outlet");
            else if (!object->connectOutlet(outlet, target)) {
                m_ok = false;
                m_problems << where + QStringLiteral(": \"%1\" has another type").arg(name);
            }
        }
    }
}

// The target is "owner" for the loading owner, empty or absent for none (the action then goes
// along the responder chain), or the name of a created object or responder widget. An unknown name
// is reported; the action stays set.
void NibLoader::setActions()
{
    const QList<QWidget *> widgets = m_root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QVariant action = w->property("action");
        auto *control = dynamic_cast<Control *>(w);
        if (!control || !action.isValid())
            continue;
        control->setAction(action.toString());
        const QString target = w->property("target").toString();
        if (target == QLatin1String("owner"))
            control->setTarget(m_owner);
        else if (target.isEmpty())
            control->setTarget(nullptr);
        else if (Responder *responder = responderNamed(target))
            control->setTarget(responder);
        else
            problem(w, QStringLiteral("no responder named \"%1\" to be the target").arg(target));
    }
}

// The size is read before reparenting and applied again after, so each widget keeps the size it
// had in the form. Windows get the Qt::Window flag; other views just lose their parent.
void NibLoader::handOverTopLevelObjects()
{
    // The direct children become the interface's top-level objects, owned by the owner.
    const QList<QWidget *> tops = m_root->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : tops) {
        const QSize size = w->size();
        if (dynamic_cast<Window *>(w))
            w->setParent(nullptr, w->windowFlags() | Qt::Window);
        else
            w->setParent(nullptr);
        w->hide();
        w->resize(size);
        m_owner->m_nibObjects << QPointer<QWidget>(w);
    }
}

} // namespace appkit
