#include "platform/eo/EOPagedFetch.h"

#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOQualifiers.h"
#include "platform/foundation/Exception.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <vector>

namespace eo {

namespace detail {

// The rows of a paged fetch: per page its keys and, while it is in use, its records in an
// editing context of its own (so that letting the page go frees them). Held by the fetch and
// by every stand-in (the count is not atomic: the rows live on the thread that reads them).
class PagedRows {
public:
    PagedRows(const EOFetchSpecification &fetchSpecification, EOModelGroup *group, int pageSize);

    // The count starts at 0. EOPagedFetch takes the first reference and each allocator copy takes
    // one more, so whichever release brings the count back to 0 deletes the rows.
    void retain() { ++m_references; }
    void release()
    {
        if (--m_references == 0)
            delete this;
    }
    // Room for the stand-ins, given back with the rows.
    void *allocate(size_t bytes, size_t alignment);

    EOArray fetchNextPage(int rows);
    // The record of a row, its page read again when it had let its records go; null when the
    // row is no longer in the database.
    EOObject record(quint32 page, quint32 row);
    void setResidentRows(qsizetype rows);

    const EOFetchSpecification &given() const { return m_given; }
    const EOFetchSpecification &ordered() const { return m_ordered; }
    const QString &entityName() const { return m_given.entityName(); }
    int pageSize() const { return m_pageSize; }
    bool isComplete() const { return m_complete; }
    qsizetype rowsRead() const { return m_rowsRead; }
    int pagesHoldingRecords() const { return int(m_resident.size()); }

private:
    // `keys` lives as long as the page does. `context` and `records` are dropped together when the
    // page lets its records go, and readAgain rebuilds them. `used` holds the m_clock value of the
    // page's last record() call, and stays 0 for a page never used.
    struct Page {
        std::vector<qint64> keys;
        std::unique_ptr<EOEditingContext> context;
        EOArray records; // empty while the page holds none
        quint64 used = 0;
    };
    // Private, so that only release() can delete the rows.
    ~PagedRows() = default;
    void readAgain(quint32 index);
    // Lets the least recently used pages go (never `keep`) until the limit is met.
    void releaseBeyondLimit(qsizetype keep);
    EOArray standIns(quint32 page, qsizetype rows);

