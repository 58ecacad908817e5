/*
 * Shows the state of a paged list in a status bar and runs the read that changes it. A button
 * click only emits pageRequested; the bar neither changes the PagingState nor starts a read by
 * itself. StartPageRead reads whatever page the PagingState asks for at the moment of the call, so
 * the state has to be set first. It then fetches in a worker and, on the UI thread, replaces the
 * rows, updates the state and has the bar redraw from it.
 */
#include "coreui/PagingBar.h"

#include "coreui/WindowHelpers.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/MemTableModel.h"
#include "core/ServerRequest.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <memory>

namespace coreui
{

PagingBar::PagingBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("pagingBar"));
    m_rowCountLabel = new QLabel(this);
    m_rowCountLabel->setObjectName(QStringLiteral("rowCountLabel"));
    m_pageCountLabel = new QLabel(this);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    m_currentPageLabel = new QLabel(this);
    m_currentPageLabel->setObjectName(QStringLiteral("currentPageLabel"));
    m_loadFailed = NewLoadFailedLabel(this);
    for (QLabel *l : {m_rowCountLabel, m_pageCountLabel, m_currentPageLabel})
        addWidget(l);
    addWidget(m_loadFailed);
    static const char *const names[5] = {"firstPageButton", "priorPageButton", "nextPageButton", "lastPageButton",
                                         "allRowsButton"};
    const QString texts[5] = {QStringLiteral("首页"), QStringLiteral("上一页"), QStringLiteral("下一页"),
                              QStringLiteral("尾页"), QStringLiteral("全部")};
    for (int i = 0; i < 5; ++i) {
        m_pageButtons[i] = new QToolButton(this);
        m_pageButtons[i]->setText(texts[i]);
        m_pageButtons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_pageButtons[i]->setEnabled(false);
        addPermanentWidget(m_pageButtons[i]);
        // The loop index is cast straight to core::PageAction, and pageButton() casts back, so the
        // names, the texts, the states in showPaging and the enum have to keep one order. Index 2,
        // for example, is nextPageButton and emits PageAction(2).
        connect(m_pageButtons[i], &QToolButton::clicked, this, [this, i] { Q_EMIT pageRequested(core::PageAction(i)); });
    }
    showPaging(core::PagingState());
}

void PagingBar::showPaging(const core::PagingState &paging)
{
    const core::PageButtons &b = paging.buttons();
    const bool states[5] = {b.first, b.prior, b.next, b.last, b.all};
    for (int i = 0; i < 5; ++i)
        m_pageButtons[i]->setEnabled(states[i]);
    m_rowCountLabel->setText(paging.rowCountText());
    m_pageCountLabel->setText(paging.pageCountText());
    m_currentPageLabel->setText(paging.currentPageText());
}

void PagingBar::showLoadError(const QString &error)
{
    ShowLoadError(m_loadFailed, error);
}

void PagingBar::followRows(QAbstractItemModel *tableModel, core::PagingState *paging)
{
    // StartPageRead calls this after each read, so the same model has to return early: a second
    // pair of connections would count each inserted row twice. The paging pointer captured by the
    // first call for a model therefore stays in use.
    if (!tableModel || m_followed == tableModel)
        return;
    // m_followed turns null when its model is destroyed, and Qt drops the connections with it, so
    // only a living model needs disconnecting.
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = tableModel;
    connect(tableModel, &QAbstractItemModel::rowsInserted, this, [this, paging](const QModelIndex &, int first, int last) {
        // first and last are both inclusive: rows 3 to 5 give 5 - 3 + 1 = 3 added rows, and the
        // same range removed gives -3 below.
        paging->rowsChanged(last - first + 1);
        showPaging(*paging);
    });
    connect(tableModel, &QAbstractItemModel::rowsRemoved, this, [this, paging](const QModelIndex &, int first, int last) {
        paging->rowsChanged(-(last - first + 1));
        showPaging(*paging);
    });
}

void StartPageRead(QWidget *window, ConfiguredGrid *grid, core::MemTable *table, core::PagingState *paging,
                   PagingBar *bar, const PageReadRequest &request, std::function<void()> afterOff)
{
    struct Read {
        core::MemTable rows;
        core::PackDataResult result;
    };
    auto read = std::make_shared<Read>();
    // Copied on the UI thread before the worker starts, so the worker never reads the PagingState
    // itself.
    const int flag = paging->pageFlag();
    const int pageNo = paging->currentPage();
    QPointer<QWidget> owner(window);
    WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = grid->view();
    options.gridFlag = request.focusFirstRow ? 0 : 1;
    options.afterOff = [owner, afterOff](QWidget *) {
        if (owner && afterOff)
            afterOff();
    };
    RunWindowWorker(window, options, [owner, read, flag, pageNo, request, grid, table, paging,
                                      bar](WorkerContext &context) {
        core::HttpClient client;
        read->result = core::PostGetPackData(read->rows, client, flag, request.table, request.fields, request.sort,
                                             pageNo, request.where);
        // Rows are completed only after a successful read, still in the worker and with the same
        // client.
        if (request.completeRows && read->result.Loaded)
            request.completeRows(client, read->rows);
        context.ui([&]() {
            // The raw pointers captured here belong to the window, so none of them may be touched
            // once it is gone.
            if (!owner)
                return;
            // Counted before takeOver hands the rows on; a table that is not open counts as 0
            // rows.
            const int rowsShown = read->rows.isOpen() ? read->rows.rowCount() : 0;
            bar->followRows(grid->tableModel(), paging);
            table->takeOver(read->rows);
            ClearGridSort(grid);
            FitColumnsToContents(grid);
            paging->readDone(read->result.PageCount, read->result.RowCount, rowsShown);
            // Runs after a good read too, where an empty Error removes the mark that an earlier
            // failure left.
            bar->showLoadError(read->result.Error);
            bar->showPaging(*paging);
        });
    });
}

} // namespace coreui
