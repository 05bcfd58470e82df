/*
 * A value type that the editing context's fetch reads. The constructor and factory fill the entity
 * name, qualifier and orderings, while distinct, refresh and limit start off (false, false, 0)
 * until their setters change them. Each accessor returns its stored field unchanged, so a copy of
 * a specification carries all six settings.
 */
#pragma once
// What to fetch: an entity, a condition, an order, and how to treat records already held.
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QString>

namespace eo {

class EOFetchSpecification {
public:
    EOFetchSpecification() = default;
    // Takes its arguments by value and moves them in, so a caller passing temporaries copies
    // nothing; the three flags keep their defaults.
    EOFetchSpecification(QString entityName, EOQualifierPtr qualifier, EOSortOrderings sortOrderings)
        : m_entityName(std::move(entityName)), m_qualifier(std::move(qualifier)),
          m_sortOrderings(std::move(sortOrderings))
    {}
    // Same as the constructor, but the name and orderings are copied from the caller and only the
    // qualifier is handed over by move.
    static EOFetchSpecification fetchSpecificationWithEntityName(const QString &entityName, EOQualifierPtr qualifier,
                                                                 const EOSortOrderings &sortOrderings)
    {
        return EOFetchSpecification(entityName, std::move(qualifier), sortOrderings);
    }

    const QString &entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }
    const EOQualifierPtr &qualifier() const { return m_qualifier; }
    void setQualifier(EOQualifierPtr qualifier) { m_qualifier = std::move(qualifier); }
    const EOSortOrderings &sortOrderings() const { return m_sortOrderings; }
    void setSortOrderings(const EOSortOrderings &orderings) { m_sortOrderings = orderings; }
    bool usesDistinct() const { return m_usesDistinct; }
    void setUsesDistinct(bool distinct) { m_usesDistinct = distinct; }
    // YES: records already held take the values just read; NO: they keep their in-memory values.
    bool refreshesRefetchedObjects() const { return m_refreshes; }
    void setRefreshesRefetchedObjects(bool refreshes) { m_refreshes = refreshes; }
    // 0: no limit.
    int fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(int limit) { m_fetchLimit = limit; }

private:
    QString m_entityName;
    EOQualifierPtr m_qualifier;
    EOSortOrderings m_sortOrderings;
    bool m_usesDistinct = false;
    bool m_refreshes = false;
    int m_fetchLimit = 0;
};

} // namespace eo
