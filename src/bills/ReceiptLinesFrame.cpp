/*
 * Builds and drives the product-line part of a receipt: a row of tool buttons, a configurable
 * grid, a menu and the worker that fills the grid. The loader reads settings, choices and lines
 * off the UI thread and hands them over in two UI steps, columns first and rows second, before
 * linesLoaded goes out. The commands then change the table behind lines(), and checkBill tests
 * that same table before a save and has the totals written into the save input. Two flags are
 * shared by all this: m_linesLocked turns away commands that change lines, and m_gridReady keeps
 * the template box quiet while its list is refilled.
 */
#include "bills/ReceiptLinesFrame.h"

#include "bills/BarcodeScanDialog.h"
#include "bills/GoodsPicker.h"
#include "bills/PriceHistoryWindow.h"
#include "bills/ReceiptClipboardText.h"
#include "core/ReceiptLineRule.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace bills
{

namespace
{

// The pick list of a line column: table and key of the dictionary.
struct LinePick
{
    // Compared with the grid column's field name without regard to case.
    const char *field;
    // Also decides the kind of list: aa_goods opens the code-and-name list, the other tables the
    // name list.
    const char *table;
    const char *key;
};
// A column missing from this table gets no pick list from prepareLinePick. The search stops at the
// first match, so a field should appear once.
const LinePick kLinePicks[] = {
    {"tablecode", "aa_goods", "goodsid"},       {"texture_name", "aa_texture", "textureid"},
    {"parea_name", "aa_parea", "pareaid"},      {"unit_name", "aa_unit", "unitid"},
    {"brand_name", "aa_brand", "brandid"},      {"color_name", "aa_color", "colorid"},
};

} // namespace

// The order matters at the end: buildLinesMenu attaches to the grid's view and connects
// m_moreButton, so both have to exist before it runs.
ReceiptLinesFrame::ReceiptLinesFrame(QWidget *parent) : LineGridFrame(parent)
{
    setObjectName(QStringLiteral("receiptLinesFrame"));
    QVBoxLayout *area = lineAreaLayout();
    auto *tools = new QHBoxLayout;
    m_addButton = new QToolButton(lineArea());
    m_addButton->setObjectName(QStringLiteral("addLineButton"));
    m_addButton->setText(QStringLiteral("添加(&A)"));
    m_addButton->setAutoRaise(true);
    m_deleteButton = new QToolButton(lineArea());
    m_deleteButton->setObjectName(QStringLiteral("deleteLineButton"));
    m_deleteButton->setText(QStringLiteral("删除(&D)"));
    m_deleteButton->setAutoRaise(true);
    m_moreButton = new QToolButton(lineArea());
    m_moreButton->setObjectName(QStringLiteral("moreCommandsButton"));
    m_moreButton->setText(QStringLiteral("其它操作"));
    m_moreButton->setAutoRaise(true);
    // The chooser returns the box and hands back its label through the pointer; both are kept
    // because setNewBillControlsVisible shows and hides them together.
    m_templateBox = TemplateChooser(lineArea(), &m_templateLabel);
    tools->addWidget(m_addButton);
    tools->addWidget(m_deleteButton);
    tools->addWidget(m_moreButton);
    // The stretch takes the spare width, which pushes the template label and box to the right
    // edge.
    tools->addStretch(1);
    tools->addWidget(m_templateLabel);
    tools->addWidget(m_templateBox);
    // The row was created without a parent; adding it here gives it to the area's layout, which
    // then owns it.
    area->addLayout(tools);

    addLinesGrid();
    buildLayout(lineArea());

    connect(m_addButton, &QToolButton::clicked, this, &ReceiptLinesFrame::addLine);
    connect(m_deleteButton, &QToolButton::clicked, this, &ReceiptLinesFrame::deleteLine);
    connect(grid(), &coreui::ConfiguredGrid::popupRequested, this, &ReceiptLinesFrame::prepareLinePick);
    // currentIndexChanged also fires for changes made by code, and with -1 when the box is
    // cleared, hence the two tests. Picking the blank entry passes them: its id is 0, and the load
    // then runs with 0.
    connect(m_templateBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Refilling the list while the grid is built is no choice.
        if (!m_gridReady || index < 0)
            return;
        // The item data is the template id that applyDetailGridCfg stored with each name.
        m_currentTemplateId = m_templateBox->itemData(index).toInt();
        loadTemplateLines();
    });
    buildLinesMenu();
}

