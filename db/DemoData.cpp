// Deterministic demo data: a French university with its person directory, its diplomas
// over ten academic years, staff logins with their rights, preferences and history.
#include "db/Database.h"
#include "db/Sql.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QVector>
#include <pwd.h>
#include <unistd.h>

namespace devada::db {
using namespace detail;

namespace {

// splitmix64: the same numbers on every platform and library.
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    // splitmix64 step: the state only advances by a fixed odd constant, and the output is that
    // state mixed by two multiply-xorshift rounds and a final xorshift.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Maps a draw into [0, n) by remainder. For n <= 0 it returns 0 without drawing, so the
    // sequence does not advance; the rows that follow depend on this.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) that is exactly
    // representable.
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    // One draw per call, whatever p is.
    bool chance(double p) { return unit() < p; }
    template <typename T>
    const T &pick(const QList<T> &list)
    {
        // One draw per call, via below on the list's size.
        return list[below(int(list.size()))];
    }

private:
    quint64 m_state;
};

// Accented surnames are kept for the directory; asciiLower strips the accents when logins are
// built from them.
const QStringList kSurnames =
    QStringLiteral(
        "MARTIN BERNARD THOMAS PETIT ROBERT RICHARD DURAND DUBOIS MOREAU LAURENT SIMON MICHEL LEFÈVRE LEROY "
        "ROUX DAVID BERTRAND MOREL FOURNIER GIRARD BONNET DUPONT DUPOND LAMBERT FONTAINE ROUSSEAU VINCENT MULLER "
        "LEFEBVRE FAURE ANDRÉ MERCIER BLANC GUÉRIN BOYER GARNIER CHEVALIER FRANÇOIS LEGRAND GAUTHIER GARCIA "
        "PERRIN ROBIN CLÉMENT MORIN NICOLAS HENRY ROUSSEL MATHIEU GAUTIER MASSON MARCHAND DUVAL DENIS DUMONT "
        "LEMAIRE NOËL MEYER DUFOUR MEUNIER BRUN BLANCHARD GIRAUD JOLY RIVIÈRE LUCAS BRUNET GAILLARD BARBIER "
        "ARNAUD MARTINEZ GÉRARD ROCHE RENARD SCHMITT ROY LEROUX COLIN VIDAL CARON PICARD ROGER FABRE AUBERT "
        "LEMOINE RENAUD DUMAS LACROIX OLIVIER PHILIPPE BOURGEOIS PIERRE BENOÎT REY LECLERC PAYET ROLLAND "
        "LECLERCQ GUILLAUME LECOMTE LOPEZ DUPUY GUILLOT HUBERT BERGER CARPENTIER SANCHEZ DUPUIS MOULIN LOUIS "
        "DESCHAMPS HUET VASSEUR PEREZ BOUCHER FLEURY ROYER KLEIN JACQUET ADAM POIRIER MARTY AUBRY GUYOT CARRÉ "
        "CHARLES RENAULT CHARPENTIER MÉNARD MAILLARD BARON BERTIN BAILLY HERVÉ SCHNEIDER FERNANDEZ COLLET LÉGER "
        "BOUVIER JULIEN PRÉVOST MILLET PERROT DANIEL COUSIN GERMAIN BRETON BESSON LANGLOIS RÉMY PELLETIER "
        "LÉVÊQUE PERRIER LEBLANC BARRÉ LEBRUN MARCHAL WEBER MALLET HAMON BOULANGER JACOB MONNIER MICHAUD "
        "RODRIGUEZ GUICHARD GILLET ÉTIENNE GRONDIN POULAIN TESSIER CHAUVIN BOUCHET GAY LEMAÎTRE MARÉCHAL "
        "HUMBERT REYNAUD ANTOINE HOARAU PERRET BARTHÉLEMY CORDIER PICHON LEJEUNE GILBERT LAMY DELAUNAY PASQUIER "
        "CARLIER LAPORTE NGUYEN TRAN BENALI HADDAD DIALLO TRAORÉ KOWALSKI OLIVEIRA")
        .split(QLatin1Char(' '));
// Prefixed to 4% of surnames: "DE LA " with "FONTAINE" gives "DE LA FONTAINE".
const QStringList kParticles = {QStringLiteral("LE "), QStringLiteral("DE "), QStringLiteral("DA "),
                                QStringLiteral("DE LA "), QStringLiteral("DU ")};
const QStringList kFirstNames =
    QStringLiteral(
        "Marie Jean Pierre Michel André Philippe Nathalie Isabelle Sylvie Catherine Françoise Christine "
        "Monique Valérie Sophie Anne Sandrine Céline Julie Camille Léa Manon Chloé Emma Inès Zoé Clémence "
        "Hélène Élodie Aurélie Agnès Brigitte Martine Nicolas Julien Thomas Antoine Alexandre Maxime Hugo Lucas "
        "Louis Paul Arthur Raphaël Théo Mathieu François Laurent Olivier Stéphane Christophe Sébastien "
        "Frédéric Éric David Patrick Bernard Gérard Thierry Yves Benoît Jérôme Cédric Guillaume Noémie "
        "Margaux Océane Anaïs Mélanie Karima Fatima Mohamed Yasmine Mehdi Youssef Ana Jean-Pierre "
        "Jean-Luc Marie-Claire Marie-Hélène Anne-Sophie Jean-François Pierre-Yves Marie-Christine")
        .split(QLatin1Char(' '));

// A training domain. mentions supplies the title words of its diplomas and specialisations.
struct Domaine {
    const char *code;
    const char *libelle;
    QStringList mentions;
};
const QList<Domaine> kDomaines = {
    {"ALL", "Arts, Lettres, Langues",
     QStringLiteral("Lettres modernes|Lettres classiques|Langues étrangères appliquées|Anglais|Espagnol|Allemand|"
                    "Arts plastiques|Musicologie|Arts du spectacle|Sciences du langage")
         .split(QLatin1Char('|'))},
    {"DEG", "Droit, Économie, Gestion",
     QStringLiteral("Droit privé|Droit public|Droit des affaires|Économie|Gestion|Administration économique et "
                    "sociale|Finance|Comptabilité, contrôle, audit|Management|Marketing")
         .split(QLatin1Char('|'))},
    {"SHS", "Sciences humaines et sociales",
     QStringLiteral("Histoire|Géographie|Sociologie|Psychologie|Philosophie|Sciences de l'éducation|"
                    "Information et communication|Archéologie|Histoire de l'art")
         .split(QLatin1Char('|'))},
    {"STS", "Sciences, technologies, santé",
     QStringLiteral("Mathématiques|Informatique|Physique|Chimie|Sciences de la vie|Sciences de la Terre|"
                    "Électronique|Mécanique|Génie civil|Génie des procédés|Biologie-santé")
         .split(QLatin1Char('|'))},
    {"STAPS", "Sciences et techniques des activités physiques et sportives",
     QStringLiteral("Entraînement sportif|Éducation et motricité|Management du sport|Activité physique "
                    "adaptée")
         .split(QLatin1Char('|'))},
    {"SAN", "Santé",
     QStringLiteral("Pharmacie|Sciences infirmières|Santé publique|Ingénierie de la santé").split(QLatin1Char('|'))},
    {"FCP", "Formation continue et professionnelle",
     QStringLiteral("Métiers de l'enseignement|Métiers du livre|Qualité, hygiène, sécurité|Ressources humaines")
         .split(QLatin1Char('|'))},
};

// A diploma grade. lmd fills FDIP_LMD and the tree's LMD column; each level from firstLevel to
// lastLevel gets one habilitation per open year. weight is the grade's share of the diploma draws,
// out of a total of 98.
struct Grade {
    const char *code;
    const char *libelle;
    char lmd;
    int firstLevel;
    int lastLevel;
    int weight;
};
const QList<Grade> kGrades = {
    {"L", "Licence", 'O', 1, 3, 30},
    {"LP", "Licence professionnelle", 'O', 3, 3, 14},
    {"M", "Master", 'O', 1, 2, 30},
    {"D", "Doctorat", 'O', 1, 3, 5},
    {"DUT", "DUT", 'N', 1, 2, 8},
    {"DU", "Diplôme d'université", 'N', 1, 1, 6},
    {"FC", "Formation complémentaire", 'C', 1, 1, 5},
};

const QStringList kSpecialites =
    QStringLiteral("Recherche|Professionnel|Enseignement|International|Ingénierie|Études avancées|Expertise|Méthodes "
                   "quantitatives|Patrimoine|Numérique|Environnement|Politiques publiques|Didactique|Conseil")
        .split(QLatin1Char('|'));
const QStringList kParcours =
    QStringLiteral(
        "Parcours général|Parcours renforcé|Parcours bilingue|Parcours alternance|Parcours à distance|Parcours "
        "santé|Parcours international|Parcours site délocalisé|Parcours formation continue")
        .split(QLatin1Char('|'));

// A vocation. Only vocations whose validite is "O" are offered in the login preferences, so ANC
// never appears there.
struct Vocation {
    const char *code;
    const char *libelle;
    const char *codage;
    const char *validite;
};
const QList<Vocation> kVocations = {
    {"IND", "Indifférenciée", "01", "O"},        {"REC", "Recherche", "02", "O"},
    {"PRO", "Professionnelle", "03", "O"},       {"APP", "Apprentissage", "04", "O"},
    {"FC", "Formation continue", "05", "O"},     {"INT", "Internationale", "06", "O"},
    {"ANC", "Ancienne nomenclature", "99", "N"},
};

// Decomposes accented letters (NFD), then keeps only ASCII letters, lower-cased: "Élodie" gives
// "elodie" and "DE LA FONTAINE" gives "delafontaine". Spaces, hyphens and accent marks are
// dropped.
QString asciiLower(const QString &s)
{
    QString out;
    for (QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 128 && c.isLetter())
            out += c.toLower();
    return out;
}

QString colour(Rng &rng)
{
    // Three draws in [0, 1), each written with eight decimals and joined by '+'.
    return QStringLiteral("%1+%2+%3").arg(rng.unit(), 0, 'f', 8).arg(rng.unit(), 0, 'f', 8).arg(rng.unit(), 0, 'f', 8);
}

QString isoAt(const QDateTime &base, qint64 seconds) { return base.addSecs(seconds).toString(Qt::ISODate); }

// Holds the database and the progress callback for the generator. The callback is held by
// reference, so it must outlive the generator; generateDemoData keeps it alive for the whole call.
class Loader {
public:
    Loader(QSqlDatabase &db, const Progress &progress) : m_db(db), m_progress(progress) {}
    void step(const QString &label, qint64 done, qint64 total)
    {
        if (m_progress)
            m_progress(label, done, total);
    }
    // Builds "INSERT INTO T (A, B) VALUES (?, ?)" with one mark per column, so values must then be
    // given in the column order.
    QSqlQuery insert(const QString &table, const QStringList &columns)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return prepare(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    }
    QSqlDatabase &m_db;
    const Progress &m_progress;
};

// The generator's steps, in the order the random numbers are drawn (the data depend on it).
class DemoGenerator {
public:
    DemoGenerator(QSqlDatabase &db, int scaleFactor, const Progress &progress, const QString &user)
        : L(db, progress), scale(scaleFactor), osUser(user)
    {}

