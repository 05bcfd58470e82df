#pragma once
// User defaults over QSettings, in the file of the organisation and application names the
// program gives QCoreApplication before it first asks for them. Tests point them at a
// private file with useFile().
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace foundation {

class UserDefaults {
public:
    static UserDefaults &standardUserDefaults();
    ~UserDefaults();

    // Keeps the defaults in this INI file from now on (for tests and portable use).
    void useFile(const QString &iniPath);

    QVariant objectForKey(const QString &key) const; // absent when not set
    QString stringForKey(const QString &key) const;  // empty when not set
    int integerForKey(const QString &key) const;     // 0 when not set
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    void synchronize();

private:
    UserDefaults();
    std::unique_ptr<QSettings> m_settings;
};

} // namespace foundation
