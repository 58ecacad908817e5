/*
 * Builds the settings of a categorised directory from a record name and a module code, and runs
 * its add, modify and delete commands. Each command checks its right first, then that there is a
 * row to work on, and then opens the editor or asks before deleting. Add and modify share
 * runEditor(), which hands the editor a target on this directory's table so that a save can update
 * the list.
 */
#include "masterdata/CategorizedDirectory.h"

#include "core/RecordSave.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "masterdata/CategorizedRecordEditor.h"
#include "masterdata/CategoryTreeWindow.h"

namespace masterdata
{

// For record "company" and module "01006" this gives the view "v_aa_companylist a", the key
// "companyid", the sort "companyid asc" and the export right "0100610".
// CategorizedEditorSettingsOf() builds the same view, key, category and grid names, so the two
// must change together.
coreui::DirectorySettings CategorizedSettings(const CategorizedKind &kind)
{
    coreui::DirectorySettings s;
    s.caption = kind.caption;
    s.gridName = kind.caption + QStringLiteral("主项");
    s.listView = QStringLiteral("v_aa_") + kind.record + QStringLiteral("list a");
    s.keyColumn = kind.record + QStringLiteral("id");
    s.sort = s.keyColumn + QStringLiteral(" asc");
    s.categoryTable = QStringLiteral("aa_") + kind.record + QStringLiteral("type");
    s.categoryKey = kind.record + QStringLiteral("typeid");
    s.searchModes = kind.searchModes;
    s.exportRight = kind.module + QStringLiteral("10");
    s.moduleCaption = kind.caption;
    return s;
}

// The values follow the field order of DirectoryRecords: table, add, modify, delete.
DirectoryRecords CategorizedRecords(const CategorizedKind &kind)
{
    return {QStringLiteral("aa_") + kind.record, kind.module + QStringLiteral("03"), kind.module + QStringLiteral("04"),
            kind.module + QStringLiteral("05")};
}

CategorizedDirectory::CategorizedDirectory(const coreui::DirectorySettings &settings, const DirectoryRecords &records,
                                           QWidget *parent)
    : coreui::PagedDirectory(settings, parent), m_moduleCaption(settings.moduleCaption), m_records(records)
{
}

bool CategorizedDirectory::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, m_moduleCaption, action);
}

bool CategorizedDirectory::selectCurrentRow()
{
    if (table().isEmpty())
        return false;
    return coreui::TakeGridCurrentRow(grid(), table()) >= 0;
}

// On false, id and name are left untouched. The table must be one that CategoryTableOf() knows,
// because its result is dereferenced.
bool CategorizedDirectory::chooseCategory(const QString &table, qint64 &id, QString &name)
{
    CategoryTreeWindow picker(*CategoryTableOf(table), CategoryTreeWindow::Mode::Pick, this);
    picker.exec();
    if (!picker.confirmed())
        return false;
    const coreui::NODEDATA node = picker.picked();
    id = node.id <= 0 ? 0 : node.id;
    name = node.id <= 0 ? QString() : node.name;
    return true;
}

void CategorizedDirectory::runEditor(bool existing)
{
    // The target lives on this stack frame, which works because exec() blocks until the editor
    // closes.
    std::unique_ptr<CategorizedRecordEditor> editor = createEditor();
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor->setTarget(&target);
    editor->setExisting(existing);
    if (!existing) {
        // The root or an empty selection has no positive id, so the new record then starts without
        // a category.
        const coreui::NODEDATA node = selectedCategory();
        if (node.id > 0)
            editor->setDefaultCategory(node.id, node.name);
    }
    // Emitted before exec(), since nothing after that call runs until the editor has closed.
    Q_EMIT editorOpening(editor.get());
    editor->exec();
}

void CategorizedDirectory::addRecord()
{
    if (allowed(m_records.addRight, QStringLiteral("新增")))
        runEditor(false);
}

void CategorizedDirectory::modifyRecord()
{
    // The right is tested first, so a user without it gets the notice and the table's current row
    // does not move.
    if (allowed(m_records.modifyRight, QStringLiteral("修改")) && selectCurrentRow())
        runEditor(true);
}

void CategorizedDirectory::deleteRecords()
{
    if (!allowed(m_records.deleteRight, QStringLiteral("删除")) || table().isEmpty() ||
        !coreui::RequireCheckedRows(grid()))
        return;
    if (!coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(grid()->selectedRows().size())))
        return;
    deleteCheckedRows(m_records.table);
}

} // namespace masterdata