// Each command is made once and shared by the menu, its shortcut and the lock. The same menu
// object serves the right click on the grid and the more button, so an item added here shows up in
// both.
void ReceiptLinesFrame::buildLinesMenu()
{
    m_linesMenu = new QMenu(this);
    m_linesMenu->setObjectName(QStringLiteral("linesMenu"));
    // The shortcuts act where the lines are (grid and line buttons), so that
    // Ctrl+A in a header box still selects its text; a cell editor keeps
    // its own Ctrl+A as well.
    auto item = [this](const QString &text, const char *name, const QKeySequence &keys, auto slot, bool changesLines) {
        QAction *a = m_linesMenu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // The shortcut context is measured from the widgets an action was added to. Without
            // this line the keys would not work while the focus is in the grid.
            lineArea()->addAction(a);
        }
        if (changesLines)
            m_changeActions.append(a);
        return a;
    };
    item(QStringLiteral("表格列配置"), "columnSettingsAction", {}, &ReceiptLinesFrame::configureColumns, true);
    item(QStringLiteral("产品历史价格"), "priceHistoryAction", {}, &ReceiptLinesFrame::showPriceHistory, false);
    m_linesMenu->addSeparator();
    item(QStringLiteral("新增一行"), "addLineAction", QKeySequence(Qt::CTRL | Qt::Key_A), &ReceiptLinesFrame::addLine,
         true);
    item(QStringLiteral("插入一行"), "insertLineAction", QKeySequence(Qt::CTRL | Qt::Key_I),
         &ReceiptLinesFrame::insertLine, true);
    item(QStringLiteral("删除一行"), "deleteLineAction", QKeySequence(Qt::CTRL | Qt::Key_D),
         &ReceiptLinesFrame::deleteLine, true);
    item(QStringLiteral("删除全部行"), "deleteAllLinesAction", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         &ReceiptLinesFrame::deleteAllLines, true);
    m_linesMenu->addSeparator();
    item(QStringLiteral("批量选择产品"), "pickGoodsAction", QKeySequence(Qt::Key_F2), &ReceiptLinesFrame::pickGoods,
         true);
    item(QStringLiteral("扫描编号条码"), "scanCodesAction", QKeySequence(Qt::Key_F3), &ReceiptLinesFrame::scanCodes,
         true);
    m_linesMenu->addSeparator();
    item(QStringLiteral("导出明细到文件"), "exportLinesAction", {}, &ReceiptLinesFrame::exportLines, false);
    item(QStringLiteral("导出收款信息到粘贴板"), "copyReceiptTextAction", {}, &ReceiptLinesFrame::copyReceiptText,
         false);
    coreui::AttachContextMenu(grid()->view(), m_linesMenu);
    connect(m_moreButton, &QToolButton::clicked, this, [this] { coreui::PopupUnder(m_moreButton, m_linesMenu); });
}

// Only the template choice depends on the bill being new; the line buttons are governed by
// setLinesEditable.
void ReceiptLinesFrame::setNewBillControlsVisible(bool visible)
{
    m_templateLabel->setVisible(visible);
    m_templateBox->setVisible(visible);
}

// --- Lines loader -------------------------------------------------------------

