/*
 * Lets an operator edit, save, reset and copy the column layout of the grid named in GridName.
 * Showing the window starts a load, which puts the stored rows into m_rows, the table the grid
 * edits. Each server action runs in a window worker that writes its outcome into a shared string;
 * the closing afterOff step then emits actionFinished and reports the outcome. Saving and
 * restoring reload the rows after success, so the grid again shows what is stored. SavedFlag tells
 * the opener that its own grid may need rebuilding.
 */
#include "GridColumnSettingsDialog.h"

#include "coreui/WindowHelpers.h"

#include "GridColumnSettingsRequests.h"
#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/TransText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridConfig.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

using core::T;

// An empty reply or the text "no" means success; other text is an error message that the callers
// show as it stands.
bool IsSuccess(const QString &result) { return result.isEmpty() || result == QStringLiteral("no"); }

QList<coreui::GridColumn> Columns()
{
    // Captions go through T when the list is built, so they are translated on each call rather
    // than once at start-up.
    auto column = [](const char *field, const char *caption, int width, coreui::EditorKind kind, bool readOnly) {
        coreui::GridColumn c = coreui::FixedColumn(QString::fromLatin1(field), T(caption), width, kind);
        c.readOnly = readOnly;
        return c;
    };
    using K = coreui::EditorKind;
    // The fixed-column flags stay hidden; the system's own captions stand out
    // from the ones the operator types.
    coreui::GridColumn systemCaption = column("d_colcaption", "系统列名", 120, K::Text, true);
    systemCaption.redBold = true;
    return {systemCaption,
            column("m_colcaption", "自定义列名", 120, K::Text, false),
            column("m_colwidth", "自定义列宽", 90, K::Text, false),
            column("m_colno", "自定义顺序", 90, K::Text, false),
            column("m_showflag", "显示列", 70, K::CheckBox, false)};
}

// Flat and green so that restore and copy look like links beside the ordinary save and exit
// buttons.
QPushButton *LinkButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("color:green;"));
    return button;
}

} // namespace

