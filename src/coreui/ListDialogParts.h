#pragma once

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace core
{
class MemTable;
}

namespace coreui
{

class ConfiguredGrid;

// The command row of a list dialog, added to `outer`: "新增", "修改", "删除"
// and "退出", which rejects the dialog; "退出" stands apart at the right when
// `closeApart`.
struct ListCommandRow {
    QPushButton *add;
    QPushButton *modify;
    QPushButton *remove;
    QPushButton *close;
};
ListCommandRow AddListCommandRow(QDialog *dialog, QBoxLayout *outer, bool closeApart);

// A list's grid over `table`: check boxes on the rows, the tip of its
// right-click menu, the shared styles.
void SetUpListGrid(ConfiguredGrid *grid, core::MemTable *table);

// What a list dialog's commands run: add, modify (also a double click on a
// row), delete, and the right-click menu's "刷新" and "导出数据" (after a
// separator when `menuSeparator`).
struct ListCommands {
    std::function<void()> add;
    std::function<void()> modify;
    std::function<void()> remove;
    std::function<void()> reload;
    std::function<void()> exportRows;
    bool menuSeparator = false;
};
void ConnectListCommands(QDialog *dialog, const ListCommandRow &row, ConfiguredGrid *grid,
                         const ListCommands &commands);

} // namespace coreui
