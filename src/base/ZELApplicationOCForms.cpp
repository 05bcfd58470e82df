// Form value helpers and field validation of the application base.
#include "base/ZELApplicationOC.h"

#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Cell.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/Presenter.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
// Converts form text into typed values, with the null marker standing for empty-like input. It
// reads and selects combo box items written as "code ---> label", and reads and sets matrix cells
// identified by tag and key equivalent. It also fills pop-up buttons from a data bus fetch and
// checks field lengths against the model's attributes. The last combo split, qualifier and fetch
// result stay in myPieces, myQualifier and myResult; kComboSeparator is the text that splits each
// combo item into pieces.
const QString kComboSeparator = QStringLiteral(" ---> ");
} // namespace

QString ZELApplicationOC::recupererLong(const QVariant &text) const
{
    // Empty-like input gives a single space, not an empty string.
    return foundation::isEmptyLike(text) ? QStringLiteral(" ") : text.toString();
}

QVariant ZELApplicationOC::recupererEntier(const QVariant &text) const
{
    if (foundation::isEmptyLike(text))
        return foundation::nullValue();
    return foundation::leadingInteger(text.toString());
}

QVariant ZELApplicationOC::recupererDecimal(const QVariant &text) const
{
    if (foundation::isEmptyLike(text))
        return foundation::nullValue();
    // Narrowed to float, whereas recupererDecimalNumber keeps the double.
    return QVariant(float(foundation::leadingDouble(text.toString())));
}

QVariant ZELApplicationOC::recupererDecimalNumber(const QVariant &text) const
{
    if (foundation::isEmptyLike(text))
        return foundation::nullValue();
    return QVariant(foundation::leadingDouble(text.toString()));
}

QVariant ZELApplicationOC::recupererDate(const QVariant &text) const
{
    if (foundation::isEmptyLike(text))
        return foundation::nullValue();
    // Day and month take one or two digits and the year exactly four; capture 1 is the day, 2 the
    // month, 3 the year.
    static const QRegularExpression format(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = format.match(text.toString().trimmed());
    // A badly formed text gives an invalid QVariant, not the null marker used for empty input.
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // Impossible dates such as day 31 of month 2 pass the pattern but fail here.
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime(0, 0), foundation::defaultTimeZone());
}

float ZELApplicationOC::recupererValeur(const QVariant &text) const
{
    // Empty-like input reads as 0.
    return foundation::isEmptyLike(text) ? 0.0f : float(foundation::leadingDouble(text.toString()));
}

QString ZELApplicationOC::truncateString(const QString &text, int debut, int longueur) const
{
    // Any request that goes past either end returns the whole text rather than a clipped part:
    // with "ABCDE", start 1 length 3 gives "BCD", but start 3 length 3 needs 6 > 5 characters and
    // gives "ABCDE".
    if (debut < 0 || longueur < 0 || qsizetype(debut) + longueur > text.size())
        return text;
    return text.mid(debut, longueur);
}

QString ZELApplicationOC::recupererValeur(int piece, appkit::ComboBox *comboBox, int index)
{
    if (!comboBox || index < 0 || index >= comboBox->numberOfItems())
        return QString();
    // For the item "A1 ---> Label", piece 0 is "A1", piece 1 is "Label" and piece 2 is empty; an
    // item without the separator has only piece 0.
    myPieces = appkit::ComboBox::textOf(comboBox->itemObjectValueAtIndex(index)).split(kComboSeparator);
    return piece >= 0 && piece < myPieces.size() ? myPieces.at(piece) : QString();
}

QString ZELApplicationOC::recupererValeur(int piece, appkit::ComboBox *comboBox)
{
    if (!comboBox || comboBox->indexOfSelectedItem() < 0)
        return QString();
    return recupererValeur(piece, comboBox, comboBox->indexOfSelectedItem());
}

void ZELApplicationOC::selectionnerValeur(const QString &code, appkit::ComboBox *comboBox)
{
    if (!comboBox)
        return;
    for (int i = 0; i < comboBox->numberOfItems(); ++i) {
        const QString item = appkit::ComboBox::textOf(comboBox->itemObjectValueAtIndex(i));
        // Only the code part is compared and the first matching item wins; the box's text becomes
        // the full item.
        if (item.split(kComboSeparator).first() == code) {
            comboBox->selectItemAtIndex(i);
            comboBox->setStringValue(item);
            return;
        }
    }
    // With no match, the current selection is dropped and the text cleared.
    if (comboBox->indexOfSelectedItem() >= 0)
        comboBox->deselectItemAtIndex(comboBox->indexOfSelectedItem());
    comboBox->setStringValue(QString());
}

