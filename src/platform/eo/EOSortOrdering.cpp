#include "platform/eo/EOSortOrdering.h"

#include "platform/foundation/Value.h"

#include <QDateTime>
#include <algorithm>
#include <numeric>
#include <vector>

namespace eo {

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool aNull = !a.isValid() || foundation::isNullValue(a) || a.isNull();
    const bool bNull = !b.isValid() || foundation::isNullValue(b) || b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        const int c = QString::compare(a.toString(), b.toString(),
                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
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
    const int c = QString::compare(foundation::description(a), foundation::description(b),
                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void sortArrayUsingKeyOrderArray(EOArray &array, const EOSortOrderings &orderings)
{
    const qsizetype n = array.size();
    if (orderings.isEmpty() || n < 2)
        return;
    // Read every key once, then sort indexes: key paths are not walked inside comparisons.
    const qsizetype k = orderings.size();
    std::vector<QVariant> keys(static_cast<size_t>(n * k));
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < k; ++j)
            keys[size_t(i * k + j)] = array[i] ? array[i]->valueForKeyPath(orderings[j].key) : QVariant();
    auto cmp = [&](qsizetype x, qsizetype y) {
        for (qsizetype j = 0; j < k; ++j) {
            const EOSortOrdering &o = orderings[j];
            int c = compareValues(keys[size_t(x * k + j)], keys[size_t(y * k + j)], o.isCaseInsensitive());
            if (c != 0)
                return o.isAscending() ? c < 0 : c > 0;
        }
        return false;
    };
    std::vector<qsizetype> idx(static_cast<size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    if (std::is_sorted(idx.begin(), idx.end(), cmp))
        return;
    std::stable_sort(idx.begin(), idx.end(), cmp);
    EOArray sorted;
    sorted.reserve(n);
    for (qsizetype i : idx)
        sorted.append(array[i]);
    array = std::move(sorted);
}

EOArray sortedArrayUsingKeyOrderArray(const EOArray &array, const EOSortOrderings &orderings)
{
    EOArray copy = array;
    sortArrayUsingKeyOrderArray(copy, orderings);
    return copy;
}

} // namespace eo
