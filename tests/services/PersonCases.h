#pragma once
// What the person-search tests share on every engine: a small directory, the criteria a user
// types with the persons each must list (in the list's order), and the check that reading the
// directory a page at a time gives what one fetch gives.
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOQualifiers.h"
#include "platform/eo/EOSQLExpression.h"
#include "platform/eo/EOSQLFactory.h"
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOPagedFetch.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace person_cases {

// Surnames as the directory writes them (capitals), a few in other cases, some holding the
// characters a pattern could read as wildcards; ties on the name and first name (told apart by
// the person), a first name missing, a person with two valid accounts, closed accounts.
inline QStringList fixtureStatements()
{
    return {
        "INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) VALUES "
        "(1, 'DUPONT', 'Marc'), (2, 'MARTIN', 'Paul'), (3, 'Dupont', 'Anne'), (4, 'DU%PRE', 'Léa'), "
        "(5, 'Dupond', 'Zoé'), (6, 'DU_VAL', 'Luc'), (7, 'D''ARC', 'Jeanne'), (8, 'DU*NE', 'Eve'), "
        "(9, 'DU?Y', 'Yves'), (10, 'DUXAL', 'Max'), (11, 'DUBOIS', 'Inès'), (12, 'AUGUSTIN', 'Paul'), "
        "(13, 'DUBOIX', 'Noé'), (14, 'DUPONT', 'Anne'), (15, 'DUPONT', NULL), (16, 'DUPONT', 'anne'), "
        "(17, 'MARTINEZ', 'Ana'), (18, 'DUMONT', 'Jean')",
        "INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN, CPT_VALIDE) VALUES "
        "(1, 1, 'mdupont', 'O'), (2, 2, 'pmartin', 'O'), (3, 3, 'adupont', 'O'), (4, 4, 'ldupre', 'O'), "
        "(5, 5, 'zdupond', 'O'), (6, 6, 'lduval', 'O'), (7, 7, 'jdarc', 'O'), (8, 8, 'edune', 'O'), "
        "(9, 9, 'yduy', 'O'), (10, 10, 'mduxal', 'O'), (11, 11, 'iduboisferme', 'N'), (12, 12, 'paugustin', 'O'), "
        "(13, 13, 'nduboix', 'O'), (14, 14, 'adupont2', 'O'), (15, 15, 'dupont15', 'O'), (16, 16, 'adupont4', 'O'), "
        "(17, 16, 'adupont3', 'O'), (18, 17, 'amartinez', 'O'), (19, 18, 'jdumont', 'O'), (20, 18, 'jdumont_old', 'N')",
    };
}

// Every valid account in the list's order: surname then first name ignoring case (no first name
// first), then the person, then the account.
inline QStringList everyone()
{
    return {"paugustin", "jdarc",   "ldupre",   "edune",    "yduy",     "lduval",  "nduboix", "jdumont", "zdupond",
            "dupont15",  "adupont", "adupont2", "adupont4", "adupont3", "mdupont", "mduxal",  "pmartin", "amartinez"};
}

struct Criterion {
    const char *typed;
    QStringList logins;
};

// The text typed is upper-cased and followed by "*"; "*" and "?" keep their meaning, "%", "_"
// and every other character stand for themselves, and the comparison respects case.
inline QList<Criterion> criteria()
{
    return {
        {"", everyone()},
        {"*", everyone()},
        {"martin", {"pmartin", "amartinez"}},
        {"*tin", {"paugustin", "pmartin", "amartinez"}},
        {"D*X", {"nduboix", "mduxal"}},
        {"du?ont", {"jdumont", "dupont15", "adupont2", "adupont4", "adupont3", "mdupont"}},
        {"dup", {"dupont15", "adupont2", "adupont4", "adupont3", "mdupont"}},
        {"%", {}},
        {"_", {}},
        {"du%", {"ldupre"}},
        {"du_", {"lduval"}},
        {"d'a", {"jdarc"}},
        {"d'", {"jdarc"}},
        {"dubois", {}}, // a closed account is not in the directory
        {"zzz", {}},
    };
}

// The order the search reads its pages in, the key last.
inline eo::EOSortOrderings readingOrder()
{
    using eo::EOCompare;
    return {{"nomUsuel", EOCompare::CaseInsensitiveAscending},
            {"prenom", EOCompare::CaseInsensitiveAscending},
            {"persId", EOCompare::Ascending},
            {"cptOrdre", EOCompare::Ascending}};
}

// The statements of the search's pages as the object layer writes them for `factory`: for
// patterns with and without a plain beginning, the first page and a page after a position;
// then a page read again by its keys.
inline QList<eo::EOSQLExpression> pageStatements(const eo::EOModel &model, const eo::EOSQLFactory &factory)
{
    const eo::EOEntity *entity = model.entityNamed("VOrviPersonnes");
    const auto after = std::make_shared<eo::EOKeysetQualifier>(readingOrder(), QVariantList{"DUPONT", "Anne", 14, 14});
    QList<eo::EOSQLExpression> statements;
    for (const char *pattern : {"*", "DUP*", "*TIN*", "DU?ONT*", "É*"})
        for (bool later : {false, true}) {
            eo::EOQualifierPtr q = eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@",
                                                                                 {QString::fromUtf8(pattern)});
            if (later)
                q = std::make_shared<eo::EOAndQualifier>(QList<eo::EOQualifierPtr>{q, after});
            eo::EOSQLSelectBuilder builder(entity, factory);
            statements << builder.selectExpression({"t0.CPT_ORDRE", "t0.CPT_LOGIN"}, q.get(), readingOrder(), false,
                                                   256);
        }
    QVariantList keys;
    for (int k = 1; k <= 256; ++k)
        keys << k;
    eo::EOSQLSelectBuilder builder(entity, factory);
    const auto byKeys = std::make_shared<eo::EOKeyValueQualifier>("cptOrdre", eo::EOQualifierOperator::In,
                                                                  QVariant(keys));
    statements << builder.selectExpression({"t0.CPT_ORDRE", "t0.CPT_LOGIN"}, byKeys.get(), {}, false, 0);
    return statements;
}