    // The order is fixed: each step reads vectors filled by earlier ones, and every step draws
    // from the one rng. Moving a step changes every row generated after it.
    void generate()
    {
        yearsAndNomenclature();
        diplomasAndSpecialisations();
        habilitationsAndTree();
        personsAndAccounts();
        staffLogins();
        rightsRecords();
        preferencesAndHistory();
        parameters();
    }

private:
    // domain and grade are indexes into kDomaines and kGrades. key starts at 1, so the diploma's
    // index in diplomas is key - 1.
    struct Diploma {
        int key;
        QString code;
        int domain;
        int grade;
        QString vocation;
    };
    // diploma is an index into diplomas. from and to are both inclusive start years.
    struct SpecialisationPlan {
        int key;
        int diploma;
        QString libelle;
        QChar nature;
        int from, to; // years opened
    };
    struct Hab {
        int key;
        int year;
    };
    struct Account {
        int person;
        QString login;
    };
    // diplomas holds indexes into diplomas. since is the first year given rights. profile has nine
    // letters, A or I, one per rights column.
    struct Login {
        int key;
        QList<int> diplomas;
        int since;
        QString profile;
    };

    // Years: 2016-2017 to 2025-2026, 2024-2025 current; key 0 stands for every year.
    static constexpr int firstYear = 2016, yearCount = 10, currentYear = 2024;

