/*
 * Shows the printcfg rows of one receipt kind and runs the actions on the row the grid stands on.
 * Picking a kind sets m_family and m_kind and starts a worker read, whose rows replace the content
 * of m_table, the table behind the grid. Actions on an existing row first make sure there is one,
 * then hand it as a PrintTemplate to the editing, printing or upload functions. Adding, importing
 * and deleting lead to a new read; retitling and a successful upload rewrite the one row through
 * showRow().
 */
#include "printing/PrintTemplateListDialog.h"

#include "printing/BillPrintService.h"
#include "printing/PrintTemplateDialog.h"
#include "printing/TemplateEditing.h"
#include "printing/TemplateUpload.h"

#include "core/HttpClient.h"
#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FileDialogs.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace printing {

namespace {

// Holds the chooser in a function-local static, built on first use. An empty function means the
// normal file dialog.
PrintTemplateListDialog::ImportChooser &Chooser()
{
    static PrintTemplateListDialog::ImportChooser chooser;
    return chooser;
}

QList<coreui::GridColumn> TemplateColumns()
{
    // Builds a read-only column. The field must name a printcfg column, as the list is read with
    // select *; the default flag alone passes an editor kind, the check box.
    auto column = [](const char *field, const char16_t *caption, int width, int kind = 0) {
        coreui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf16(caption);
        c.systemCaption = c.caption;
        c.width = width;
        c.kind = kind;
        c.readOnly = true;
        return c;
    };
    return {column("stylename", u"样式名称", 160),     column("MydefineName", u"自定义抬头", 120),
            column("remark", u"说明", 160),            column("postdatetime", u"更新时间", 140),
            column("postop", u"更新人", 80),           column("defaultstyle", u"默认", 50, int(coreui::EditorKind::CheckBox)),
            column("PrintFile", u"打印文件名称", 200)};
}

} // namespace

void PrintTemplateListDialog::setImportChooser(ImportChooser chooser)
{
    Chooser() = std::move(chooser);
}

PrintTemplateListDialog::PrintTemplateListDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PrintTemplateListDialog"));
    setWindowTitle(QStringLiteral("打印配置"));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("kindTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setMaximumWidth(180);
    // The position in the tree is the kind itself: item 0 stands for flag2=0 and item 1 for
    // flag2=1, so this order must hold.
    for (const char16_t *caption : {u"有明细样式", u"无明细样式"})
        new QTreeWidgetItem(m_tree, {QString::fromUtf16(caption)});

    m_grid = new coreui::ConfiguredGrid(this);
    m_grid->setObjectName(QStringLiteral("templateGrid"));
    // The grid works on this one member; a load refills it by takeOver() instead of giving the
    // grid another table.
    m_grid->setTable(&m_table);
    m_grid->setColumns(TemplateColumns());
    m_grid->setRowCheckBoxes(true);
    m_grid->view()->setSelectionMode(QAbstractItemView::MultiSelection);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *buttons = new QVBoxLayout;
    // Caption and slot stay paired here. The position gives the object name, so the first button
    // is templateButton1 and an insertion renames those after it. The caption is also the key for
    // button().
    const std::pair<const char16_t *, void (PrintTemplateListDialog::*)()> actions[] = {
        {u"编辑样式", &PrintTemplateListDialog::designTemplate},
        {u"新增样式", &PrintTemplateListDialog::addTemplate},
        {u"修改抬头", &PrintTemplateListDialog::retitleTemplate},
        {u"导入样式", &PrintTemplateListDialog::importTemplate},
        {u"导出样式", &PrintTemplateListDialog::exportTemplate},
        {u"恢复默认样式", &PrintTemplateListDialog::restoreTemplate},
        {u"删除样式", &PrintTemplateListDialog::deleteTemplate},
        {u"预览样式", &PrintTemplateListDialog::previewTemplate},
        {u"上传样式", &PrintTemplateListDialog::uploadTemplate}};
    int n = 0;
    for (const auto &[caption, slot] : actions) {
        auto *b = new QPushButton(QString::fromUtf16(caption), this);
        b->setObjectName(QStringLiteral("templateButton%1").arg(++n));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons.insert(b->text(), b);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    QPushButton *exit = coreui::CommandButton(QStringLiteral("退出(&C)"), "exitButton", this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons.insert(exit->text(), exit);
    buttons->addWidget(exit);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { selectKind(m_tree->indexOfTopLevelItem(item)); });
    coreui::SizeFormToWorkArea(this);
    setMinimumSize(835, 500);
    // Setting the current item from code emits no itemClicked, so the first load is started by
    // hand.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    loadPrintCfgList();
}

void PrintTemplateListDialog::selectKind(int kind)
{
    if (kind < 0)
        return;
    m_family = 0;
    m_kind = kind;
    m_baseCondition = QStringLiteral(" 1=1");
    // Keeps the tree in step when the kind is selected by code rather than by a click.
    m_tree->setCurrentItem(m_tree->topLevelItem(kind));
    loadPrintCfgList();
}

void PrintTemplateListDialog::loadPrintCfgList()
{
    m_condition = m_baseCondition + QStringLiteral(" and flag1=") + QString::number(m_family) +
                  QStringLiteral(" and flag2=") + QString::number(m_kind);
    coreui::WorkerOptions options;
    options.waitText = QStringLiteral("正在加载数据，请稍候......");
    options.grid = m_grid->view();
    options.gridFlag = 0;
    // Copied before the worker starts, so a kind picked during the read does not change what the
    // worker asks for.
    const int family = m_family;
    const int kind = m_kind;
    options.afterOff = [](QWidget *owner) {
        if (auto *self = qobject_cast<PrintTemplateListDialog *>(owner))
            Q_EMIT self->listLoaded();
    };
    coreui::RunWindowWorker(this, options, [this, family, kind](coreui::WorkerContext &ctx) {
        // Shared, so the closure sent to the UI thread owns the rows together with the worker.
        auto rows = std::make_shared<core::MemTable>();
        // A failed read leaves the grid empty.
        coreui::ReadLocalQuery(coreui::LocalDb::PrintCfg,
                               QStringLiteral("select * from printcfg where 1=1 and flag1=? and flag2=? "
                                              "order by defaultstyle,curno asc"),
                               {family, kind}, *rows);
        ctx.ui([this, rows]() {
            m_table.takeOver(*rows);
            // A sort left from the previous rows is dropped, so the new ones appear in query
            // order.
            m_grid->model()->clearSort();
            // The configured widths are a floor: a date-time and a file name read whole.
            coreui::FitColumnsToContents(m_grid);
        });
    });
}

std::optional<PrintTemplate> PrintTemplateListDialog::currentTemplate() const
{
    const QModelIndex index = m_grid->view()->currentIndex();
    // The view row is mapped to its table row, since sorting can make them differ. Without a
    // current cell the first table row counts, so the buttons have a target even before a row is
    // clicked.
    const int row = index.isValid() ? m_grid->model()->tableRow(index.row()) : (m_table.rowCount() > 0 ? 0 : -1);
    if (row < 0 || row >= m_table.rowCount())
        return std::nullopt;
    return PrintTemplateStore::fromRow(m_table, row);
}

QString PrintTemplateListDialog::styleCaption() const
{
    const std::optional<PrintTemplate> t = currentTemplate();
    return QStringLiteral("【") + (t ? t->styleName : QString()) + QStringLiteral("】");
}

// The actions dereference currentTemplate() without testing it, so this check has to come first.
bool PrintTemplateListDialog::hasRows() const
{
    return m_table.isOpen() && m_table.rowCount() > 0;
}

// Tells the operator which right is missing and returns false, so that, placed first in a
// condition, it also suppresses the checks and questions after it.
bool PrintTemplateListDialog::allowed(const QString &right, const QString &action)
{
    if (core::HasRight(right))
        return true;
    coreui::ShowInfo(core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), QStringLiteral("打印配置"),
                                               action));
    return false;
}

