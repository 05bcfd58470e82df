// The loading steps that build what a form declares around its widgets: the columns and
// display groups of tables, the cells of matrices.
#include "platform/appkit/Matrix.h"
#include "platform/appkit/NibLoader.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"

#include <QHeaderView>
#include <cmath>

namespace appkit {

namespace {
// Shared wording for every property value that does not parse.
QString wrongValue(const char *name, const QVariant &value)
{
    return QStringLiteral("property %1: \"%2\" does not parse").arg(QLatin1String(name), value.toString());
}
} // namespace

// An absent property keeps the fallback. Strings are trimmed and lowercased, so " Yes " is true;
// any other word is reported and the fallback used.
bool NibLoader::boolProperty(QObject *o, const char *name, bool fallback)
{
    const QVariant v = o->property(name);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no"))
        return false;
    problem(o, wrongValue(name, v));
    return fallback;
}

// Only non-negative integers pass: "-1" or "two" is reported and the fallback returned.
int NibLoader::intProperty(QObject *o, const char *name, int fallback)
{
    const QVariant v = o->property(name);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok || n < 0) {
        problem(o, wrongValue(name, v));
        return fallback;
    }
    return n;
}

// ---- Tables ----

void NibLoader::buildTables()
{
    // findChildren reaches tables at any depth, not only the root's direct children.
    for (TableView *table : m_root->findChildren<TableView *>())
        buildTable(table);
}

void NibLoader::buildTable(TableView *table)
{
    if (table->property("columns").isValid())
        addColumns(table, table->property("columns").toStringList());

    const QString groupName = table->property("displayGroup").toString();
    const QVariant entity = table->property("entity");
    // Each table names its own group, created here and owned by the owner. Registering it by name
    // lets outlets and objectNamed reach it.
    if (!groupName.isEmpty()) {
        auto group = std::make_unique<eo::EODisplayGroup>();
        group->setObjectName(groupName);
        if (entity.isValid())
            group->setProperty("entity", entity.toString());
        m_displayGroups.insert(groupName, group.get());
        table->setDisplayGroup(group.get());
        m_owner->m_formObjects.push_back(std::move(group));
    } else if (entity.isValid()) {
        problem(table, QStringLiteral("an entity without a display group"));
    }

    // The table's current settings are the fallbacks, so leaving out a property changes nothing;
    // column reordering alone defaults to allowed.
    table->setAllowsMultipleSelection(boolProperty(table, "allowsMultipleSelection", table->allowsMultipleSelection()));
    if (table->property("doubleAction").isValid())
        table->setDoubleAction(table->property("doubleAction").toString());
    table->horizontalHeader()->setSectionsMovable(boolProperty(table, "allowsColumnReordering", true));
}

// Each entry is identifier|Title|key|width|editable; the key defaults to the identifier.
void NibLoader::addColumns(TableView *table, const QStringList &columns)
{
    // "name|Name||120|1" gives identifier and key "name", title "Name", width 120, editable. "age"
    // alone gives an empty title, key "age", width 100, not editable. A bad entry is reported and
    // skipped; the others are still added.
    for (const QString &entry : columns) {
        const QStringList f = entry.split(QLatin1Char('|'));
        const QString identifier = f.value(0).trimmed();
        const QString key = f.value(2).trimmed().isEmpty() ? identifier : f.value(2).trimmed();
        bool widthOk = true;
        const int width = f.value(3).trimmed().isEmpty() ? 100 : f.value(3).trimmed().toInt(&widthOk);
        const QString editable = f.value(4).trimmed();
        if (identifier.isEmpty() || f.size() > 5 || !widthOk || width <= 0
            || !(editable.isEmpty() || editable == QLatin1String("0") || editable == QLatin1String("1"))) {
            problem(table, QStringLiteral("column \"%1\" does not parse").arg(entry));
            continue;
        }
        TableColumn *column = table->addTableColumn(identifier, f.value(1), key, width);
        column->setEditable(editable == QLatin1String("1"));
    }
}

// ---- Matrices ----

