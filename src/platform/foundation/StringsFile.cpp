/*
 * Turns the text of a strings file into a key-to-value dictionary. Parser walks the text once with
 * the cursor i, alternating skipSpaceAndComments and readString, and after each key expects either
 * `= value ;` or a bare `;`. Any syntax error ends the whole parse with no dictionary, never a
 * partial one. readStringsFile only reads and decodes the file, then hands the text to
 * parseStringsFile.
 */
#include "platform/foundation/StringsFile.h"

#include <QFile>
#include <QStringDecoder>

namespace foundation {
namespace {

class Parser {
public:
    // The parser keeps a reference to the text, so the text must outlive it; the temporary parser
    // in parseStringsFile meets this.
    explicit Parser(const QString &t) : s(t) {}

    std::optional<StringsDictionary> parse()
    {
        // Empty or comment-only text gives an empty dictionary rather than none; a repeated key
        // keeps its last value, since QMap::insert replaces.
        StringsDictionary dict;
        for (;;) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (i >= s.size())
                return dict;
            QString key, value;
            if (!readString(key))
                return std::nullopt;
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (i < s.size() && s[i] == QLatin1Char(';')) { // `"key";` means key = key
                ++i;
                dict.insert(key, key);
                continue;
            }
            if (i >= s.size() || s[i] != QLatin1Char('='))
                return std::nullopt;
            ++i;
            if (!skipSpaceAndComments() || !readString(value) || !skipSpaceAndComments())
                return std::nullopt;
            if (i >= s.size() || s[i] != QLatin1Char(';'))
                return std::nullopt;
            ++i;
            dict.insert(key, value);
        }
    }

private:
    const QString &s;
    // Position of the next unread character, advanced by every helper.
    qsizetype i = 0;

    // False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (i < s.size()) {
            if (s[i].isSpace()) {
                ++i;
            } else if (s.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0)
                    return false;
                i = end + 2;
            } else if (s.mid(i, 2) == QLatin1String("//")) {
                // A line comment stops before its newline, which the next pass of the loop skips
                // as space.
                while (i < s.size() && s[i] != QLatin1Char('\n'))
                    ++i;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBareChar(QChar c)
    {
        // Letters, digits and _ . $ / : - make an unquoted word, so `menu.title = OK;` reads both
        // sides without quotes.
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$')
               || c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('-');
    }

    bool readString(QString &out)
    {
        if (i >= s.size())
            return false;
        if (s[i] != QLatin1Char('"')) { // unquoted word
            const qsizetype start = i;
            while (i < s.size() && isBareChar(s[i]))
                ++i;
            // An unquoted word needs at least one character, so a stray `=` or `;` where a string
            // is expected fails here.
            if (i == start)
                return false;
            out = s.mid(start, i - start);
            return true;
        }
        ++i;
        while (i < s.size()) {
            const QChar c = s[i++];
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (i >= s.size())
                return false;
            const QChar e = s[i++];
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 'a': out += QChar(7); break;
            case 'b': out += QChar(8); break;
            case 'f': out += QChar(12); break;
            case 'v': out += QChar(11); break;
            case 'U':
            case 'u': {
                const QString hex = s.mid(i, 4);
                bool ok = false;
                const uint code = hex.toUInt(&ok, 16);
                if (!ok || hex.size() != 4)
                    return false;
                out += QChar(char16_t(code));
                i += 4;
                break;
            }
            default:
                if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) { // up to three octal digits
                    uint code = uint(e.unicode() - '0');
                    // Three octal digits at most in all: "\101" gives A (65), and in "\1018" the 8
                    // stays a plain character after the A.
                    for (int k = 0; k < 2 && i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('7'); ++k)
                        code = code * 8 + uint(s[i++].unicode() - '0');
                    out += QChar(char16_t(code));
                } else {
                    out += e; // \" \\ \' and any other character stand for themselves
                }
            }
        }
        return false; // unterminated string
    }
};

} // namespace

std::optional<StringsDictionary> parseStringsFile(const QString &text) { return Parser(text).parse(); }

std::optional<StringsDictionary> readStringsFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    QString text;
    // A UTF-16 byte-order mark in either order selects the UTF-16 decoder, which takes the byte
    // order from it; any other file is read as UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto dec = QStringDecoder(QStringDecoder::Utf16);
        text = dec(bytes);
    } else {
        text = QString::fromUtf8(bytes);
        // fromUtf8 keeps a leading byte-order mark as U+FEFF, which is neither space nor a word
        // character, so the parse would fail before the first key.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    return parseStringsFile(text);
}

} // namespace foundation
