#pragma once
// The exception every layer raises: a name, a reason and optional user info,
// as the platform's exceptions carry them.
#include <QString>
#include <QVariantMap>
#include <exception>

namespace foundation {

class Exception : public std::exception {
public:
    Exception(QString name, QString reason, QVariantMap userInfo = {})
        : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
          m_what(m_reason.toUtf8())
    {}
    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    // Textual description shown in panels: the reason.
    QString description() const { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

// Names of the exceptions raised by the platform layers.
inline const QString kInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
inline const QString kDatabaseException = QStringLiteral("EODatabaseException");

} // namespace foundation
