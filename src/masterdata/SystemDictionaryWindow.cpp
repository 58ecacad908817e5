/*
 * Maintains the entries of many small dictionaries in one window: a tree of categories on the
 * left, the entries of the chosen one on the right. Choosing a category copies it into m_category,
 * and the reads, the editor and the delete job take their table, condition or key from that copy.
 * The grid, the editor's target and the delete job share m_entries, which loadEntries fills again
 * after a change. Each command checks its own right before it does anything else.
 */
#include "masterdata/SystemDictionaryWindow.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/ListDialogParts.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "masterdata/DictionaryEntryEditor.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <memory>

namespace masterdata
{

SystemDictionaryWindow::SystemDictionaryWindow(QWidget *parent) : coreui::FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("systemDictionaryWindow"));
    setWindowTitle(QStringLiteral("系统字典"));
    auto *outer = new QVBoxLayout(this);
    const coreui::ListCommandRow row = coreui::AddListCommandRow(this, outer, false);
    m_addButton = row.add;
    m_modifyButton = row.modify;
    m_deleteButton = row.remove;

    auto *splitter = new QSplitter(this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("categoryTree"));
    m_tree->setHeaderHidden(true);
    // The item carries only the caption, and selectCategory finds the category again by that text,
    // so captions must be unique and shown unchanged.
    for (const core::DictionaryCategory &c : core::DictionaryCategories())
        m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{c.caption}));
    m_grid = new coreui::ConfiguredGrid(splitter);
    m_grid->setObjectName(QStringLiteral("entriesGrid"));
    // The same four columns serve each category, so a dictionary table added to the list needs
    // fields with these names.
    m_grid->setColumns(
        {coreui::FixedColumn(QStringLiteral("name"), QStringLiteral("名称"), 200),
         coreui::FixedColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 120),
         coreui::FixedColumn(QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 70, coreui::EditorKind::CheckBox),
         coreui::FixedColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 70, coreui::EditorKind::CheckBox)});
    coreui::SetUpListGrid(m_grid, &m_entries);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_grid);
    splitter->setSizes({180, 520});
    outer->addWidget(splitter, 1);

    // The commands are wrapped in lambdas so that the shared list helper can call the window's
    // methods without knowing its class.
    coreui::ConnectListCommands(this, row, m_grid,
                                {.add = [this] { addEntry(); },
                                 .modify = [this] { modifyEntry(); },
                                 .remove = [this] { deleteEntries(); },
                                 .reload = [this] { loadEntries(); },
                                 .exportRows = [this] { exportEntries(); }});
    connect(m_tree, &QTreeWidget::itemClicked, this, &SystemDictionaryWindow::selectCategory);
    resize(760, 480);
}

// The grid holds a pointer to m_entries, a member that is destroyed before the child widgets, so
// the grid has to let go of it first.
SystemDictionaryWindow::~SystemDictionaryWindow()
{
    m_grid->setTable(nullptr);
}

// Setting the current item does not emit itemClicked, so the category is selected by an explicit
// call. With an empty tree that call returns without reading.
void SystemDictionaryWindow::firstShown()
{
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    selectCategory();
}

// With no current item or an unknown caption, the former category and its entries stay as they
// are.
void SystemDictionaryWindow::selectCategory()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const core::DictionaryCategory *c = core::DictionaryCategoryByCaption(item->text(0));
    if (!c)
        return;
    // A copy, so the later commands do not depend on the tree's current item.
    m_category = *c;
    loadEntries();
}

// Entries with the higher defaultflag come first, then by name. entriesLoaded is emitted from the
// callback of the read.
void SystemDictionaryWindow::loadEntries()
{
    coreui::ReadGridRows(this, m_grid, m_entries, m_category.table, QStringLiteral("defaultflag desc,name asc"),
                         m_category.condition, [this] { Q_EMIT entriesLoaded(); });
}

bool SystemDictionaryWindow::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, QStringLiteral("系统字典"), action);
}

// Serves both adding and changing; the flag tells the editor whether to work on the current row of
// m_entries. The target carries the table and the reload to call. Both objects are local, which
// holds because exec() returns only when the editor has closed.
void SystemDictionaryWindow::openEditor(bool existing)
{
    DictionaryEntryEditor editor(m_category, this);
    core::TableTarget target(&m_entries, [this] { loadEntries(); });
    editor.setTarget(&target);
    editor.setExisting(existing);
    editor.exec();
}

void SystemDictionaryWindow::addEntry()
{
    if (allowed(QStringLiteral("0100103"), QStringLiteral("新增")))
        openEditor(false);
}

void SystemDictionaryWindow::modifyEntry()
{
    // The right is tested first, so a user without it is told so even when the list is empty.
    if (!allowed(QStringLiteral("0100104"), QStringLiteral("修改")) || m_entries.isEmpty())
        return;
    // The editor changes the list's current row: the one the grid shows as current.
    coreui::TakeGridCurrentRow(m_grid, m_entries);
    openEditor(true);
}

// Goes on only with the right, a list that is not empty, checked rows and a confirmed question, in
// that order, so the question is not asked in vain.
void SystemDictionaryWindow::deleteEntries()
{
    if (!allowed(QStringLiteral("0100105"), QStringLiteral("删除")) || m_entries.isEmpty() ||
        !coreui::RequireCheckedRows(m_grid))
        return;
    // The number of rows in the question is taken from the grid's selected rows.
    if (!coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(m_grid->selectedRows().size())))
        return;
    coreui::BatchJob job = coreui::DeleteCheckedRowsJob(m_grid, m_entries, m_category.table, m_category.key);
    // The batch may end after the window has been closed; the callback then finds a null pointer
    // and emits nothing.
    QPointer<SystemDictionaryWindow> self(this);
    job.finished = [self](const QString &failures) {
        if (self)
            Q_EMIT self->deleteFinished(failures);
    };
    // The job is moved, so finished has to be set before this line and job must not be used after
    // it.
    coreui::RunBatch(this, m_grid, std::move(job));
}

// Exports from the grid, so it covers the category loaded at that moment.
void SystemDictionaryWindow::exportEntries()
{
    if (allowed(QStringLiteral("0100110"), QStringLiteral("导出")))
        coreui::ExportGrid(this, m_grid);
}

} // namespace masterdata
