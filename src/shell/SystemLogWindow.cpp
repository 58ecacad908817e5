/*
 * Shows the server's log page by page, narrowed by a date tree or a keyword, and lets the user
 * delete selected entries. Each way of loading sets LogCondition, CurrentPage, PageMode and
 * LastPageAction as needed and then calls LoadLogPage, which reads on a worker and hands the rows
 * back to the UI thread. ShowLogPageState then works out the buttons from the action that started
 * the read. Deleting also runs on a worker and removes each row from the table once the server has
 * accepted it.
 */
#include "SystemLogWindow.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"
#include "coreui/WindowHelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

using core::T;

// The command buttons of the other list windows; the paging ones in blue.
QPushButton *Button(QWidget *parent, const char *name, const char *text, bool blue = false)
{
    QPushButton *button = coreui::ListCommandButton(T(text), name, parent);
    // The colour applies to enabled buttons only, so a disabled paging button keeps its usual grey
    // look.
    if (blue)
        button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: blue; }"));
    return button;
}

QList<coreui::GridColumn> LogGridColumns()
{
    auto column = [](const char *field, const char *caption, int width, coreui::EditorKind kind) {
        coreui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = T(caption);
        c.width = width;
        c.kind = int(kind);
        c.readOnly = true;
        return c;
    };
    using K = coreui::EditorKind;
    return {column("loginflag", "类型", 90, K::ImageComboBox), column("by_op", "操作员", 90, K::Text),
            column("opdate", "操作时间", 150, K::Text), column("billcode", "单据编号", 150, K::Text),
            column("opcontent", "事件", 400, K::Text)};
}

} // namespace

// Called again after each load, not just when the grid is made. With billNumbers false the bill
// number column is left out.
void ShowLogColumns(coreui::ConfiguredGrid *grid, bool billNumbers)
{
    QList<coreui::GridColumn> columns = LogGridColumns();
    if (!billNumbers)
        columns.removeIf([](const coreui::GridColumn &c) { return c.field == QLatin1String("billcode"); });
    grid->setColumns(columns);
    const int column = grid->model()->columnOfField(QStringLiteral("loginflag"));
    // The pictures and captions belong to a column of the model, so they are assigned after
    // setColumns. They show the stored loginflag 0 as "电脑端" and 1 as "手机端".
    if (column >= 0)
        grid->model()->setImageComboItems(column, {{0, QIcon(), T("电脑端")}, {1, QIcon(), T("手机端")}});
}

