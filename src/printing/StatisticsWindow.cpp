/*
 * Runs the condition panel, the grid and the worker loads of a statistics window. The first show
 * takes the where text from the panel and calls reloadGrid, which reads the grid configuration,
 * closes the old rows and has the derived window rebuild its columns; reloadRows follows from its
 * afterOff. The where text stays in m_where between loads, so a refresh, a flip of the switch or a
 * column change repeats the conditions last taken. Workers fill tables of their own and hand them
 * over inside ctx.ui.
 */
#include "printing/StatisticsWindow.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridConfig.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "printing/StatisticsConditionPanel.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

namespace printing
{

namespace
{

using core::T;

QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    return coreui::CommandButton(T(text), name, parent);
}

// The label set of the condition rows; the summary window uses the detail's.
const QString kLabelSet = QStringLiteral("收据统计明细");

} // namespace

// Only builds and connects the widgets. The loads wait for showEvent, because they need request()
// and rebuildColumns(), which are pure virtual here and belong to a derived part that is not
// constructed yet.
StatisticsWindow::StatisticsWindow(const Setup &setup, QWidget *parent)
    : QWidget(parent), m_setup(setup), m_rows(new core::MemTable)
{
    setObjectName(setup.objectName);
    setWindowTitle(core::TransText(setup.caption));
    setAttribute(Qt::WA_DeleteOnClose);
    // Both sides must be positive; otherwise the window keeps its default size.
    const auto &session = core::Session();
    if (session.WorkAreaWidth > 0 && session.WorkAreaHeight > 0)
        resize(session.WorkAreaWidth, session.WorkAreaHeight);

    m_panel = new StatisticsConditionPanel(this);
    auto *tickAll = button(this, "tickAllButton", "全勾");
    auto *clearAll = button(this, "clearAllButton", "全清");
    connect(tickAll, &QPushButton::clicked, this, [this] { m_panel->setAllTicked(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { m_panel->setAllTicked(false); });

    auto *typeBox = new QGroupBox(T("统计类型"), this);
    typeBox->setObjectName(QStringLiteral("statisticTypeBox"));
    auto *typeGrid = new QGridLayout(typeBox);
    m_types = new QButtonGroup(this);
    for (int i = 0; i < setup.typeCaptions.size(); ++i) {
        auto *radio = new QRadioButton(core::TransText(setup.typeCaptions[i]), typeBox);
        radio->setObjectName(QStringLiteral("statisticType%1").arg(i));
        // The button id is the index of the caption, and statisticType() hands it on as the type.
        // Two stand in a row: index 5 goes to row 2, column 1. The radios are not connected to a
        // load, so a new choice counts from the next one.
        m_types->addButton(radio, i);
        typeGrid->addWidget(radio, i / 2, i % 2);
    }
    setStatisticType(0);
    m_switch = new QCheckBox(core::TransText(setup.switchCaption), this);
    m_switch->setObjectName(QStringLiteral("groupSwitch"));
    m_switch->setChecked(setup.switchOn);
    // `clicked` is not emitted by setChecked, so setting the switch from code starts no load. The
    // whole grid is reloaded, not the rows alone, since the columns depend on the switch too.
    connect(m_switch, &QCheckBox::clicked, this, &StatisticsWindow::reloadGrid);

    auto *run = button(this, "runButton", "统计");
    run->setStyleSheet(QStringLiteral("color:red;font-weight:bold;"));
    connect(run, &QPushButton::clicked, this, &StatisticsWindow::runStatistics);
    auto *exportButton = button(this, "exportButton", "导出");
    connect(exportButton, &QPushButton::clicked, this, &StatisticsWindow::exportRows);
    auto *closeButton = button(this, "closeButton", "退出");
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc closes the window whichever of its child widgets has the focus, and does not react to a
    // focus outside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color:red;font-weight:bold;"));

    m_grid = new coreui::ConfiguredGrid(this);
    m_grid->setObjectName(QStringLiteral("statisticsGrid"));
    m_grid->setTable(m_rows);
    auto *view = m_grid->view();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->horizontalHeader()->setSectionsMovable(false);
    view->verticalHeader()->setMinimumWidth(35);
    view->setToolTip(T("单击右键更多操作......"));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gridMenu"));
    QAction *refresh = menu->addAction(T("刷新"));
    refresh->setObjectName(QStringLiteral("refreshAction"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the window as well, so that F5 works while the menu is closed.
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, &StatisticsWindow::reloadRows);
    if (setup.groupCommands) {
        QAction *collapse = menu->addAction(T("收拢"));
        collapse->setObjectName(QStringLiteral("collapseAction"));
        connect(collapse, &QAction::triggered, m_grid, &coreui::ConfiguredGrid::collapseAllGroups);
        QAction *expand = menu->addAction(T("展开"));
        expand->setObjectName(QStringLiteral("expandAction"));
        connect(expand, &QAction::triggered, m_grid, &coreui::ConfiguredGrid::expandAllGroups);
    }
    menu->addSeparator();
    QAction *columns = menu->addAction(T("表格列配置"));
    columns->setObjectName(QStringLiteral("columnSettingsAction"));
    // reloadGrid empties the rows but also starts their load again, so nothing more is needed
    // after the column settings changed.
    connect(columns, &QAction::triggered, this, [this] {
        if (coreui::OpenGridColumnConfig(m_setup.gridName, this))
            reloadGrid();
    });
    // The position comes in viewport coordinates, as for every scroll area, so the viewport does
    // the mapping and not the view.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_grid->view()->viewport()->mapToGlobal(at)); });

    auto *side = new QVBoxLayout;
    side->addWidget(typeBox);
    side->addWidget(m_switch);
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(tickAll);
    ticks->addWidget(clearAll);
    side->addLayout(ticks);
    side->addWidget(run);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_panel, 1);
    top->addLayout(side);
    auto *commands = new QHBoxLayout;
    commands->addWidget(exportButton);
    commands->addStretch();
    commands->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(top);
    layout->addWidget(m_message);
    layout->addWidget(m_grid, 1);
}

StatisticsWindow::~StatisticsWindow()
{
    // The grid is a child and outlives this body, as QWidget's destructor deletes the children
    // later. It must let go of the table before the table is deleted.
    m_grid->setTable(nullptr);
    delete m_rows;
}

int StatisticsWindow::statisticType() const
{
    // checkedId() is -1 when no radio is checked; that becomes type 0.
    return qMax(0, m_types->checkedId());
}

void StatisticsWindow::setStatisticType(int type)
{
    // An unknown type has no button, and the current choice stays.
    if (QAbstractButton *b = m_types->button(type))
        b->setChecked(true);
}

void StatisticsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hiding and showing the window again keeps its rows. The flag is set before the loads start,
    // so a further show event cannot start them twice.
    if (m_shown)
        return;
    m_shown = true;
    // The first load is built like every later one, from the panel as it opens.
    m_where = StatisticsWhereText(m_panel->conditions());
    reloadGrid();
    // The labels are loaded this once; later grid loads leave them alone.
    loadLabels();
}

void StatisticsWindow::runStatistics()
{
    // Apart from the first show, this is the one place where edits on the panel reach m_where.
    m_where = StatisticsWhereText(m_panel->conditions());
    reloadGrid();
}

void StatisticsWindow::reloadGrid()
{
    // Shared by the worker and its UI step, so the table lives until the last of them is done,
    // even if the window is closed meanwhile.
    auto config = std::make_shared<core::MemTable>();
    const QString gridName = m_setup.gridName;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitGridCfgText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    // Chained here, the row load follows the configuration load instead of running beside it and
    // meeting the old columns.
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<StatisticsWindow *>(owner)) {
            Q_EMIT window->gridRebuilt();
            window->reloadRows();
        }
    };
    coreui::RunWindowWorker(this, options, [config, gridName](coreui::WorkerContext &ctx) {
        coreui::LoadGridCfg(*config, gridName, true);
        // The columns are touched only in the UI step. The owner is asked for and cast again
        // there, since the window deletes itself on close; a null owner ends the step.
        ctx.ui([&ctx, config] {
            auto *window = qobject_cast<StatisticsWindow *>(ctx.owner());
            if (!window)
                return;
            // The columns bind to the fields of the next read.
            window->m_rows->close();
            window->rebuildColumns(*config);
        });
    });
}