void ReceiptLinesFrame::startLinesLoader()
{
    // These values are read before the worker starts and captured by value, so the worker need not
    // ask the frame for them.
    const int saleId = currentSaleId();
    const bool newBill = isNewBill();
    const int copyDetailId = core::Session().CopyDetailId;
    // Used once, also when the read fails.
    core::Session().CopyDetailId = 0;
    // Each load starts unlocked: a lock set earlier by lockLines does not survive a reload and has
    // to be set again where it is still wanted.
    m_linesLocked = false;
    setLinesEditable(true);
    // Turns null when the frame is destroyed; the two UI steps below test it before touching the
    // frame.
    QPointer<ReceiptLinesFrame> self = this;
    // Runs after the worker's steps. The unchanged mark is set before the signal, so whatever a
    // listener alters comes after that mark.
    const auto atEnd = [self] {
        self->focusCustomer();
        self->markUnchanged();
        Q_EMIT self->linesLoaded();
    };
    runLinesLoader(atEnd, [self, saleId, newBill, copyDetailId](coreui::WorkerContext &context) {
        // The choice lists are read here, off the UI thread, and applied in
        // the order of the build.
        const GridSetUp setUp = ReadGridSetUp(newBill);
        const core::MemTable &config = setUp.config;
        // Stays empty unless a settings row named d_remark also has d_colproperties 8, which
        // spares the extra read for grids without that list.
        Choices lineRemarks;
        for (int r = 0; r < config.rowCount(); ++r) {
            if (config.text(r, config.fieldIndex(u"s_truecolname")) == QLatin1String("d_remark") &&
                config.integer(r, config.fieldIndex(u"d_colproperties")) == 8)
                lineRemarks = ReadChoices(QStringLiteral("aa_remark a"), QStringLiteral("name"),
                                          QStringLiteral("useflag=0 and typeflag=1"));
        }
        // The lambda borrows setUp and lineRemarks by reference, so it has to be finished before
        // this function leaves their scope.
        context.ui([&]() {
            if (self)
                self->applyDetailGridCfg(setUp, lineRemarks);
        });

        // The lines go into a table of the worker's own; the UI thread takes
        // it over whole.
        core::MemTable lines;
        // Kept apart from lines because the two arrive differently: lines replaces the frame's
        // table as a whole, while these rows are added one by one afterwards. Copying first would
        // lose them to the takeover.
        core::MemTable copy;
        ReadReceiptLines(saleId, copyDetailId, lines, copy);
        context.ui([&]() {
            if (!self)
                return;
            self->lines().takeOver(lines);
            self->copyBillLines(copy);
            // Adding the copied rows can move the current row, so it is put back on the first
            // line.
            self->lines().first();
        });
    });
}

// Applies one read of the grid settings on the UI thread: header choices, then the template list
// of a new bill, then the columns with their combo entries. It runs again after the column
// settings are saved, so it must cope with a grid and a box that are already filled.
void ReceiptLinesFrame::applyDetailGridCfg(const GridSetUp &setUp, const Choices &lineRemarks)
{
    // Lowered until the columns stand: clear, addItem and setCurrentIndex below make the box
    // report index changes, and its handler would otherwise load template lines into a half-built
    // grid.
    m_gridReady = false;
    applyHeaderChoices(setUp.header);
    if (isNewBill()) {
        m_templateBox->clear();
        // Index 0 is a blank entry with id 0, meaning no template; the real ones start at index 1.
        m_templateBox->addItem(QString(), 0);
        for (const auto &t : setUp.templates)
            m_templateBox->addItem(t.first, t.second);
        m_templateBox->setCurrentIndex(0);
        // Set by hand because the box's handler ignores changes while m_gridReady is false.
        m_currentTemplateId = 0;
    }
    grid()->buildColumns(setUp.config);
    // Each combo column is given a list, but only d_remark gets entries; the others receive an
    // empty one.
    for (const coreui::GridColumn &column : grid()->columns()) {
        if (column.kind == int(coreui::EditorKind::ComboBox))
            grid()->delegate()->setComboItems(column.field, column.field == QLatin1String("d_remark")
                                                                ? NamesOf(lineRemarks)
                                                                : QStringList());
    }
    m_gridReady = true;
}

// Adds the rows of source behind what the takeover brought in. A source that was never opened, as
// when there is nothing to copy, adds nothing.
void ReceiptLinesFrame::copyBillLines(const core::MemTable &source)
{
    if (!lines().isOpen() || !source.isOpen())
        return;
    for (int row = 0; row < source.rowCount(); ++row)
        CopyLineRow(lines(), source, row);
}

// --- Line commands ------------------------------------------------------------

void ReceiptLinesFrame::setLinesEditable(bool on)
{
    m_addButton->setEnabled(on);
    m_deleteButton->setEnabled(on);
    // A disabled item's shortcut does nothing either.
    for (QAction *a : std::as_const(m_changeActions))
        a->setEnabled(on);
    // NoEditTriggers stops only the operator's gestures; edit() called from code still opens an
    // editor, so addLine and insertLine also test m_linesLocked themselves.
    grid()->view()->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                       : QAbstractItemView::NoEditTriggers);
}

// Sets the flag and the controls together, since the commands test the flag while buttons, menu
// items and cell editing follow setLinesEditable. The next startLinesLoader undoes both.
void ReceiptLinesFrame::lockLines()
{
    m_linesLocked = true;
    setLinesEditable(false);
}