// The grid only refers to rows; the caller keeps ownership and must detach the table before
// deleting it, as the window's destructor does.
coreui::ConfiguredGrid *MakeLogGrid(QWidget *parent, core::MemTable *rows)
{
    auto *grid = new coreui::ConfiguredGrid(parent);
    grid->setObjectName(QStringLiteral("logGrid"));
    grid->setTable(rows);
    ShowLogColumns(grid);
    grid->setRowCheckBoxes(true);
    grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->view()->setToolTip(T("单击右键更多操作......"));
    // The last column takes the rest of the width.
    grid->view()->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

SystemLogWindow::SystemLogWindow(QWidget *owner) : QWidget(owner), m_rows(new core::MemTable)
{
    setObjectName(QStringLiteral("systemLogWindow"));
    setWindowTitle(T("系统日志"));
    // Closing destroys the window, even while a worker is still reading. This is why the worker
    // callbacks look up the window through their owner and stop when it is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(835, 500);
    coreui::FillKnownWorkArea(this);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("dateTree"));
    m_tree->setHeaderHidden(true);
    // The root must stay the first top-level item and "今日" its first child, because showEvent
    // selects that node by position.
    auto *root = new QTreeWidgetItem(m_tree, {T("全部")});
    // These captions are the keys of SysLogDateCondition. A node added only here would fall
    // through to "1=1" and show the whole log.
    for (const char *node : {"今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年"})
        new QTreeWidgetItem(root, {T(node)});
    m_tree->expandAll();
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("logPages"));
    pages->addTab(m_tree, T("日期"));

    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("keywordEdit"));
    m_keyword->setPlaceholderText(T("操作员/单据编号/事件等"));
    m_search = Button(this, "searchButton", "查询");
    m_delete = Button(this, "deleteButton", "删除");
    m_close = Button(this, "closeButton", "退出");
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(T("请输入查询关键词："), this));
    top->addWidget(m_keyword);
    top->addWidget(m_search);
    top->addStretch();
    top->addWidget(m_delete);
    top->addWidget(m_close);

    m_grid = MakeLogGrid(this, m_rows);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gridMenu"));
    QAction *refresh = menu->addAction(T("刷新"));
    refresh->setObjectName(QStringLiteral("refreshAction"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The menu is a separate popup, so the action is added to the window as well; otherwise F5
    // would not work while the focus is in the grid or the tree.
    addAction(refresh);
    menu->addSeparator();
    QAction *exportAction = menu->addAction(T("导出数据"));
    exportAction->setObjectName(QStringLiteral("exportAction"));
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_grid->view()->viewport()->mapToGlobal(at)); });
    connect(refresh, &QAction::triggered, this, &SystemLogWindow::RefreshPage);
    connect(exportAction, &QAction::triggered, this, &SystemLogWindow::ExportRows);

    m_first = Button(this, "firstPageButton", "首页", true);
    m_prior = Button(this, "priorPageButton", "上一页", true);
    m_next = Button(this, "nextPageButton", "下一页", true);
    m_last = Button(this, "lastPageButton", "尾页", true);
    m_all = Button(this, "allRowsButton", "全部", true);
    auto *bottom = new QHBoxLayout;
    // The order matters: ShowLogPageState fills the panels by index with the row count, the page
    // count and the current page.
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(this);
        panel->setFixedWidth(105);
        panel->setFrameShape(QFrame::StyledPanel);
        m_panels << panel;
        bottom->addWidget(panel);
    }
    bottom->addStretch();
    for (QPushButton *b : {m_first, m_prior, m_next, m_last, m_all})
        bottom->addWidget(b);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(top);
    rightLayout->addWidget(m_grid, 1);
    rightLayout->addLayout(bottom);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(pages);
    splitter->addWidget(right);
    // Extra width goes to the right side with the grid, while the date tree keeps its size.
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_tree, &QTreeWidget::itemClicked, this, &SystemLogWindow::showSelectedRange);
    connect(m_search, &QPushButton::clicked, this, &SystemLogWindow::Search);
    connect(m_keyword, &QLineEdit::returnPressed, this, &SystemLogWindow::Search);
    // The paging buttons differ only in the action they pass; Page works out the target page from
    // it.
    connect(m_first, &QPushButton::clicked, this, [this] { Page(LogPageAction::First); });
    connect(m_prior, &QPushButton::clicked, this, [this] { Page(LogPageAction::Prior); });
    connect(m_next, &QPushButton::clicked, this, [this] { Page(LogPageAction::Next); });
    connect(m_last, &QPushButton::clicked, this, [this] { Page(LogPageAction::Last); });
    connect(m_all, &QPushButton::clicked, this, [this] { Page(LogPageAction::All); });
    connect(m_delete, &QPushButton::clicked, this, &SystemLogWindow::deleteSelectedRows);
}

SystemLogWindow::~SystemLogWindow()
{
    // The grid is a child widget and is destroyed only after this body, by the QWidget destructor.
    // It must let go of the table before the table is deleted.
    m_grid->setTable(nullptr);
    delete m_rows;
}

void SystemLogWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event also comes when a hidden window is shown again. The first load must not be
    // repeated then, as it would throw away the chosen condition and page.
    if (m_shown)
        return;
    m_shown = true;
    CurrentPage = 1;
    PageMode = 1;
    // Must match the condition SysLogDateCondition gives for "今日", the node selected below.
    LogCondition = QStringLiteral("datediff(day,opdate,getdate())=0");
    LastPageAction = LogPageAction::First;
    // "今日" is selected without running the tree's click handler.
    const QSignalBlocker block(m_tree);
    m_tree->setCurrentItem(m_tree->topLevelItem(0)->child(0));
    LoadLogPage();
}

void SystemLogWindow::showSelectedRange()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    // The date condition replaces a keyword condition, it is not added to it. The same holds the
    // other way round in Search, so only the last of the two choices is in force.
    LogCondition = SysLogDateCondition(item->text(0));
    // The old page number belongs to the previous result, so a new condition starts again at page
    // 1 in one-page mode.
    CurrentPage = 1;
    PageMode = 1;
    LastPageAction = LogPageAction::First;
    LoadLogPage();
}

void SystemLogWindow::Search()
{
    // An empty keyword gives "1=1", so searching with an empty box lists the whole log whatever
    // node is selected in the tree.
    LogCondition = SysLogKeywordCondition(m_keyword->text());
    CurrentPage = 1;
    PageMode = 1;
    LastPageAction = LogPageAction::First;
    LoadLogPage();
}

void SystemLogWindow::Page(LogPageAction action)
{
    // The target is worked out from the page and page count of the last read, before CurrentPage
    // is overwritten. LogCondition stays as it is, so paging moves within the same selection.
    const LogPageRequest request = LogPageRequestFor(action, CurrentPage, PageCount);
    PageMode = request.pageMode;
    CurrentPage = request.currentPage;
    // Kept until the rows arrive, because ShowLogPageState needs to know which action led to them.
    LastPageAction = action;
    LoadLogPage();
}

void SystemLogWindow::LoadLogPage()
{
    struct Read {
        core::MemTable rows;
        core::PackDataResult counts;
        bool done = false;
    };
    // Shared by the worker and the UI hand-off, so the rows stay alive until the last of the two
    // has finished with them.
    auto read = std::make_shared<Read>();
    // The worker gets copies taken on the UI thread, so it does not read the members while the
    // user may be changing them.
    const int mode = PageMode;
    const int page = CurrentPage;
    const QString condition = LogCondition;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<SystemLogWindow *>(owner))
            Q_EMIT window->pageLoaded();
    };
    coreui::RunWindowWorker(this, options, [read, mode, page, condition](coreui::WorkerContext &ctx) {
        core::HttpClient client;
        // Sorted by logid descending, so the highest ids come on the first page and the page
        // boundaries have a fixed order.
        read->counts = core::PostGetPackData(read->rows, client, mode, QStringLiteral("v_xt_log a"), QStringLiteral("*"),
                                             QStringLiteral("logid desc"), page, condition);
        // Widgets and the table shown in the grid may be touched only on the UI thread, so the
        // finished read is handed over here.
        ctx.ui([&ctx, read] {
            auto *window = qobject_cast<SystemLogWindow *>(ctx.owner());
            if (!window)
                return;
            window->m_rows->takeOver(read->rows);
            // The columns are set once the new rows are in the table, and fitting their widths
            // comes last because it depends on both.
            ShowLogColumns(window->m_grid);
            window->ShowLogPageState(read->counts.PageCount, read->counts.RowCount);
            coreui::FitColumnsToContents(window->m_grid);
        });
    });
}

void SystemLogWindow::ShowLogPageState(int pageCount, int rowCount)
{
    // Rows arrive in the server's order, so a sort the user had set for the previous page is
    // cleared.
    coreui::ClearGridSort(m_grid);
    PageCount = pageCount;
    RowCount = rowCount;
    // Takes the new page count together with the buttons of the previous read. The page that comes
    // back may differ from the one requested, so it is stored before the panel shows it.
    const LogPageState state = NextLogPageState(LastPageAction, CurrentPage, PageCount, m_buttons);
    CurrentPage = state.currentPage;
    m_buttons = state.buttons;
    m_first->setEnabled(m_buttons.first);
    m_prior->setEnabled(m_buttons.prior);
    m_next->setEnabled(m_buttons.next);
    m_last->setEnabled(m_buttons.last);
    m_all->setEnabled(m_buttons.all);
    m_panels[0]->setText(T("总记录：") + QString::number(RowCount));
    m_panels[1]->setText(T("总页数：") + QString::number(PageCount));
    m_panels[2]->setText(T("当前页：") + QString::number(CurrentPage));
}

