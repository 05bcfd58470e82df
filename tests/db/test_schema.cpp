// The model file against the schema, the parameter raw query, and the indexes the screens need.
#include "DbFixture.h"
#include "services/PersonCases.h"

#include "db/Database.h"
#include "platform/eo/EOOracleSQLRewriter.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>

namespace {

QJsonObject loadModel()
{
    // The model path comes from DEVADA_SOURCE_DIR. A failed open or parse records a failure and
    // returns an empty object, so later checks fail on missing values.
    QFile f(qEnvironmentVariable("DEVADA_SOURCE_DIR") + QStringLiteral("/db/DEVADA.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

} // namespace

TEST_F(DbTest, ModelFileMatchesTheSchema)
{
    const QJsonObject model = loadModel();
    EXPECT_EQ(model.value("name").toString(), "DEVADA");
    EXPECT_EQ(model.value("adaptorName").toString(), "SQLite");
    EXPECT_EQ(model.value("connectionDictionary").toObject().value("databaseFile").toString(), "devada-demo.sqlite");

    // attributesOf is filled for every entity in the first loop before relationships are checked
    // in the second, because a destination may come later in the array.
    QHash<QString, QSet<QString>> attributesOf;
    const QJsonArray entities = model.value("entities").toArray();
    for (const QJsonValue &ev : entities) {
        const QJsonObject e = ev.toObject();
        const QString name = e.value("name").toString();
        SCOPED_TRACE(name.toStdString());
        QSet<QString> columns;
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(e.value("externalName").toString())));
        while (q.next())
            columns.insert(q.value(1).toString().toUpper());
        // ASSERT ends the whole test here, so an entity without a table skips every remaining
        // check.
        ASSERT_FALSE(columns.isEmpty()) << "no table or view " << e.value("externalName").toString().toStdString();
        for (const QJsonValue &av : e.value("attributes").toArray()) {
            const QJsonObject a = av.toObject();
            EXPECT_TRUE(columns.contains(a.value("columnName").toString().toUpper()))
                << a.value("name").toString().toStdString();
            const QString cls = a.value("valueClassName").toString();
            // Only these four value classes are accepted, and string attributes must also have a
            // positive width.
            EXPECT_TRUE(QStringList({"NSString", "NSNumber", "NSDecimalNumber", "NSCalendarDate"}).contains(cls));
            if (cls == "NSString") {
                EXPECT_GT(a.value("width").toInt(), 0) << a.value("name").toString().toStdString();
            }
            attributesOf[name].insert(a.value("name").toString());
        }
        for (const QJsonValue &k : e.value("primaryKeyAttributes").toArray())
            EXPECT_TRUE(attributesOf[name].contains(k.toString()));
        EXPECT_FALSE(e.value("primaryKeyAttributes").toArray().isEmpty());
    }
    for (const QJsonValue &ev : entities) {
        const QJsonObject e = ev.toObject();
        for (const QJsonValue &rv : e.value("relationships").toArray()) {
            const QJsonObject r = rv.toObject();
            const QString destination = r.value("destination").toString();
            SCOPED_TRACE((e.value("name").toString() + "." + r.value("name").toString()).toStdString());
            ASSERT_TRUE(attributesOf.contains(destination));
            // Each join needs its source attribute on this entity and its destination attribute on
            // the destination entity.
            ASSERT_FALSE(r.value("joins").toArray().isEmpty());
            for (const QJsonValue &jv : r.value("joins").toArray()) {
                EXPECT_TRUE(attributesOf[e.value("name").toString()].contains(
                    jv.toObject().value("sourceAttribute").toString()));
                EXPECT_TRUE(attributesOf[destination].contains(jv.toObject().value("destinationAttribute").toString()));
            }
        }
    }
    // The entities and key paths the screens name.
    for (const char *e : {"Parametres", "OrviDroitLogin", "VOrviDroitCompte", "VOrviPersonnes", "OrviFormationAnnee",
                          "VOrviHabilitationArbre", "VOrviAutorisationArbre", "VOrviFormationHabilitation",
                          "OrviDroitDiplome", "OrviDroitPreference", "OrviFormationVocation"})
        EXPECT_TRUE(attributesOf.contains(e)) << e;
    for (const char *a : {"ddipStatistiques", "ddipMaquettes", "ddipIpedagogiques", "ddipGroupes", "ddipExamens",
                          "ddipEdt", "ddipBilan", "ddipCharges", "ddipComplements"})
        EXPECT_TRUE(attributesOf["OrviDroitDiplome"].contains(a)) << a;

    // The procedures, with lower-case argument names, all registered.
    const QStringList expected = {"pLmdInsDlock",           "pLmdUpdDlock",          "pLmdInsDmouchard",
                                  "pLmdInsDlogin",          "pLmdUpdDlogin",         "pLmdDelDlogin",
                                  "pLmdTrmntDdiplome",      "pLmdDelDdiplome",       "pLmdUpdDpreference",
                                  "pLmdApercuReconduction", "pLmdReconduireDdiplome"};
    QStringList names;
    for (const QJsonValue &pv : model.value("storedProcedures").toArray()) {
        const QJsonObject p = pv.toObject();
        names << p.value("name").toString();
        // Both the model name and the external name must resolve in the procedure registry.
        EXPECT_NE(eo::sqliteProcedureNamed(p.value("name").toString()), nullptr);
        EXPECT_NE(eo::sqliteProcedureNamed(p.value("externalName").toString()), nullptr);
        for (const QJsonValue &av : p.value("arguments").toArray()) {
            const QString arg = av.toObject().value("name").toString();
            EXPECT_EQ(arg, arg.toLower());
            // Each argument name must be lower-case, and its direction one of in, out or inout.
            EXPECT_TRUE(QStringList({"in", "out", "inout"}).contains(av.toObject().value("direction").toString()));
        }
    }
    EXPECT_EQ(names, expected);
}

TEST_F(DbTest, LoginInsertAcceptsExactlyTheModelWidths)
{
    loadFixture();
    // QHash::operator[] gives 0 for an attribute missing from the model, which would build an
    // empty string for that field.
    QHash<QString, int> width;
    for (const QJsonValue &ev : loadModel().value("entities").toArray())
        if (ev.toObject().value("name").toString() == "OrviDroitLogin")
            for (const QJsonValue &av : ev.toObject().value("attributes").toArray())
                width[av.toObject().value("name").toString()] = av.toObject().value("width").toInt();
    // Each field fills its model width exactly. For example, width 8 gives "llllllll", and the
    // loop below tries nine characters.
    const QVariantMap fits = {{"dlogkey", 0},
                              {"dloglogin", QString(width["dlogLogin"], 'l')},
                              {"dlognom", QString(width["dlogNom"], 'N')},
                              {"dlogprenom", QString(width["dlogPrenom"], 'p')},
                              {"dlogvalide", "O"}};
    for (const char *field : {"dloglogin", "dlognom", "dlogprenom"}) {
        QVariantMap tooLong = fits;
        // Only one field is one character too long at a time, so each refusal comes from that
        // field alone.
        tooLong[field] = tooLong[field].toString() + "x";
        try {
            call("pLmdInsDlogin", tooLong);
            ADD_FAILURE() << field;
        } catch (const foundation::Exception &e) {
            EXPECT_TRUE(e.reason().startsWith("DEV-20005: ")) << e.reason().toStdString();
        }
    }
    EXPECT_NO_THROW(call("pLmdInsDlogin", fits));
}

TEST_F(DbTest, ParameterRawQueryRunsUnchanged)
{
    loadFixture();
    // The two-argument arg fills %1 and %2 in one pass.
    const QString sql = QStringLiteral("select param_value from %1 where param_key = '%2'")
                            .arg("MERIS.MERIS_PARAMETRES", "KEVA_USER");
    EXPECT_EQ(eo::rewriteOracleSQLForSQLite(sql), sql);
    EXPECT_EQ(rows(sql), (QList<QVariantList>{{"NON"}}));
    // Two keys come back from the ORVI_DROITS_AUTORISATION parameter.
    EXPECT_EQ(rows("select param_value from MERIS.MERIS_PARAMETRES where param_key = 'ORVI_DROITS_AUTORISATION'"),
              (QList<QVariantList>{{"dupont"}, {"martin"}}));
    // Attaching twice is harmless.
    EXPECT_NO_THROW(devada::db::attachSchemas(db));
}

TEST_F(DbTest, ConditionsOfTheScreensUseIndexes)
{
    // Each statement is the SQL of a condition the program fetches with; none may scan a table.
    const QStringList statements = {
        "SELECT * FROM V_ORVI_HABILITATION_ARBRE WHERE (ANNEE = 0 OR ANNEE = 2024) AND PERE = 'D1' AND NIVEAU <= 2 AND LMD = 'O'",
        "SELECT * FROM V_ORVI_AUTORISATION_ARBRE WHERE DROIT = 3 AND ANNEE = 2024 AND PERE = 'D1' AND NIVEAU <= 2 AND LMD = 'O'",
        "SELECT t0.* FROM ORVI_DROIT_DIPLOME t0 JOIN ORVI_FORMATION_HABILITATION t1 ON t0.FHAB_KEY = t1.FHAB_KEY "
        "WHERE t1.FSPN_KEY = 1000 AND t0.FANN_KEY = 2024",
        "SELECT * FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 3 AND FANN_KEY = 2024",
        "SELECT t0.* FROM V_ORVI_FORMATION_HABILITATION t0 JOIN ORVI_FORMATION_HABILITATION t1 ON t0.FHAB_KEY = t1.FHAB_KEY "
        "WHERE t0.FSPN_KEY = 1000 AND t0.FANN_KEY = 2024 AND t1.FHAB_OUVERT = 'O'",
        "SELECT * FROM V_ORVI_PERSONNES WHERE NOM_USUEL >= 'DUP' AND NOM_USUEL < 'DUQ' AND NOM_USUEL COLLATE NOCASE >= 'dup' "
        "AND NOM_USUEL COLLATE NOCASE < 'duq'",
        "SELECT * FROM V_ORVI_DROIT_COMPTE WHERE CPT_LOGIN = 'dupont' OR CPT_LOGIN = 'DUPONT'",
        "SELECT * FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'dupont' OR DLOG_LOGIN = 'DUPONT' AND DLOG_VALIDE = 'O'",
        "SELECT * FROM ORVI_DROIT_LOGIN WHERE DLOG_VALIDE = 'O'",
        "SELECT * FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY > 0 ORDER BY DLOG_NOM COLLATE NOCASE, DLOG_PRENOM COLLATE NOCASE, "
        "DLOG_LOGIN COLLATE NOCASE",
        "SELECT * FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = 0",
        "SELECT * FROM MERIS_PARAMETRES WHERE PARAM_KEY = 'KEVA_USER'",
        "SELECT * FROM ORVI_FORMATION_VOCATION WHERE FVOC_VALIDITE = 'O' ORDER BY FVOC_CODAGE COLLATE NOCASE",
        "SELECT * FROM V_ORVI_HABILITATION_ARBRE WHERE CODE = '1000'",
    };
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("EXPLAIN QUERY PLAN " + sql)) << sql.toStdString();
        // Column 3 of each EXPLAIN QUERY PLAN row is its readable detail text.
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        // Reading a subquery's own (indexed) results is not a table scan.
        QStringList coroutines;
        // "CO-ROUTINE " is 11 characters, so mid(11) leaves the subquery's name.
        for (const QString &step : plan)
            if (step.startsWith("CO-ROUTINE "))
                coroutines << step.mid(11);
        // A step fails when it scans without an index. Constant-row scans are exempt, and so are
        // scans whose name after "SCAN " (5 characters) is one of the subqueries listed above.
        for (const QString &step : plan)
            EXPECT_FALSE(step.startsWith("SCAN ") && !step.contains("INDEX") && !step.startsWith("SCAN CONSTANT")
                         && !coroutines.contains(step.mid(5)))
                << sql.toStdString() << "\n"
                << plan.join('\n').toStdString();
    }
}

