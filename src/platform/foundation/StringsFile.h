#pragma once
// Parser for the strings-file format: `"key" = "value";` entries, `/* */` and `//`
// comments, backslash escapes. Malformed text gives no dictionary.
#include <QMap>
#include <QString>
#include <optional>

namespace foundation {

using StringsDictionary = QMap<QString, QString>;

std::optional<StringsDictionary> parseStringsFile(const QString &text);
// Reads and parses a UTF-8 (or UTF-16 with BOM) file; no dictionary if unreadable or malformed.
std::optional<StringsDictionary> readStringsFile(const QString &path);

} // namespace foundation