    // Years, vocations, domains and grades.
    void yearsAndNomenclature()
    {
        L.step(QStringLiteral("Années et nomenclature"), 0, 0);
        {
            QSqlQuery q = L.insert(QStringLiteral("ORVI_FORMATION_ANNEE"),
                                   {"FANN_KEY", "FANN_DEBUT", "FANN_FIN", "FANN_LIBELLE", "FANN_COURANTE"});
            // The "every year" row is inserted first, with key 0 and years 0.
            run(q, {0, 0, 0, QStringLiteral("Toutes années"), QStringLiteral("N")});
            // Keys equal the start year: 2016 gives "2016/2017". Only 2024 is marked current.
            for (int y = firstYear; y < firstYear + yearCount; ++y)
                run(q, {y, y, y + 1, QStringLiteral("%1/%2").arg(y).arg(y + 1),
                        y == currentYear ? QStringLiteral("O") : QStringLiteral("N")});
        }
        {
            QSqlQuery q = L.insert(QStringLiteral("ORVI_FORMATION_VOCATION"),
                                   {"FVOC_CODE", "FVOC_LIBELLE", "FVOC_CODAGE", "FVOC_VALIDITE"});
            for (const Vocation &v : kVocations)
                run(q, {QString::fromUtf8(v.code), QString::fromUtf8(v.libelle), QString::fromUtf8(v.codage),
                        QString::fromUtf8(v.validite)});
            QSqlQuery d = L.insert(QStringLiteral("ORVI_FORMATION_DOMAINE"), {"FDOM_CODE", "FDOM_LIBELLE"});
            for (const Domaine &dom : kDomaines)
                run(d, {QString::fromUtf8(dom.code), QString::fromUtf8(dom.libelle)});
            QSqlQuery g = L.insert(QStringLiteral("ORVI_FORMATION_GRADE"), {"FGRA_CODE", "FGRA_LIBELLE"});
            for (const Grade &gr : kGrades)
                run(g, {QString::fromUtf8(gr.code), QString::fromUtf8(gr.libelle)});
        }
    }

