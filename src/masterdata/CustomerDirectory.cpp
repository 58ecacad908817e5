#include "masterdata/CustomerDirectory.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "masterdata/BatchValuePicker.h"
#include "masterdata/CategoryPicker.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/MasterDataRules.h"

#include <QAction>
#include <QMenu>

namespace masterdata
{

namespace
{
coreui::DirectorySettings customerSettings()
{
    coreui::DirectorySettings s;
    s.caption = QStringLiteral("客户目录");
    s.gridName = QStringLiteral("客户目录主项");
    s.listView = QStringLiteral("v_aa_companylist a");
    s.keyColumn = QStringLiteral("companyid");
    s.sort = QStringLiteral("companyid asc");
    s.categoryTable = QStringLiteral("aa_companytype");
    s.categoryKey = QStringLiteral("companytypeid");
    s.searchModes = core::CustomerSearchModes();
    s.exportRight = QStringLiteral("0100610");
    s.moduleCaption = QStringLiteral("客户目录");
    return s;
}
} // namespace

CustomerDirectory::CustomerDirectory(QWidget *parent) : coreui::PagedDirectory(customerSettings(), parent)
{
    setObjectName(QStringLiteral("customerDirectory"));
    auto *patch = new QMenu(QStringLiteral("批量更新"), this);
    patch->addAction(QStringLiteral("更新客户类别"), this, &CustomerDirectory::pickCategory);
    patch->addAction(QStringLiteral("更新客户标志"), this, &CustomerDirectory::pickStopFlag);
    addGridMenuAction(patch->menuAction());
}

void CustomerDirectory::columnsBuilt()
{
    // Image-combo columns choose the price a customer is offered.
    static const char16_t *const prices[] = {u"单价1", u"单价2", u"单价3", u"单价4", u"单价5", u"单价6",
                                             u"最新历史价", u"客户产品价格", u"客户最新历史价"};
    QList<coreui::ImageComboItem> items;
    for (int i = 0; i < 9; ++i)
        items << coreui::ImageComboItem{i, QIcon(), QString::fromUtf16(prices[i])};
    const auto &columns = grid()->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).kind == int(coreui::EditorKind::ImageComboBox))
            grid()->model()->setImageComboItems(c, items);
}

bool CustomerDirectory::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, QStringLiteral("客户目录"), action);
}

void CustomerDirectory::addRecord()
{
    if (!allowed(QStringLiteral("0100603"), QStringLiteral("新增")))
        return;
    CustomerEditor editor(this);
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.setExisting(false);
    const coreui::NODEDATA node = selectedCategory();
    if (node.id > 0)
        editor.setDefaultCategory(node.id, node.name);
    editor.exec();
}

void CustomerDirectory::modifyRecord()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    const QModelIndex current = grid()->view()->currentIndex();
    if (current.isValid())
        table().setCurrentRow(grid()->model()->tableRow(current.row()));
    CustomerEditor editor(this);
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.setExisting(true);
    editor.exec();
}

void CustomerDirectory::deleteRecords()
{
    if (!allowed(QStringLiteral("0100605"), QStringLiteral("删除")) || table().isEmpty())
        return;
    if (!coreui::ShowQuestion(QStringLiteral("是否确定删除？")))
        return;
    coreui::BatchJob job;
    job.waitText = core::Session().WaitDeleteText;
    job.rows = coreui::SelectedRowsLastFirst(grid(), QStringLiteral("companyid"));
    job.request = [](core::HttpClient &client, const coreui::BatchRow &row) {
        return core::PostDelete(client, QStringLiteral("aa_company"),
                                QStringLiteral("companyid=") + QString::number(row.key));
    };
    QPointer<CustomerDirectory> self(this);
    job.applied = [self](const coreui::BatchRow &row) {
        core::MemTable &t = self->table();
        const int at = coreui::FindKeyRow(t, QStringLiteral("companyid"), row);
        if (at < 0)
            return;
        self->grid()->view()->selectionModel()->select(self->grid()->model()->index(self->grid()->model()->gridRow(at), 0),
                                                       QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        t.setCurrentRow(at);
        t.remove();
    };
    job.failureLine = [](const coreui::BatchRow &row, const QString &reason) {
        return coreui::NumberedFailureLine(row.number, reason);
    };
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->batchFinished(failures);
    };
    coreui::RunBatch(this, grid(), std::move(job));
}

void CustomerDirectory::pickStopFlag()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    BatchValuePicker picker(-11, this);
    picker.exec();
    if (picker.confirmed())
        updateStopFlag(int(picker.chosenId()), picker.chosenText());
}

void CustomerDirectory::pickCategory()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    CategoryPicker picker(QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"), QStringLiteral("客户分类"),
                          this);
    picker.exec();
    if (!picker.confirmed())
        return;
    const coreui::NODEDATA node = picker.picked();
    // The root "全部" takes the category away.
    if (node.id <= 0)
        updateCategory(0, QString());
    else
        updateCategory(node.id, node.name);
}

void CustomerDirectory::updateStopFlag(int value, const QString &text)
{
    Q_UNUSED(text);
    // The flag column shows the new state itself; no display column goes with it.
    runPatch(-11, QStringLiteral("useflag"), value, QString(), QString());
}

void CustomerDirectory::updateCategory(qint64 id, const QString &name)
{
    runPatch(-20, QStringLiteral("companytypeid"), id, QStringLiteral("by_companytype"), name);
}

void CustomerDirectory::runPatch(int kind, const QString &column, qint64 value, const QString &showColumn,
                                 const QString &showText)
{
    const QString set = CustomerPatchSet(kind, column, value, AuditStamp::current());
    coreui::BatchJob job;
    job.waitText = core::Session().WaitSaveText;
    job.rows = coreui::SelectedRowsLastFirst(grid(), QStringLiteral("companyid"));
    job.request = [set](core::HttpClient &client, const coreui::BatchRow &row) {
        const QString key = QStringLiteral("companyid=") + QString::number(row.key);
        core::MemTable unused;
        return core::PostUpdate(0, unused, client, QStringLiteral("aa_company"), set, key,
                                QStringLiteral("companyid=0"), key, QStringLiteral("v_aa_companylist"),
                                QStringLiteral("companyid"));
    };
    QPointer<CustomerDirectory> self(this);
    job.applied = [self, column, value, showColumn, showText](const coreui::BatchRow &row) {
        core::MemTable &t = self->table();
        const int at = coreui::FindKeyRow(t, QStringLiteral("companyid"), row);
        if (at < 0 || !t.setCurrentRow(at) || !t.edit())
            return;
        if (!showColumn.isEmpty() && t.hasField(showColumn))
            t.setFieldValue(showColumn, showText);
        const int col = t.fieldIndex(column);
        if (col >= 0) {
            if (t.field(col).kind == core::FieldKind::Boolean)
                t.setValue(col, value != 0);
            else if (value == 0 && column == QLatin1String("companytypeid"))
                t.setValue(col, QVariant());
            else
                t.setValue(col, value);
        }
        if (!t.post())
            t.cancel();
    };
    job.failureLine = [](const coreui::BatchRow &row, const QString &reason) {
        return coreui::NumberColonFailureLine(row.number, reason);
    };
    job.exceptionPrefix = QStringLiteral("更新失败：");
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->batchFinished(failures);
    };
    coreui::RunBatch(this, grid(), std::move(job));
}

} // namespace masterdata
