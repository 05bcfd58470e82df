#pragma once
// The process's default time zone, chosen by IANA name or usual abbreviation.
#include <QTimeZone>

namespace foundation {

// Resolves a name ("Europe/Paris", "CET", "GMT", "UTC", "EST", ...). Raises on an unknown name.
QTimeZone timeZoneWithName(const QString &name);
// Sets the default time zone; raises (and keeps the current one) on an unknown name.
void setDefaultTimeZone(const QString &name);
QTimeZone defaultTimeZone();

} // namespace foundation