void ZELApplicationOC::nettoyerMatrice(appkit::Matrix *matrix)
{
    // The matrix must not be null; every cell is switched off.
    for (appkit::Cell *cell : matrix->cells())
        cell->setState(0);
}

void ZELApplicationOC::selectionnerMatrice(appkit::Matrix *matrix, int tag, const QString &key)
{
    // Only cells with both this tag and this key are switched on and the others keep their state,
    // so call nettoyerMatrice first for a single choice.
    for (appkit::Cell *cell : matrix->cells())
        if (cell->tag() == tag && cell->keyEquivalent() == key)
            cell->setState(1);
}

QStringList ZELApplicationOC::recupererValeursDeMatrice(appkit::Matrix *matrix)
{
    QStringList values;
    for (appkit::Cell *cell : matrix->cells()) // row-major
        if (cell->state() == 1)
            values << cell->keyEquivalent() + QString::number(cell->tag());
    return values;
}

ZELProtocolApplicationOC *ZELApplicationOC::initialiserCellule(appkit::Cell *cell, bool active, bool vide)
{
    cell->setEditable(active);
    // Editable cells are white; read-only cells get the blue calibrated colour.
    cell->setBackgroundColor(active ? QColor(Qt::white)
                                    : appkit::colorWithCalibratedRed(60.0 / 255.0, 170.0 / 255.0, 1.0, 1.0));
    if (vide)
        cell->setStringValue(QString());
    else
        cell->takeStringValueFrom(cell);
    return this;
}

void ZELApplicationOC::configurerPopUpButton(appkit::PopUpButton *popUp, const QString &entity, const QString &key,
                                             const QString &limitation)
{
    // Records whose key is null are left out; a limitation also requires that column to equal 'O'.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("%@ != %@"),
                                                                {key, foundation::nullValue()});
    if (!limitation.isEmpty())
        myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("%@ != %@ and %@ = 'O'"),
                                                                    {key, foundation::nullValue(), limitation});
    // The fetch is sorted by the key without regard to case, and the result stays in myResult.
    myResult = dataBus->fetchEntityName(
        entity, myQualifier, {eo::EOSortOrdering::sortOrderingWithKey(key, eo::EOCompare::CaseInsensitiveAscending)});
    QStringList titles;
    for (const eo::EOObject &record : myResult) {
        const QString value = foundation::description(record->valueForKeyPath(key));
        // Duplicate titles are dropped; the first one of each keeps its place in the sorted order.
        if (!titles.contains(value))
            titles << value;
    }
    for (int i = 0; i < titles.size(); ++i)
        popUp->insertItemWithTitle(titles.at(i), i);
    // An item titled with the key's own name is removed when present.
    if (popUp->indexOfItemWithTitle(key) >= 0)
        popUp->removeItemWithTitle(key);
}

bool ZELApplicationOC::valeurValide(const QString &text, const QString &field)
{
    // The field is "Entity.attribute"; no data bus, a field without a dot, or an unknown entity or
    // attribute is accepted as valid.
    const QStringList parts = field.split(QLatin1Char('.'));
    eo::EOModel *model = dataBus ? dataBus->dataBusModel() : nullptr;
    const eo::EOEntity *entity = model && parts.size() > 1 ? model->entityNamed(parts.at(0)) : nullptr;
    const eo::EOAttribute *attribute = entity ? entity->attributeNamed(parts.at(1)) : nullptr;
    if (!attribute)
        return true;
    auto refuse = [&](const QString &format, int limit) {
        // The alert fills the format with the attribute's name and the limit that was exceeded.
        appkit::NSRunAlertPanel(QStringLiteral("Attention..."), format, QStringLiteral("OK"), QString(), QString(),
                                attribute->name(), limit);
        return false;
    };
    const QString cls = attribute->valueClassName();
    if (cls == QLatin1String("NSString") && text.size() > attribute->width())
        return refuse(QStringLiteral("Erreur sur la longueur du champ : %@ - %d maximum"), attribute->width());
    if (cls == QLatin1String("NSNumber") || cls == QLatin1String("NSDecimalNumber")) {
        const QStringList pieces = text.split(QLatin1Char('.'));
        // The integer part is measured in characters, so a sign counts too; with precision 5 and
        // scale 2, "123456.1" fails here and "12.345" fails on the decimal part.
        if (pieces.at(0).size() > attribute->precision())
            return refuse(QStringLiteral("Erreur sur la longueur de la partie ENTIERE : %@ - %d maximum"),
                          attribute->precision());
        if (pieces.size() > 1 && pieces.at(1).size() > attribute->scale())
            return refuse(QStringLiteral("Erreur sur la longueur de la partie DECIMALE : %@ - %d maximum"),
                          attribute->scale());
    }
    return true;
}
