#pragma once
// Interface files. Each module's interface is a Qt Designer form built with uic and
// registered under the interface file's name (one line per module, in the module's .cpp):
//
//     APPKIT_REGISTER_NIB(Fiche1)           // the form Fiche1.ui, class Ui::Fiche1
//
// The form's root is a plain QWidget that is never shown; its direct children are the
// interface's top-level objects: windows and panels (widgets promoted to appkit::Window or
// appkit::Panel) and free views (e.g. a swap-view item's "view"). Loading an interface with
// an owner builds the form, connects the owner's outlets by object name, sets the actions
// of the controls (dynamic properties "action" = a selector and "target" = "owner", the
// object name of a responder of the form, or nothing for the responder chain), hands the
// top-level objects to the owner and sends it awakeFromNib.
#include "platform/appkit/Responder.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace appkit {

class NibOwner : public Responder {
public:
    NibOwner() = default;
    // Deletes the interface's top-level objects that are still alive.
    ~NibOwner() override;
    NibOwner(const NibOwner &) = delete;
    NibOwner &operator=(const NibOwner &) = delete;

    // Declares the outlet `name`: loading an interface stores there the object of that name
    // (dynamic_cast to T; an object of another type makes the load fail).
    template <class T>
    void bindOutlet(const QString &name, T **slot)
    {
        m_outlets.push_back({name, [slot](QObject *o) {
                                 T *t = dynamic_cast<T *>(o);
                                 if (o && !t)
                                     return false;
                                 *slot = t;
                                 return true;
                             }});
    }
    // Declares the action `selector` ("validerIdentification:") answered by this owner.
    void bindAction(const QString &selector, std::function<void(QObject *sender)> action);

    bool tryToPerform(const QString &selector, QObject *sender) override;
    // Sent once the interface is loaded and the outlets connected.
    virtual void awakeFromNib() {}

    // The top-level objects of the interfaces loaded with this owner (alive ones).
    QList<QWidget *> nibObjects() const;

private:
    friend bool loadNibNamed(const QString &, NibOwner *);
    struct Outlet {
        QString name;
        std::function<bool(QObject *)> connect;
    };
    std::vector<Outlet> m_outlets;
    std::vector<std::pair<QString, std::function<void(QObject *)>>> m_actions;
    QList<QPointer<QWidget>> m_nibObjects;
};

using NibBuilder = std::function<void(QWidget *root)>;
// Registers the builder of the interface `name` ("Fiche1"). Answers true.
bool registerNib(const QString &name, NibBuilder builder);
bool isNibRegistered(const QString &name);

template <class Form>
bool registerNibForm(const QString &name)
{
    return registerNib(name, [](QWidget *root) {
        Form form;
        form.setupUi(root);
    });
}

// Loads the interface `name` ("Fiche1" or "Fiche1.nib") with `owner`. Answers NO when no
// such interface is registered or an outlet's object has the wrong type.
bool loadNibNamed(const QString &name, NibOwner *owner);

} // namespace appkit

#define APPKIT_REGISTER_NIB(Name)                                                                  \
    namespace {                                                                                    \
    [[maybe_unused]] const bool appkitNibRegistered_##Name = ::appkit::registerNibForm<Ui::Name>(#Name); \
    }
