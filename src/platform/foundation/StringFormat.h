#pragma once
// printf-style formatting of the program's texts: %@ (an object, by its description),
// %d %i %ld %u (integers), %s (text), %f %.Nf %g (numbers, always with a decimal point),
// %c, %x and %% . A directive without an argument prints nothing; extra arguments are
// ignored. Texts keep their directives, so each can be found as written.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <type_traits>

namespace foundation {

QString stringWithFormat(const QString &format, const QVariantList &args);

// One argument of the variadic forms as a QVariant (text literals become strings).
template <class T>
QVariant formatArgument(const T &value)
{
    if constexpr (std::is_convertible_v<const T &, QVariant>)
        return QVariant(value);
    else
        return QVariant::fromValue(value);
}

// Variadic form: every argument becomes a QVariant.
template <class... Args>
QString stringWithFormatArgs(const QString &format, const Args &...args)
{
    return stringWithFormat(format, QVariantList{formatArgument(args)...});
}

} // namespace foundation