    EOFetchSpecification m_given, m_ordered;
    EOModelGroup *m_group;
    QString m_keyName;
    int m_pageSize;
    qsizetype m_residentLimit = EOPagedFetch::kDefaultResidentRows;
    // The row count of the pages listed in m_resident, kept at or under m_residentLimit when
    // possible.
    qsizetype m_residentRows = 0;
    bool m_complete = false;
    qsizetype m_rowsRead = 0;
    QVariantList m_position; // the orderings' values of the last row read
    std::vector<std::unique_ptr<Page>> m_pages;
    // Indices of the pages currently holding records, in the order they became resident.
    // releaseBeyondLimit scans it for the smallest `used`.
    std::vector<quint32> m_resident;
    quint64 m_clock = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    size_t m_chunkUsed = 0;
    long m_references = 0;
};

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// Allocates a stand-in and its control block among the rows' own memory; each copy holds the rows.
template <class T>
struct PagedRowsAllocator {
    using value_type = T;
    PagedRows *rows;
    explicit PagedRowsAllocator(PagedRows *r) : rows(r) { rows->retain(); }
    PagedRowsAllocator(const PagedRowsAllocator &other) : rows(other.rows) { rows->retain(); }
    template <class U>
    PagedRowsAllocator(const PagedRowsAllocator<U> &other) : rows(other.rows)
    {
        rows->retain();
    }
    // Retains the new rows before releasing the old ones, so assigning from an allocator that
    // holds the same rows never drops the count to 0 in between.
    PagedRowsAllocator &operator=(const PagedRowsAllocator &other)
    {
        other.rows->retain();
        rows->release();
        rows = other.rows;
        return *this;
    }
    ~PagedRowsAllocator() { rows->release(); }
    T *allocate(size_t n) { return static_cast<T *>(rows->allocate(n * sizeof(T), alignof(T))); }
    // A no-op: the memory goes back in whole chunks when PagedRows is deleted, and that only
    // happens after the last control block's allocator has released it.
    void deallocate(T *, size_t) {}
    // Two allocators are interchangeable exactly when they draw from the same rows.
    template <class U>
    bool operator==(const PagedRowsAllocator<U> &other) const
    {
        return rows == other.rows;
    }
};

// A row of a paged fetch as the lists hold it: its values are its record's, read again when
// its page let them go.
class PagedRow final : public EOEnterpriseObject {
public:
    // Holds only page and row indices. Every access goes through record(), which stamps the page
    // as used and may read it again.
    PagedRow(PagedRows *rows, quint32 page, quint32 row) : m_rows(rows), m_page(page), m_row(row) {}
    // A row no longer in the database answers an invalid QVariant for every key.
    QVariant valueForKey(const QString &key) const override
    {
        const EOObject r = m_rows->record(m_page, m_row);
        return r ? r->valueForKey(key) : QVariant();
    }
    QVariant valueForKeyPath(const QString &keyPath) const override
    {
        const EOObject r = m_rows->record(m_page, m_row);
        return r ? r->valueForKeyPath(keyPath) : QVariant();
    }
    // The value is written into the page's current record, so it is lost when the page lets its
    // records go.
    void takeValueForKey(const QVariant &value, const QString &key) override
    {
        if (const EOObject r = m_rows->record(m_page, m_row))
            r->takeValueForKey(value, key);
    }
    // Answered from the rows, so it needs no read.
    QString entityName() const override { return m_rows->entityName(); }

private:
    PagedRows *m_rows; // held by the allocator of this row's control block
    quint32 m_page, m_row;
};

} // namespace

// Raises for an unknown entity, or when the primary key is not a single integer attribute. A page
// size of 0 or less becomes 1.
PagedRows::PagedRows(const EOFetchSpecification &fetchSpecification, EOModelGroup *group, int pageSize)
    : m_given(fetchSpecification), m_ordered(fetchSpecification), m_group(group ? group : EOModelGroup::defaultGroup()),
      m_pageSize(std::max(1, pageSize))
{
    const EOEntity *entity = m_group->entityNamed(fetchSpecification.entityName());
    if (!entity)
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Entité inconnue : %1").arg(fetchSpecification.entityName()));
    const auto &key = entity->primaryKeyAttributes();
    if (key.size() != 1 || key.first()->kind() != EOAttribute::Kind::Integer)
        throw foundation::Exception(
            foundation::kInvalidArgumentException,
            QStringLiteral("Lecture par pages impossible : l'entité %1 n'a pas de clé entière unique")
                .arg(entity->name()));
    m_keyName = key.first()->name();
    // The key last makes the order total: every row has one place, and a page starts after it.
    EOSortOrderings orderings = fetchSpecification.sortOrderings();
    // If the fetch already sorts on the key, that ordering and its direction are kept. Otherwise
    // the key is appended ascending: with key "id", the orderings (name asc) become (name asc, id
    // asc).
    if (std::none_of(orderings.cbegin(), orderings.cend(), [&](const EOSortOrdering &o) { return o.key == m_keyName; }))
        orderings.append(EOSortOrdering{m_keyName, EOCompare::Ascending});
    m_ordered.setSortOrderings(orderings);
    // A default only: fetchNextPage sets its own limit on each request.
    m_ordered.setFetchLimit(m_pageSize);
}

// Bump allocation inside the current chunk. For example, with m_chunkUsed 10 and alignment 8,
// start is (10+7)&~7 = 16; the mask relies on alignment being a power of two, as alignof always
// is. A request that does not fit the rest of the chunk opens a new one of at least kChunkBytes,
// or bytes+alignment, and the old chunk's tail stays unused.
void *PagedRows::allocate(size_t bytes, size_t alignment)
{
    size_t start = (m_chunkUsed + alignment - 1) & ~(alignment - 1);
    if (m_chunks.empty() || start + bytes > kChunkBytes) {
        m_chunks.push_back(std::make_unique<std::byte[]>(std::max(kChunkBytes, bytes + alignment)));
        start = 0;
    }
    m_chunkUsed = start + bytes;
    return m_chunks.back().get() + start;
}

// Each call builds a fresh request from m_ordered with its own limit. After the first page it adds
// a keyset qualifier on m_position, joined with AND to the given qualifier when there is one.
EOArray PagedRows::fetchNextPage(int rows)
{
    if (m_complete)
        return {};
    // For example, fetchNextPage(50) with a page size of 256 reads 50 rows, and fetchNextPage(0)
    // reads 256.
    const int limit = rows > 0 ? rows : m_pageSize;
    EOFetchSpecification request = m_ordered;
    request.setFetchLimit(limit);
    if (!m_position.isEmpty()) {
        EOQualifierPtr after = std::make_shared<EOKeysetQualifier>(m_ordered.sortOrderings(), m_position);
        request.setQualifier(m_given.qualifier()
                                 ? std::make_shared<EOAndQualifier>(QList<EOQualifierPtr>{m_given.qualifier(), after})
                                 : after);
    }
    auto page = std::make_unique<Page>();
    page->context = std::make_unique<EOEditingContext>(m_group);
    page->records = page->context->objectsWithFetchSpecification(request);
    // A short page marks the end. With a limit of 256 and 100 rows left, 100 < 256 sets complete.
    // With exactly 256 left the page is full, and only the next call, reading none, sets it.
    m_complete = page->records.size() < limit;
    // An empty answer adds no Page and leaves m_position as it was.
    if (page->records.isEmpty())
        return {};
    const EOObject &last = page->records.last();
    // The position becomes the last row's value in every ordering, key last, so the next page
    // starts strictly after that row.
    m_position.clear();
    for (const EOSortOrdering &o : m_ordered.sortOrderings())
        m_position << last->valueForKeyPath(o.key);
    page->keys.reserve(size_t(page->records.size()));
    // The keys are all that readAgain needs to find the page's rows again.
    for (const EOObject &r : page->records)
        page->keys.push_back(r->valueForKey(m_keyName).toLongLong());
    const auto index = quint32(m_pages.size());
    const qsizetype read = page->records.size();
    m_pages.push_back(std::move(page));
    m_resident.push_back(index);
    m_residentRows += read;
    m_rowsRead += read;
    releaseBeyondLimit(-1);
    return standIns(index, read);
}

EOArray PagedRows::standIns(quint32 page, qsizetype rows)
{
    EOArray answer;
    answer.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i)
        answer.append(std::allocate_shared<PagedRow>(PagedRowsAllocator<PagedRow>(this), this, page, quint32(i)));
    return answer;
}

