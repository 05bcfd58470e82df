// The check of loaded interface files: actions their targets answer, outlets connected.
#include "platform/appkit/Control.h"
#include "platform/appkit/Nib.h"
#include "platform/appkit/NibLoader.h"
#include "platform/appkit/TableView.h"

#include <QSet>

namespace appkit {

namespace {
// Whoever the control's action reaches: its target, or along the chain the control's
// responder ancestors and then the application.
bool isAnswered(QWidget *control, Responder *target, const QString &selector)
{
    // An explicit target alone decides. Without one, the walk starts at the control itself and
    // climbs its parent widgets, then falls back on the application responder, which may be
    // absent.
    if (target)
        return target->respondsToSelector(selector);
    for (QWidget *w = control; w; w = w->parentWidget())
        if (auto *responder = dynamic_cast<Responder *>(w); responder && responder->respondsToSelector(selector))
            return true;
    Responder *application = applicationResponder();
    return application && application->respondsToSelector(selector);
}

// Gives, for example, "okButton: its target does not answer \"valider:\"", or "no responder" when
// the control has no target.
QString unanswered(QWidget *control, const QString &selector, Responder *target)
{
    return QStringLiteral("%1: %2 does not answer \"%3\"")
        .arg(control->objectName(), target ? QStringLiteral("its target") : QStringLiteral("no responder"), selector);
}
} // namespace

// Reads only what load recorded and the owner's outlets; nothing is built or loaded here.
QStringList checkNib(const QString &name, const NibOwner *owner)
{
    const QString base = name.endsWith(QLatin1String(".nib")) ? name.chopped(4) : name;
    // A null owner or an interface not loaded with it yields one problem instead of a check.
    if (!owner || !owner->m_loadedNibs.contains(base))
        return {QStringLiteral("%1 was not loaded with this owner").arg(base)};
    const NibOwner::LoadedNib &record = owner->m_loadedNibs[base];
    // Starts from the faults recorded while loading, such as unknown classes and properties that
    // do not parse.
    QStringList problems = record.problems;
    for (const QPointer<QWidget> &w : record.controls) {
        // A control destroyed since the load gives a null QPointer, and the cast of null is null,
        // so it is skipped.
        auto *control = dynamic_cast<Control *>(w.data());
        if (!control)
            continue;
        if (!control->action().isEmpty() && !isAnswered(w, control->target(), control->action()))
            problems << unanswered(w, control->action(), control->target());
        auto *table = dynamic_cast<TableView *>(w.data());
        // Tables also carry a double-click action, checked the same way against the same target.
        if (table && !table->doubleAction().isEmpty() && !isAnswered(w, table->target(), table->doubleAction()))
            problems << unanswered(w, table->doubleAction(), table->target());
    }
    // These are the owner's outlets across all its interfaces, not only those of this one.
    for (const QString &outlet : owner->unconnectedOutlets())
        problems << QStringLiteral("outlet %1 is not connected").arg(outlet);
    return problems;
}

namespace {
struct FormInfo {
    QString ownerClass;
    QStringList createdClasses;
};

// Builds the form into a temporary widget only to read its root "ownerClass" and its placeholders'
// "class" values; the probe and its children are gone on return. Names come from the registry, so
// the builder exists. Without "ownerClass", form "Fiche1" is owned by class "Fiche1".
FormInfo formInfo(const QString &name)
{
    QWidget probe;
    (*nibBuilderNamed(name))(&probe);
    FormInfo info;
    const QVariant ownerClass = probe.property("ownerClass");
    info.ownerClass = ownerClass.isValid() ? ownerClass.toString() : name;
    for (const QWidget *w : probe.findChildren<QWidget *>())
        if (w->property("class").isValid())
            info.createdClasses << w->property("class").toString();
    return info;
}

// Checks registered forms the way the program loads them: a form whose owner no other form
// creates is loaded with a fresh owner; the objects it creates then load the forms of their
// own classes, so outlets connected across forms count as connected.
class RegisteredFormsCheck {
public:
    explicit RegisteredFormsCheck(const std::function<NibOwner *(const QString &)> &ownerFor) : m_ownerFor(ownerFor)
    {
        for (const QString &name : registeredNibNames())
            m_forms.insert(name, formInfo(name));
    }

    // Suppose form A has a placeholder of class "B" and form B's owner class is "B". B is skipped
    // in the first pass, then checked when A's load creates a B object, which becomes B's owner.
    // The second pass picks up forms whose creating form failed.
    QStringList run()
    {
        QSet<QString> created;
        for (const FormInfo &info : std::as_const(m_forms))
            for (const QString &c : info.createdClasses)
                created.insert(c);
        const QStringList names = registeredNibNames();
        for (const QString &name : names)
            if (!created.contains(m_forms[name].ownerClass))
                checkWithFreshOwner(name);
        // Forms left over: their creating form could not be loaded.
        for (const QString &name : names)
            if (!m_checked.contains(name))
                checkWithFreshOwner(name);
        return m_problems;
    }

private:
    // An owner from ownerFor is kept by the caller; one made from the registry lives in `created`
    // and is deleted on return, after the recursive checks that may use its objects. A form
    // without an owner is marked checked so the second pass does not report it twice.
    void checkWithFreshOwner(const QString &name)
    {
        const QString ownerClass = m_forms[name].ownerClass;
        NibOwner *owner = m_ownerFor ? m_ownerFor(ownerClass) : nullptr;
        std::unique_ptr<NibOwner> created;
        if (!owner) {
            created = createNibObjectOfClass(ownerClass);
            owner = created.get();
        }
        if (!owner) {
            m_checked.insert(name);
            m_problems << name + QStringLiteral(": no registered class %1 to own it").arg(ownerClass);
            return;
        }
        check(name, owner);
    }

    // Marking the form checked before recursing stops cycles between forms. An owner that already
    // loaded this form is not loaded again.
    void check(const QString &name, NibOwner *owner)
    {
        m_checked.insert(name);
        if (!owner->hasLoadedNib(name) && !loadNibNamed(name, owner))
            m_problems << name + QStringLiteral(": does not load");
        for (const QString &p : checkNib(name, owner))
            m_problems << name + QStringLiteral(": ") + p;
        for (const auto &[className, object] : owner->objectsCreatedByNib(name))
            for (auto it = m_forms.constBegin(); it != m_forms.constEnd(); ++it)
                if (it->ownerClass == className && !m_checked.contains(it.key()))
                    check(it.key(), object);
    }

    std::function<NibOwner *(const QString &)> m_ownerFor;
    QHash<QString, FormInfo> m_forms;
    QSet<QString> m_checked;
    QStringList m_problems;
};
} // namespace

QStringList checkRegisteredNibs(const std::function<NibOwner *(const QString &)> &ownerFor)
{
    return RegisteredFormsCheck(ownerFor).run();
}

} // namespace appkit