    // Diplomas and their specialisations.
    void diplomasAndSpecialisations()
    {
        const int diplomaCount = 270 * scale;
        int gradeWeights = 0;
        for (const Grade &g : kGrades)
            gradeWeights += g.weight;
        {
            QSqlQuery q = L.insert(QStringLiteral("ORVI_FORMATION_DIPLOME"),
                                   {"FDIP_KEY", "FDIP_CODE", "FDOM_CODE", "FGRA_CODE", "FDIP_MENTION",
                                    "FDIP_SPECIALITE", "FDIP_LIBELLE", "FDIP_LMD", "FVOC_CODE"});
            for (int i = 0; i < diplomaCount; ++i) {
                Diploma d;
                d.key = i + 1;
                d.domain = rng.below(int(kDomaines.size()));
                // Weighted pick: w is in [0, 98), and the weights are subtracted until w falls
                // below one of them. For w = 50: 50 - 30 gives 20 (past Licence), 20 - 14 gives 6
                // (past Licence professionnelle), and 6 < 30 selects Master.
                int w = rng.below(gradeWeights), g = 0;
                while (w >= kGrades[g].weight)
                    w -= kGrades[g++].weight;
                d.grade = g;
                const Grade &gr = kGrades[g];
                const Domaine &dom = kDomaines[d.domain];
                // Grade code, domain code and the key padded to five digits: Master, SHS and key
                // 42 give "M-SHS-00042".
                d.code = QStringLiteral("%1-%2-%3")
                             .arg(QString::fromUtf8(gr.code), QString::fromUtf8(dom.code))
                             .arg(d.key, 5, 10, QLatin1Char('0'));
                const QString mention = rng.pick(dom.mentions);
                const QString specialite = rng.pick(kSpecialites);
                const QString grade = QString::fromUtf8(gr.libelle);
                static const QStringList research = {QStringLiteral("REC"), QStringLiteral("PRO"),
                                                     QStringLiteral("IND"), QStringLiteral("INT")};
                // IND appears twice, so a Licence gets it with probability 2 in 4.
                static const QStringList licence = {QStringLiteral("IND"), QStringLiteral("IND"), QStringLiteral("INT"),
                                                    QStringLiteral("APP")};
                static const QStringList pro = {QStringLiteral("PRO"), QStringLiteral("APP"), QStringLiteral("FC")};
                const QString code = QString::fromUtf8(gr.code);
                // FC takes its vocation without a draw, while the other grades draw once from
                // their list.
                d.vocation = code == QLatin1String("M") || code == QLatin1String("D") ? rng.pick(research)
                             : code == QLatin1String("L")                             ? rng.pick(licence)
                             : code == QLatin1String("FC")                            ? QStringLiteral("FC")
                                                                                      : rng.pick(pro);
                // The override comes after the pick, so the pick's draw has already been made.
                if (rng.chance(0.03))
                    d.vocation = QStringLiteral("ANC");
                run(q, {d.key, d.code, QString::fromUtf8(dom.code), code, mention, specialite,
                        QStringLiteral("%1 %2 - %3").arg(grade, mention, specialite),
                        QString(QChar::fromLatin1(gr.lmd)), d.vocation});
                diplomas << d;
            }
        }
        {
            QSqlQuery q = L.insert(QStringLiteral("ORVI_FORMATION_SPECIALISATION"),
                                   {"FSPN_KEY", "FDIP_KEY", "FSPN_LIBELLE"});
            // Specialisation keys start at 1000 and run on across all diplomas.
            int key = 1000;
            for (const Diploma &d : diplomas) {
                const int n = 1 + rng.below(5);
                for (int k = 0; k < n; ++k) {
                    SpecialisationPlan s;
                    s.key = key++;
                    s.diploma = d.key - 1;
                    const Domaine &dom = kDomaines[d.domain];
                    s.libelle = QStringLiteral("%1 %2 - %3")
                                    .arg(QString::fromUtf8(kGrades[d.grade].libelle), rng.pick(dom.mentions),
                                         rng.pick(kParcours));
                    const double r = rng.unit();
                    // H 75%, C 12%, D 6%, P 4%, E 3%.
                    s.nature = r < 0.75   ? QLatin1Char('H')
                               : r < 0.87 ? QLatin1Char('C')
                               : r < 0.93 ? QLatin1Char('D')
                               : r < 0.97 ? QLatin1Char('P')
                                          : QLatin1Char('E');
                    // 20% open from a random year, possibly 2016 itself; the rest open from 2016.
                    s.from = rng.chance(0.2) ? firstYear + rng.below(yearCount) : firstYear;
                    // 10% get a random last year in [from, 2025], which can still be 2025; the
                    // rest stay open through 2025. For example, from = 2020 gives a last year from
                    // 2020 to 2025.
                    s.to = rng.chance(0.1) ? s.from + rng.below(firstYear + yearCount - s.from)
                                           : firstYear + yearCount - 1;
                    run(q, {s.key, d.key, s.libelle});
                    plans << s;
                }
            }
        }
    }

