/*
 * Builds the shared parts of a list dialog: a row of command buttons, a grid over a table, and the
 * wiring that ties both to the dialog's callbacks. AddListCommandRow has to run before
 * ConnectListCommands, which takes the buttons it returns. The close button is already connected
 * when the row is made, so the later wiring covers just add, modify and remove.
 */
#include "coreui/ListDialogParts.h"

#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/WindowHelpers.h"

#include <QBoxLayout>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

namespace coreui
{

ListCommandRow AddListCommandRow(QDialog *dialog, QBoxLayout *outer, bool closeApart)
{
    auto *commands = new QHBoxLayout;
    auto button = [dialog, commands](const QString &text, const char *name) {
        QPushButton *b = CommandButton(text, name, dialog);
        commands->addWidget(b);
        return b;
    };
    ListCommandRow row;
    row.add = button(QStringLiteral("新增"), "addButton");
    row.modify = button(QStringLiteral("修改"), "modifyButton");
    row.remove = button(QStringLiteral("删除"), "deleteButton");
    // The stretch takes up the spare width: placed before the close button it pushes that button
    // to the right edge, placed after it all four stay together at the left.
    if (closeApart)
        commands->addStretch(1);
    row.close = button(QStringLiteral("退出"), "closeButton");
    if (!closeApart)
        commands->addStretch(1);
    outer->addLayout(commands);
    QObject::connect(row.close, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

void SetUpListGrid(ConfiguredGrid *grid, core::MemTable *table)
{
    grid->setTable(table);
    grid->setRowCheckBoxes(true);
    grid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(grid->view());
}

void ConnectListCommands(QDialog *dialog, const ListCommandRow &row, ConfiguredGrid *grid,
                         const ListCommands &commands)
{
    auto *menu = new QMenu(dialog);
    AddRefreshAction(menu, dialog, commands.reload);
    if (commands.menuSeparator)
        menu->addSeparator();
    menu->addAction(QStringLiteral("导出数据"), dialog, commands.exportRows);
    AttachContextMenu(grid->view(), menu);

    // Each lambda keeps its own copy of the callback, so `commands` may be gone by the time of the
    // click. Add, modify and remove must be set, as calling an empty std::function throws.
    QObject::connect(row.add, &QPushButton::clicked, dialog, [run = commands.add] { run(); });
    QObject::connect(row.modify, &QPushButton::clicked, dialog, [run = commands.modify] { run(); });
    QObject::connect(grid->view(), &QAbstractItemView::doubleClicked, dialog, [run = commands.modify] { run(); });
    QObject::connect(row.remove, &QPushButton::clicked, dialog, [run = commands.remove] { run(); });
}

} // namespace coreui
