#pragma once
// Named notifications delivered synchronously, in registration order, to observers
// registered by name (or any name) and optionally by posting object.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace foundation {

class NotificationCenter;

// One registration of a handler: removed when the token is destroyed or reset, so a module
// holding its tokens as members leaves no callback behind. Movable, not copyable; harmless
// when it outlives its centre.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken &&other) noexcept;
    ObserverToken &operator=(ObserverToken &&other) noexcept;
    ObserverToken(const ObserverToken &) = delete;
    ObserverToken &operator=(const ObserverToken &) = delete;

    // Removes the registration now (nothing when already removed).
    void reset();
    // YES while the registration stands.
    bool isActive() const;

private:
    friend class NotificationCenter;
    ObserverToken(NotificationCenter *center, std::weak_ptr<int> alive, quint64 id)
        : m_center(center), m_alive(std::move(alive)), m_id(id)
    {}
    NotificationCenter *m_center = nullptr;
    std::weak_ptr<int> m_alive;
    quint64 m_id = 0;
};

struct Notification {
    QString name;
    const void *object = nullptr; // identity of the poster (may be null)
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Registers `handler` for `name` (empty: every name) from `object` (null: any object).
    // `observer` identifies the registration for removal.
    void addObserver(const void *observer, Handler handler, const QString &name, const void *object = nullptr);
    // The same, the registration lasting as long as the token answered.
    [[nodiscard]] ObserverToken addObserver(Handler handler, const QString &name, const void *object = nullptr);
    // Removes the registrations of `observer` (a null observer names none).
    void removeObserver(const void *observer);
    void removeObserver(const void *observer, const QString &name, const void *object = nullptr);

    void postNotification(const Notification &n);
    void postNotificationName(const QString &name, const void *object, const QVariantMap &userInfo = {});

    int observerCount() const { return int(m_entries.size()); }

private:
    friend class ObserverToken;
    bool removeRegistration(quint64 id);
    bool hasRegistration(quint64 id) const;

    struct Entry {
        quint64 id;
        const void *observer;
        Handler handler;
        QString name;
        const void *object;
    };
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
    // Tokens hold a weak reference: once the centre is gone they have nothing to remove.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace foundation