    // Habilitations of every year, and the tree above them.
    void habilitationsAndTree()
    {
        // One list per diploma index, filled below and read by rightsRecords.
        habsOfDiploma.resize(diplomas.size());
        qint64 habCount = 0;
        {
            L.step(QStringLiteral("Habilitations"), 0, 0);
            QSqlQuery q = L.insert(QStringLiteral("ORVI_FORMATION_HABILITATION"),
                                   {"FHAB_KEY", "FSPN_KEY", "FANN_KEY", "FHAB_NIVEAU", "FHAB_OUVERT", "FHAB_NATURE"});
            QSqlQuery t = L.insert(
                QStringLiteral("ORVI_HABILITATION_ARBRE"),
                {"ANNEE", "CODE", "PERE", "NIVEAU", "LMD", "LIBELLE", "VOCATION", "KEY_CHAR", "KEY_INT"});
            // Level 1: one row per domain and diploma kind found in it; level 2: the diplomas.
            for (int dom = 0; dom < kDomaines.size(); ++dom) {
                for (char lmd : {'O', 'N', 'C'}) {
                    bool any = false;
                    for (const Diploma &d : diplomas)
                        any = any || (d.domain == dom && kGrades[d.grade].lmd == lmd);
                    if (any)
                        run(t, {0, QString::fromUtf8(kDomaines[dom].code), QStringLiteral("0"), 1,
                                QString(QChar::fromLatin1(lmd)), QString::fromUtf8(kDomaines[dom].libelle),
                                QVariant(QMetaType::fromType<QString>()), QString::fromUtf8(kDomaines[dom].code),
                                QVariant(QMetaType::fromType<int>())});
                }
            }
            // Level 2: one row per diploma, for year 0, under its domain's code.
            for (const Diploma &d : diplomas)
                run(t, {0, d.code, QString::fromUtf8(kDomaines[d.domain].code), 2,
                        QString(QChar::fromLatin1(kGrades[d.grade].lmd)),
                        QStringLiteral("%1 %2").arg(QString::fromUtf8(kGrades[d.grade].libelle), d.code),
                        QVariant(QMetaType::fromType<QString>()), d.code, QVariant(QMetaType::fromType<int>())});
            int key = 1;
            // Years outer, specialisations inner, so habilitation keys run year by year. A Licence
            // plan open for ten years gives 3 levels × 10 = 30 rows.
            for (int y = firstYear; y < firstYear + yearCount; ++y) {
                for (const SpecialisationPlan &s : plans) {
                    if (y < s.from || y > s.to)
                        continue;
                    const Diploma &d = diplomas[s.diploma];
                    const Grade &g = kGrades[d.grade];
                    for (int level = g.firstLevel; level <= g.lastLevel; ++level) {
                        // 95% of habilitations are marked open.
                        run(q, {key, s.key, y, level, rng.chance(0.95) ? QStringLiteral("O") : QStringLiteral("N"),
                                QString(s.nature)});
                        habsOfDiploma[s.diploma] << Hab{key, y};
                        ++key;
                        ++habCount;
                    }
                    // Level 3: one node per specialisation per year it is open, under the
                    // diploma's code. VOCATION joins vocation and nature, such as "REC-H".
                    run(t, {y, QString::number(s.key), d.code, 3, QString(QChar::fromLatin1(g.lmd)), s.libelle,
                            QStringLiteral("%1-%2").arg(d.vocation, QString(s.nature)), QString::number(s.key), s.key});
                }
                L.step(QStringLiteral("Habilitations"), y - firstYear + 1, yearCount);
            }
        }
    }

