/*
 * Puts the account set's switches and the bill numbering rules on two tabs of editable grids, and
 * sends the changes of both in one request. On first show, one worker per table fills a separate
 * MemTable, which ctx.ui then hands to the table behind the grid. Posting a row runs a before-post
 * hook that corrects its values with the functions of SystemSettingsRules. Saving keeps a fixed
 * order: open edits are committed, the switches are checked, the request body is built, then a
 * worker sends it. An empty reply text closes the dialog; other text is shown and the dialog stays
 * open.
 */
#include "SystemSettingsDialog.h"

#include "coreui/WindowHelpers.h"

#include "SystemSettingsRequests.h"
#include "SystemSettingsRules.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

using core::T;

coreui::GridColumn Column(const char *field, const char *caption, int width, coreui::EditorKind kind, bool readOnly)
{
    coreui::GridColumn c = coreui::FixedColumn(QString::fromLatin1(field), T(caption), width, kind);
    c.readOnly = readOnly;
    return c;
}

// Just the value can be edited. The remark has to stay as loaded, because SwitchBeforePost reads
// it to tell an on/off row from the others.
QList<coreui::GridColumn> SwitchColumns()
{
    using K = coreui::EditorKind;
    return {Column("name", "功能名称", 300, K::Text, true), Column("cfgvalues", "值", 200, K::Text, false),
            Column("remark", "说明", 400, K::Text, true)};
}

// The combo box fields get their choices by field name in the constructor, so a field renamed here
// must be renamed there too. The example is read-only because RuleBeforePost computes it from the
// rest of the row.
QList<coreui::GridColumn> RuleColumns()
{
    using K = coreui::EditorKind;
    return {Column("billtype", "单据类型", 100, K::Text, true),
            Column("billmark", "单据单号", 100, K::Text, false),
            Column("codetype", "编号方式", 120, K::ComboBox, false),
            Column("separator", "分隔符", 90, K::ComboBox, false),
            Column("startno", "起始编号", 140, K::ComboBox, false),
            Column("dateseparator", "日期包含分隔符", 100, K::CheckBox, false),
            Column("notype", "当日日期连续流水", 120, K::CheckBox, false),
            Column("departmentlimit", "按部门生成编号", 100, K::CheckBox, false),
            Column("example", "示例", 200, K::Text, true)};
}

// Called from the worker bodies. Each call makes its own HttpClient, so the two loads share no
// client object between them.
void LoadTable(core::MemTable &table, const QString &name, const QString &sort, const QString &where)
{
    core::HttpClient client;
    core::PostGetPackData(table, client, 0, name, QStringLiteral("*"), sort, 1, where);
}

} // namespace