namespace {
std::unique_ptr<Cell> prototypeOfKind(const QString &kind)
{
    using T = ButtonCell::ButtonType;
    if (kind == QLatin1String("radio"))
        return std::make_unique<ButtonCell>(T::Radio);
    if (kind == QLatin1String("switch"))
        return std::make_unique<ButtonCell>(T::Switch);
    if (kind == QLatin1String("button"))
        return std::make_unique<ButtonCell>(T::MomentaryPush);
    if (kind == QLatin1String("tab"))
        return std::make_unique<ButtonCell>(T::PushOnPushOff);
    if (kind == QLatin1String("text"))
        return std::make_unique<TextFieldCell>();
    return nullptr;
}

// Only exact lowercase names match; on failure *mode is left as it was.
bool modeNamed(const QString &name, Matrix::Mode *mode)
{
    static const QHash<QString, Matrix::Mode> modes{{QStringLiteral("radio"), Matrix::Mode::Radio},
                                                    {QStringLiteral("highlight"), Matrix::Mode::Highlight},
                                                    {QStringLiteral("list"), Matrix::Mode::List},
                                                    {QStringLiteral("track"), Matrix::Mode::Track}};
    const auto it = modes.constFind(name);
    if (it == modes.constEnd())
        return false;
    *mode = *it;
    return true;
}

// radio and tab give Radio, text gives Track, and every other kind, including switch and button,
// gives Highlight.
Matrix::Mode defaultModeOfKind(const QString &kind)
{
    if (kind == QLatin1String("radio") || kind == QLatin1String("tab"))
        return Matrix::Mode::Radio;
    return kind == QLatin1String("text") ? Matrix::Mode::Track : Matrix::Mode::Highlight;
}
} // namespace

void NibLoader::buildMatrices()
{
    for (Matrix *matrix : m_root->findChildren<Matrix *>())
        buildMatrix(matrix);
}

void NibLoader::buildMatrix(Matrix *matrix)
{
    const QString kind = matrix->property("cellKind").toString();
    if (!kind.isEmpty()) {
        if (std::unique_ptr<Cell> prototype = prototypeOfKind(kind))
            matrix->setPrototype(std::move(prototype));
        else
            problem(matrix, wrongValue("cellKind", kind));
        // The kind's default mode is set even for an unknown kind; an explicit "mode" property
        // then overrides it.
        matrix->setMode(defaultModeOfKind(kind));
    }
    if (matrix->property("mode").isValid()) {
        Matrix::Mode mode;
        if (modeNamed(matrix->property("mode").toString(), &mode))
            matrix->setMode(mode);
        else
            problem(matrix, wrongValue("mode", matrix->property("mode")));
    }
    matrix->setAllowsEmptySelection(boolProperty(matrix, "allowsEmptySelection", matrix->allowsEmptySelection()));

    const int rows = intProperty(matrix, "rows", matrix->numberOfRows());
    const int columns = intProperty(matrix, "columns", matrix->numberOfColumns());
    // With the same size and no kind, the existing cells stay, and titles, tags and the first
    // selection are not applied.
    if (rows == matrix->numberOfRows() && columns == matrix->numberOfColumns() && kind.isEmpty())
        return;
    // The form's frame is read before the grid is rebuilt and resized.
    const QSize frame = matrix->size();
    matrix->renewRows(rows, columns);
    // The cells share the frame drawn in the form.
    if (rows > 0 && columns > 0 && !frame.isEmpty()) {
        const QSizeF gap = matrix->intercellSpacing();
        // The frame minus the gaps is split evenly: 210 wide, 2 columns and a gap of 1 give (210 -
        // 1) / 2 = 104.5 per cell.
        matrix->setCellSize(QSizeF((frame.width() - (columns - 1) * gap.width()) / columns,
                                   (frame.height() - (rows - 1) * gap.height()) / rows));
    }
    matrix->sizeToCells();
    nameCells(matrix, matrix->property("cellTitles").toStringList(), matrix->property("cellTags").toStringList());
    // A radio matrix that may not be empty starts with its first cell selected.
    if (matrix->mode() == Matrix::Mode::Radio && !matrix->allowsEmptySelection() && rows > 0 && columns > 0)
        matrix->selectCellAtRow(0, 0);
}

// Titles and tags row by row; a cell without a tag in the form is tagged with its index.
void NibLoader::nameCells(Matrix *matrix, const QStringList &titles, const QStringList &tags)
{
    // Cells come in row-major order. A count mismatch is reported, but the lists still apply as
    // far as they reach.
    const QList<Cell *> cells = matrix->cells();
    if (!titles.isEmpty() && titles.size() != cells.size())
        problem(matrix, QStringLiteral("%1 titles for %2 cells").arg(titles.size()).arg(cells.size()));
    if (!tags.isEmpty() && tags.size() != cells.size())
        problem(matrix, QStringLiteral("%1 tags for %2 cells").arg(tags.size()).arg(cells.size()));
    for (int i = 0; i < cells.size(); ++i) {
        if (i < titles.size())
            cells[i]->setTitle(titles[i]);
        bool ok = true;
        // With tags ["5", "x"], cell 0 gets tag 5, and cell 1 is reported and gets its index 1.
        // Cells past the end of titles keep their title.
        const int tag = i < tags.size() ? tags[i].trimmed().toInt(&ok) : i;
        if (!ok)
            problem(matrix, wrongValue("cellTags", tags[i]));
        cells[i]->setTag(ok ? tag : i);
    }
}

} // namespace appkit
