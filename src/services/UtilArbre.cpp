/*
 * Fills a three-column browser one column at a time. Column 0 holds the children of the root code
 * "0", and each later column holds the children of the record selected in the column before, up to
 * kLeafColumn. Each fetch goes through arbreEOD, and its sorted objects are copied into
 * m_listeClefs so that a browser row maps back to its record. One of the initialiserArbre calls
 * must come before the columns load, since it sets the entity and the lmd value the fetches use.
 * Clicks reach chercherDetail, which posts kArbreDidChange only when the leaf key changes.
 */
#include "services/UtilArbre.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/BrowserCell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Matrix.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "services/UtilPreferences.h"

#include "ui_UtilArbre.h"

APPKIT_REGISTER_NIB(UtilArbre)
APPKIT_REGISTER_CLASS(UtilArbre)

namespace {

const QString kFontNode = QStringLiteral("Helvetica-Bold");
const QString kFontOtherKind = QStringLiteral("Helvetica-BoldOblique");
constexpr double kFontSize = 10;
// The leaves' column: its cells open nothing.
constexpr int kLeafColumn = 2;

// A missing label or code becomes an empty string rather than the text of an empty value.
QString texte(const QVariant &value) { return foundation::isEmptyLike(value) ? QString() : value.toString(); }

} // namespace

const QString &UtilArbre::entiteGlobale() { return databus::kVOrviHabilitationArbre; }
const QString &UtilArbre::entiteAutorisee() { return databus::kVOrviAutorisationArbre; }

QColor UtilArbre::couleurParDefaut() { return UtilPreferences::couleurParDefaut(); }

// Four column lists, although only columns 0 to kLeafColumn are ever filled; selectedRecord checks
// its column against this size.
UtilArbre::UtilArbre() : m_listeClefs(4), m_arbreEOD(std::make_unique<eo::EODisplayGroup>())
{
    arbreEOD = m_arbreEOD.get();
    bindOutlet(QStringLiteral("arbreBrowser"), &arbreBrowser);
    bindOutlet(QStringLiteral("arbreView"), &arbreView);
    bindAction(QStringLiteral("chercherDetail:"), [this](QObject *sender) { chercherDetail(sender); });
}

// The browser lives in this tree's own interface, which goes with the tree.
UtilArbre::~UtilArbre() = default;

void UtilArbre::awakeFromNib()
{
    using eo::EOSortOrdering;
    // niveau comes first: each fetch takes every level up to the wanted one, so lower levels come
    // before higher ones in a column. Equal levels go by libelle, then vocation, ignoring case.
    mySort = {EOSortOrdering::sortOrderingWithKey(QStringLiteral("niveau"), eo::EOCompare::CaseInsensitiveAscending),
              EOSortOrdering::sortOrderingWithKey(QStringLiteral("libelle"), eo::EOCompare::CaseInsensitiveAscending),
              EOSortOrdering::sortOrderingWithKey(QStringLiteral("vocation"), eo::EOCompare::CaseInsensitiveAscending)};
    arbreEOD->setSortOrderings(mySort);
    arbreEOD->setSelectsFirstObjectAfterFetch(false);
}

void UtilArbre::load()
{
    // Set before the outlet check, so browserIsColumnValid answers true even when there is no
    // browser.
    TVSetEnabled = true;
    if (!arbreBrowser)
        return;
    arbreBrowser->setDelegate(this);
    arbreBrowser->setTarget(this);
    arbreBrowser->setAction(QStringLiteral("chercherDetail:"));
}

void UtilArbre::initialiserArbre(int type, bool global)
{
    // Starting a tree forgets the last announced key.
    fspnKey = 0;
    arbreGlobal = global;
    // type 1 selects databus::kNon and any other value databus::kOui; chercherFeuilles filters lmd
    // on it.
    myType = type == 1 ? databus::kNon : databus::kOui;
}

