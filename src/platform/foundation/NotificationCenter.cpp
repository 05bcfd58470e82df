#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void *observer, Handler handler, const QString &name,
                                     const void *object)
{
    m_entries.push_back(Entry{m_nextId++, observer, std::move(handler), name, object});
}

void NotificationCenter::removeObserver(const void *observer)
{
    std::erase_if(m_entries, [&](const Entry &e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    std::erase_if(m_entries, [&](const Entry &e) {
        return e.observer == observer && (name.isEmpty() || e.name == name)
            && (!object || e.object == object);
    });
}

void NotificationCenter::postNotification(const Notification &n)
{
    // Observers may register or remove others while being called: deliver to the
    // registrations present at posting time that are still registered when their turn comes.
    std::vector<quint64> ids;
    for (const Entry &e : m_entries)
        if ((e.name.isEmpty() || e.name == n.name) && (!e.object || e.object == n.object))
            ids.push_back(e.id);
    for (quint64 id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        Handler h = it->handler;  // copy: the entry may go away during the call
        h(n);
    }
}

void NotificationCenter::postNotificationName(const QString &name, const void *object,
                                              const QVariantMap &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

} // namespace foundation
