#pragma once
// Values carried between the layers. Every "object" is a QVariant:
//  - absent (nil) is an invalid QVariant;
//  - the null value is a QVariant holding NullValue, distinct from absent;
//  - everything else is an ordinary QVariant (string, integer, double, date, list, map, ...).
#include <QMetaType>
#include <QVariant>

namespace foundation {

// The platform's null object: a value that stands for "nothing" inside collections.
struct NullValue {
    bool operator==(const NullValue &) const { return true; }
};

QVariant nullValue();
bool isNullValue(const QVariant &v);
inline bool isAbsent(const QVariant &v) { return !v.isValid(); }

// nil, the null value, "", "<null>", "NaN" and "*nil*" (exact comparison) read as empty.
bool isEmptyLike(const QVariant &v);

// The integer a text starts with, read as the C library reads it: optional spaces and sign,
// then digits; 0 when it starts with no number; saturated at the int limits.
int leadingInteger(const QString &text);
// The decimal number a text starts with (fraction and exponent allowed); 0 when none.
double leadingDouble(const QString &text);

// Text of a value as formats print it: absent prints "(null)", the null value "<null>".
QString description(const QVariant &v);

} // namespace foundation

Q_DECLARE_METATYPE(foundation::NullValue)