void SystemLogWindow::ExportRows() { coreui::ExportGrid(this, m_grid); }

void SystemLogWindow::deleteSelectedRows()
{
    // Stops before the question when there is nothing to delete, so the question refers to at
    // least one row.
    if (m_rows->rowCount() == 0 || !coreui::RequireCheckedRows(m_grid))
        return;
    if (!coreui::ShowDiscardQuestion(core::TransText(coreui::DeleteRowsQuestion(m_grid->selectedRows().size()))))
        return;
    // The selected rows, last first: their ids and their positions as shown.
    struct Target {
        qint64 logid;
        int position;
    };
    QList<Target> targets;
    const int idField = m_rows->fieldIndex(u"logid");
    const QList<int> rows = m_grid->selectedRows();
    // Going from the bottom up keeps the remaining positions right while rows disappear. With grid
    // rows 2 and 5 selected, row 5 is deleted first as number 6, then row 2 as number 3.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // A sorted grid shows rows in another order than the table holds them, so the grid row is
        // translated before the id is read. A row without a table row is skipped.
        const int tableRow = m_grid->model()->tableRow(*it);
        if (idField >= 0 && tableRow >= 0)
            targets.append({m_rows->integer(tableRow, idField), *it + 1});
    }
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitDeleteText;
    options.grid = m_grid->view();
    options.afterOff = [](QWidget *owner) {
        if (auto *window = qobject_cast<SystemLogWindow *>(owner))
            Q_EMIT window->deleteFinished();
    };
    // The targets are copied into the worker, which therefore needs neither the grid nor the
    // selection to know what to delete.
    coreui::RunWindowWorker(this, options, [targets](coreui::WorkerContext &ctx) {
        core::HttpClient client;
        for (const Target &target : targets) {
            // An empty answer means the row was deleted; other text is the reason it was not. Each
            // row has its own request, so a refusal is noted under its number and the loop goes on
            // with the next.
            const QString result =
                core::PostDelete(client, QStringLiteral("xt_log"), QStringLiteral("logid=") + QString::number(target.logid));
            if (!result.isEmpty()) {
                ctx.addFailure(T("序号") + QString::number(target.position) + QStringLiteral("：") +
                               core::TransText(result) + QStringLiteral("\r\n"));
                continue;
            }
            const qint64 logid = target.logid;
            ctx.ui([&ctx, logid] {
                auto *window = qobject_cast<SystemLogWindow *>(ctx.owner());
                if (!window)
                    return;
                core::MemTable *table = window->m_rows;
                const int id = table->fieldIndex(u"logid");
                // The row is searched again by its id, because earlier removals have shifted the
                // table's row numbers since the targets were collected.
                for (int row = 0; row < table->rowCount(); ++row) {
                    if (table->integer(row, id) == logid) {
                        const int gridRow = window->m_grid->model()->gridRow(row);
                        // The row is deselected while its grid index is still valid. Deleted rows
                        // thus leave the selection, while refused ones stay selected and visible.
                        window->m_grid->view()->selectionModel()->select(
                            window->m_grid->model()->index(gridRow, 0),
                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                        // remove takes no row number, so the row to be removed is made the current
                        // one first.
                        table->setCurrentRow(row);
                        table->remove();
                        // The removal has changed the row numbering, so the search ends here.
                        break;
                    }
                }
            });
        }
    });
}

} // namespace shell
