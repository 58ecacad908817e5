/*
 * Shows a staff member's rights as a table of marks and turns presses and menu commands into
 * changes of the RightsStore. Data flows one way: a command changes m_store, then showMarks
 * rewrites the cells from it, so the cell texts serve for painting and are not read back into the
 * store. Module and action numbers are used directly as row and column numbers, which leaves row 0
 * and columns 0 and 1 for captions. Code that loads the store from outside has to call showMarks
 * afterwards.
 */
#include "staff/RightsGrid.h"

#include "core/RightsCatalogue.h"
#include "coreui/WindowHelpers.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace staff
{

namespace
{
const QString kMark = QStringLiteral("√");

// Marks centred in red bold type; captions on the button face.
class RightsCellDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Column 1 is painted wholly here and column 0 by the base class; from column 2 on the text is
    // drawn once more in bold red over the cell. Row 0 takes the same path, so the action captions
    // are red too.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == 1) {
            painter->fillRect(option.rect, option.palette.button());
            painter->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data().toString());
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // A selected cell gets the plain base colour instead of the default painting, which keeps
        // the selection highlight from lying behind the mark.
        if (index.column() >= 2 && (o.state & QStyle::State_Selected))
            painter->fillRect(option.rect, option.palette.base());
        else
            QStyledItemDelegate::paint(painter, option, index);
        if (index.column() < 2)
            return;
        const QString text = index.data().toString();
        if (text.isEmpty())
            return;
        // The painter goes on to the next cells, so the bold font and the red pen must be put
        // back.
        painter->save();
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::red);
        painter->drawText(option.rect, Qt::AlignCenter, text);
        painter->restore();
    }
};
} // namespace

RightsGrid::RightsGrid(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("rightsGrid"));
    setToolTip(QStringLiteral("单击右键批量处理"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    // A view does not take ownership of its delegate; the parent given here frees it with the
    // grid.
    setItemDelegate(new RightsCellDelegate(this));
    const QList<core::RightAction> &actions = core::RightActions();
    const QList<core::RightModule> &modules = core::RightModules();
    setColumnCount(2 + int(actions.size()));
    setRowCount(1 + int(modules.size()));
    // Row 0 and columns 0-1 are the fixed header cells of the grid.
    auto fixed = [this](int row, int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled);
        setItem(row, column, item);
    };
    fixed(0, 0, QStringLiteral("序"));
    fixed(0, 1, QStringLiteral("模块名称"));
    setColumnWidth(0, 25);
    setColumnWidth(1, 160);
    for (const core::RightAction &a : actions) {
        fixed(0, columnOf(a.number), a.caption);
        setColumnWidth(columnOf(a.number), 65);
    }
    for (const core::RightModule &m : modules) {
        fixed(rowOf(m.number), 0, QString::number(m.number));
        auto *caption = new QTableWidgetItem(m.caption);
        caption->setFlags(Qt::ItemIsEnabled);
        setItem(rowOf(m.number), 1, caption);
        for (const core::RightAction &a : actions) {
            // Each data cell gets its item here, even while empty, because showMarks calls item()
            // without a null check.
            auto *cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(rowOf(m.number), columnOf(a.number), cell);
        }
    }

    m_menu = new QMenu(this);
    auto add = [this](const char *name, const QString &text, std::function<void()> run) {
        QAction *action = m_menu->addAction(text, this, std::move(run));
        action->setObjectName(QString::fromLatin1(name));
    };
    add("grantAllAction", QStringLiteral("添加所有权限"), [this] { setAllRights(true); });
    add("clearAllAction", QStringLiteral("清除所有权限"), [this] { setAllRights(false); });
    m_menu->addSeparator();
    add("grantRowAction", QStringLiteral("添加本行所有权限"), [this] { setSelectedRowRights(true); });
    add("clearRowAction", QStringLiteral("清除本行所有权限"), [this] { setSelectedRowRights(false); });
    m_menu->addSeparator();
    add("grantColumnAction", QStringLiteral("添加本列所有权限"), [this] { setSelectedColumnRights(true); });
    add("clearColumnAction", QStringLiteral("清除本列所有权限"), [this] { setSelectedColumnRights(false); });
    coreui::AttachContextMenu(this, m_menu);
}

void RightsGrid::showMarks()
{
    for (const core::RightModule &m : core::RightModules())
        for (const core::RightAction &a : core::RightActions())
            item(rowOf(m.number), columnOf(a.number))->setText(m_store.marked(m.number, a.number) ? kMark : QString());
}

void RightsGrid::clearMarks()
{
    m_store.clear();
    showMarks();
}

void RightsGrid::setAllRights(bool grant)
{
    m_store.setAll(grant);
    showMarks();
}

// Works on the row of the last left press on a data cell; the right press that opens the menu does
// not move it. After a press in row 3, a grant becomes setRow(3, true) in the store.
void RightsGrid::setSelectedRowRights(bool grant)
{
    // Nothing before a data cell was chosen.
    if (m_selectedRow < 1)
        return;
    m_store.setRow(m_selectedRow, grant);
    showMarks();
}

void RightsGrid::setSelectedColumnRights(bool grant)
{
    // The start value 0 means that no data cell was pressed yet; actions begin at column 2.
    if (m_selectedColumn < 2)
        return;
    m_store.setColumn(m_selectedColumn, grant);
    showMarks();
}

void RightsGrid::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so the current cell and the selection have moved before the mark
    // is flipped and redrawn.
    QTableWidget::mousePressEvent(event);
    // Only a left press on a data cell flips it; other presses (the menu's
    // right press, the header cells) leave the marks alone.
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid() || at.row() < 1 || at.column() < 2)
        return;
    m_selectedRow = at.row();
    m_selectedColumn = at.column();
    m_store.toggle(at.row(), at.column());
    showMarks();
}

} // namespace staff