void UtilArbre::initialiserArbreGlobal(int type) { initialiserArbre(type, true); }

void UtilArbre::initialiserArbreAutorise(int type) { initialiserArbre(type, false); }

void UtilArbre::configurerArbre()
{
    // Drops the records of a previous tree so that selectedRecord cannot return them.
    m_listeClefs = QList<eo::EOArray>(4);
    if (arbreBrowser) {
        auto prototype = std::make_unique<appkit::BrowserCell>();
        prototype->setFont(appkit::fontWithName(kFontNode, kFontSize));
        arbreBrowser->setCellPrototype(std::move(prototype));
        arbreBrowser->setAcceptsArrowKeys(true);
        arbreBrowser->setSendsActionOnArrowKeys(true);
        arbreBrowser->setSeparatesColumns(false);
        arbreBrowser->setDelegate(this);
        arbreBrowser->loadColumnZero();
    }
    // Posts key 0 directly, without the change check of chercherDetail and without touching
    // fspnKey.
    annoncer(0, QString());
}

void UtilArbre::rafraichirArbre()
{
    if (!arbreBrowser)
        return;
    const int column = arbreBrowser->selectedColumn();
    const int row = arbreBrowser->selectedRowInColumn(column);
    // With fspnKey at 0, chercherDetail, reached by the replayed click below, announces any
    // nonzero leaf key again even when it did not change.
    fspnKey = 0;
    if (column < 0)
        return;
    // The parent row is reselected first, because column c's rows are fetched from the record
    // selected in column c - 1.
    if (column > 0)
        arbreBrowser->selectRow(arbreBrowser->selectedRowInColumn(column - 1), column - 1);
    arbreBrowser->selectRow(row, column);
    arbreBrowser->doClick(arbreBrowser->matrixInColumn(column));
}

int UtilArbre::selectedArbreColumn() const { return arbreBrowser ? arbreBrowser->selectedColumn() : -1; }

int UtilArbre::selectedArbreRowInColumn(int column) const
{
    return arbreBrowser ? arbreBrowser->selectedRowInColumn(column) : -1;
}

eo::EOObject UtilArbre::selectedRecord() const
{
    const int column = selectedArbreColumn();
    if (column < 0 || column >= m_listeClefs.size())
        return {};
    // QList::value gives a null record for any out-of-range row, including -1 when the column has
    // no selection.
    return m_listeClefs[column].value(selectedArbreRowInColumn(column));
}

// Every column counts as valid while TVSetEnabled holds; setTVEnabled(false) makes them all
// invalid.
bool UtilArbre::browserIsColumnValid(appkit::Browser *, int) { return TVSetEnabled; }

void UtilArbre::browserCreateRowsForColumn(appkit::Browser *browser, int column, appkit::Matrix *matrix)
{
    // Columns past the leaf column get no rows.
    if (column < 0 || column > kLeafColumn)
        return;
    if (column == 0) {
        chercherFeuilles(QStringLiteral("0"), 1);
    } else {
        // Column 1 takes the children of the record selected in column 0 with niveau up to 2;
        // column 2 takes those of the column-1 record with niveau up to 3.
        const eo::EOObject parent = m_listeClefs[column - 1].value(browser->selectedRowInColumn(column - 1));
        // With no selected parent, the column stays empty and its entry in m_listeClefs keeps its
        // earlier records.
        if (!parent)
            return;
        chercherFeuilles(texte(parent->valueForKey(QStringLiteral("code"))), column + 1);
    }
    // Copied in display order, so matrix row i shows m_listeClefs[column][i].
    m_listeClefs[column] = arbreEOD->displayedObjects();
    for (const eo::EOObject &record : std::as_const(m_listeClefs[column]))
        construireCellule(matrix, record, column);
}

