#pragma once
// A fetch read a page at a time, in its order: the first rows at once, the next ones when they
// are asked for. Each page is one statement that starts after the last row read (by the values
// of the orderings, the primary key last: no row is skipped or read twice, and a page costs its
// own rows, not those before it). The rows are answered as stand-ins for their records: a page
// not used lately lets its records go, and they are read again by their keys (one statement per
// page) when asked for, so that a list of any length holds little more than its keys.
// Stand-ins answer values by key and key path; they are for showing and choosing rows, not for
// changing them (a change is lost with the page's records).
#include "platform/eo/EOFetchSpecification.h"

namespace eo {

class EOModelGroup;
namespace detail {
class PagedRows;
}

class EOPagedFetch {
public:
    static constexpr int kDefaultPageSize = 256;
    static constexpr qsizetype kDefaultResidentRows = 16384;

    // Rows are read in the fetch's own orderings followed by the entity's primary key, so that
    // every row has one place; the key must be a single integer attribute (raises otherwise,
    // and for an unknown entity).
    // Entities are looked up in `group` (the default model group when null).
    explicit EOPagedFetch(const EOFetchSpecification &fetchSpecification, EOModelGroup *group = nullptr,
                          int pageSize = kDefaultPageSize);
    ~EOPagedFetch();
    EOPagedFetch(const EOPagedFetch &) = delete;
    EOPagedFetch &operator=(const EOPagedFetch &) = delete;

    // The fetch as it was given, and the full order the pages follow (its orderings, then the key).
    const EOFetchSpecification &fetchSpecification() const;
    const EOSortOrderings &sortOrderings() const;
    int pageSize() const;

    // Reads the next page of `rows` rows (the page size when not positive) in one statement and
    // answers them; none once the end is reached. Raises as a fetch does.
    EOArray fetchNextPage(int rows = 0);
    // The last page read was not full: every row has been read.
    bool isComplete() const;
    qsizetype numberOfRowsRead() const;

    // About how many records the pages keep: beyond it, the pages used least lately let theirs
    // go (a page just read and not yet used first; the page in use keeps its own).
    void setResidentRows(qsizetype rows);
    int numberOfPagesHoldingRecords() const;

private:
    detail::PagedRows *m_rows;
};

} // namespace eo
