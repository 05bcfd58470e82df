#pragma once
// Interface files. Each module's interface is a Qt Designer form built with uic and
// registered under the interface file's name (one line per module, in the module's .cpp):
//
//     APPKIT_REGISTER_NIB(Fiche1)           // the form Fiche1.ui, class Ui::Fiche1
//
// The form's root is a plain QWidget that is never shown; its direct children are the
// interface's top-level objects: windows and panels (widgets promoted to appkit::Window or
// appkit::Panel) and free views (e.g. a swap-view item's "view"). Loading an interface with
// an owner builds the form, creates the objects it declares (display groups of tables,
// matrix cells, objects of registered classes), connects the owner's outlets by object name,
// sets the actions of the controls, hands the top-level objects to the owner and sends it
// awakeFromNib. FORMS.md lists the properties a form uses for all of this.
#include "platform/appkit/Responder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace appkit {

class NibOwner;

// What a form's loader hands to an outlet: a form object (widget, display group) or an
// object of a registered class created by the form (which may be a QObject too).
struct NibObject {
    QObject *object = nullptr;
    NibOwner *owned = nullptr;
    bool isNull() const { return !object && !owned; }
};

class NibOwner : public Responder {
public:
    NibOwner() = default;
    // Deletes, in this order, the objects the forms created for this owner, the interface's
    // top-level objects that are still alive, and the forms' display groups.
    ~NibOwner() override;
    NibOwner(const NibOwner &) = delete;
    NibOwner &operator=(const NibOwner &) = delete;

    // Declares the outlet `name`: loading an interface stores there the object of that name
    // (dynamic_cast to T; an object of another type makes the load fail).
    template <class T>
    void bindOutlet(const QString &name, T **slot)
    {
        m_outlets.push_back({name,
                             [slot](const NibObject &o) {
                                 T *t = o.object ? dynamic_cast<T *>(o.object) : nullptr;
                                 if (!t && o.owned)
                                     t = dynamic_cast<T *>(o.owned);
                                 if (!o.isNull() && !t)
                                     return false;
                                 *slot = t;
                                 return true;
                             },
                             [slot] { return *slot != nullptr; }});
    }
    // Declares the action `selector` ("validerIdentification:") answered by this owner.
    void bindAction(const QString &selector, std::function<void(QObject *sender)> action);

    bool tryToPerform(const QString &selector, QObject *sender) override;
    bool respondsToSelector(const QString &selector) const override;
    // Sent once the interface is loaded and the outlets connected.
    virtual void awakeFromNib() {}

    // The top-level objects of the interfaces loaded with this owner (alive ones).
    QList<QWidget *> nibObjects() const;
    // The declared outlets still empty (no form connected them, no code set them).
    QStringList unconnectedOutlets() const;
    bool hasLoadedNib(const QString &name) const;
    // The objects of registered classes that the interface `name` created, with their class.
    std::vector<std::pair<QString, NibOwner *>> objectsCreatedByNib(const QString &name) const;

private:
    friend class NibLoader;
    friend QStringList checkNib(const QString &, const NibOwner *);
    struct Outlet {
        QString name;
        std::function<bool(const NibObject &)> connect;
        std::function<bool()> isSet;
    };
    // What a loaded form left for the check: its controls and the faults seen while loading.
    struct LoadedNib {
        QList<QPointer<QWidget>> controls;
        QStringList problems;
        std::vector<std::pair<QString, NibOwner *>> created;
    };
    bool connectOutlet(const QString &name, const NibObject &object);

    std::vector<Outlet> m_outlets;
    std::vector<std::pair<QString, std::function<void(QObject *)>>> m_actions;
    QList<QPointer<QWidget>> m_nibObjects;
    std::vector<std::unique_ptr<NibOwner>> m_ownedObjects;
    std::vector<std::unique_ptr<QObject>> m_formObjects;
    QHash<QString, LoadedNib> m_loadedNibs;
};

using NibBuilder = std::function<void(QWidget *root)>;
// Registers the builder of the interface `name` ("Fiche1"). Answers true.
bool registerNib(const QString &name, NibBuilder builder);
bool isNibRegistered(const QString &name);
// Forgets the interface `name` (a form registered for one test only).
void unregisterNib(const QString &name);
QStringList registeredNibNames();

template <class Form>
bool registerNibForm(const QString &name)
{
    return registerNib(name, [](QWidget *root) {
        Form form;
        form.setupUi(root);
    });
}

// Classes a form may create objects of (a placeholder widget with the property "class").
using NibClassFactory = std::function<std::unique_ptr<NibOwner>()>;
bool registerNibClass(const QString &className, NibClassFactory factory);
bool isNibClassRegistered(const QString &className);

template <class T>
bool registerNibClassOf(const QString &className)
{
    return registerNibClass(className, [] { return std::unique_ptr<NibOwner>(std::make_unique<T>()); });
}

// Loads the interface `name` ("Fiche1" or "Fiche1.nib") with `owner`. Answers NO when no
// such interface is registered or an outlet's object has the wrong type.
bool loadNibNamed(const QString &name, NibOwner *owner);

// Lists what is wrong with the interface `name` once loaded with `owner` (empty: nothing):
// an action that its target (or, without target, the control's responder ancestors and the
// application) does not answer, an outlet of the owner still unconnected, a property value
// that does not parse, an unknown class or object name. Loads nothing.
QStringList checkNib(const QString &name, const NibOwner *owner);

// Loads every registered interface with a fresh owner and checks it; answers every problem,
// each prefixed with the interface's name. The owner's class is the form's root property
// "ownerClass", else the interface's name. `ownerFor` may supply an owner for a class (the
// shared application for the main interface): it is used and kept; otherwise the class must
// be registered, and its object is deleted after the check.
QStringList checkRegisteredNibs(const std::function<NibOwner *(const QString &ownerClass)> &ownerFor = {});

} // namespace appkit

#define APPKIT_REGISTER_NIB(Name)                                                                                      \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool appkitNibRegistered_##Name = ::appkit::registerNibForm<Ui::Name>(#Name);               \
    }

// Lets forms create objects of the class `Name` (a default-constructible NibOwner).
#define APPKIT_REGISTER_CLASS(Name)                                                                                    \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool appkitNibClassRegistered_##Name = ::appkit::registerNibClassOf<Name>(#Name);           \
    }
