#include "coreui/PickListFrame.h"

#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/PickBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace coreui
{

PickListFrame::PickListFrame(QWidget *parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    resize(300, 260);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("请输入查询内容"));
    Edit1->setToolTip(QStringLiteral("按回车(Enter)选择数据......"));
    SpBtSearch = new QToolButton(this);
    SpBtSearch->setObjectName(QStringLiteral("SpBtSearch"));
    SpBtSearch->setText(QStringLiteral("查询"));
    SpBtSearch->hide();
    SpBtClear = new QToolButton(this);
    SpBtClear->setObjectName(QStringLiteral("SpBtClear"));
    SpBtClear->setText(QStringLiteral("清空数据"));
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    SpBtClear->setAutoRaise(true);
    auto *top = new QWidget(this);
    top->setFixedHeight(34);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    topLayout->addWidget(Edit1, 1);
    topLayout->addWidget(SpBtSearch);
    topLayout->addWidget(SpBtClear);

    cxGrid1 = new ConfiguredGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setTable(&FDM_Pop);
    cxGrid1->footer()->hide();
    cxGrid1->view()->horizontalHeader()->hide();
    cxGrid1->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cxGrid1->view()->setToolTip(QStringLiteral("双击选择数据......"));
    cxGrid1->view()->installEventFilter(this);

    SpBtAdd = new QToolButton(this);
    SpBtAdd->setObjectName(QStringLiteral("SpBtAdd"));
    SpBtAdd->setText(QStringLiteral("新增"));
    SpBtAdd->setAutoRaise(true);
    SpBtClose = new QToolButton(this);
    SpBtClose->setObjectName(QStringLiteral("SpBtClose"));
    SpBtClose->setText(QStringLiteral("退出"));
    SpBtClose->setAutoRaise(true);
    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(30);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    bottomLayout->addWidget(SpBtAdd);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(SpBtClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(bottom);

    AID_PopData = new ActivityIndicator(this);
    AID_PopData->setObjectName(QStringLiteral("AID_PopData"));
    AID_PopData->setColor(QColor(78, 124, 181));
    AID_PopData->setFixedSize(32, 32);
    ShowBusy(AID_PopData, false);

    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &PickListFrame::SpBtSearchClick);
    connect(SpBtSearch, &QToolButton::clicked, this, &PickListFrame::SpBtSearchClick);
    connect(SpBtClear, &QToolButton::clicked, this, [this]() { SpBtClearClick(); });
    connect(SpBtAdd, &QToolButton::clicked, this, [this]() { SpBtAddClick(); });
    connect(SpBtClose, &QToolButton::clicked, this, &PickListFrame::SpBtCloseClick);
    connect(cxGrid1->view(), &QAbstractItemView::doubleClicked, this, [this]() { PickCurrentRow(); });
    connect(&FactoryRegistry::instance(), &FactoryRegistry::changed, this, &PickListFrame::updateAddButton);
}

QString PickListFrame::searchText() const
{
    return Edit1->text();
}

int PickListFrame::currentListRow() const
{
    if (FDM_Pop.rowCount() == 0)
        return -1;
    const QModelIndex current = cxGrid1->view()->currentIndex();
    const int row = current.isValid() ? cxGrid1->model()->tableRow(current.row()) : 0;
    return row >= 0 && row < FDM_Pop.rowCount() ? row : 0;
}

void PickListFrame::beginPreparation(int targetKind, core::MemTable *targetDataSet,
                                     ConfiguredGrid *targetGrid, const QString &targetField,
                                     PopupPanel *popupPanel, PickBox *popupEdit, const QString &table,
                                     const QString &keyField, const QString &fieldList,
                                     const QString &extraWhere)
{
    // Emptying the search box starts a search; PickBusy turns it away.
    PickBusy = true;
    Edit1->clear();
    FDM_Pop.close();
    cxGrid1->view()->setToolTipDuration(-1);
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
    m_cellEditor = nullptr;
    if (TargetKind == BoxTarget && PopupEdit)
        PickedId = PopupEdit->tag();
    // The grid row whose cell dropped down is the row a pick writes.
    if (TargetKind != BoxTarget && TargetGrid && TargetDataSet) {
        const QModelIndex cell = TargetGrid->view()->currentIndex();
        if (cell.isValid())
            TargetDataSet->setCurrentRow(TargetGrid->model()->tableRow(cell.row()));
    }
}