EOObject PagedRows::record(quint32 index, quint32 row)
{
    Page &page = *m_pages[index];
    // Stamped before a possible re-read. After a re-read, `records` has one entry per key, null
    // where the key was not found.
    page.used = ++m_clock;
    if (page.records.isEmpty())
        readAgain(index);
    return row < quint32(page.records.size()) ? page.records[row] : EOObject();
}

// One IN query on the page's keys, in a new editing context and with no orderings. The results are
// matched back by key so the records keep the page's row order. For example, keys (7, 3, 9), with
// 7 no longer found, give (null, record 3, record 9).
void PagedRows::readAgain(quint32 index)
{
    Page &page = *m_pages[index];
    QVariantList keys;
    keys.reserve(qsizetype(page.keys.size()));
    for (qint64 k : page.keys)
        keys << k;
    EOFetchSpecification request(
        m_given.entityName(), std::make_shared<EOKeyValueQualifier>(m_keyName, EOQualifierOperator::In, QVariant(keys)),
        {});
    auto context = std::make_unique<EOEditingContext>(m_group);
    const EOArray found = context->objectsWithFetchSpecification(request);
    QHash<qint64, EOObject> byKey;
    byKey.reserve(found.size());
    for (const EOObject &r : found)
        byKey.insert(r->valueForKey(m_keyName).toLongLong(), r);
    EOArray records;
    records.reserve(qsizetype(page.keys.size()));
    for (qint64 k : page.keys)
        records.append(byKey.value(k));
    // The page becomes resident again at the end of m_resident.
    page.context = std::move(context);
    page.records = std::move(records);
    m_resident.push_back(index);
    m_residentRows += qsizetype(page.keys.size());
    // Passing this page as `keep` stops it from being let go before its caller uses it, even when
    // its rows alone exceed the limit.
    releaseBeyondLimit(index);
}

// Each pass drops the resident page with the smallest `used` other than `keep`. The loop stops
// when no other page is left, so the resident rows can stay above the limit by keep's rows. With
// the default 16384 rows and 256-row pages, 64 full pages hold records.
void PagedRows::releaseBeyondLimit(qsizetype keep)
{
    while (m_residentRows > m_residentLimit) {
        auto victim = m_resident.end();
        for (auto it = m_resident.begin(); it != m_resident.end(); ++it)
            if (qsizetype(*it) != keep && (victim == m_resident.end() || m_pages[*it]->used < m_pages[*victim]->used))
                victim = it;
        if (victim == m_resident.end())
            return;
        Page &page = *m_pages[*victim];
        m_residentRows -= qsizetype(page.keys.size());
        // The keys stay, so readAgain can find the rows again.
        page.records = EOArray();
        page.context.reset();
        m_resident.erase(victim);
    }
}

void PagedRows::setResidentRows(qsizetype rows)
{
    // A negative limit becomes 0: every page lets its records go, and each later record() call
    // reads back only the page it needs.
    m_residentLimit = std::max<qsizetype>(0, rows);
    releaseBeyondLimit(-1);
}

} // namespace detail

EOPagedFetch::EOPagedFetch(const EOFetchSpecification &fetchSpecification, EOModelGroup *group, int pageSize)
    : m_rows(new detail::PagedRows(fetchSpecification, group, pageSize))
{
    m_rows->retain();
}

EOPagedFetch::~EOPagedFetch() { m_rows->release(); }

const EOFetchSpecification &EOPagedFetch::fetchSpecification() const { return m_rows->given(); }
const EOSortOrderings &EOPagedFetch::sortOrderings() const { return m_rows->ordered().sortOrderings(); }
int EOPagedFetch::pageSize() const { return m_rows->pageSize(); }
EOArray EOPagedFetch::fetchNextPage(int rows) { return m_rows->fetchNextPage(rows); }
bool EOPagedFetch::isComplete() const { return m_rows->isComplete(); }
qsizetype EOPagedFetch::numberOfRowsRead() const { return m_rows->rowsRead(); }
void EOPagedFetch::setResidentRows(qsizetype rows) { m_rows->setResidentRows(rows); }
int EOPagedFetch::numberOfPagesHoldingRecords() const { return m_rows->pagesHoldingRecords(); }

} // namespace eo