void PrintTemplateListDialog::designTemplate()
{
    if (!allowed(QStringLiteral("0102004"), QStringLiteral("修改")) || !hasRows())
        return;
    const PrintTemplate t = *currentTemplate();
    if (t.printFile.isEmpty()) {
        coreui::ShowInfo(QStringLiteral("请选择您要编辑的报表！"));
        return;
    }
    // A row can outlive its file, so the disk is checked before the designer is asked for.
    if (!QFileInfo(TemplateFilePath(t.printFile)).isFile()) {
        coreui::ShowInfo(QStringLiteral("报表文件不存在或丢失！"));
        return;
    }
    BillPrintRequest request;
    request.design = true;
    request.styleRecId = t.recId;
    BillPrintService::instance().printBill(request, this);
}

void PrintTemplateListDialog::addTemplate()
{
    if (!allowed(QStringLiteral("0102003"), QStringLiteral("新增")))
        return;
    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::New, m_family, m_kind, QString(), PrintTemplate(), this);
    if (dialog.exec() == QDialog::Accepted)
        loadPrintCfgList();
}

void PrintTemplateListDialog::retitleTemplate()
{
    if (!allowed(QStringLiteral("0102004"), QStringLiteral("修改")) || !hasRows())
        return;
    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::Edit, m_family, m_kind, QString(), *currentTemplate(),
                               this);
    // Rewrites the one row without a reload, so it stays where it is even if a changed default
    // flag would sort it elsewhere.
    if (dialog.exec() == QDialog::Accepted)
        showRow(dialog.savedTemplate());
}

void PrintTemplateListDialog::importTemplate()
{
    if (!allowed(QStringLiteral("0102003"), QStringLiteral("新增")))
        return;
    // With an installed chooser no file dialog appears; an empty result from either means
    // cancelled.
    const QString file = Chooser() ? Chooser()(this)
                                   : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                  QStringLiteral("*.fr3 *.FR3"));
    if (file.isEmpty())
        return;
    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::New, m_family, m_kind, file, PrintTemplate(), this);
    // In New mode the dialog starts with no style name, so the one derived from the file is set
    // after construction.
    dialog.setStyleName(ImportedStyleName(file));
    if (dialog.exec() == QDialog::Accepted)
        loadPrintCfgList();
}