    // The person directory and its accounts.
    void personsAndAccounts()
    {
        // names is indexed by person id - 1. It is filled for every person, including those
        // without an account.
        const int personCount = 50000 * scale;
        names.resize(personCount);
        {
            QSqlQuery p = L.insert(QStringLiteral("ORVI_INDIVIDU"),
                                   {"PERS_ID", "NOM_USUEL", "NOM_PATRONYMIQUE", "PRENOM", "CIVILITE", "D_NAISSANCE"});
            QSqlQuery c = L.insert(QStringLiteral("ORVI_COMPTE"), {"CPT_ORDRE", "PERS_ID", "CPT_LOGIN", "CPT_VALIDE"});
            // Seeded with the two logins staffLogins creates itself, so no directory login
            // collides with them. Stems are lower case, and osUser is lower-cased in
            // generateDemoData.
            QSet<QString> taken; // logins, compared in lower case
            QHash<QString, int> nextSuffix;
            taken.insert(QStringLiteral("devada"));
            taken.insert(osUser);
            int accountKey = 1;
            for (int i = 0; i < personCount; ++i) {
                QString nom = rng.pick(kSurnames);
                // 4% get a particle and 5% a second surname joined by a hyphen.
                if (rng.chance(0.04))
                    nom = rng.pick(kParticles) + nom;
                if (rng.chance(0.05))
                    nom += QLatin1Char('-') + rng.pick(kSurnames);
                const QString prenom = rng.pick(kFirstNames);
                const bool femme = rng.chance(0.52);
                // Birth dates from 1950-01-01 to 55 × 365 - 1 days later.
                const QString naissance = QDate(1950, 1, 1).addDays(rng.below(365 * 55)).toString(Qt::ISODate);
                const int id = i + 1;
                // The birth name differs from the name in use for 10% of persons.
                run(p, {id, nom, rng.chance(0.1) ? QVariant(rng.pick(kSurnames)) : QVariant(nom), prenom,
                        femme ? QStringLiteral("MME") : QStringLiteral("M."), naissance});
                names[i] = {nom, prenom};
                if (rng.chance(0.05))
                    continue; // no account
                // Initial of the first name plus the surname, cut to eight characters: "Jean" and
                // "LEFEBVRE" give "jlefebvr".
                QString stem = (asciiLower(prenom).left(1) + asciiLower(nom)).left(8);
                // Homonyms get a number: the next one free for that stem.
                int &n = nextSuffix[stem];
                QString login = n == 0 ? stem : stem + QString::number(n + 1);
                while (taken.contains(login))
                    login = stem + QString::number(++n + 1);
                ++n;
                taken.insert(login);
                // 3% also get a closed "_old" account, keyed just before the live one. It is not
                // added to taken.
                if (rng.chance(0.03)) // an old account, closed
                    run(c, {accountKey++, id, login + QStringLiteral("_old"), QStringLiteral("N")});
                // The upper-cased login is stored, while taken keeps the lower-case form, so
                // logins stay unique ignoring case.
                if (rng.chance(0.05))
                    login = login.toUpper();
                run(c, {accountKey++, id, login, QStringLiteral("O")});
                // Only live accounts are collected, with the case as stored.
                accounts << Account{id, login};
                if (i % 5000 == 4999)
                    L.step(QStringLiteral("Annuaire des personnes"), i + 1, personCount);
            }
        }
    }

    // Staff logins, chosen among the accounts; key 0 is the application's own login.
    void staffLogins()
    {
        {
            L.step(QStringLiteral("Logins"), 0, 0);
            QSqlQuery q = L.insert(QStringLiteral("ORVI_DROIT_LOGIN"),
                                   {"DLOG_KEY", "DLOG_LOGIN", "DLOG_NOM", "DLOG_PRENOM", "DLOG_VALIDE"});
            run(q, {0, QStringLiteral("devada"), QStringLiteral("APPLICATION"), QStringLiteral("DEVADA"),
                    QStringLiteral("N")});
            run(q, {1, osUser, QStringLiteral("ADMINISTRATEUR"), osUser, QStringLiteral("O")});
            const int loginCount = 300 * scale;
            QSet<int> used;
            // Keys 2 to 300 × scale, each given a distinct account; a collision steps forward and
            // wraps. Live accounts, about 95% of 50,000 per scale, far outnumber the 300 logins
            // per scale.
            for (int k = 2; k <= loginCount; ++k) {
                int a = rng.below(int(accounts.size()));
                while (used.contains(a))
                    a = (a + 1) % int(accounts.size());
                used.insert(a);
                const Account &acc = accounts[a];
                run(q, {k, acc.login, names[acc.person - 1].first, names[acc.person - 1].second,
                        rng.chance(0.85) ? QStringLiteral("O") : QStringLiteral("N")});
            }
            // Keys 0 and 1 also get a Login here, so logins is indexed by key.
            for (int k = 0; k <= loginCount; ++k) {
                Login l;
                l.key = k;
                l.since = rng.chance(0.3) ? firstYear + rng.below(yearCount) : firstYear;
                // Staff follow the diplomas of one or two domains, the same ones year after year.
                const int dom1 = rng.below(int(kDomaines.size())), dom2 = rng.below(int(kDomaines.size()));
                // Login 0 wants none, and the others want 1 to 11 diplomas. After 2000 tries a
                // login keeps fewer when its two domains hold too few diplomas. dom1 and dom2 are
                // still drawn for key 0.
                const int wanted = k == 0 ? 0 : 1 + rng.below(11);
                for (int tries = 0; l.diplomas.size() < wanted && tries < 2000; ++tries) {
                    const int d = rng.below(int(diplomas.size()));
                    if ((diplomas[d].domain == dom1 || diplomas[d].domain == dom2) && !l.diplomas.contains(d))
                        l.diplomas << d;
                }
                // Each right is 'A' with probability 0.6.
                for (int r = 0; r < 9; ++r)
                    l.profile += rng.chance(0.6) ? QLatin1Char('A') : QLatin1Char('I');
                logins << l;
            }
        }
        // The directory's names and accounts served to choose the logins: the rows to come
        // do not need them.
        names = {};
        accounts = {};
    }

