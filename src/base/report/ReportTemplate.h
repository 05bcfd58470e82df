#pragma once
// A report template: HTML with Mustache tags, checked once, rendered against
// an array of records and a dictionary of extra values. See README.md beside this file.
#include "platform/eo/EOKeyValueCoding.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace devada::report {

struct KeyTree;

class ReportTemplate {
public:
    // Parses the template text. A malformed text (unbalanced sections, unclosed tag,
    // partials or delimiter changes) gives an invalid template with a reason.
    explicit ReportTemplate(const QString &text);
    ~ReportTemplate();
    ReportTemplate(const ReportTemplate &) = delete;
    ReportTemplate &operator=(const ReportTemplate &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The key paths read from each record (e.g. "dlogLogin", "toOrviDroitLogin.dlogNom"),
    // sorted; only these are asked of the records.
    QStringList recordKeyPaths() const;

    // The HTML of the report; an empty string when the template is invalid or the
    // rendering fails. `now` fills {{now}} and {{today}}.
    QString render(const eo::EOArray &objects, const QVariantMap &userInfo,
                   const QDateTime &now = QDateTime::currentDateTime()) const;

private:
    QString m_text;
    QString m_error;
    std::unique_ptr<KeyTree> m_keys;
};

} // namespace devada::report
