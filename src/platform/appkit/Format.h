#pragma once
// printf-style formatting of the kit's message texts: %@ (an object, by its description),
// %d %i %ld %u (integers), %s (text), %f %.Nf %g (numbers), %c, %x and %% . A directive
// without an argument prints nothing; extra arguments are ignored.
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace appkit {

QString stringWithFormat(const QString &format, const QVariantList &args);

// Variadic form: every argument becomes a QVariant.
template <class... Args>
QString stringWithFormatArgs(const QString &format, const Args &...args)
{
    return stringWithFormat(format, QVariantList{QVariant::fromValue(args)...});
}

} // namespace appkit