// The person search reads each page from the directory's sorted index and the accounts' index
// alone, whatever the pattern and wherever the page starts: no table scanned, nothing sorted
// apart. A page read again by its keys goes by the keys.
TEST_F(DbTest, PagesOfThePersonSearchComeFromTheIndexesInTheirOrder)
{
    const QJsonDocument json(loadModel());
    // The model is turned back into JSON bytes and loaded as an EOModel, so the page statements
    // are built from the model file.
    const auto model = eo::EOModel::modelWithJSON(json.toJson(), QStringLiteral("DEVADA"));
    const QList<eo::EOSQLExpression> statements = person_cases::pageStatements(*model,
                                                                               eo::EOSQLiteSQLFactory::shared());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const eo::EOSQLExpression &x = statements[i];
        QSqlQuery q(db);
        // The statement is prepared and bound so the plan is the one for the statement with its
        // real bindings.
        ASSERT_TRUE(q.prepare("EXPLAIN QUERY PLAN " + x.statement())) << x.statement().toStdString();
        for (const QVariant &v : x.bindings())
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        const QString text = plan.join('\n');
        // The last statement is the page read again by its keys, and it must search the accounts
        // by integer primary key.
        if (i == statements.size() - 1) {
            EXPECT_TRUE(text.contains("SEARCH c USING INTEGER PRIMARY KEY")) << text.toStdString();
            continue;
        }
        // Every other page must read both covering indexes, with no temporary B-tree, meaning no
        // separate sort, and no Bloom filter.
        EXPECT_TRUE(text.contains("USING COVERING INDEX ORVI_INDIVIDU_TRI")
                    && text.contains("USING COVERING INDEX ORVI_COMPTE_PERS") && !text.contains("TEMP B-TREE")
                    && !text.contains("BLOOM"))
            << x.statement().toStdString() << "\n"
            << text.toStdString();
    }
}
