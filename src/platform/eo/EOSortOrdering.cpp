#include "platform/eo/EOSortOrdering.h"

#include "platform/eo/EOGenericRecord.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <algorithm>
#include <deque>
#include <numeric>
#include <typeinfo>
#include <vector>

namespace eo {

namespace {

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

bool isNilKey(const QVariant &v) { return !v.isValid() || foundation::isNullValue(v) || v.isNull(); }

// QString::compare(x, y, Qt::CaseInsensitive) with ASCII folded inline: the library's case
// folding runs only from the first non-ASCII difference on (most names are ASCII).
int compareCaseInsensitive(QStringView x, QStringView y)
{
    const qsizetype n = std::min(x.size(), y.size());
    const char16_t *a = x.utf16(), *b = y.utf16();
    qsizetype restart = 0; // a position after an ASCII character: never inside a surrogate pair
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = a[i], d = b[i];
        if (c < 0x80 && d < 0x80) {
            if (c != d) {
                const char16_t lc = (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
                const char16_t ld = (d >= 'A' && d <= 'Z') ? char16_t(d + 32) : d;
                if (lc != ld)
                    return lc < ld ? -1 : 1;
            }
            restart = i + 1;
        } else if (c != d) {
            return sign(x.mid(restart).compare(y.mid(restart), Qt::CaseInsensitive));
        }
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

const QString &stringOf(const QVariant &v) { return *static_cast<const QString *>(v.constData()); }

// compareValues for values known not to be nil.
int compareNonNil(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString)
        return caseInsensitive ? compareCaseInsensitive(stringOf(a), stringOf(b)) : sign(QString::compare(stringOf(a), stringOf(b)));
    if (ta == QMetaType::Int && tb == QMetaType::Int) {
        const int x = *static_cast<const int *>(a.constData()), y = *static_cast<const int *>(b.constData());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime || ta == QMetaType::QDate
        || tb == QMetaType::QDate) {
        const QDateTime da = a.toDateTime(), db = b.toDateTime();
        return da < db ? -1 : (db < da ? 1 : 0);
    }
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    // Values of unrelated types: compare their texts so the order stays total.
    return sign(QString::compare(foundation::description(a), foundation::description(b),
                                 caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
}

// Nil as compareValues sees it: absent, the null value, or a null text.
bool isNilRef(const EOValueRef &r)
{
    switch (r.kind) {
    case EOValueRef::Kind::Nil: return true;
    case EOValueRef::Kind::Text: return r.text->isNull();
    case EOValueRef::Kind::Integer: return false;
    case EOValueRef::Kind::Variant: return isNilKey(*r.variant);
    }
    return true;
}

// compareNonNil for values read in place: texts and integers directly, the rest as QVariants.
int compareNonNilRefs(const EOValueRef &a, const EOValueRef &b, bool caseInsensitive)
{
    using Kind = EOValueRef::Kind;
    if (a.kind == Kind::Text && b.kind == Kind::Text)
        return caseInsensitive ? compareCaseInsensitive(*a.text, *b.text) : sign(QString::compare(*a.text, *b.text));
    if (a.kind == Kind::Integer && b.kind == Kind::Integer)
        return a.integer < b.integer ? -1 : (b.integer < a.integer ? 1 : 0);
    if (a.kind == Kind::Variant && b.kind == Kind::Variant)
        return compareNonNil(*a.variant, *b.variant, caseInsensitive);
    return compareNonNil(a.toVariant(), b.toVariant(), caseInsensitive);
}

const EOGenericRecord *plainRecord(const EOEnterpriseObject *o)
{
    return o && typeid(*o) == typeid(EOGenericRecord) ? static_cast<const EOGenericRecord *>(o) : nullptr;
}

} // namespace

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool aNull = isNilKey(a);
    const bool bNull = isNilKey(b);
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    return compareNonNil(a, b, caseInsensitive);
}

void sortArrayUsingKeyOrderArray(EOArray &array, const EOSortOrderings &orderings)
{
    const qsizetype n = array.size();
    if (orderings.isEmpty() || n < 2)
        return;
    // Read every key once, then sort indexes: key paths are not walked inside comparisons.
    // Values stored in records are referred to where they are (null: absent or the null value);
    // the others are kept in `held`, whose elements never move. The array is read through a
    // const view: a list shared with the caller is not copied unless it has to be reordered.
    const qsizetype k = orderings.size();
    const EOArray &in = array;
    std::vector<EOValueRef> keys(static_cast<size_t>(n * k));
    std::deque<QVariant> held;
    const EOEntity *planned = nullptr;
    std::vector<const EOEntity::KeyPath *> plans(static_cast<size_t>(k));
    for (qsizetype i = 0; i < n; ++i) {
        const EOEnterpriseObject *o = in[i].get();
        const EOGenericRecord *record = plainRecord(o);
        if (record && record->entity() != planned) {
            planned = record->entity();
            for (qsizetype j = 0; j < k; ++j)
                plans[size_t(j)] = &planned->keyPath(orderings[j].key);
        }
        for (qsizetype j = 0; j < k; ++j) {
            EOValueRef &ref = keys[size_t(i * k + j)];
            if (record) {
                QVariant scratch;
                ref = record->valueRefForKeyPath(*plans[size_t(j)], orderings[j].key, scratch);
                if (ref.kind == EOValueRef::Kind::Variant && ref.variant == &scratch) {
                    held.push_back(std::move(scratch));
                    ref.variant = &held.back();
                }
            } else if (o) {
                held.push_back(o->valueForKeyPath(orderings[j].key));
                ref.kind = EOValueRef::Kind::Variant;
                ref.variant = &held.back();
            }
            if (isNilRef(ref))
                ref = EOValueRef();
        }
    }
    std::vector<char> ascending(static_cast<size_t>(k)), insensitive(static_cast<size_t>(k));
    for (qsizetype j = 0; j < k; ++j) {
        ascending[size_t(j)] = orderings[j].isAscending();
        insensitive[size_t(j)] = orderings[j].isCaseInsensitive();
    }
    auto cmp = [&](qsizetype x, qsizetype y) {
        const EOValueRef *kx = &keys[size_t(x * k)], *ky = &keys[size_t(y * k)];
        for (qsizetype j = 0; j < k; ++j) {
            const EOValueRef &a = kx[j], &b = ky[j];
            const bool aNil = a.kind == EOValueRef::Kind::Nil, bNil = b.kind == EOValueRef::Kind::Nil;
            int c;
            if (aNil || bNil)
                c = aNil == bNil ? 0 : (aNil ? -1 : 1);
            else
                c = compareNonNilRefs(a, b, insensitive[size_t(j)]);
            if (c != 0)
                return ascending[size_t(j)] ? c < 0 : c > 0;
        }
        return false;
    };
    // Already in order (the database sorted the same way): one pass, nothing moves.
    bool sorted = true;
    for (qsizetype i = 1; i < n && sorted; ++i)
        sorted = !cmp(i, i - 1);
    if (sorted)
        return;
    std::vector<qsizetype> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), cmp);
    EOArray result;
    result.reserve(n);
    for (qsizetype i : idx)
        result.append(in[i]);
    array = std::move(result);
}

EOArray sortedArrayUsingKeyOrderArray(const EOArray &array, const EOSortOrderings &orderings)
{
    EOArray copy = array;
    sortArrayUsingKeyOrderArray(copy, orderings);
    return copy;
}

} // namespace eo