void StatisticsWindow::reloadRows()
{
    // request() reads widgets, so it runs here on the UI thread. The worker gets copies, and a
    // click during the load cannot change half of what is sent.
    const Request req = request();
    const QString where = m_where;
    auto rows = std::make_shared<core::MemTable>();
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<StatisticsWindow *>(owner))
            Q_EMIT window->rowsLoaded();
    };
    // Set as the load starts, so the caption names the statistic asked for, whatever the answer
    // is.
    m_message->setText(core::TransText(req.caption));
    coreui::RunWindowWorker(this, options, [rows, where, req](coreui::WorkerContext &ctx) {
        core::HttpClient client;
        const QString failure = core::PostReport(*rows, client, 0, req.reportflag, 0, QString(), QString(), where,
                                                 req.condition2, req.condition3, req.sort);
        ctx.ui([&ctx, rows, failure] {
            auto *window = qobject_cast<StatisticsWindow *>(ctx.owner());
            if (!window)
                return;
            // Taken over before the failure is looked at: what was read reaches the grid first,
            // and the message follows.
            window->m_rows->takeOver(*rows);
            // A sort the operator had chosen for the earlier rows would hide the order asked for
            // in req.sort.
            coreui::ClearGridSort(window->m_grid);
            window->m_grid->expandAllGroups();
            coreui::FitColumnsToContents(window->m_grid);
            // A cut or failed read is said, never shown as a statistic without rows.
            if (!failure.isEmpty())
                coreui::ShowInfo(core::TransText(failure));
        });
    });
}

void StatisticsWindow::loadLabels()
{
    auto labels = std::make_shared<core::MemTable>();
    // Switched off again in afterOff, not in the UI step that applies the labels.
    m_panel->setLabelsLoading(true);
    coreui::WorkerOptions options;
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<StatisticsWindow *>(owner)) {
            window->m_panel->setLabelsLoading(false);
            Q_EMIT window->labelsLoaded();
        }
    };
    coreui::RunWindowWorker(this, options, [labels](coreui::WorkerContext &ctx) {
        coreui::LoadLabelCfg(*labels, kLabelSet);
        ctx.ui([&ctx, labels] {
            if (auto *window = qobject_cast<StatisticsWindow *>(ctx.owner()))
                window->m_panel->applyLabels(*labels);
        });
    });
}

void StatisticsWindow::exportRows()
{
    // The button stays enabled without the right; the check at the click explains what is missing.
    if (!core::HasRight(m_setup.exportRight)) {
        coreui::ShowInfo(core::TransText(core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath),
                                                                   m_setup.caption, QStringLiteral("导出"))));
        return;
    }
    coreui::ExportGrid(this, m_grid);
}

} // namespace printing
