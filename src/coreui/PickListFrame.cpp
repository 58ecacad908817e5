/*
 * Lets the operator search a server table and pick a row for a box or for a field of a grid's
 * current row. beginPreparation() stores target and query and leaves PickBusy set; search() does
 * nothing until the caller sets it back to false. From then on each change of the search text
 * builds a condition, reads in a worker and puts the rows into m_rows, which the grid shows. Enter
 * or a double click goes to the subclass's PickCurrentRow(), for which the protected helpers write
 * the target, close the cell editor and move on. The read counters are touched on the UI thread
 * only.
 */
#include "coreui/PickListFrame.h"

#include "core/HttpClient.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridHelpers.h"
#include "coreui/HandOff.h"
#include "coreui/PickBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCoreApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace coreui
{

namespace
{

// A key that types text (a character, or Backspace that takes one back), not a command.
bool IsTypedText(const QKeyEvent &key)
{
    // Shift is left out on purpose of the test: Shift+A types a capital letter, while Ctrl+A is a
    // command even if it carries text.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key.key() == Qt::Key_Backspace)
        return true;
    const QString text = key.text();
    // Keys such as Escape carry a control character or no text at all, so they are not taken as
    // typing.
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

// Only creates and labels the widgets; the caller has to lay them out and connect them, as the
// constructor below does.
PickSearchRow MakePickSearchRow(QWidget *parent)
{
    PickSearchRow row;
    row.edit = new QLineEdit(parent);
    row.edit->setObjectName(QStringLiteral("searchEdit"));
    row.edit->setPlaceholderText(QStringLiteral("请输入查询内容"));
    row.edit->setToolTip(QStringLiteral("按回车(Enter)选择数据......"));
    row.search = new QToolButton(parent);
    row.search->setObjectName(QStringLiteral("searchButton"));
    row.search->setText(QStringLiteral("查询"));
    row.search->hide();
    row.clear = new QToolButton(parent);
    row.clear->setObjectName(QStringLiteral("clearButton"));
    row.clear->setText(QStringLiteral("清空数据"));
    row.clear->setToolTip(QStringLiteral("清空已选数据"));
    return row;
}

PickListFrame::PickListFrame(QWidget *parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    resize(300, 260);

    const PickSearchRow searchRow = MakePickSearchRow(this);
    m_searchEdit = searchRow.edit;
    m_searchButton = searchRow.search;
    m_clearButton = searchRow.clear;
    m_clearButton->setAutoRaise(true);
    auto *top = new QWidget(this);
    top->setFixedHeight(34);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    topLayout->addWidget(m_searchEdit, 1);
    topLayout->addWidget(m_searchButton);
    topLayout->addWidget(m_clearButton);

    m_list = new ConfiguredGrid(this);
    m_list->setObjectName(QStringLiteral("pickGrid"));
    m_list->setTable(&m_rows);
    m_list->footer()->hide();
    m_list->view()->horizontalHeader()->hide();
    m_list->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->view()->setToolTip(QStringLiteral("双击选择数据......"));
    // The view gets the key presses while the list has the focus; the filter turns them into picks
    // and searches.
    m_list->view()->installEventFilter(this);

    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QStringLiteral("新增"));
    m_addButton->setAutoRaise(true);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("退出"));
    m_closeButton->setAutoRaise(true);
    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(30);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    bottomLayout->addWidget(m_addButton);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(m_closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(bottom);

    // Kept out of the layouts, so it floats over the list; setPickBusy() places and raises it.
    m_busyIndicator = new ActivityIndicator(this);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setColor(QColor(78, 124, 181));
    m_busyIndicator->setFixedSize(32, 32);
    ShowBusy(m_busyIndicator, false);

    m_searchEdit->installEventFilter(this);
    // The list opens with the caret in the search box.
    setFocusProxy(m_searchEdit);
    // textChanged also fires for changes made by code, such as clear(). That is why a double click
    // in the box lists all rows again, and why beginPreparation() has to block the search before
    // emptying it.
    connect(m_searchEdit, &QLineEdit::textChanged, this, &PickListFrame::search);
    connect(m_searchButton, &QToolButton::clicked, this, &PickListFrame::search);
    connect(m_clearButton, &QToolButton::clicked, this, [this]() { clearPick(); });
    connect(m_addButton, &QToolButton::clicked, this, [this]() { addRecord(); });
    connect(m_closeButton, &QToolButton::clicked, this, &PickListFrame::closeList);
    connect(m_list->view(), &QAbstractItemView::doubleClicked, this, [this]() { PickCurrentRow(); });
    connect(&FactoryRegistry::instance(), &FactoryRegistry::changed, this, &PickListFrame::updateAddButton);
}

QString PickListFrame::searchText() const
{
    return m_searchEdit->text();
}

// Gives a row of m_rows, not of the grid, whose order can differ; tableRow() translates. With rows
// listed but no valid current cell it falls back to row 0, so -1 means an empty list and nothing
// else.
int PickListFrame::currentListRow() const
{
    if (m_rows.rowCount() == 0)
        return -1;
    const QModelIndex current = m_list->view()->currentIndex();
    const int row = current.isValid() ? m_list->model()->tableRow(current.row()) : 0;
    return row >= 0 && row < m_rows.rowCount() ? row : 0;
}

void PickListFrame::beginPreparation(int targetKind, core::MemTable *targetDataSet,
                                     ConfiguredGrid *targetGrid, const QString &targetField,
                                     PopupPanel *popupPanel, PickBox *popupEdit, const QString &table,
                                     const QString &keyField, const QString &fieldList,
                                     const QString &extraWhere)
{
    // Emptying the search box starts a search; PickBusy turns it away.
    PickBusy = true;
    m_searchEdit->clear();
    m_rows.close();
    m_list->view()->setToolTipDuration(-1);
    TargetKind = targetKind;
    TargetDataSet = targetDataSet;
    TargetGrid = targetGrid;
    TargetField = targetField;
    Panel = popupPanel;
    PopupEdit = popupEdit;
    TableName = table;
    KeyField = keyField;
    FieldList = fieldList;
    ExtraWhere = extraWhere;
    // Forgets the editor of the preceding preparation, so setCellEditor() has to be called after
    // this method, not before.
    m_cellEditor = nullptr;
    if (TargetKind == BoxTarget && PopupEdit)
        PickedId = PopupEdit->tag();
    // The grid row whose cell dropped down is the row a pick writes.
    if (TargetKind != BoxTarget && TargetGrid && TargetDataSet) {
        // The view's index counts grid rows, while the data set needs its own row number, hence
        // the translation by tableRow().
        const QModelIndex cell = TargetGrid->view()->currentIndex();
        if (cell.isValid())
            TargetDataSet->setCurrentRow(TargetGrid->model()->tableRow(cell.row()));
    }
}

void PickListFrame::search()
{
    if (PickBusy)
        return;
    // Escaping happens here once, because searchCondition() takes its text as already escaped.
    WhereText = searchCondition(core::EscapeSqlText(m_searchEdit->text()));
    startLoad();
}

void PickListFrame::startLoad()
{
    // The suffix is added to the member itself, so WhereText has to be set anew before each call;
    // otherwise the suffix would be in it twice.
    WhereText += loadConditionSuffix();
    // Numbers the reads. If typing starts reads 1 and 2 and read 2 ends first, its rows are
    // listed; read 1 then finds m_generation at 2 and its rows are dropped.
    const int generation = ++m_generation;
    const QString table = TableName + QStringLiteral(" a");
    const QString fields = FieldList;
    const QString sort = KeyField + QStringLiteral(" asc");
    const QString where = WhereText;
    ++m_loadsRunning;
    setPickBusy(true);
    // The worker uses the copies taken above instead of the members, which a new preparation or
    // search may change while the read runs.
    StartWorker(this, [=](const OwnerRef &owner) {
        auto rows = std::make_shared<core::MemTable>();
        // An exception must not leave the worker here: the UI step below has to run in any case,
        // or m_loadsRunning would never come down and the busy indicator would stay.
        try {
            core::HttpClient http;
            core::PostGetPackData(*rows, http, 1, table, fields, sort, 1, where);
        } catch (...) {
            rows->close(); // a failed read lists nothing
        }
        // The step refers to the worker's locals by reference, so it depends on RunOnUiThread not
        // returning before the step has run.
        RunOnUiThread(owner, [&]() {
            auto *self = static_cast<PickListFrame *>(owner.data());
            // Counted down for dropped reads as well, since startLoad() counted them up.
            --self->m_loadsRunning;
            // Only the latest read is listed: an older one that ends later is dropped.
            if (generation == self->m_generation) {
                self->m_rows.takeOver(*rows);
                if (self->m_rows.rowCount() > 0) {
                    // The first row becomes current so that Enter in the search box has a visible
                    // row to pick.
                    const QModelIndex first = self->m_list->model()->index(0, 0);
                    self->m_list->view()->setCurrentIndex(first);
                }
            }
            // With two reads running, the first to end leaves 1, so the indicator stays until the
            // second has ended too.
            self->setPickBusy(self->m_loadsRunning > 0);
            if (generation == self->m_generation)
                Q_EMIT self->rowsLoaded();
        });
    });
}

void PickListFrame::setPickBusy(bool on)
{
    // Centred anew each time because the frame may have been resized: at 300 x 260 the 32 x 32
    // indicator goes to (134, 114).
    if (on)
        m_busyIndicator->move((width() - m_busyIndicator->width()) / 2,
                              (height() - m_busyIndicator->height()) / 2);
    ShowBusy(m_busyIndicator, on);
    if (on)
        m_busyIndicator->raise();
}

void PickListFrame::updateAddButton()
{
    m_addButton->setEnabled(!addFactory().isEmpty() && FactoryRegistry::has(addFactory()));
}

void PickListFrame::writeBox()
{
    if (!PopupEdit)
        return;
    // Read-only stops typing, not setText(). The popup is closed before the box takes the focus,
    // because an open popup keeps the keyboard to itself.
    PopupEdit->setText(PickedText);
    PopupEdit->setTag(PickedId);
    PopupEdit->closePopup();
    PopupEdit->setFocus();
    PopupEdit->setCursorPosition(int(PopupEdit->text().size()));
}

bool PickListFrame::editTargetRow()
{
    if (!TargetDataSet || !TargetDataSet->isOpen())
        return false;
    // A row already being edited or inserted is used as it is, so the pick joins the values
    // entered so far.
    if (TargetDataSet->state() == core::MemTable::EditState::Edit ||
        TargetDataSet->state() == core::MemTable::EditState::Insert)
        return true;
    if (TargetDataSet->rowCount() == 0) {
        TargetDataSet->append();
        return true;
    }
    return TargetDataSet->edit();
}

void PickListFrame::closeCellEditor()
{
    // closeEditor without commitData makes the view drop the editor and leave its text unwritten,
    // and NoHint keeps it from opening another one. The pointer is null if the view has already
    // deleted the editor.
    if (m_cellEditor && TargetGrid)
        Q_EMIT TargetGrid->delegate()->closeEditor(m_cellEditor.data(), QAbstractItemDelegate::NoHint);
    m_cellEditor = nullptr;
}

void PickListFrame::moveGridEditor()
{
    if (Panel)
        Panel->hide();
    if (!TargetGrid)
        return;
    QTableView *view = TargetGrid->view();
    ConfiguredGridModel *model = TargetGrid->model();
    view->setFocus();
    const int column = model->columnOfField(TargetField);
    // The data set's current row decides, translated to its place in the grid; the view's own
    // current cell counts only when there is no data set.
    const int row = TargetDataSet ? model->gridRow(TargetDataSet->currentRow()) : view->currentIndex().row();
    // The field may have no column or the row no place in the grid; then the grid just keeps the
    // focus.
    if (column < 0 || row < 0)
        return;
    const QModelIndex target = NextGridCell(view, model->index(row, column));
    if (!target.isValid())
        return;
    view->setCurrentIndex(target);
    // Within the row the next cell is edited at once; a new row only gets the focus.
    if (target.row() == row && (model->flags(target) & Qt::ItemIsEditable))
        view->edit(target);
}

void PickListFrame::closeList()
{
    // Leaves without a pick, so nothing is written. A box gets the focus back, and if the box is
    // gone the panel is still hidden. A grid target moves on to the next cell just as after a
    // pick, and there moveGridEditor() hides the panel.
    if (TargetKind == BoxTarget) {
        if (PopupEdit) {
            PopupEdit->closePopup();
            PopupEdit->setFocus();
            PopupEdit->setCursorPosition(int(PopupEdit->text().size()));
        } else if (Panel) {
            Panel->hide();
        }
        return;
    }
    closeCellEditor();
    moveGridEditor();
}

void PickListFrame::appendSavedRecords(const QVariant &records)
{
    // A single map is wrapped by hand because toList() on a map gives an empty list. An invalid
    // value, with nothing saved, also gives an empty list and ends the method without a pick.
    QVariantList list =
        records.metaType().id() == QMetaType::QVariantMap ? QVariantList{records} : records.toList();
    if (!m_rows.isOpen())
        return;
    int added = -1;
    for (const QVariant &record : list) {
        const QVariantMap map = record.toMap();
        if (map.isEmpty())
            continue;
        m_rows.append();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            m_rows.setFieldValue(it.key(), it.value());
        m_rows.post();
        // This is a row of m_rows, translated to a grid row below; it stays -1 if each record was
        // empty.
        added = m_rows.currentRow();
    }
    if (added < 0)
        return;
    // The operator added the entry to use it: it is picked, as a click on its row would.
    const int gridRow = m_list->model()->gridRow(added);
    if (gridRow >= 0)
        m_list->view()->setCurrentIndex(m_list->model()->index(gridRow, 0));
    // Makes sure the selection really landed on the new row. currentListRow() falls back to
    // another row when it did not, and that one would be picked instead.
    if (currentListRow() == added)
        PickCurrentRow();
}

bool PickListFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_searchEdit && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int rows = m_list->model()->rowCount();
            if (rows > 0) {
                const int current = m_list->view()->currentIndex().row();
                // Moves the list's current row while the caret stays in the search box. With 5
                // rows, Down on row 4 stays at min(4, 5) = 4; with no current row (-1), Down gives
                // 0 and Up gives max(0, -2) = 0.
                const int next =
                    key->key() == Qt::Key_Down ? qMin(rows - 1, current + 1) : qMax(0, current - 1);
                m_list->view()->setCurrentIndex(m_list->model()->index(next, 0));
            }
            return true;
        }
        if (enter && (watched == m_searchEdit || watched == m_list->view())) {
            PickCurrentRow();
            return true;
        }
        // Typing with the list focused searches: the text goes into the search box, where it is seen.
        if (watched == m_list->view() && IsTypedText(*key)) {
            m_searchEdit->setFocus(Qt::OtherFocusReason);
            // Changing the focus does not redirect the key being handled, so a copy is sent. It
            // passes this filter again as a search box event and, being neither an arrow nor
            // Enter, reaches the line edit.
            QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                            ushort(key->count()));
            QCoreApplication::sendEvent(m_searchEdit, &typed);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_searchEdit) {
        // A double click empties the search, which lists all rows again.
        m_searchEdit->clear();
        // Handled here, so the line edit does not select a word. An empty box sends no textChanged
        // and starts no read.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace coreui