    // Rights records: every habilitation of the login's diplomas, each year since it arrived.
    void rightsRecords()
    {
        {
            QSqlQuery q = L.insert(QStringLiteral("ORVI_DROIT_DIPLOME"),
                                   {"DDIP_KEY", "DLOG_KEY", "FHAB_KEY", "FANN_KEY", "DDIP_STATISTIQUES",
                                    "DDIP_MAQUETTES", "DDIP_IPEDAGOGIQUES", "DDIP_GROUPES", "DDIP_EXAMENS", "DDIP_EDT",
                                    "DDIP_BILAN", "DDIP_CHARGES", "DDIP_COMPLEMENTS"});
            qint64 key = 1;
            qint64 total = 0;
            // The total counts every habilitation before the filter on since, so it is only the
            // scale shown by progress.
            for (const Login &l : logins)
                for (int d : l.diplomas)
                    total += habsOfDiploma[d].size();
            for (const Login &l : logins) {
                for (int d : l.diplomas) {
                    for (const Hab &h : habsOfDiploma[d]) {
                        if (h.year < l.since)
                            continue;
                        // FANN_KEY is the year itself, since year keys equal start years.
                        QVariantList values = {key, l.key, h.key, h.year};
                        // Per right: 2% null, 10% the opposite of the login's profile letter,
                        // otherwise the profile letter.
                        for (int r = 0; r < 9; ++r) {
                            const double x = rng.unit();
                            if (x < 0.02)
                                values << QVariant(QMetaType::fromType<QString>());
                            else if (x < 0.12)
                                values << (l.profile[r] == QLatin1Char('A') ? QStringLiteral("I")
                                                                            : QStringLiteral("A"));
                            else
                                values << QString(l.profile[r]);
                        }
                        for (int i = 0; i < values.size(); ++i)
                            q.bindValue(i, values[i]);
                        if (!q.exec())
                            raiseSql(q.lastError());
                        // Progress every 20,000 rows.
                        if (key % 20000 == 0)
                            L.step(QStringLiteral("Droits"), key, total);
                        ++key;
                    }
                }
            }
        }
    }

    // Preferences, history of connections and audit rows.
    void preferencesAndHistory()
    {
        {
            L.step(QStringLiteral("Préférences et historique"), 0, 0);
            QStringList valid;
            for (const Vocation &v : kVocations)
                if (QString::fromUtf8(v.validite) == QLatin1String("O"))
                    valid << QString::fromUtf8(v.code);
            QSqlQuery pref = L.insert(QStringLiteral("ORVI_DROIT_PREFERENCE"),
                                      {"DLOG_KEY", "FVOC_CODES", "FVOC_COULEURS"});
            QSqlQuery lock = L.insert(
                QStringLiteral("ORVI_DROIT_LOCK"),
                {"DLOG_KEY", "DLOK_APPLICATION", "DLOK_HOSTNAME", "DLOK_CLIENT", "DLOK_DEBUT", "DLOK_FIN"});
            QSqlQuery audit = L.insert(
                QStringLiteral("ORVI_DROIT_MOUCHARD"),
                {"DLOG_KEY", "DMOU_APPLICATION", "DMOU_OPERATION", "DMOU_TABLE", "DMOU_ENREGISTREMENT", "DMOU_QUAND"});
            for (const Login &l : logins) {
                // Login 0 always gets preferences; || stops it from drawing the chance.
                if (l.key == 0 || rng.chance(0.6)) {
                    QStringList codes = valid, chosen, colours;
                    // n is from 2 to the number of valid vocations (six), and takeAt keeps the
                    // chosen codes distinct. Codes and colours are joined with '<'.
                    const int n = 2 + rng.below(int(valid.size()) - 1);
                    for (int i = 0; i < n; ++i)
                        chosen << codes.takeAt(rng.below(int(codes.size())));
                    for (int i = 0; i < n; ++i)
                        colours << colour(rng);
                    run(pref, {l.key, chosen.join(QLatin1Char('<')), colours.join(QLatin1Char('<'))});
                }
                if (l.key == 0)
                    continue;
                // Creation time in seconds after base: the offset of the login's since year plus
                // up to 90 days. A login with since 2018 is created about two years after
                // 2016-06-01.
                const qint64 created = qint64(l.since - firstYear) * 365 * 86400 + rng.below(90 * 86400);
                // Logged under login 1, the administrator; the record names the created login's
                // key.
                run(audit, {1, QStringLiteral("DEVADA"), QStringLiteral("AJOUTER"), QStringLiteral("ORVI_DROIT_LOGIN"),
                            QString::number(l.key), isoAt(base, created)});
                if (rng.chance(0.3))
                    run(audit,
                        {1, QStringLiteral("DEVADA"), QStringLiteral("MODIFIER"), QStringLiteral("ORVI_DROIT_LOGIN"),
                         QString::number(l.key), isoAt(base, created + rng.below(300 * 86400))});
                // 0 to 2 sessions, each lasting from 10 minutes to about 8 hours 10, on hosts
                // "poste-dsi-01" to "poste-dsi-40". n is drawn once, when the loop starts.
                for (int s = 0, n = rng.below(3); s < n; ++s) {
                    const qint64 start = created + rng.below(3000 * 86400);
                    run(lock, {0, QStringLiteral("DEVADA"),
                               QStringLiteral("poste-dsi-%1").arg(1 + rng.below(40), 2, 10, QLatin1Char('0')),
                               QStringLiteral("<UtilClient: 0x%1>").arg(rng.next() & 0xffffffULL, 0, 16),
                               isoAt(base, start), isoAt(base, start + 600 + rng.below(8 * 3600))});
                }
            }
        }
    }