// The new line goes in behind the last one, whichever cell is current: with three lines it becomes
// the fourth.
void ReceiptLinesFrame::addLine()
{
    if (m_linesLocked || !lines().isOpen())
        return;
    // A line still being edited is posted first, so that its values are settled before the current
    // row moves.
    if (lines().state() != core::MemTable::EditState::Browse)
        lines().post();
    lines().last();
    lines().append();
    lines().setFieldValue(u"goodsid", 0);
    // Quantity and price are set before post, because the line amount rule runs on the post.
    lines().setFieldValue(u"qty", 1);
    lines().setFieldValue(u"price", 0);
    lines().post();
    editFirstColumn();
}

void ReceiptLinesFrame::insertLine()
{
    if (m_linesLocked || !lines().isOpen())
        return;
    if (lines().state() != core::MemTable::EditState::Browse)
        lines().post();
    // The table's current row can lag behind the cell selected in the view, so it is aligned
    // first; tableRow translates the grid row. With no current cell the table's own current row
    // decides the place.
    const QModelIndex current = grid()->view()->currentIndex();
    if (current.isValid())
        lines().setCurrentRow(grid()->model()->tableRow(current.row()));
    // No product: a line left like this is refused as empty by the save.
    lines().insert();
    lines().setFieldValue(u"qty", 1);
    lines().setFieldValue(u"price", 0);
    lines().post();
    editFirstColumn();
}

// Puts the operator straight into the first cell of the line just posted. It relies on that line
// still being the table's current row when it is called.
void ReceiptLinesFrame::editFirstColumn()
{
    // Without columns there is no cell to open.
    if (grid()->columns().isEmpty())
        return;
    // gridRow is the counterpart of tableRow: the table's row number is translated into the grid's
    // before an index is made.
    const QModelIndex first = grid()->model()->index(grid()->model()->gridRow(lines().currentRow()), 0);
    grid()->view()->setFocus();
    grid()->view()->setCurrentIndex(first);
    grid()->view()->edit(first);
}