void UtilArbre::construireCellule(appkit::Matrix *matrix, const eo::EOObject &record, int column)
{
    // myColor and myFont are shared by every cell, so each cell starts again from the node look.
    myColor = couleurParDefaut();
    myFont = kFontNode;
    const bool leaf = column == kLeafColumn;
    if (leaf) {
        // "code-kind": the colour follows the code, a kind other than H or C is slanted.
        // A vocation without a kind letter keeps the upright font.
        const QStringList parts = texte(record->valueForKey(QStringLiteral("vocation"))).split(QLatin1Char('-'));
        // Example: vocation "L3-X" looks up the colour of "L3" and, its kind being X, is slanted;
        // "L3-H" and "L3" stay upright. Without General the default colour stays.
        if (General *general = General::shared())
            myColor = general->chercherDansCouleurs(QStringLiteral("fvocCouleurs"), QStringLiteral("fvocCodes"),
                                                    parts.first());
        const QString kind = parts.value(1);
        if (!kind.isEmpty() && kind != QLatin1String("H") && kind != QLatin1String("C"))
            myFont = kFontOtherKind;
    }
    matrix->addRow();
    // The cast assumes the matrix built the new cell from the BrowserCell prototype set in
    // configurerArbre.
    auto *cell = static_cast<appkit::BrowserCell *>(matrix->cellAtRow(matrix->numberOfRows() - 1, 0));
    cell->setLeaf(leaf);
    cell->setAttributedStringValue(
        {texte(record->valueForKey(QStringLiteral("libelle"))), appkit::fontWithName(myFont, kFontSize), myColor});
}

void UtilArbre::chercherFeuilles(const QString &pere, int niveau)
{
    General *general = General::shared();
    // Without General the year is a null QVariant, and in the authorised tree the agent is 0.
    const QVariant annee = general ? general->anneeReference() : QVariant();
    QString entity;
    // The global tree accepts year 0 or the reference year, with any holder. The authorised tree
    // needs the exact year and droit equal to the agent.
    if (arbreGlobal) {
        myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(
            QStringLiteral("((annee = 0) or (annee = %@)) and pere = %@ and niveau <= %d and lmd = %@"),
            {annee, pere, niveau, myType});
        entity = entiteGlobale();
    } else {
        myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(
            QStringLiteral("droit = %d and annee = %@ and pere = %@ and niveau <= %d and lmd = %@"),
            {general ? general->agent() : 0, annee, pere, niveau, myType});
        entity = entiteAutorisee();
    }
    myResult = ZELApplicationOC::sharedApplicationBase()->superDataBus()->fetchEntityName(entity, myQualifier, {});
    // The group applies the sort set in awakeFromNib; browserCreateRowsForColumn reads its
    // displayed objects right after.
    arbreEOD->setObjectArray(myResult);
}

void UtilArbre::chercherDetail(QObject *)
{
    // The key stays 0 unless a leaf record is selected. A click in column 0 or 1 therefore
    // announces 0 once after a leaf was announced.
    int key = 0;
    QString keyBis;
    if (selectedArbreColumn() == kLeafColumn) {
        if (const eo::EOObject leaf = selectedRecord()) {
            key = foundation::leadingInteger(texte(leaf->valueForKey(QStringLiteral("code"))));
            keyBis = texte(leaf->valueForKey(QStringLiteral("droit")));
        }
    }
    // An unchanged key posts nothing: clicking the same leaf again, or another leaf with the same
    // leading integer, is silent.
    if (key == fspnKey)
        return;
    annoncer(key, keyBis);
    fspnKey = key;
}

void UtilArbre::annoncer(int key, const QString &keyBis)
{
    // Keys and values are kept in these members and paired by index in the user info.
    myKeysArray = {QStringLiteral("Key"), QStringLiteral("KeyBis")};
    myObjectsArray = {key, keyBis};
    foundation::NotificationCenter::defaultCenter().postNotificationName(
        kArbreDidChange, this, {{myKeysArray[0], myObjectsArray[0]}, {myKeysArray[1], myObjectsArray[1]}});
}
