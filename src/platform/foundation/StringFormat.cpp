/*
 * Builds a string from a printf-style format, with %@ printing an argument's description. Each
 * directive is read as flags, width, precision and length modifiers, then a conversion. The
 * arguments are taken in order, one per recognised conversion. Missing arguments read as an
 * invalid QVariant. Numbers are printed independently of the locale.
 */
#include "platform/foundation/StringFormat.h"

#include "platform/foundation/Value.h"

#include <charconv>

namespace foundation {

namespace {
// Numbers as printf prints them (exact rounding), but always with a decimal point: the
// process locale (French on the workstations) must not turn it into a comma.
QString printfNumber(double value, char conversion, int precision)
{
    // OR-ing 0x20 lower-cases an ASCII letter, so F, E and G choose the same format as f, e and g
    // and only upper-case the result.
    const char lower = char(conversion | 0x20);
    const std::chars_format format = lower == 'f'   ? std::chars_format::fixed
                                     : lower == 'e' ? std::chars_format::scientific
                                                    : std::chars_format::general;
    char buffer[512];
    // Capping the precision at 100 keeps the digits within the buffer; if to_chars still fails,
    // the piece is empty.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, qMin(precision, 100));
    QString out = QString::fromLatin1(buffer, r.ec == std::errc() ? r.ptr - buffer : 0);
    return conversion == lower ? out : out.toUpper();
}
} // namespace

QString stringWithFormat(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // A % that is the last character is copied as it stands.
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        // Flags, width and precision, then length modifiers, then the conversion.
        int j = i + 1;
        QString flags;
        while (j < n && QStringLiteral("-+ #0").contains(format.at(j)))
            flags += format.at(j++);
        int width = 0;
        while (j < n && format.at(j).isDigit())
            width = width * 10 + format.at(j++).digitValue();
        int precision = -1;
        if (j < n && format.at(j) == u'.') {
            precision = 0;
            ++j;
            while (j < n && format.at(j).isDigit())
                precision = precision * 10 + format.at(j++).digitValue();
        }
        // Length modifiers are skipped: the conversion alone decides how the QVariant is read.
        while (j < n && QStringLiteral("hlqLzjt").contains(format.at(j)))
            ++j;
        // A directive cut off by the end of the format is copied literally, from its % on.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conv = format.at(j);
        if (conv == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // Past the last argument, %d reads an invalid QVariant and prints 0.
        const QVariant arg = next < args.size() ? args.at(next) : QVariant();
        QString piece;
        switch (conv.unicode()) {
        case '@': piece = description(arg); break;
        case 'd':
        case 'i': piece = QString::number(arg.toLongLong()); break;
        case 'u': piece = QString::number(arg.toULongLong()); break;
        case 'x':
        case 'X':
            // A negative value keeps its minus sign: -255 gives "-ff".
            piece = QString::number(arg.toLongLong(), 16);
            if (conv == u'X')
                piece = piece.toUpper();
            break;
        case 's':
        case 'S':
            piece = arg.toString();
            if (precision >= 0)
                piece.truncate(precision);
            break;
        case 'c':
            // A text gives its first character; anything else is read as a UTF-16 code unit.
            piece = arg.typeId() == QMetaType::QString ? arg.toString().left(1) : QString(QChar(arg.toInt()));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': piece = printfNumber(arg.toDouble(), conv.toLatin1(), precision < 0 ? 6 : precision); break;
        default:
            // Unknown directive: kept as written, consuming no argument.
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Only a recognised conversion consumes an argument; %% and unknown directives leave next
        // unchanged.
        ++next;
        // The + flag applies only to signed decimal and floating conversions, never to u, x or s.
        if (flags.contains(u'+') && QStringLiteral("diFfeEgG").contains(conv) && !piece.startsWith(u'-'))
            piece.prepend(u'+');
        // Zero padding goes after the sign: "%05d" with -42 keeps "-", pads "42" to "0042" and
        // gives "-0042".
        if (piece.size() < width) {
            if (flags.contains(u'-'))
                piece = piece.leftJustified(width);
            else if (flags.contains(u'0') && conv != u'@' && conv != u's') {
                const bool neg = piece.startsWith(u'-') || piece.startsWith(u'+');
                const QString sign = neg ? piece.left(1) : QString();
                piece = sign + piece.mid(neg ? 1 : 0).rightJustified(width - int(sign.size()), u'0');
            } else
                piece = piece.rightJustified(width);
        }
        out += piece;
        // Resuming from j lets the loop's ++i continue just after the conversion.
        i = j;
    }
    return out;
}

} // namespace foundation
