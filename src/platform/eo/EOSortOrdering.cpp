#include "platform/eo/EOSortOrdering.h"

#include "platform/eo/EOGenericRecord.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <algorithm>
#include <deque>
#include <numeric>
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
    // Texts read from the same column share their storage when they repeat.
    if (a == b && x.size() == y.size())
        return 0;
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
        return caseInsensitive ? compareCaseInsensitive(stringOf(a), stringOf(b))
                               : sign(QString::compare(stringOf(a), stringOf(b)));
    if (ta == QMetaType::Int && tb == QMetaType::Int) {
        const int x = *static_cast<const int *>(a.constData()), y = *static_cast<const int *>(b.constData());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime || ta == QMetaType::QDate || tb == QMetaType::QDate) {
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

const EOGenericRecord *plainRecord(const EOEnterpriseObject *o) { return o ? o->genericRecord() : nullptr; }

} // namespace

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool aNull = isNilKey(a);
    const bool bNull = isNilKey(b);
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    return compareNonNil(a, b, caseInsensitive);
}

namespace {

// Reads the orderings' keys of one object into `keys` (k refs): values stored in records are
// referred to where they are, the others are put in `held`, whose elements never move.
class SortKeyReader {
public:
    explicit SortKeyReader(const EOSortOrderings &orderings) : m_orderings(orderings), m_plans(size_t(orderings.size()))
    {}

    void read(const EOEnterpriseObject *o, EOValueRef *keys, std::deque<QVariant> &held)
    {
        for (qsizetype j = 0; j < m_orderings.size(); ++j) {
            QVariant scratch;
            keys[j] = readKey(o, j, scratch);
            if (keys[j].kind == EOValueRef::Kind::Variant && keys[j].variant == &scratch) {
                held.push_back(std::move(scratch));
                keys[j].variant = &held.back();
            }
        }
    }

    // The key `j` of one object; a value kept nowhere else is put in `scratch` (the answer then
    // refers to it). Nil as compareValues sees it answers Nil.
    EOValueRef readKey(const EOEnterpriseObject *o, qsizetype j, QVariant &scratch)
    {
        EOValueRef ref;
        const EOGenericRecord *record = plainRecord(o);
        if (record) {
            if (record->entity() != m_planned) {
                m_planned = record->entity();
                for (qsizetype i = 0; i < m_orderings.size(); ++i)
                    m_plans[size_t(i)] = &m_planned->keyPath(m_orderings[i].key);
            }
            ref = record->valueRefForKeyPath(*m_plans[size_t(j)], m_orderings[j].key, scratch);
        } else if (o) {
            scratch = o->valueForKeyPath(m_orderings[j].key);
            ref.kind = EOValueRef::Kind::Variant;
            ref.variant = &scratch;
        }
        return isNilRef(ref) ? EOValueRef() : ref;
    }

    // Three-way comparison of one key of two objects under its ordering (-1: x comes first).
    int compareKey(const EOValueRef &a, const EOValueRef &b, qsizetype j) const
    {
        const bool aNil = a.kind == EOValueRef::Kind::Nil, bNil = b.kind == EOValueRef::Kind::Nil;
        const int c = (aNil || bNil) ? (aNil == bNil ? 0 : (aNil ? -1 : 1))
                                     : compareNonNilRefs(a, b, m_orderings[j].isCaseInsensitive());
        return m_orderings[j].isAscending() ? c : -c;
    }

    // Whether the keys `x` come before the keys `y` under the orderings.
    bool before(const EOValueRef *x, const EOValueRef *y) const
    {
        for (qsizetype j = 0; j < m_orderings.size(); ++j)
            if (const int c = compareKey(x[j], y[j], j); c != 0)
                return c < 0;
        return false;
    }

private:
    const EOSortOrderings &m_orderings;
    const EOEntity *m_planned = nullptr;
    std::vector<const EOEntity::KeyPath *> m_plans;
};

// Whether the objects are in order already (the database sorted them the same way): each is
// compared with the one before, its keys read one by one as far as the comparison needs them.
bool inOrder(const EOArray &in, SortKeyReader &reader, qsizetype k)
{
    struct Keys {
        std::vector<EOValueRef> refs;
        std::vector<QVariant> held; // one place per key: what a key refers to stays put
        std::vector<char> read;
        const EOEnterpriseObject *object = nullptr;
    };
    auto keysFor = [&](Keys &keys, const EOEnterpriseObject *o) {
        keys.object = o;
        std::fill(keys.read.begin(), keys.read.end(), 0);
    };
    auto key = [&](Keys &keys, qsizetype j) -> const EOValueRef & {
        if (!keys.read[size_t(j)]) {
            keys.refs[size_t(j)] = reader.readKey(keys.object, j, keys.held[size_t(j)]);
            keys.read[size_t(j)] = 1;
        }
        return keys.refs[size_t(j)];
    };
    // The keys of the object and of the one before, each in turn.
    Keys both[2];
    for (Keys &keys : both)
        keys = {std::vector<EOValueRef>(size_t(k)), std::vector<QVariant>(size_t(k)), std::vector<char>(size_t(k)),
                nullptr};
    for (qsizetype i = 0; i < in.size(); ++i) {
        Keys &current = both[i & 1], &previous = both[(i & 1) ^ 1];
        keysFor(current, in[i].get());
        if (i > 0) {
            for (qsizetype j = 0; j < k; ++j) {
                const int c = reader.compareKey(key(current, j), key(previous, j), j);
                if (c < 0)
                    return false;
                if (c > 0)
                    break;
            }
        }
    }
    return true;
}

} // namespace

void sortArrayUsingKeyOrderArray(EOArray &array, const EOSortOrderings &orderings)
{
    const qsizetype n = array.size();
    if (orderings.isEmpty() || n < 2)
        return;
    // The array is read through a const view: a list shared with the caller is not copied
    // unless it has to be reordered.
    const qsizetype k = orderings.size();
    const EOArray &in = array;
    SortKeyReader reader(orderings);
    if (inOrder(in, reader, k))
        return;
    // Every key read once, then indexes sorted: key paths are not walked inside comparisons.
    std::vector<EOValueRef> keys(static_cast<size_t>(n * k));
    std::deque<QVariant> held;
    for (qsizetype i = 0; i < n; ++i)
        reader.read(in[i].get(), &keys[size_t(i * k)], held);
    std::vector<qsizetype> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](qsizetype x, qsizetype y) {
        return reader.before(&keys[size_t(x * k)], &keys[size_t(y * k)]);
    });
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
