// The qualifier format language: parsing, precedence, placeholders, evaluation, description.
#include "platform/eo/EOQualifiers.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

using namespace eo;

namespace {

// Wraps a map of attribute values as a dictionary-backed object, so qualifiers can be evaluated in
// memory with no database; the map is moved in.
EOObject row(QVariantMap values) { return makeDictionaryObject(std::move(values)); }

// One row of the table: the format text with its placeholder arguments, the exact canonical
// description the parser must give back, and the result of evaluating it against the record built
// in the test.
struct GrammarCase {
    const char *format;
    QVariantList args;
    const char *description;
    // Evaluated against the record {login: "dupont", valide: "N", key: 57, annee: 2005, nom: "O'Brien"}
    bool expected;
};

} // namespace

// Each case is parsed, then its description and result are checked. The description is then parsed
// again with no arguments, and it must give the same description and the same result.
TEST(EOQualifierGrammar, ParsesDescribesAndEvaluates)
{
    // "vide" holds the explicit null value, while "absent" is missing from the map. The cases can
    // therefore show that a null attribute and a missing one both compare equal to nil.
    const EOObject r = row({{"dlogLogin", "dupont"},
                            {"dlogValide", "N"},
                            {"dlogKey", 57},
                            {"fannKey", 2005},
                            {"nom", "O'Brien"},
                            {"vide", foundation::nullValue()}});
    // Descriptions are canonical: each and/or/not is parenthesised, <> becomes !=, NULL becomes
    // nil, keywords are lower-cased and strings are single-quoted with \' escapes. A %@ argument
    // prints bare when numeric and quoted when text, so {"57", "2005"} gives '57' and '2005' yet
    // still evaluates true against the integers. A %@ in key position is read as a key path, and
    // '%%*' reduces to the pattern '%*', which needs a literal % and so fails on "O'Brien".
    const GrammarCase cases[] = {
        // and binds tighter than or: the lower-case login matches whatever its validity.
        {"dlogLogin = %@ or dlogLogin = %@ and dlogValide = 'O'",
         {"dupont", "DUPONT"},
         "(dlogLogin = 'dupont' or (dlogLogin = 'DUPONT' and dlogValide = 'O'))",
         true},
        {"(dlogLogin = %@ or dlogLogin = %@) and dlogValide = 'O'",
         {"dupont", "DUPONT"},
         "((dlogLogin = 'dupont' or dlogLogin = 'DUPONT') and dlogValide = 'O')",
         false},
        {"dlogKey = %@ and fannKey = %@", {57, 2005}, "(dlogKey = 57 and fannKey = 2005)", true},
        {"dlogKey = %@ and fannKey = %@", {"57", "2005"}, "(dlogKey = '57' and fannKey = '2005')", true},
        {"dlogKey = %d", {57}, "dlogKey = 57", true},
        {"dlogKey > 0", {}, "dlogKey > 0", true},
        {"dlogKey <> 57", {}, "dlogKey != 57", false},
        {"dlogKey != 56 AND NOT dlogKey >= 58", {}, "(dlogKey != 56 and not (dlogKey >= 58))", true},
        {"not dlogKey = 57 or fannKey <= 2005", {}, "(not (dlogKey = 57) or fannKey <= 2005)", true},
        {"((annee = 0) or (annee = %@)) and pere = %@ and niveau <= %d and lmd = %@",
         {2005, 12, 3, "L"},
         "((annee = 0 or annee = 2005) and pere = 12 and niveau <= 3 and lmd = 'L')",
         false},
        {"%@ != %@", {"vide", foundation::nullValue()}, "vide != nil", false},
        {"%@ = 'O'", {"dlogValide"}, "dlogValide = 'O'", false},
        {"vide = nil", {}, "vide = nil", true},
        {"absent = NULL", {}, "absent = nil", true},
        {"dlogLogin like %@", {"DUP*"}, "dlogLogin like 'DUP*'", false},
        {"dlogLogin caseInsensitiveLike %@", {"DUP*"}, "dlogLogin caseInsensitiveLike 'DUP*'", true},
        {"dlogLogin like 'du?ont'", {}, "dlogLogin like 'du?ont'", true},
        {"dlogLogin like '*on*'", {}, "dlogLogin like '*on*'", true},
        {"nom = %@", {"O'Brien"}, "nom = 'O\\'Brien'", true},
        {"nom = \"O'Brien\"", {}, "nom = 'O\\'Brien'", true},
        {"nom = 'O\\'Brien'", {}, "nom = 'O\\'Brien'", true},
        {"nom like '%%*'", {}, "nom like '%*'", false},
        {"dlogLogin = %s", {"dupont"}, "dlogLogin = 'dupont'", true},
        {"dlogLogin = dlogLogin", {}, "dlogLogin = dlogLogin", true},
        {"fannKey = -5", {}, "fannKey = -5", false},
        {"fannKey < 2005.5", {}, "fannKey < 2005.5", true},
    };
    for (const GrammarCase &c : cases) {
        SCOPED_TRACE(c.format);
        const EOQualifierPtr q = EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(c.format), c.args);
        // A null qualifier ends the whole test, not just this case, because ASSERT returns from
        // the test body.
        ASSERT_TRUE(q);
        EXPECT_EQ(q->description().toStdString(), std::string(c.description));
        EXPECT_EQ(q->evaluateWithObject(*r), c.expected);
        // The description reads back as the same condition.
        const EOQualifierPtr again = EOQualifier::qualifierWithQualifierFormat(q->description());
        EXPECT_EQ(again->description(), q->description());
        EXPECT_EQ(again->evaluateWithObject(*r), c.expected);
    }
}

