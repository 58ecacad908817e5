/*
 * Shows the category tree of one table in a dialog and keeps the node the user takes. The first
 * show starts a worker that reads the rows and fills the tree through context.ui, after which
 * treeLoaded is emitted. confirm stores the node's data before it accepts, so the caller reads
 * confirmed() and then picked() once the dialog has ended.
 */
#include "masterdata/CategoryPicker.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTreeWidget>

namespace masterdata
{

CategoryPicker::CategoryPicker(const QString &table, const QString &idColumn, const QString &caption, QWidget *parent)
    : QDialog(parent), m_table(table), m_idColumn(idColumn)
{
    setObjectName(QStringLiteral("categoryPicker"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("categoryTree"));
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree, 1);
    auto *buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("开始更新"), this);
    m_start->setObjectName(QStringLiteral("startUpdateButton"));
    auto *close = new QPushButton(QStringLiteral("退出"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, &CategoryPicker::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CategoryPicker::confirm);
    resize(320, 420);
}

void CategoryPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; the flag limits the load to the
    // first one.
    if (m_started)
        return;
    m_started = true;
    QPointer<CategoryPicker> self(this);
    // Copies for the worker, which therefore does not read the dialog's members for its request.
    const QString table = m_table, id = m_idColumn;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->treeLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, table, id](coreui::WorkerContext &context) {
        core::HttpClient client;
        core::MemTable rows;
        coreui::LoadCategoryRows(rows, client, table);
        context.ui([&]() { coreui::FillCategoryTree(rows, true, self->m_tree, id); });
    });
}

void CategoryPicker::confirm()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A tree can have a current item that is not selected, so both are tested before the node is
    // taken.
    if (!item || !item->isSelected()) {
        coreui::ShowInfo(QStringLiteral("请先选择类别！"));
        return;
    }
    m_picked = coreui::NodeDataOf(item);
    m_confirmed = true;
    accept();
}

} // namespace masterdata