// The logins of `records`, in order.
inline QStringList logins(const eo::EOArray &records)
{
    QStringList l;
    for (const eo::EOObject &r : records)
        l << r->valueForKey(QStringLiteral("cptLogin")).toString();
    return l;
}

// For each order and condition, and pages of a few sizes: the pages, one after the other, give
// the rows one fetch in the complete order gives, each once; every row answers its values again
// once its page has let its records go (read again by key).
inline void expectPagesMatchOneFetch()
{
    using eo::EOCompare;
    const eo::EOSortOrderings orders[] = {
        {{"nomUsuel", EOCompare::CaseInsensitiveAscending},
         {"prenom", EOCompare::CaseInsensitiveAscending},
         {"persId", EOCompare::Ascending}},
        {{"prenom", EOCompare::CaseInsensitiveDescending}, {"nomUsuel", EOCompare::Ascending}},
        {{"prenom", EOCompare::Ascending}, {"cptLogin", EOCompare::CaseInsensitiveDescending}},
        {{"nomUsuel", EOCompare::Descending}, {"cptOrdre", EOCompare::Descending}},
    };
    const eo::EOQualifierPtr conditions[] = {
        nullptr,
        eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@", {"DU*"}),
        eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@", {"*T*"}),
    };
    for (const eo::EOSortOrderings &order : orders)
        for (const eo::EOQualifierPtr &condition : conditions)
            for (int pageSize : {1, 2, 5, 100}) {
                SCOPED_TRACE(QStringLiteral("%1 / %2 / %3")
                                 .arg(order.first().key, condition ? condition->description() : "-")
                                 .arg(pageSize)
                                 .toStdString());
                eo::EOPagedFetch fetch(eo::EOFetchSpecification("VOrviPersonnes", condition, order), nullptr, pageSize);
                eo::EOEditingContext ec;
                const QStringList whole = logins(ec.objectsWithFetchSpecification(
                    eo::EOFetchSpecification("VOrviPersonnes", condition, fetch.sortOrderings())));
                ASSERT_FALSE(whole.isEmpty());
                eo::EOArray rows;
                for (int page = 0; page <= whole.size() && !fetch.isComplete(); ++page)
                    rows.append(fetch.fetchNextPage());
                EXPECT_TRUE(fetch.isComplete());
                EXPECT_EQ(logins(rows), whole);
                EXPECT_EQ(fetch.numberOfRowsRead(), whole.size());
                EXPECT_TRUE(fetch.fetchNextPage().isEmpty());

                // The pages let their records go; the rows, visited in any order, read theirs
                // again, a page at a time.
                fetch.setResidentRows(0);
                EXPECT_EQ(fetch.numberOfPagesHoldingRecords(), 0);
                std::vector<qsizetype> visit(size_t(rows.size()));
                std::iota(visit.begin(), visit.end(), 0);
                std::shuffle(visit.begin(), visit.end(), std::mt19937(pageSize));
                for (qsizetype i : visit)
                    EXPECT_EQ(rows[i]->valueForKey("cptLogin").toString(), whole[i]);
                EXPECT_EQ(fetch.numberOfPagesHoldingRecords(), 1);
            }
}

} // namespace person_cases
