/*
 * Resolves time-zone names to QTimeZone and keeps the process-wide default. timeZoneWithName first
 * maps a case-insensitive abbreviation to a zone id, otherwise uses the trimmed name itself, and
 * throws kInvalidArgumentException when neither gives a valid zone. setDefaultTimeZone stores the
 * result in the static zone that defaultTimeZone returns, which starts as the system zone.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/StringFormat.h"

#include <QHash>

namespace foundation {
namespace {
QTimeZone &current()
{
    // Initialised to the system zone on the first call, whether that comes from the setter or the
    // getter.
    static QTimeZone tz = QTimeZone::systemTimeZone();
    return tz;
}

// Usual abbreviations mapped to a zone that follows them (with daylight saving where it applies).
const QHash<QString, QByteArray> &abbreviations()
{
    static const QHash<QString, QByteArray> map = {
        {QStringLiteral("GMT"), "UTC"},
        {QStringLiteral("UTC"), "UTC"},
        {QStringLiteral("UT"), "UTC"},
        {QStringLiteral("Z"), "UTC"},
        {QStringLiteral("WET"), "WET"},
        {QStringLiteral("WEST"), "WET"},
        {QStringLiteral("CET"), "CET"},
        {QStringLiteral("CEST"), "CET"},
        {QStringLiteral("MET"), "MET"},
        {QStringLiteral("MEST"), "MET"},
        {QStringLiteral("EET"), "EET"},
        {QStringLiteral("EEST"), "EET"},
        {QStringLiteral("BST"), "Europe/London"},
        {QStringLiteral("EST"), "America/New_York"},
        {QStringLiteral("EDT"), "America/New_York"},
        {QStringLiteral("CST"), "America/Chicago"},
        {QStringLiteral("CDT"), "America/Chicago"},
        {QStringLiteral("MST"), "America/Denver"},
        {QStringLiteral("MDT"), "America/Denver"},
        {QStringLiteral("PST"), "America/Los_Angeles"},
        {QStringLiteral("PDT"), "America/Los_Angeles"},
        {QStringLiteral("JST"), "Asia/Tokyo"},
    };
    return map;
}
} // namespace

QTimeZone timeZoneWithName(const QString &name)
{
    // For example " cest " becomes "CEST" and maps to "CET"; "Europe/Paris" is not in the table,
    // so its trimmed text is used as the id.
    QByteArray id = abbreviations().value(name.trimmed().toUpper());
    if (id.isEmpty())
        id = name.trimmed().toUtf8();
    // A blank name gives an empty id and goes straight to the exception.
    if (!id.isEmpty()) {
        // Zones such as "CET" exist in the system database without being listed as available.
        QTimeZone tz(id);
        if (tz.isValid())
            return tz;
    }
    throw Exception(kInvalidArgumentException,
                    stringWithFormatArgs(QStringLiteral("Fuseau horaire inconnu : \"%@\""), name));
}

// If timeZoneWithName throws, the assignment never happens and the current zone stays.
void setDefaultTimeZone(const QString &name) { current() = timeZoneWithName(name); }

QTimeZone defaultTimeZone() { return current(); }

} // namespace foundation
