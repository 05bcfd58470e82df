#pragma once
// Sort orderings: a key path and a comparison. Applied by the database in SQL and,
// for the same answer, in memory.
#include "platform/eo/EOKeyValueCoding.h"

#include <QList>
#include <QString>

namespace eo {

enum class EOCompare {
    Ascending,
    Descending,
    CaseInsensitiveAscending,
    CaseInsensitiveDescending,
};

struct EOSortOrdering {
    QString key; // a key or a key path through to-one relationships
    EOCompare selector = EOCompare::Ascending;

    static EOSortOrdering sortOrderingWithKey(const QString &key, EOCompare selector)
    {
        return EOSortOrdering{key, selector};
    }
    bool isAscending() const
    {
        return selector == EOCompare::Ascending || selector == EOCompare::CaseInsensitiveAscending;
    }
    bool isCaseInsensitive() const
    {
        return selector == EOCompare::CaseInsensitiveAscending || selector == EOCompare::CaseInsensitiveDescending;
    }
    bool operator==(const EOSortOrdering &) const = default;
};

using EOSortOrderings = QList<EOSortOrdering>;

// Three-way comparison of two values: absent and the null value sort first; numbers by
// value, dates by time, strings by Unicode order (case folded when caseInsensitive).
int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive);

// A stable sort by the orderings in turn. Arrays already in order are returned as they are.
EOArray sortedArrayUsingKeyOrderArray(const EOArray &array, const EOSortOrderings &orderings);
void sortArrayUsingKeyOrderArray(EOArray &array, const EOSortOrderings &orderings);

} // namespace eo
