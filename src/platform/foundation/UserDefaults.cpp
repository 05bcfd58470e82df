/*
 * Wraps one QSettings object behind a process-wide instance. Every read and write goes to
 * whichever QSettings m_settings holds, so useFile redirects all later calls.
 */
#include "platform/foundation/UserDefaults.h"

#include <QSettings>

namespace foundation {

// Under the organisation and application names the program has given QCoreApplication.
UserDefaults::UserDefaults() : m_settings(std::make_unique<QSettings>()) {}
UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults d;
    return d;
}

void UserDefaults::useFile(const QString &iniPath)
{
    // The previous QSettings is destroyed here, and values written before stay in the old store.
    m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return m_settings->contains(key) ? m_settings->value(key) : QVariant();
}

QString UserDefaults::stringForKey(const QString &key) const { return objectForKey(key).toString(); }

int UserDefaults::integerForKey(const QString &key) const { return objectForKey(key).toInt(); }

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    // An invalid QVariant removes the key, so setObject({}, key) acts as removeObjectForKey(key).
    if (value.isValid())
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
}

void UserDefaults::removeObjectForKey(const QString &key) { m_settings->remove(key); }

void UserDefaults::synchronize() { m_settings->sync(); }

} // namespace foundation
