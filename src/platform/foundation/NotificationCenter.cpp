/*
 * Keeps the registrations in one vector in registration order, each with an increasing id.
 * Observers are either keyed by an observer pointer and removed with removeObserver, or held by an
 * ObserverToken that removes its own id. Tokens check the centre's shared liveness flag through a
 * weak pointer before touching it. Posting snapshots the matching ids first and looks each one up
 * again before calling it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace foundation {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void *observer, Handler handler, const QString &name, const void *object)
{
    // Observer-keyed registrations get an id too, so postNotification can track them the same way
    // as token ones.
    m_entries.push_back(Entry{m_nextId++, observer, std::move(handler), name, object});
}

ObserverToken NotificationCenter::addObserver(Handler handler, const QString &name, const void *object)
{
    const quint64 id = m_nextId++;
    m_entries.push_back(Entry{id, nullptr, std::move(handler), name, object});
    return ObserverToken(this, m_alive, id);
}

bool NotificationCenter::removeRegistration(quint64 id)
{
    // The count erased tells the caller whether the id was still registered.
    return std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; }) > 0;
}

bool NotificationCenter::hasRegistration(quint64 id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
}

// The moved-from token is left empty, so its destructor removes nothing.
ObserverToken::ObserverToken(ObserverToken &&other) noexcept
    : m_center(std::exchange(other.m_center, nullptr)), m_alive(std::move(other.m_alive)),
      m_id(std::exchange(other.m_id, 0))
{}

ObserverToken &ObserverToken::operator=(ObserverToken &&other) noexcept
{
    if (this != &other) {
        // The token's own registration is removed before it takes over the other one.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_alive = std::move(other.m_alive);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObserverToken::reset()
{
    // An expired flag means the centre is gone; its pointer is then left untouched.
    if (m_center && !m_alive.expired())
        m_center->removeRegistration(m_id);
    m_center = nullptr;
    m_alive.reset();
    m_id = 0;
}

bool ObserverToken::isActive() const { return m_center && !m_alive.expired() && m_center->hasRegistration(m_id); }

void NotificationCenter::removeObserver(const void *observer)
{
    // Token registrations store a null observer, so a null observer would otherwise remove all of
    // them.
    if (!observer)
        return;
    std::erase_if(m_entries, [&](const Entry &e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    if (!observer)
        return;
    std::erase_if(m_entries, [&](const Entry &e) {
        // An empty name matches any name and a null object any object, so removeObserver(o, "")
        // removes every registration of o.
        return e.observer == observer && (name.isEmpty() || e.name == name) && (!object || e.object == object);
    });
}

void NotificationCenter::postNotification(const Notification &n)
{
    // Observers may register or remove others while being called: deliver to the
    // registrations present at posting time that are still registered when their turn comes.
    std::vector<quint64> ids;
    // A registration matches when its name is empty or equal to the posted one, and its object is
    // null or equal to the poster.
    for (const Entry &e : m_entries)
        if ((e.name.isEmpty() || e.name == n.name) && (!e.object || e.object == n.object))
            ids.push_back(e.id);
    for (quint64 id : ids) {
        // Looked up by id again: a registration removed by an earlier handler in this post is
        // skipped.
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        Handler h = it->handler; // copy: the entry may go away during the call
        h(n);
    }
}

void NotificationCenter::postNotificationName(const QString &name, const void *object, const QVariantMap &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

} // namespace foundation