// Removes the line of the view's current cell, or the table's current row when no cell is current.
void ReceiptLinesFrame::deleteLine()
{
    if (m_linesLocked || lines().rowCount() == 0)
        return;
    // Posted before the question, so the edited values stay in the line even if the operator
    // answers no.
    if (lines().state() != core::MemTable::EditState::Browse)
        lines().post();
    if (!coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        return;
    const QModelIndex current = grid()->view()->currentIndex();
    if (current.isValid())
        lines().setCurrentRow(grid()->model()->tableRow(current.row()));
    lines().remove();
}

void ReceiptLinesFrame::deleteAllLines()
{
    if (m_linesLocked || lines().rowCount() == 0)
        return;
    if (!coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        return;
    // Stored lines stay in the change log and are deleted by the save.
    grid()->view()->setUpdatesEnabled(false);
    // Row 0 is removed each time because the remaining rows move up: three lines take three
    // passes. A remove that fails ends the loop, which would otherwise never finish, and leaves
    // the remaining lines in place.
    while (lines().rowCount() > 0) {
        lines().setCurrentRow(0);
        if (!lines().remove())
            break;
    }
    // Also reached after the break, so the view paints again in either case.
    grid()->view()->setUpdatesEnabled(true);
}

void ReceiptLinesFrame::configureColumns()
{
    if (m_linesLocked)
        return;
    // The grid is built again from the saved settings and the receipt's lines
    // read again; lines typed meanwhile are dropped, so the operator is asked
    // first.
    if (hasUnsavedLines() &&
        !coreui::ShowDiscardQuestion(QStringLiteral("表格列配置保存后将重新加载明细，未保存的明细将丢失，是否继续？")))
        return;
    // A false result leaves grid and lines as they are. After a reload of a new bill the template
    // box is back on its blank entry, since applyDetailGridCfg refills it.
    if (coreui::OpenGridColumnConfig(QStringLiteral("收据查询明细1"), this))
        startLinesLoader();
}

// Has no lock test, as it changes no product line of its own accord; a pending line is posted so
// that the window is handed settled values.
void ReceiptLinesFrame::showPriceHistory()
{
    if (lines().state() != core::MemTable::EditState::Browse)
        lines().post();
    PriceHistoryWindow::Open(this, currentHeader().companyId, lines());
}

// exec returns only when the dialog is closed, so the view and the table lent to the picker are
// needed no longer than this call.
void ReceiptLinesFrame::pickGoods()
{
    if (m_linesLocked || !lines().isOpen())
        return;
    GoodsPicker picker(this);
    picker.setCallerGrid(grid()->view());
    picker.setCallerLines(&lines());
    picker.exec();
}

// Works like pickGoods: the dialog is lent the frame's own view and table, not a copy of the
// lines.
void ReceiptLinesFrame::scanCodes()
{
    if (m_linesLocked || !lines().isOpen())
        return;
    BarcodeScanDialog scan(this);
    scan.setCallerGrid(grid()->view());
    scan.setCallerLines(&lines());
    scan.exec();
}

void ReceiptLinesFrame::exportLines()
{
    // The host window's caption names the file.
    coreui::ExportGrid(window(), grid());
}

// Being const it cannot post a line still being edited, so a caller has to do that first, as
// copyReceiptText does.
QString ReceiptLinesFrame::BuildReceiptClipboardText() const
{
    return ReceiptClipboardText(currentHeader(), LinesClipboardBlock(lines()));
}

void ReceiptLinesFrame::copyReceiptText()
{
    if (lines().state() != core::MemTable::EditState::Browse)
        lines().post();
    PutReceiptTextOnClipboard(BuildReceiptClipboardText());
}

// The end is reported by the callback through templateLinesLoaded; code that needs the lines
// should wait for that signal and not rely on the return of this call.
void ReceiptLinesFrame::loadTemplateLines()
{
    startTemplateLinesLoad(grid(), &lines(), m_currentTemplateId, [this] { Q_EMIT templateLinesLoaded(); });
}

// Looks the clicked column up in kLinePicks, prepares the matching list and opens its panel at the
// cell. For color_name that is the name list over aa_color with key colorid; for tablecode it is
// the code-and-name list over aa_goods.
void ReceiptLinesFrame::prepareLinePick(const QModelIndex &index, int, QWidget *editor)
{
    if (m_linesLocked || !index.isValid())
        return;
    const QString field = grid()->columns().at(index.column()).field;
    for (const LinePick &pick : kLinePicks) {
        if (field.compare(QLatin1String(pick.field), Qt::CaseInsensitive) != 0)
            continue;
        // The list is given the whole table and no row number, so the current row is what ties it
        // to the clicked cell.
        lines().setCurrentRow(grid()->model()->tableRow(index.row()));
        coreui::PickListFrame *frame = nullptr;
        coreui::PopupPanel *panel = nullptr;
        if (QLatin1String(pick.table) == QLatin1String("aa_goods")) {
            coreui::PrepareCodeNamePickList(codeNameList(), 1, &lines(), grid(), field, codeNamePanel(), nullptr,
                                      nullptr, nullptr, nullptr, nullptr, QString::fromLatin1(pick.table),
                                      QString::fromLatin1(pick.key), QStringLiteral("*"), QString());
            frame = codeNameList();
            panel = codeNamePanel();
        } else {
            coreui::PrepareNamePickList(nameList(), 1, &lines(), grid(), field, namePanel(), nullptr,
                                      QString::fromLatin1(pick.table), QString::fromLatin1(pick.key),
                                      QStringLiteral("*"), QString());
            frame = nameList();
            panel = namePanel();
        }
        frame->setCellEditor(editor);
        // The grid may ask without an open editor; the panel is then placed by the view.
        panel->popupUnder(editor ? editor : grid()->view());
        return;
    }
}

// --- Checks -------------------------------------------------------------------

bool ReceiptLinesFrame::checkBill(ReceiptSaveInput &input)
{
    // A line still being edited must be posted before the checks, or its last values would be
    // missing from them. The checks stop at the first failure.
    postPendingLine();
    if (customerMissing())
        return false;
    if (lines().rowCount() == 0) {
        showMessage(QStringLiteral("产品明细不能为空，请添加！"));
        return false;
    }
    // Returns the message to show, or an empty text when no line lacks its product.
    const QString empty = core::FindEmptyProductLine(QStringLiteral("产品明细"), lines());
    if (!empty.isEmpty()) {
        showMessage(empty);
        return false;
    }
    // The totals reach input only here, after the other checks have passed; the save builds its
    // quantity, amount and amount boxes from them.
    return checkLineTotals(input.totalQty, input.totalAmt);
}

} // namespace bills