// The row table is created here and shared with the grid by pointer; the dialog stays its owner
// and frees it in the destructor.
GridColumnSettingsDialog::GridColumnSettingsDialog(QWidget *owner) : coreui::FirstShowDialog(owner), m_rows(new core::MemTable)
{
    setObjectName(QStringLiteral("gridColumnSettingsDialog"));
    setWindowTitle(T("表格列配置"));
    resize(946, 434);
    // The minimum height of 500 wins over the 434 asked for above, so the window measures 946 by
    // 500 until firstShown fits it to the work area.
    setMinimumSize(835, 500);
    m_grid = new coreui::ConfiguredGrid(this);
    m_grid->setObjectName(QStringLiteral("columnGrid"));
    m_grid->setTable(m_rows);
    m_grid->setColumns(Columns());
    m_restore = LinkButton(this, QStringLiteral("restoreButton"), T("恢复默认列配置"));
    m_copy = LinkButton(this, QStringLiteral("copyButton"), T("复制操作员列配置"));
    m_save = new QPushButton(T("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_exit = new QPushButton(T("退出(&C)"), this);
    m_exit->setObjectName(QStringLiteral("exitButton"));
    // Push buttons in a QDialog are auto-default at first; without this, Enter pressed while
    // editing a cell could click one of them.
    for (QPushButton *b : {m_restore, m_copy, m_save, m_exit})
        b->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    side->addWidget(m_restore);
    side->addWidget(m_copy);
    side->addStretch();
    side->addWidget(m_save);
    side->addWidget(m_exit);
    auto *sideWidget = new QWidget(this);
    sideWidget->setFixedWidth(140);
    sideWidget->setLayout(side);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(sideWidget);

    connect(m_save, &QPushButton::clicked, this, &GridColumnSettingsDialog::SaveColumnSettings);
    connect(m_restore, &QPushButton::clicked, this, &GridColumnSettingsDialog::RestoreDefaultColumns);
    connect(m_copy, &QPushButton::clicked, this, &GridColumnSettingsDialog::CopyColumnSettings);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

GridColumnSettingsDialog::~GridColumnSettingsDialog()
{
    // The grid is a child widget and is destroyed only after this body, so it must let go of the
    // table before the table is deleted.
    m_grid->setTable(nullptr);
    delete m_rows;
}

// GridName must be set before the window is shown, because the load started here copies it.
void GridColumnSettingsDialog::firstShown()
{
    coreui::SizeFormToKnownWorkArea(this);
    LoadColumnSettings();
}

// Brings a half-typed cell into m_rows in two stages: the editor hands its text to the table, then
// the table posts the row being edited. Without it, a save would send the old value of the cell
// that is still open.
void GridColumnSettingsDialog::commitEdit()
{
    QTableView *view = m_grid->view();
    if (QWidget *editor = view->focusWidget(); editor && editor != view && view->isAncestorOf(editor))
        view->setFocus(); // the delegate commits the open editor when it loses the focus
    view->setCurrentIndex(view->currentIndex());
    // Posting only makes sense while a row is being edited or inserted; in other states there is
    // nothing pending.
    if (m_rows->state() == core::MemTable::EditState::Edit || m_rows->state() == core::MemTable::EditState::Insert)
        m_rows->post();
}

// The worker fills a table of its own, and m_rows takes over its content in the ctx.ui step, so
// the grid's table is not touched while the data is being fetched. The shared pointers keep the
// table and the source text alive until both lambdas are done with them.
void GridColumnSettingsDialog::LoadColumnSettings()
{
    auto loaded = std::make_shared<core::MemTable>();
    auto source = std::make_shared<QString>();
    const QString gridName = GridName;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    // loadFinished carries no outcome; it only tells that the load has run its course.
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<GridColumnSettingsDialog *>(owner))
            Q_EMIT window->loadFinished();
    };
    coreui::RunWindowWorker(this, options, [loaded, source, gridName](coreui::WorkerContext &ctx) {
        *source = coreui::LoadGridCfg(*loaded, gridName, false);
        ctx.ui([&ctx, loaded, source] {
            auto *window = qobject_cast<GridColumnSettingsDialog *>(ctx.owner());
            if (!window)
                return;
            window->ConfigSource = *source;
            window->m_rows->takeOver(*loaded);
            window->m_grid->setColumns(Columns());
            window->setWindowTitle(T("表格列配置(当前：") + core::TransText(*source) + QStringLiteral(")"));
        });
    });
}

// Sends the whole table, not just the changed rows, after closing any open edit.
void GridColumnSettingsDialog::SaveColumnSettings()
{
    commitEdit();
    // The failure text is set beforehand, so the outcome reads as a failure unless the worker
    // replaces it.
    auto result = std::make_shared<QString>(T("保存失败！"));
    const QString gridName = GridName;
    core::MemTable *rows = m_rows;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [result](QWidget *owner) {
        auto *window = qobject_cast<GridColumnSettingsDialog *>(owner);
        if (!window)
            return;
        // Listeners hear of the outcome before the message appears and before the reload begins.
        Q_EMIT window->actionFinished(*result);
        if (IsSuccess(*result)) {
            window->SavedFlag = 1;
            coreui::ShowInfo(T("保存成功！"));
            window->LoadColumnSettings();
        } else {
            coreui::ShowInfo(*result);
        }
    };
    // The window is disabled while the worker reads its rows.
    coreui::RunWindowWorker(this, options, [result, gridName, rows](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = PostColCfg(client, *rows, gridName);
    });
}

void GridColumnSettingsDialog::RestoreDefaultColumns()
{
    if (!coreui::ShowDiscardQuestion(T("是否确定恢复默认列配置？")))
        return;
    // Ends an open edit first, so that no editor is left on a row that the reload is about to
    // replace.
    commitEdit();
    auto result = std::make_shared<QString>(T("删除失败！"));
    // Built here, before the worker starts, so the worker needs neither the session nor the
    // window. Operator 7 and grid g1 give " staffid=7 and gridname='g1'".
    const QString condition = ColCfgRestoreCondition(core::Session().opid, GridName);
    // The opener rebuilds its grid even when the deletion then fails.
    SavedFlag = 1;
    coreui::WorkerOptions options;
    options.waitText = T("正在恢复默认列配置，请稍候......");
    options.afterOff = [result](QWidget *owner) {
        auto *window = qobject_cast<GridColumnSettingsDialog *>(owner);
        if (!window)
            return;
        Q_EMIT window->actionFinished(*result);
        // A successful restore shows no message; the reloaded rows are the sign of it.
        if (IsSuccess(*result))
            window->LoadColumnSettings();
        else
            coreui::ShowInfo(*result);
    };
    coreui::RunWindowWorker(this, options, [result, condition](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = core::PostDelete(client, QStringLiteral("aa_stafflvcfg"), condition);
    });
}

// The request names only the grid and the operators, so the server copies what it has stored and
// unsaved edits in this window are not included.
void GridColumnSettingsDialog::CopyColumnSettings()
{
    if (!coreui::ShowDiscardQuestion(T("复制操作员列配置将删除原有操作员的列配置，是否继续？")))
        return;
    TargetStaffIds.clear();
    // The picker answers with a map of confirmed, sourceId and checkedIds. An answer that is no
    // map turns into an empty one, where confirmed reads as false, and the copy ends there.
    const QVariant picked = coreui::FactoryRegistry::invoke(
        QString::fromLatin1(StaffPickerFactory),
        {{QStringLiteral("mode"), 2}, {QStringLiteral("sourceId"), core::Session().opid}}, this);
    const QVariantMap answer = picked.toMap();
    if (!answer.value(QStringLiteral("confirmed")).toBool())
        return;
    SourceOperatorId = answer.value(QStringLiteral("sourceId")).toInt();
    // The source is left out of the targets, since copying replaces the targets' own settings.
    // With source 5 and checked 5, 8 and 9, the list becomes "8", "9".
    for (const QVariant &id : answer.value(QStringLiteral("checkedIds")).toList()) {
        if (id.toInt() != SourceOperatorId)
            TargetStaffIds << QString::number(id.toInt());
    }
    // When the source was the only one checked, nothing is sent and no message appears.
    if (TargetStaffIds.isEmpty())
        return;
    auto result = std::make_shared<QString>(T("复制失败！"));
    const QString gridName = GridName;
    const int source = SourceOperatorId;
    // The worker gets its own copy of the list, independent of the member that is cleared at the
    // end.
    const QStringList targets = TargetStaffIds;
    coreui::WorkerOptions options;
    options.waitText = T("正在复制数据，请稍候......");
    options.afterOff = [result](QWidget *owner) {
        auto *window = qobject_cast<GridColumnSettingsDialog *>(owner);
        if (!window)
            return;
        Q_EMIT window->actionFinished(*result);
        coreui::ShowInfo(IsSuccess(*result) ? T("复制成功！") : *result);
        // Cleared after actionFinished, so directly connected listeners can still read who was
        // copied to. SavedFlag is left unchanged by a copy.
        window->TargetStaffIds.clear();
    };
    coreui::RunWindowWorker(this, options, [result, gridName, source, targets](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = PostColCopy(client, gridName, source, targets);
    });
}

} // namespace shell
