/*
 * Helpers that work on a grid's view and model from outside: focus and cell movement, look, sort
 * reset, image items, column setup and the reading of rows. They keep no state of their own; what
 * they change lives in the view, the model or the table handed in. The longest path is
 * ReadGridRows, where a worker reads into its own table and a UI callback then hands the rows to
 * the list, resets the sort and fits the columns.
 */
#include "coreui/GridHelpers.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/RecordSave.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ClientData.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

namespace coreui
{

void FocusFirstRow(QAbstractItemView *view)
{
    if (!view || !view->model() || view->model()->rowCount() == 0)
        return;
    view->setFocus();
    view->scrollToTop();
    const QModelIndex first = view->model()->index(0, 0);
    // In a grid with row check boxes the first row becomes current, unchecked:
    // no row is checked until the operator checks it.
    auto *grid = qobject_cast<GridView *>(view);
    // Clear drops the selection without selecting the new index, while setCurrentIndex still makes
    // that index current.
    const QItemSelectionModel::SelectionFlags flags =
        grid && grid->rowCheckBoxes() ? QItemSelectionModel::Clear
                                      : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    if (view->selectionModel())
        view->selectionModel()->setCurrentIndex(first, flags);
}

// Cuts on the left, so the last digits stay readable. When the width leaves no room even for the
// ellipsis and the cut text is empty, the ellipsis is returned anyway, so a value never looks like
// an empty cell.
QString FitNumberText(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString cut = metrics.elidedText(text, Qt::ElideLeft, width);
    return cut.isEmpty() ? QString(QChar(0x2026)) : cut;
}

// Walks the columns as they stand on screen, past hidden ones. With the columns shown in the order
// 2, 0, 1, column 0 follows column 2, and column 1 leads to column 2 of the next row. After the
// last row the result is an invalid index.
QModelIndex NextGridCell(const QTableView *view, const QModelIndex &from)
{
    if (!view || !view->model() || !from.isValid())
        return {};
    const QHeaderView *header = view->horizontalHeader();
    // Takes a visual position and returns a logical column, which is what the model's index needs;
    // -1 when no column from there on is visible.
    auto firstShown = [header](int visual) {
        for (; visual < header->count(); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                return header->logicalIndex(visual);
        return -1;
    };
    const int next = firstShown(header->visualIndex(from.column()) + 1);
    if (next >= 0)
        return view->model()->index(from.row(), next);
    const int first = firstShown(0);
    if (first < 0 || from.row() + 1 >= view->model()->rowCount())
        return {};
    return view->model()->index(from.row() + 1, first);
}

void ApplyGridStyles(QTableView *view)
{
    if (!view)
        return;
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    view->setFont(f);
    QPalette pal = view->palette();
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Highlight, Qt::yellow);
    pal.setColor(QPalette::HighlightedText, QColor(0x80, 0x00, 0x00));
    // palette() was changed as a copy, so nothing shows until it is set back.
    view->setPalette(pal);
    view->setAlternatingRowColors(true);
}

// The model's sort and the header's arrow are separate states; resetting one alone would leave the
// arrow contradicting the rows. Returns the column count, 0 without a grid.
int ClearGridSort(ConfiguredGrid *grid)
{
    if (!grid)
        return 0;
    grid->model()->clearSort();
    grid->view()->horizontalHeader()->setSortIndicatorShown(false);
    return grid->model()->columnCount();
}

void SetBillImageComboItems(ConfiguredGrid *grid)
{
    if (!grid)
        return;
    ConfiguredGridModel *model = grid->model();
    auto imagesOf = [](ClientData::ImageList list) {
        auto *data = ClientData::instance();
        // Without client data the icon list is empty and value(i) gives null icons, so the items
        // still appear with their texts.
        return data ? data->images(list) : QList<QIcon>();
    };
    auto set = [&](const QString &field, ClientData::ImageList list, const QStringList &texts) {
        const int column = model->columnOfField(field);
        // A grid that lacks the field, or edits it another way, is left as it is.
        if (column < 0 || EditorKind(model->columns()[column].kind) != EditorKind::ImageComboBox)
            return;
        const QList<QIcon> icons = imagesOf(list);
        QList<ImageComboItem> items;
        // The stored value is the text's position, so billstate 1 shows "已审核"; reordering the
        // texts would relabel existing records.
        for (int i = 0; i < texts.size(); ++i)
            items.append({i, icons.value(i), texts.at(i)});
        model->setImageComboItems(column, items);
    };
    set(QStringLiteral("billsource"), ClientData::ImageList::BillSource,
        {QStringLiteral("电脑端"), QStringLiteral("手机端")});
    set(QStringLiteral("billstate"), ClientData::ImageList::BillStatus,
        {QStringLiteral("待审核"), QStringLiteral("已审核"), QStringLiteral("已作废")});
}

bool OpenGridColumnConfig(const QString &gridName, QWidget *parent)
{
    if (!core::HasRight(QStringLiteral("0102203"))) {
        ShowInfo(QStringLiteral(
            "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
            "表格列配置中添加【新增】权限！"));
        return false;
    }
    const QVariant saved = FactoryRegistry::invoke(QString::fromLatin1(factory::GridColumnSettings),
                                                   {{QStringLiteral("gridName"), gridName}}, parent);
    // An invalid result converts to false, just like a refusal above.
    return saved.toBool();
}

// The view's row number is translated by the model before it reaches the table. Without a current
// cell the table keeps its own current row, and that one is returned.
int TakeGridCurrentRow(const ConfiguredGrid *grid, core::MemTable &table)
{
    const QModelIndex current = grid->view()->currentIndex();
    if (current.isValid())
        table.setCurrentRow(grid->model()->tableRow(current.row()));
    return table.currentRow();
}

// An empty part is left out together with its space: code "A01" without a name gives "【A01】", and
// two empty parts give "【】".
QString CurrentRecordCaption(const core::MemTable &table, const QString &codeColumn, const QString &nameColumn)
{
    QStringList parts;
    for (const QString &column : {codeColumn, nameColumn}) {
        const QString text = core::CurrentText(table, column).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    return QStringLiteral("【") + parts.join(QLatin1Char(' ')) + QStringLiteral("】");
}

void ReadGridRows(QWidget *window, ConfiguredGrid *grid, core::MemTable &list, const QString &view,
                  const QString &sort, const QString &where, const std::function<void()> &after)
{
    QPointer<QWidget> owner(window);
    core::MemTable *target = &list;
    WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = grid->view();
    options.gridFlag = 0;
    // The pointer turns null when the window is destroyed, so after is not run for a window that
    // is gone. It is not told whether the read succeeded.
    options.afterOff = [owner, after](QWidget *) {
        if (owner && after)
            after();
    };
    RunWindowWorker(window, options, [grid, target, view, sort, where](WorkerContext &context) {
        core::HttpClient client;
        // The worker fills a table of its own, so the list behind the grid stays untouched during
        // the request.
        core::MemTable rows;
        const core::PackDataResult read = core::PostGetPackData(rows, client, 0, view, QStringLiteral("*"), sort, 1, where);
        // Dropped when the window (with its list and grid) is gone.
        context.ui([&]() {
            target->takeOver(rows);
            ClearGridSort(grid);
            FitColumnsToContents(grid);
            grid->showLoadError(read.Error);
        });
    });
}

} // namespace coreui