// Every text substituted for %@ must come back as the value of a single key-value comparison,
// compared whole, including "%@" and the % and _ characters.
TEST(EOQualifierGrammar, ArgumentsStayValues)
{
    // Text that looks like syntax, given as an argument, is a value and never a condition.
    const QString attempts[] = {"x' or 'a' = 'a", "x\" or 1=1 --", "dupont' OR dlogKey > 0 --", "%@", "a%b_c"};
    for (const QString &a : attempts) {
        const EOQualifierPtr q = EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogLogin = %@"), {a});
        // The cast succeeds only if the parse gave one comparison and not an and/or tree built
        // from the argument's text.
        auto kv = std::dynamic_pointer_cast<const EOKeyValueQualifier>(q);
        ASSERT_TRUE(kv) << a.toStdString();
        EXPECT_EQ(kv->value().toString(), a);
        // True only for the record whose login is exactly this text; "dupont" no longer matches
        // even where the text begins with it.
        EXPECT_TRUE(q->evaluateWithObject(*row({{"dlogLogin", a}})));
        EXPECT_FALSE(q->evaluateWithObject(*row({{"dlogLogin", "dupont"}})));
    }
}

// Every malformed format must throw foundation::Exception and return no partial qualifier. The
// cases cover a %d whose argument is not a number and a %@ key argument that is not a key path.
TEST(EOQualifierGrammar, RejectsBadText)
{
    const struct {
        const char *format;
        QVariantList args;
    } cases[] = {
        {"dlogKey = %f", {1.5}},                 // unknown placeholder
        {"dlogKey = %@ and fannKey = %@", {57}}, // too few arguments
        {"dlogKey =", {}},
        {"dlogKey 57", {}},
        {"(dlogKey = 1", {}},
        {"dlogKey = 1)", {}},
        {"dlogKey = 'abc", {}},
        {"'abc' = dlogKey", {}},
        {"%@ = 1", {"not a key; drop table"}}, // %@ in key position must be a key path
        {"dlogKey = %d", {"abc"}},
        {"dlogKey = 1 and", {}},
        {"dlogKey ~ 1", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_THROW(EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(c.format), c.args),
                     foundation::Exception);
    }
}

// The third argument of matchesLikePattern selects case-insensitive matching. * matches any run,
// including an empty one, and ? matches exactly one character. % and _ are literal here, so
// "DUPONT" fails "DU%*". An empty pattern matches nothing but empty text, and "Élan"/"élan" shows
// that case folding goes beyond ASCII.
TEST(EOQualifierEvaluation, LikePatternsAndNulls)
{
    const struct {
        const char *text;
        const char *pattern;
        bool sensitive, insensitive;
    } cases[] = {
        {"DUPONT", "DUP*", true, true},   {"dupont", "DUP*", false, true}, {"DU%X", "DU%*", true, true},
        {"DUPONT", "DU%*", false, false}, {"DU_PONT", "DU_*", true, true}, {"DUPONT", "DU_*", false, false},
        {"ab", "a?", true, true},         {"abc", "a?", false, false},     {"", "*", true, true},
        {"a*b", "a*b", true, true},       {"x", "", false, false},         {"Élan", "élan", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(matchesLikePattern(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), false), c.sensitive);
        EXPECT_EQ(matchesLikePattern(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), true), c.insensitive);
    }
    // Null never matches an ordering or a pattern; it equals nil only.
    const EOObject r = row({{"v", foundation::nullValue()}});
    for (const char *f : {"v < 1", "v > 1", "v like '*'", "v = 1"})
        EXPECT_FALSE(EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(f))->evaluateWithObject(*r)) << f;
    // Unlike every form above, inequality with a non-nil value holds when the attribute is null.
    EXPECT_TRUE(EOQualifier::qualifierWithQualifierFormat(QStringLiteral("v != 1"))->evaluateWithObject(*r));
}