SystemSettingsDialog::SystemSettingsDialog(QWidget *owner)
    : coreui::FirstShowDialog(owner), m_switches(new core::MemTable), m_rules(new core::MemTable)
{
    setObjectName(QStringLiteral("systemSettingsDialog"));
    setWindowTitle(T("系统设置"));
    resize(1032, 545);
    setMinimumSize(835, 500);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    m_switchGrid = new coreui::ConfiguredGrid(this);
    m_switchGrid->setObjectName(QStringLiteral("switchGrid"));
    m_ruleGrid = new coreui::ConfiguredGrid(this);
    m_ruleGrid->setObjectName(QStringLiteral("ruleGrid"));
    m_pages->addTab(m_switchGrid, T("功能设置"));
    m_pages->addTab(m_ruleGrid, T("编号设置"));
    m_switchGrid->setTable(m_switches);
    m_switchGrid->setColumns(SwitchColumns());
    m_ruleGrid->setTable(m_rules);
    m_ruleGrid->setColumns(RuleColumns());
    m_ruleGrid->delegate()->setComboItems(QStringLiteral("codetype"), CodeTypeChoices());
    m_ruleGrid->delegate()->setComboItems(QStringLiteral("separator"), SeparatorChoices());
    m_ruleGrid->delegate()->setComboItems(QStringLiteral("startno"), StartNoChoices());
    // These hooks sit on the two tables behind the grids, not on the tables the workers fill. That
    // is why LoadNumberingRules calls FillRuleExamples for the first examples.
    m_switches->setBeforePost([this](core::MemTable &table) { return SwitchBeforePost(table); });
    m_rules->setBeforePost([this](core::MemTable &table) { return RuleBeforePost(table); });

    m_indicator = new coreui::ActivityIndicator(this);
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_indicator->hide();
    m_save = new QPushButton(T("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_exit = new QPushButton(T("退出(&C)"), this);
    m_exit->setObjectName(QStringLiteral("exitButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
    // grid could then trigger Save or Exit.
    m_save->setAutoDefault(false);
    m_exit->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_indicator);
    bottom->addStretch();
    bottom->addWidget(m_save);
    bottom->addWidget(m_exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);

    connect(m_save, &QPushButton::clicked, this, &SystemSettingsDialog::SaveSystemSettings);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

SystemSettingsDialog::~SystemSettingsDialog()
{
    // The tables have no Qt parent and are deleted here, while the grids are child widgets that
    // live until the base destructor runs. Detaching first keeps the grids from pointing at
    // deleted tables.
    m_switchGrid->setTable(nullptr);
    m_ruleGrid->setTable(nullptr);
    delete m_switches;
    delete m_rules;
}

// The constructor leaves both tables empty, so no request is sent before this point. Each loader
// runs its own worker and emits its own signal.
void SystemSettingsDialog::firstShown()
{
    coreui::SizeFormToKnownWorkArea(this);
    LoadAccountSwitches();
    LoadNumberingRules();
}

// Forces an on/off row to "0" or "1": with the switch remark, a typed "5" or an empty value is
// posted as "1". It returns true on each path, so it corrects values but leaves refusing them to
// FindInvalidSwitch at save time.
bool SystemSettingsDialog::SwitchBeforePost(core::MemTable &table)
{
    const int remark = table.fieldIndex(u"remark");
    const int value = table.fieldIndex(u"cfgvalues");
    const int row = table.currentRow();
    if (remark < 0 || value < 0 || row < 0)
        return true;
    const QString typed = table.text(row, value);
    const QString posted = ApplySwitchRule(table.text(row, remark), typed);
    if (posted != typed)
        table.setValue(value, posted);
    return true;
}

// Replaces values outside the choice lists before the row is posted, then recomputes the example.
// A startno of "5" is stored as "0001", and the example shows "0001" as well, since RuleRowExample
// applies the same normalizing.
bool SystemSettingsDialog::RuleBeforePost(core::MemTable &table)
{
    const int row = table.currentRow();
    if (row < 0)
        return true;
    // A missing column reads as an empty text, which the two Normalize functions turn into their
    // defaults.
    auto text = [&](const char16_t *name) {
        const int col = table.fieldIndex(QStringView(name));
        return col >= 0 ? table.text(row, col) : QString();
    };
    const QString codetype = NormalizeCodeType(text(u"codetype"));
    const QString startno = NormalizeStartNo(text(u"startno"));
    if (codetype != text(u"codetype"))
        table.setFieldValue(u"codetype", codetype);
    if (startno != text(u"startno"))
        table.setFieldValue(u"startno", startno);
    table.setFieldValue(u"example", RuleRowExample(table, row, QDate::currentDate()));
    return true;
}

// The worker never touches m_switches: it fills `loaded`, and takeOver moves the rows across
// inside ctx.ui. The shared pointer keeps that table alive for both lambdas. Sorting by remark
// first puts rows with the same remark together, so the on/off switches form one block.
void SystemSettingsDialog::LoadAccountSwitches()
{
    auto loaded = std::make_shared<core::MemTable>();
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_switchGrid->view();
    // qobject_cast gives null for a null owner, so the signal is skipped when there is no dialog
    // left to emit it.
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<SystemSettingsDialog *>(owner))
            Q_EMIT window->switchesLoaded();
    };
    coreui::RunWindowWorker(this, options, [loaded](coreui::WorkerContext &ctx) {
        LoadTable(*loaded, QStringLiteral("xt_accountset"), QStringLiteral("remark asc,cfgkey asc"),
                  QStringLiteral("typeflag=0"));
        ctx.ui([&ctx, loaded] {
            if (auto *window = qobject_cast<SystemSettingsDialog *>(ctx.owner())) {
                window->m_switches->takeOver(*loaded);
                window->m_switchGrid->setColumns(SwitchColumns());
                coreui::FitColumnsToCaptions(window->m_switchGrid);
            }
        });
    });
}

void SystemSettingsDialog::LoadNumberingRules()
{
    auto loaded = std::make_shared<core::MemTable>();
    coreui::WorkerOptions options; // the rules show their own indicator, not the wait window
    options.grid = m_ruleGrid->view();
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<SystemSettingsDialog *>(owner)) {
            // Pairs with the ShowBusy(true) at the start of the worker. The indicator is off
            // before rulesLoaded goes out, so a listener finds the dialog idle.
            coreui::ShowBusy(window->m_indicator, false);
            Q_EMIT window->rulesLoaded();
        }
    };
    coreui::RunWindowWorker(this, options, [loaded](coreui::WorkerContext &ctx) {
        ctx.ui([&ctx] {
            if (auto *window = qobject_cast<SystemSettingsDialog *>(ctx.owner()))
                coreui::ShowBusy(window->m_indicator, true);
        });
        LoadTable(*loaded, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid asc"), QString());
        // Each rule shows its example from the start.
        FillRuleExamples(*loaded, QDate::currentDate());
        ctx.ui([&ctx, loaded] {
            if (auto *window = qobject_cast<SystemSettingsDialog *>(ctx.owner())) {
                window->m_rules->takeOver(*loaded);
                window->m_ruleGrid->setColumns(RuleColumns());
                coreui::FitColumnsToCaptions(window->m_ruleGrid);
            }
        });
    });
}

// Moves what is still being typed into the tables, in two steps whose order matters. Taking the
// focus from an open cell editor makes the delegate write its value to the row; only then can
// post() store that row and run its before-post hook. Without this, a save would miss the cell
// being edited.
void SystemSettingsDialog::commitEdits()
{
    for (coreui::ConfiguredGrid *grid : {m_switchGrid, m_ruleGrid}) {
        QTableView *view = grid->view();
        if (QWidget *editor = view->focusWidget(); editor && editor != view && view->isAncestorOf(editor))
            view->setFocus();
    }
    for (core::MemTable *table : {m_switches, m_rules}) {
        if (table->state() == core::MemTable::EditState::Edit || table->state() == core::MemTable::EditState::Insert)
            table->post();
    }
}

void SystemSettingsDialog::SaveSystemSettings()
{
    commitEdits();
    // A value the next session load could not read is not saved.
    if (const QString invalid = FindInvalidSwitch(*m_switches); !invalid.isEmpty()) {
        coreui::ShowInfo(invalid);
        // FindInvalidSwitch checks the switches alone, and they are on the first tab, so that tab
        // is brought forward for the correction. Nothing has been sent yet.
        m_pages->setCurrentIndex(0);
        return;
    }
    // Built here, on the UI thread that owns the tables; only the sending runs in the worker.
    const core::JsonBody body = SystemSettingsBody(*m_switches, *m_rules);
    // Starts as the failure text, so a worker that ends without setting it counts as a failed
    // save. The empty text stands for success.
    auto result = std::make_shared<QString>(T("保存失败！"));
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [result](QWidget *owner) {
        auto *window = qobject_cast<SystemSettingsDialog *>(owner);
        if (!window)
            return;
        Q_EMIT window->saveFinished(*result);
        if (!result->isEmpty()) {
            coreui::ShowInfo(*result);
            return;
        }
        // Set before accept(), so the flag is already right when the dialog's closing is noticed.
        window->SavedFlag = 1;
        window->accept();
    };
    coreui::RunWindowWorker(this, options, [result, body](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = PostSystemSettings(client, body);
    });
}

} // namespace shell
