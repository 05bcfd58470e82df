#pragma once
// Named notifications delivered synchronously, in registration order, to observers
// registered by name (or any name) and optionally by posting object.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace foundation {

struct Notification {
    QString name;
    const void *object = nullptr;   // identity of the poster (may be null)
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Registers `handler` for `name` (empty: every name) from `object` (null: any object).
    // `observer` identifies the registration for removal.
    void addObserver(const void *observer, Handler handler, const QString &name,
                     const void *object = nullptr);
    void removeObserver(const void *observer);
    void removeObserver(const void *observer, const QString &name, const void *object = nullptr);

    void postNotification(const Notification &n);
    void postNotificationName(const QString &name, const void *object,
                              const QVariantMap &userInfo = {});

    int observerCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        quint64 id;
        const void *observer;
        Handler handler;
        QString name;
        const void *object;
    };
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
};

} // namespace foundation