void PrintTemplateListDialog::exportTemplate()
{
    if (!allowed(QStringLiteral("0102010"), QStringLiteral("导出")) || !hasRows())
        return;
    const PrintTemplate t = *currentTemplate();
    int filter = 0;
    const QString target = coreui::AskSaveFileName(this, t.styleName + QStringLiteral(".fr3"),
                                                   {QStringLiteral("*.fr3")}, QStringLiteral("fr3"), &filter);
    if (target.isEmpty())
        return;
    // The returned text is shown as it comes, without a test for success.
    coreui::ShowInfo(ExportTemplate(t, target));
}

void PrintTemplateListDialog::restoreTemplate()
{
    if (!allowed(QStringLiteral("0102004"), QStringLiteral("修改")) || !hasRows() ||
        !coreui::ShowDiscardQuestion(QStringLiteral("是否确定恢复默认样式") + styleCaption() + QStringLiteral("？")))
        return;
    coreui::ShowInfo(RestoreTemplate(*currentTemplate()));
}

void PrintTemplateListDialog::deleteTemplate()
{
    if (!allowed(QStringLiteral("0102005"), QStringLiteral("删除")) || !hasRows() ||
        !coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除样式") + styleCaption() + QStringLiteral("？")))
        return;
    // Only the focused row, also when several rows are checked.
    const QString message = DeleteTemplate(*currentTemplate());
    // An empty message is success and passes without a notice. The list is read again in both
    // cases.
    if (!message.isEmpty())
        coreui::ShowInfo(message);
    loadPrintCfgList();
}

void PrintTemplateListDialog::previewTemplate()
{
    if (!hasRows())
        return;
    const PrintTemplate t = *currentTemplate();
    if (t.printFile.isEmpty()) {
        coreui::ShowInfo(QStringLiteral("请选择您要预览的样式！"));
        return;
    }
    if (!QFileInfo(TemplateFilePath(t.printFile)).isFile()) {
        coreui::ShowInfo(QStringLiteral("样式文件不存在或丢失！"));
        return;
    }
    // A preview, whatever the session's print setting: this button never prints by itself.
    BillPrintRequest request;
    request.styleRecId = t.recId;
    request.alwaysPreview = true;
    BillPrintService::instance().printBill(request, this);
}

void PrintTemplateListDialog::uploadTemplate()
{
    // Here the row is tested before the right, so an empty list brings no message about rights.
    if (!hasRows() || !allowed(QStringLiteral("0102006"), QStringLiteral("审核")) ||
        !coreui::ShowQuestion(QStringLiteral("是否确定上传样式") + styleCaption() + QStringLiteral("？")))
        return;
    // The row is read here, on the UI thread; the worker only sends it.
    const PrintTemplate t = *currentTemplate();
    // Written by the worker and read by afterOff once the work is done; shared ownership keeps it
    // alive for both.
    auto result = std::make_shared<TemplateUploadResult>();
    coreui::WorkerOptions options;
    options.waitText = QStringLiteral("正在保存数据，请稍候......");
    options.grid = m_grid->view();
    options.afterOff = [result](QWidget *owner) {
        auto *self = qobject_cast<PrintTemplateListDialog *>(owner);
        const QString text = result->ok ? QStringLiteral("上传成功！") : result->message;
        coreui::ShowInfo(text);
        if (self)
            Q_EMIT self->uploadFinished(text);
    };
    coreui::RunWindowWorker(this, options, [this, t, result](coreui::WorkerContext &ctx) {
        core::HttpClient client;
        *result = PostPrintFile(client, t);
        if (!result->ok)
            return;
        // The stored row is read again after the upload and put into the list. If that read finds
        // nothing, the list keeps its old values and the success text still appears.
        const std::optional<PrintTemplate> saved = PrintTemplateStore::byId(t.recId);
        if (saved)
            ctx.ui([this, saved]() { showRow(*saved); });
    });
}

void PrintTemplateListDialog::showRow(const PrintTemplate &t)
{
    // The list row of the template takes the saved values; the grid keeps its focus.
    const int idCol = m_table.fieldIndex(u"RecID");
    if (idCol < 0)
        return;
    // The row is found by RecID, since the grid may stand elsewhere by the time an upload ends.
    for (int row = 0; row < m_table.rowCount(); ++row) {
        if (m_table.integer(row, idCol) != t.recId)
            continue;
        if (!m_table.setCurrentRow(row) || !m_table.edit())
            return;
        m_table.setFieldValue(u"stylename", t.styleName);
        m_table.setFieldValue(u"MydefineName", t.mydefineName);
        m_table.setFieldValue(u"remark", t.remark);
        // The table's own form of yes is -1, the same that valuesOf() writes.
        m_table.setFieldValue(u"defaultstyle", t.defaultStyle ? -1 : 0);
        m_table.setFieldValue(u"PrintFile", t.printFile);
        m_table.setFieldValue(u"postop", t.postop);
        m_table.setFieldValue(u"postdatetime", t.postDateTime);
        m_table.post();
        return;
    }
}

} // namespace printing