    // Parameters: the access list lets the operating-system user in; no identification panel.
    void parameters()
    {
        {
            QSqlQuery q = L.insert(QStringLiteral("MERIS_PARAMETRES"),
                                   {"PARAM_KEY", "PARAM_VALUE", "PARAM_COMMENTAIRE"});
            // NON: the user is identified by the system rather than by the panel.
            run(q, {QStringLiteral("KEVA_USER"), QStringLiteral("NON"),
                    QStringLiteral("OUI : identification par le panneau ; NON : par le système")});
            // The access list holds osUser alone.
            run(q, {QStringLiteral("ORVI_DROITS_AUTORISATION"), osUser,
                    QStringLiteral("Utilisateur autorisé à lancer l'application")});
        }
    }

    Loader L;
    const int scale;
    const QString osUser;
    // The fixed seed makes every generation draw the same sequence.
    Rng rng{0x44455641444131ULL}; // fixed seed: the same database every time
    // Origin of every timestamp: creation, modification and session times are counted in seconds
    // from it.
    const QDateTime base{QDate(2016, 6, 1), QTime(8, 0), Qt::UTC};
    QVector<Diploma> diplomas;
    QVector<SpecialisationPlan> plans;
    QVector<QVector<Hab>> habsOfDiploma;
    QVector<Account> accounts;
    QVector<QPair<QString, QString>> names;
    QVector<Login> logins;
};

} // namespace

// USER, then LOGNAME, then the password database, lower-cased. Falls back to "devada" when none
// gives a name.
QString operatingSystemUser()
{
    for (const char *var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var).trimmed();
        if (!v.isEmpty())
            return v.toLower();
    }
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).toLower();
    return QStringLiteral("devada");
}

// PostgreSQLLoad.cpp: the same rows, generated here on SQLite then copied.
void generatePostgreSQLDemoData(QSqlDatabase &db, int scale, const Progress &progress, const QString &accessUser);

void generateDemoData(QSqlDatabase &db, int scale, const Progress &progress, const QString &accessUser)
{
    // PostgreSQL is delegated before the checks below are made.
    if (isPostgreSQL(db))
        return generatePostgreSQLDemoData(db, scale, progress, accessUser);
    if (scale < 1)
        raise(20097, QStringLiteral("L'échelle doit être un entier positif."));
    // Any table already present stops the load with error 20097.
    if (scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt() != 0)
        raise(20097, QStringLiteral("La base de données n'est pas vide."));
    const QString osUser = accessUser.isEmpty() ? operatingSystemUser() : accessUser.toLower();

    // No journal and no syncing while loading; both are set back to FULL and DELETE after the
    // commit.
    exec(db, QStringLiteral("PRAGMA journal_mode = OFF"));
    exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
    // The rows arrive in key order and the indexes come last: a modest page cache does (the
    // index sorts spill to temporary files beyond it), and the load stays small in memory.
    exec(db, QStringLiteral("PRAGMA cache_size = -32000"));
    // One transaction around the whole load. Any exception rolls it back and is rethrown.
    if (!db.transaction())
        raiseSql(db.lastError());
    try {
        createTables(db);
        DemoGenerator(db, scale, progress, osUser).generate();
        if (progress)
            progress(QStringLiteral("Index"), 0, 0);
        createIndexes(db);
        // ANALYZE runs after the indexes exist, so the planner gets statistics on them.
        exec(db, QStringLiteral("ANALYZE"));
        if (!db.commit())
            raiseSql(db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
    exec(db, QStringLiteral("PRAGMA synchronous = FULL"));
    exec(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
}

} // namespace devada::db