void PickListFrame::SpBtSearchClick()
{
    if (PickBusy)
        return;
    WhereText = searchCondition(core::EscapeSqlText(Edit1->text()));
    startLoad();
}

void PickListFrame::startLoad()
{
    WhereText += loadConditionSuffix();
    const int generation = ++m_generation;
    const QString table = TableName + QStringLiteral(" a");
    const QString fields = FieldList;
    const QString sort = KeyField + QStringLiteral(" asc");
    const QString where = WhereText;
    ++m_loadsRunning;
    setPickBusy(true);
    StartWorker(this, [=](const OwnerRef &owner) {
        auto rows = std::make_shared<core::MemTable>();
        try {
            core::HttpClient http;
            core::PostGetPackData(*rows, http, 1, table, fields, sort, 1, where);
        } catch (...) {
            rows->close(); // a failed read lists nothing
        }
        RunOnUiThread(owner, [&]() {
            auto *self = static_cast<PickListFrame *>(owner.data());
            --self->m_loadsRunning;
            // Only the latest read is listed: an older one that ends later is dropped.
            if (generation == self->m_generation) {
                self->FDM_Pop.takeOver(*rows);
                if (self->FDM_Pop.rowCount() > 0) {
                    const QModelIndex first = self->cxGrid1->model()->index(0, 0);
                    self->cxGrid1->view()->setCurrentIndex(first);
                }
            }
            self->setPickBusy(self->m_loadsRunning > 0);
            if (generation == self->m_generation)
                Q_EMIT self->rowsLoaded();
        });
    });
}

void PickListFrame::setPickBusy(bool on)
{
    if (on)
        AID_PopData->move((width() - AID_PopData->width()) / 2, (height() - AID_PopData->height()) / 2);
    ShowBusy(AID_PopData, on);
    if (on)
        AID_PopData->raise();
}

void PickListFrame::updateAddButton()
{
    SpBtAdd->setEnabled(!addFactory().isEmpty() && FactoryRegistry::has(addFactory()));
}

void PickListFrame::writeBox()
{
    if (!PopupEdit)
        return;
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
    const int row = TargetDataSet ? model->gridRow(TargetDataSet->currentRow()) : view->currentIndex().row();
    if (column < 0 || row < 0)
        return;
    const QHeaderView *header = view->horizontalHeader();
    int next = -1;
    for (int visual = header->visualIndex(column) + 1; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            next = logical;
            break;
        }
    }
    if (next >= 0) {
        const QModelIndex target = model->index(row, next);
        view->setCurrentIndex(target);
        if (model->flags(target) & Qt::ItemIsEditable)
            view->edit(target);
    } else if (row + 1 < model->rowCount()) {
        view->setCurrentIndex(model->index(row + 1, header->logicalIndex(0)));
    }
}

void PickListFrame::SpBtCloseClick()
{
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
    QVariantList list =
        records.metaType().id() == QMetaType::QVariantMap ? QVariantList{records} : records.toList();
    if (!FDM_Pop.isOpen())
        return;
    for (const QVariant &record : list) {
        const QVariantMap map = record.toMap();
        if (map.isEmpty())
            continue;
        FDM_Pop.append();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            FDM_Pop.setFieldValue(it.key(), it.value());
        FDM_Pop.post();
    }
}

bool PickListFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == Edit1 && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int rows = cxGrid1->model()->rowCount();
            if (rows > 0) {
                const int current = cxGrid1->view()->currentIndex().row();
                const int next =
                    key->key() == Qt::Key_Down ? qMin(rows - 1, current + 1) : qMax(0, current - 1);
                cxGrid1->view()->setCurrentIndex(cxGrid1->model()->index(next, 0));
            }
            return true;
        }
        if (enter && (watched == Edit1 || watched == cxGrid1->view())) {
            PickCurrentRow();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        // A double click empties the search, which lists all rows again.
        Edit1->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace coreui
