/*
 * Draws and edits configurable table grids: a view with a numbered indicator column, a delegate
 * for the cells, a footer of totals, and a widget that joins them. Data runs from the table
 * through a table model into the configured grid model, which the view and the footer both read.
 * In check box mode a row's check is its selection, so the header boxes, the corner box and the
 * selected rows share one state, while the current row moves separately and is marked by an arrow
 * and a frame. Text that may be too wide for its cell is fitted before it is drawn. The footer
 * caches its texts and drops them whenever the model reports a change.
 */
#include "coreui/ConfiguredGrid.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/MemTableModel.h"
#include "core/TransText.h"
#include "coreui/GridHelpers.h"
#include "coreui/WindowHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

namespace coreui
{

namespace
{

// Colour of a selected row's number in the indicator column.
const QColor kMaroon(0x80, 0x00, 0x00);

// Finds the column configuration behind a model index, or null when the index is invalid, belongs
// to another kind of model or lies outside the configured columns. The pointer leads into the
// model's own column list, so use it at once and do not keep it across a change of columns.
const GridColumn *columnOf(const QModelIndex &index)
{
    auto *model = qobject_cast<const ConfiguredGridModel *>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->columns().size())
        return nullptr;
    return &model->columns()[index.column()];
}

// Tells setEditorData and setModelData which of the two combo box editors they hold: one that
// stores an item's value, or one that stores the typed text.
bool isImageCombo(const QModelIndex &index)
{
    const GridColumn *col = columnOf(index);
    return col && EditorKind(col->kind) == EditorKind::ImageComboBox;
}

} // namespace

// ---------------------------------------------------------------- IndicatorHeader

IndicatorHeader::IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // Fixed sections keep the user from dragging row heights; highlighting is off because
    // paintSection marks selected rows itself.
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
    setHighlightSections(false);
    setMinimumWidth(44);
}

namespace
{
// Pixel sizes shared by sizeHint, checkBoxRect and currentMarkRect. The arrow's room is its width
// of 6 plus 3 pixels of gap, 9 in all, so a change here moves the painting and the reserved width
// together.
const int kCheckBoxSide = 13;
const int kCheckBoxMargin = 4;
const int kCurrentMarkWidth = 6;
const int kCurrentMarkRoom = kCurrentMarkWidth + 3;

// Returns the owning view only while it shows row check boxes, so a non-null result answers two
// questions at once: the parent is a GridView, and its boxes are on.
const GridView *checkBoxView(const QHeaderView *header)
{
    const auto *view = qobject_cast<const GridView *>(header->parentWidget());
    return view && view->rowCheckBoxes() ? view : nullptr;
}

// Paints a box through the style without a real check box widget; a partly checked state becomes
// the style's "no change" look.
void drawCheckBox(QPainter *painter, const QWidget *widget, const QRect &box, Qt::CheckState state)
{
    QStyleOptionButton option;
    option.rect = box;
    option.state = QStyle::State_Enabled;
    option.state |= state == Qt::Checked          ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, widget);
}

// Group rows take no check box and do not count as checked or unchecked. With a model that knows
// no row kinds, every row counts as data.
bool isDataRow(const QAbstractItemModel *model, int row)
{
    auto *grid = qobject_cast<const ConfiguredGridModel *>(model);
    return !grid || grid->rowKind(row) == GridRowKind::Data;
}
} // namespace

// Places the box at the left of a cell, centred in height. In a cell 22 high the side is 13 and
// the box starts 4 pixels from the left and 4 from the top; in a cell lower than 15 the box
// shrinks, down to nothing. The view's corner uses the same rectangle, which keeps its box in line
// with those of the rows.
QRect IndicatorHeader::checkBoxRect(const QRect &cell)
{
    const int side = qMin(kCheckBoxSide, qMax(0, cell.height() - 2));
    return QRect(cell.left() + kCheckBoxMargin, cell.top() + (cell.height() - side) / 2, side, side);
}

// Places the arrow at the right end of the cell. The height of 11, twice the width less one, is
// odd so that the tip has a middle pixel line to sit on. In a cell 22 high it starts 5 pixels from
// the top; its 6 columns end 3 pixels short of the cell's right edge.
QRect IndicatorHeader::currentMarkRect(const QRect &cell)
{
    const int height = qMin(2 * kCurrentMarkWidth - 1, qMax(0, cell.height() - 4));
    return QRect(cell.right() - kCurrentMarkRoom + 1, cell.top() + (cell.height() - height) / 2, kCurrentMarkWidth,
                 height);
}

// One colour for the arrow here and the frame that the view draws around the current row, so that
// the two read as one mark.
QColor IndicatorHeader::currentMarkColour()
{
    return QColor(0x1f, 0x4f, 0xd1);
}

QSize IndicatorHeader::sizeHint() const
{
    // As wide as the longest row number, the last one: measuring that number
    // alone spares measuring two hundred rows on every reset of a long list.
    const int boxRoom = checkBoxView(this) ? kCheckBoxSide + kCheckBoxMargin + 2 + kCurrentMarkRoom : 0;
    // With no rows there is no last number to measure, so the base class's hint is used, widened
    // by the same room for box and arrow.
    if (count() == 0) {
        QSize size = QHeaderView::sizeHint();
        size.rwidth() += boxRoom;
        return size;
    }
    // Measured bold, as a header measures its sections, room for the selected
    // row's bold number.
    QFont bold = font();
    // Both the font metrics and the text must be set before the style is asked for a size, or the
    // hint would fit a normal number and cut the bold one of a selected row.
    bold.setBold(true);
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = count() - 1;
    option.text = QString::number(count());
    option.fontMetrics = QFontMetrics(bold);
    if (isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    // In check box mode this adds 28 pixels: 13 for the box, 4 for its margin, 2 for the gap
    // before the number and 9 for the arrow.
    size.rwidth() += boxRoom;
    return size;
}

// Paints the whole cell itself, without the base class: background, edge, then box and arrow if
// the view has them, and the number last in the space left between them. The selection state read
// here is what both the bold number and the checked box show.
void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    QFont f = font();
    QColor colour = palette().color(QPalette::WindowText);
    const QAbstractItemView *view = qobject_cast<const QAbstractItemView *>(parentWidget());
    const bool hasRows = model() && model()->rowCount() > 0;
    const bool selected = hasRows && view && view->selectionModel() &&
                          view->selectionModel()->isRowSelected(logicalIndex, QModelIndex());
    if (selected) {
        f.setBold(true);
        colour = kMaroon;
    }
    QRect numberRect = rect.adjusted(1, 1, -1, -1);
    // A result from checkBoxView also proves that the parent is a view, which is why the view
    // pointer is used below without another test.
    if (checkBoxView(this) && hasRows && isDataRow(model(), logicalIndex)) {
        const QRect box = checkBoxRect(rect);
        drawCheckBox(painter, this, box, selected ? Qt::Checked : Qt::Unchecked);
        // The number is centred between box and arrow. The arrow's room is kept free on each data
        // row, so numbers do not shift sideways when the current row moves.
        numberRect.setLeft(box.right() + 2);
        const QRect mark = currentMarkRect(rect);
        numberRect.setRight(mark.left() - 1);
        if (view->currentIndex().isValid() && view->currentIndex().row() == logicalIndex) {
            // The current row's arrow, apart from the checks.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(Qt::NoPen);
            painter->setBrush(currentMarkColour());
            painter->drawPolygon(QPolygon{mark.topLeft(), QPoint(mark.right(), mark.center().y()), mark.bottomLeft()});
        }
    }
    painter->setFont(f);
    painter->setPen(colour);
    // Group rows carry no number.
    const QString number = model() ? model()->headerData(logicalIndex, Qt::Vertical).toString()
                                   : QString::number(logicalIndex + 1);
    painter->drawText(numberRect, Qt::AlignCenter, number);
    painter->restore();
}

// Handles two presses itself and leaves the rest to the base class. A left press on a data row
// toggles its check; a right press makes the row current before the menu opens, so that the menu
// acts on the row under the mouse.
void IndicatorHeader::mousePressEvent(QMouseEvent *event)
{
    auto *view = qobject_cast<GridView *>(parentWidget());
    const QPoint pos = event->position().toPoint();
    const int row = logicalIndexAt(pos);
    // The whole indicator cell of a data row is its box's target.
    if (view && view->rowCheckBoxes() && event->button() == Qt::LeftButton && row >= 0 && isDataRow(model(), row)) {
        // Remembered until the release, so that the move and release belonging to this press are
        // also kept from the base class, which never saw the press.
        m_boxPressed = true;
        view->toggleRowChecked(row);
        return;
    }
    if (view && event->button() == Qt::RightButton && row >= 0) {
        view->moveCurrentRow(row);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void IndicatorHeader::contextMenuEvent(QContextMenuEvent *event)
{
    // A header's menu event would stop at the scroll area, which shows no
    // menu for the mouse: the view's own menu opens as over a cell.
    auto *view = qobject_cast<GridView *>(parentWidget());
    if (view && view->contextMenuPolicy() == Qt::CustomContextMenu) {
        // The signal carries a position in viewport coordinates, as it does for a click on a cell,
        // hence the mapping from global ones. The header lies outside the viewport, so the
        // position may be outside it too, for instance with a negative x.
        Q_EMIT view->customContextMenuRequested(view->viewport()->mapFromGlobal(event->globalPos()));
        event->accept();
        return;
    }
    QHeaderView::contextMenuEvent(event);
}

void IndicatorHeader::mouseMoveEvent(QMouseEvent *event)
{
    // A drag that began on a box checks nothing more.
    if (m_boxPressed)
        return;
    QHeaderView::mouseMoveEvent(event);
}

// Ends the press that mousePressEvent took for a box. The flag must be cleared here, or
// mouseMoveEvent would go on swallowing every later move.
void IndicatorHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_boxPressed) {
        m_boxPressed = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- GridView

GridView::GridView(QWidget *parent) : QTableView(parent)
{
    // The view takes over the header; checkBoxView and the header's mouse handlers rely on it
    // having this view as its parent.
    setVerticalHeader(new IndicatorHeader(this));
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    // Whole rows are selected, which lets a row's selection stand for its check and lets
    // isRowSelected answer for it.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own sorting by header click stays off; ConfiguredGrid connects the header's click and
    // sorts the model itself.
    setSortingEnabled(false);
    setWordWrap(false);
    ApplyGridStyles(this);
    // The corner above the indicator column reads "序号".
    if (auto *corner = findChild<QAbstractButton *>())
        corner->installEventFilter(this);
}

// Switches the view between plain selection and check boxes. The checks are not stored anywhere
// else: they are the selection, so clearing or replacing the selection changes them as well.
void GridView::setRowCheckBoxes(bool on)
{
    // The early return also keeps the corner from being connected to toggleAllRows twice, which
    // would check all rows and clear them again in one click.
    if (m_rowCheckBoxes == on)
        return;
    m_rowCheckBoxes = on;
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Room for the box beside "序号" in the corner.
    verticalHeader()->setMinimumWidth(on ? 64 : 44);
    // The corner's box checks or clears all rows instead of selecting every cell.
    if (auto *corner = findChild<QAbstractButton *>()) {
        if (on) {
            // The old handler is disconnected before the new one is connected, in both directions;
            // otherwise one click on the corner would run both.
            disconnect(corner, SIGNAL(clicked()), this, SLOT(selectAll()));
            connect(corner, &QAbstractButton::clicked, this, &GridView::toggleAllRows);
        } else {
            disconnect(corner, &QAbstractButton::clicked, this, &GridView::toggleAllRows);
            connect(corner, SIGNAL(clicked()), this, SLOT(selectAll()));
        }
        corner->update();
    }
    // The header's minimum width has changed, so the view must lay out its margins again before
    // the indicator column is repainted at the new width.
    verticalHeader()->updateGeometry();
    updateGeometries();
    verticalHeader()->viewport()->update();
}

// Flips one data row's check and makes the row current, leaving the other rows' checks as they
// are. Rows out of range and group rows are ignored. Used by a press on the indicator and by the
// space key.
void GridView::toggleRowChecked(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount() || !isDataRow(model(), row))
        return;
    // Keeps the current column while changing rows. Without a current cell the column is -1, which
    // is raised to 0.
    const QModelIndex index = model()->index(row, qMax(0, currentIndex().column()));
    selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    // NoUpdate matters here: moving the current cell with a selecting flag would overwrite the
    // check that was just toggled.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Makes a row current without scrolling to another column. With check boxes the checks stay
// untouched; without them the row also becomes the only selected one, as after a click. Unlike
// toggleRowChecked it accepts group rows.
void GridView::moveCurrentRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, qMax(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, m_rowCheckBoxes ? QItemSelectionModel::NoUpdate
                                                             : QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
}

// Selects the data rows as runs between group rows and hands them over in one call, replacing the
// old selection. For the rows head, data, data, head, data the runs are 1 to 2 and 4 to 4.
void GridView::checkAllRows()
{
    if (!model() || !selectionModel())
        return;
    QItemSelection all;
    const int columns = model()->columnCount();
    int first = -1;
    const int rows = model()->rowCount();
    // The loop goes one step past the last row: that extra step counts as not data and closes a
    // run that reaches the end of the list.
    for (int row = 0; row <= rows; ++row) {
        const bool data = row < rows && isDataRow(model(), row);
        if (data && first < 0)
            first = row;
        if (!data && first >= 0) {
            all.select(model()->index(first, 0), model()->index(row - 1, qMax(0, columns - 1)));
            first = -1;
        }
    }
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives the state of the corner's box, counting data rows only. A list with no data rows is
// unchecked.
Qt::CheckState GridView::allRowsCheckState() const
{
    // Asked at every paint of the corner: a long list with nothing checked,
    // or with a checked and an unchecked row, is answered without a walk
    // over all its rows.
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return Qt::Unchecked;
    int data = 0;
    int checked = 0;
    for (int row = 0; row < model()->rowCount(); ++row) {
        if (!isDataRow(model(), row))
            continue;
        ++data;
        if (selectionModel()->isRowSelected(row, QModelIndex()))
            ++checked;
        // Stops as soon as both kinds have been seen. With row 0 unchecked and row 1 checked, data
        // is 2 and checked is 1, so the answer is known after two rows.
        if (checked > 0 && checked < data)
            return Qt::PartiallyChecked;
    }
    if (checked == 0)
        return Qt::Unchecked;
    return checked == data ? Qt::Checked : Qt::PartiallyChecked;
}

// A partly checked list becomes fully checked; only a fully checked one is cleared.
void GridView::toggleAllRows()
{
    if (allRowsCheckState() == Qt::Checked)
        clearSelection();
    else
        checkAllRows();
}

// Decides what an input event does to the selection, and so to the checks. In check box mode keys
// and the right button change nothing; a left click on a cell keeps Qt's usual behaviour. Calls
// without an event go to the base class too.
QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (m_rowCheckBoxes && event) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // The keyboard moves the current row; Space checks (keyPressEvent).
            return QItemSelectionModel::NoUpdate;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<const QMouseEvent *>(event);
            // Both tests are needed: a move event names no button of its own and reports the held
            // ones in buttons(), while a release names its button, which is no longer among the
            // held ones.
            if (mouse->button() == Qt::RightButton || (mouse->buttons() & Qt::RightButton))
                return QItemSelectionModel::NoUpdate;
            break;
        }
        default:
            break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

// The check state is drawn in places that Qt does not repaint for a selection change by itself, so
// the indicator column and the corner are asked to repaint here.
void GridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // The indicator's boxes and bold numbers, and the corner's box, follow.
    verticalHeader()->viewport()->update();
    if (auto *corner = findChild<QAbstractButton *>())
        corner->update();
}

// The frame spans the whole row and the arrow sits in the header, so repainting just the two cells
// involved would leave remains of the old mark. Without check boxes neither is drawn and the base
// class is enough.
void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_rowCheckBoxes)
        return;
    // The arrow and the frame move with the current row.
    verticalHeader()->viewport()->update();
    viewport()->update();
}

void GridView::setNoDataText(const QString &text)
{
    m_noDataText = text;
    viewport()->update();
}

// Lets the base class paint the cells and then draws over them: group heads first, since they span
// all columns, then the current row's frame, which would otherwise be hidden under a head, and
// last the message for an empty list. Each painter ends with its block, before the next one opens
// on the same viewport.
void GridView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (auto *grid = qobject_cast<ConfiguredGridModel *>(model()); grid && grid->isGrouped()) {
        QPainter painter(viewport());
        paintGroupHeads(painter, event->rect());
    }
    if (m_rowCheckBoxes && currentIndex().isValid()) {
        QPainter painter(viewport());
        paintCurrentRowFrame(painter);
    }
    if (model() && model()->rowCount() == 0 && !m_noDataText.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(noDataTextArea(), kNoDataTextFlags, m_noDataText);
    }
}

// Shared by the painting and by noDataTextRect, so the measured place is the drawn one.
QRect GridView::noDataTextArea() const
{
    return viewport()->rect().adjusted(8, 8, -8, -8);
}

// Measures with the same area and flags as paintEvent uses, and gives the rectangle that the
// message really covers.
QRect GridView::noDataTextRect() const
{
    return QFontMetrics(viewport()->font()).boundingRect(noDataTextArea(), kNoDataTextFlags, m_noDataText);
}

void GridView::paintCurrentRowFrame(QPainter &painter)
{
    const int row = currentIndex().row();
    const int top = rowViewportPosition(row);
    const int height = rowHeight(row);
    // This is the right end in viewport coordinates: the end of the last column or the viewport's
    // edge, whichever comes first. With columns 1000 long, scrolled by 200 in a viewport of 600,
    // it is 600, and the frame below runs from -200 to 599, its left side scrolled out of sight.
    const int width = qMin(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
    if (top < 0 && top + height < 0)
        return;
    // Two pixels on each side, inside the row, over the cells' own colours.
    const QColor colour = IndicatorHeader::currentMarkColour();
    const QRect frame(-horizontalOffset(), top, width + horizontalOffset(), height);
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 2), colour);
    // A QRect's bottom is its last pixel line, so starting one above it keeps the 2 pixel bar
    // inside the row; the right side below works the same way.
    painter.fillRect(QRect(frame.left(), frame.bottom() - 1, frame.width(), 2), colour);
    painter.fillRect(QRect(frame.left(), frame.top(), 2, frame.height()), colour);
    painter.fillRect(QRect(frame.right() - 1, frame.top(), 2, frame.height()), colour);
}

// Gives the place of a group head's plus or minus sign in viewport coordinates, for both painting
// and hit testing; other rows get an empty rectangle. Each level indents by 16 pixels: at level 2,
// not scrolled, x is 4 + 32 = 36, and in a row 22 high the sign is 11 square, 5 pixels below the
// row's top.
QRect GridView::groupSignRect(int row) const
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    if (!grid || grid->rowKind(row) != GridRowKind::GroupHeader)
        return {};
    const int y = rowViewportPosition(row);
    const int h = rowHeight(row);
    const int x = 4 + grid->rowRef(row).level * 16 - horizontalOffset();
    const int side = qMin(11, h - 4);
    return QRect(x, y + (h - side) / 2, side, side);
}

// Paints each visible group head as one band across the viewport: sign, head text, and then the
// totals under their own columns. Call it only with a ConfiguredGridModel set, as the cast is not
// checked; paintEvent makes sure of that.
void GridView::paintGroupHeads(QPainter &painter, const QRect &area)
{
    auto *grid = static_cast<ConfiguredGridModel *>(model());
    const int first = qMax(0, rowAt(area.top()));
    int last = rowAt(area.bottom());
    // rowAt gives -1 below the last row, which means that the area reaches past the end of the
    // list. In a list with no rows, last stays -1 and the loop does not run.
    if (last < 0)
        last = grid->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row) || grid->rowKind(row) != GridRowKind::GroupHeader)
            continue;
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        // The head's text runs up to the first total placed in the head.
        int textEnd = band.right();
        // Columns can be moved by the user, so the first total found need not be the leftmost; the
        // smallest position over all the visible columns is taken. A total at 300 makes the head's
        // text end at 296.
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (isColumnHidden(c) || grid->data(grid->index(row, c)).toString().isEmpty())
                continue;
            textEnd = qMin(textEnd, columnViewportPosition(c) - 4);
        }
        // The band covers what the base class drew in these cells, so the totals must be drawn
        // again below. One pixel line at the bottom is left for the separator.
        painter.fillRect(band.adjusted(0, 0, 0, -1), grid->data(grid->index(row, 0), Qt::BackgroundRole).value<QColor>());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        const QRect sign = groupSignRect(row);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(sign);
        const int mid = sign.center().y();
        painter.drawLine(sign.left() + 2, mid, sign.right() - 2, mid);
        // The upright stroke turns the minus into a plus, and is drawn for a collapsed group.
        if (!grid->isGroupExpanded(row))
            painter.drawLine(sign.center().x(), sign.top() + 2, sign.center().x(), sign.bottom() - 2);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const QRect text(sign.right() + 6, band.top(), qMax(0, textEnd - sign.right() - 6), band.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, grid->groupHeaderText(row));
        // The painter's font is still the bold one set for the head's text, so the totals are both
        // measured and drawn bold. Three pixels are kept free on each side, as in the footer's
        // cells.
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString total = isColumnHidden(c) ? QString() : grid->data(grid->index(row, c)).toString();
            if (total.isEmpty())
                continue;
            const QRect cell(columnViewportPosition(c), band.top(), columnWidth(c), band.height());
            const QRect room = cell.adjusted(3, 0, -3, 0);
            painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter,
                             FitNumberText(total, QFontMetricsF(painter.font()), room.width()));
        }
    }
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = rowAt(event->position().toPoint().y());
    if (grid && event->button() == Qt::LeftButton && groupSignRect(row).adjusted(-3, -3, 3, 3).contains(
                                                          event->position().toPoint())) {
        grid->setGroupExpanded(row, !grid->isGroupExpanded(row));
        // The base class does not see this press, so it starts no selection or drag of its own
        // from it.
        return;
    }
    QTableView::mousePressEvent(event);
}

// A double click anywhere on a group head opens or closes the group, where a single press has to
// hit the sign. Other rows keep the usual handling, such as opening an editor.
void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = rowAt(event->position().toPoint().y());
    if (grid && grid->rowKind(row) == GridRowKind::GroupHeader) {
        grid->setGroupExpanded(row, !grid->isGroupExpanded(row));
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// Adds the space key in check box mode and four keys on group heads. Space is handled here because
// selectionCommand answers each key press with NoUpdate, so the base class would check nothing.
void GridView::keyPressEvent(QKeyEvent *event)
{
    // While a cell is being edited the space belongs to the text. Modifiers other than the keypad
    // flag leave the key to the base class.
    if (m_rowCheckBoxes && event->key() == Qt::Key_Space && state() != EditingState &&
        !(event->modifiers() & ~Qt::KeypadModifier) && currentIndex().isValid()) {
        toggleRowChecked(currentIndex().row());
        return;
    }
    // On a group's head: Left or "-" collapses, Right or "+" expands.
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = currentIndex().row();
    if (grid && grid->rowKind(row) == GridRowKind::GroupHeader) {
        const int key = event->key();
        if (key == Qt::Key_Left || key == Qt::Key_Minus || key == Qt::Key_Right || key == Qt::Key_Plus) {
            // The key names the wanted state and does not toggle, so a repeated Right leaves an
            // open group open.
            grid->setGroupExpanded(row, key == Qt::Key_Right || key == Qt::Key_Plus);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Replaces the painting of the corner button, on which the constructor installed this filter.
// Returning true stops the button's own painting; its clicks and other events still pass through.
bool GridView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && qobject_cast<QAbstractButton *>(watched)) {
        paintCorner(static_cast<QWidget *>(watched));
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void GridView::paintCorner(QWidget *corner)
{
    QPainter painter(corner);
    painter.fillRect(corner->rect(), palette().button());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(corner->rect().adjusted(0, 0, -1, -1));
    QRect textRect = corner->rect();
    // Same order as in the indicator cells: the box at the left, the text centred in what remains.
    if (m_rowCheckBoxes) {
        const QRect box = IndicatorHeader::checkBoxRect(corner->rect());
        drawCheckBox(&painter, this, box, allRowsCheckState());
        textRect.setLeft(box.right() + 2);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignCenter, cornerText());
}

// ---------------------------------------------------------------- GridDelegate

GridDelegate::GridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Sets the choices of a combo column by field name, replacing earlier ones. The name is lowered
// here and in createEditor, so the two may differ in case.
void GridDelegate::setComboItems(const QString &field, const QStringList &items)
{
    m_comboItems.insert(field.toLower(), items);
}

// paint and shownText both come through here, so the bold face of selected rows is part of the
// measured text as well as the drawn one.
void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selection style: bold dark red on yellow.
    if (option->state & QStyle::State_Selected) {
        option->font.setBold(true);
        // The metrics do not follow the font by themselves; left as they were, they would measure
        // bold text by the width of the normal face.
        option->fontMetrics = QFontMetrics(option->font);
    }
}

// Picks the editor by the column's kind. Null means that the cell cannot be edited in place, as
// for images, check boxes and progress bars. The types created here are the ones that
// setEditorData and setModelData look for, so a new editor type usually needs a branch in both.
QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    if (!col)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (EditorKind(col->kind)) {
    case EditorKind::Currency:
    case EditorKind::Calc: {
        auto *box = new QDoubleSpinBox(parent);
        // Without a range the spin box would hold values to its default of 0 to 99.99 and change
        // larger amounts on opening.
        box->setRange(-1e13, 1e13);
        // A currency column uses its own number of decimals, held between 0 and 10; a calculating
        // column has 6.
        box->setDecimals(EditorKind(col->kind) == EditorKind::Currency ? qBound(0, col->decimals, 10) : 6);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignRight);
        return box;
    }
    case EditorKind::Date: {
        auto *edit = new QDateEdit(parent);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    }
    case EditorKind::ComboBox: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_comboItems.value(col->field.toLower()));
        return combo;
    }
    case EditorKind::Popup: {
        auto *edit = new QLineEdit(parent);
        // The drop-down opens once the editor stands in its cell.
        QPointer<QLineEdit> guard(edit);
        const QPersistentModelIndex persistent(index);
        // The zero delay lets the view finish placing the editor first. The editor is the timer's
        // context, so nothing runs once it has gone, and the persistent index follows its cell if
        // rows move in the meantime or turns invalid if the row disappears.
        QTimer::singleShot(0, edit, [this, guard, persistent]() {
            if (guard && persistent.isValid())
                Q_EMIT popupRequested(persistent, guard.data());
        });
        return edit;
    }
    case EditorKind::ImageComboBox: {
        // A choice among the column's items: each shows its image and text
        // and stores its value.
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        if (auto *model = qobject_cast<const ConfiguredGridModel *>(index.model()))
            for (const ImageComboItem &item : model->imageComboItems(index.column()))
                combo->addItem(item.icon, item.text, item.value);
        return combo;
    }
    case EditorKind::Image:
    case EditorKind::CheckBox:
    case EditorKind::ProgressBar:
        return nullptr;
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

// Fills the editor from the cell's edit value. The editor is recognised by its type, and the two
// combo box kinds are told apart by the column.
void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        box->setValue(v.toDouble());
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        // A date editor cannot stay empty, so a cell without a valid date opens at today.
        date->setDate(v.toDate().isValid() ? v.toDate() : QDate::currentDate());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (isImageCombo(index)) {
            // Values are compared as text, so a stored number 1 matches an item value "1"; with
            // duplicates the first match wins. No match leaves -1, which shows no choice instead
            // of a wrong one.
            int at = -1;
            for (int i = 0; i < combo->count() && at < 0; ++i)
                if (combo->itemData(i).toString() == v.toString())
                    at = i;
            combo->setCurrentIndex(at);
        } else {
            combo->setCurrentText(v.toString());
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Writes the editor's value back in its own type, number, date or text, the counterpart of
// setEditorData. An image combo box with no choice writes nothing, so a value unknown to the list
// survives opening and closing the editor.
void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        model->setData(index, box->value());
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        model->setData(index, date->date());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (!isImageCombo(index))
            model->setData(index, combo->currentText());
        else if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Draws progress columns as a bar and all others as a normal cell with fitted text. Group rows
// take the normal path even in a progress column, since their cells hold no percentage of a row.
void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    auto *grid = qobject_cast<const ConfiguredGridModel *>(index.model());
    const bool dataRow = !grid || grid->rowKind(index.row()) == GridRowKind::Data;
    if (col && dataRow && EditorKind(col->kind) == EditorKind::ProgressBar) {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        // The value is cut to a whole number and held within 0 to 100: 37.9 shows 37%, 140 shows
        // 100% and an empty cell 0%.
        bar.progress = qBound(0, int(index.data(Qt::EditRole).toDouble()), 100);
        bar.text = QString::number(bar.progress) + QLatin1Char('%');
        bar.textVisible = true;
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // initStyleOption has just filled in the text, so it is cleared afterwards; the cell then
        // gives only background and selection, and the bar is drawn over it.
        cell.text.clear();
        QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, cell.widget);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text = fittedText(cell);
    QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

// Returns the text as paint would draw it in a normal cell, by the same two steps, so a caller can
// compare it with the full value. The result depends on the option's rectangle and state: a
// selected cell is bold and holds less.
QString GridDelegate::shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    return fittedText(cell);
}

QString GridDelegate::fittedText(const QStyleOptionViewItem &cell) const
{
    // Right-aligned text (the numbers) is fitted here, so that the style
    // never elides it itself (see FitNumberText); the rest keeps the style's
    // elision, which is sound for left-aligned and centred text.
    if (!(cell.displayAlignment & Qt::AlignRight) || !(cell.features & QStyleOptionViewItem::HasDisplay) ||
        cell.text.isEmpty())
        return cell.text;
    QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    // The style keeps this margin on each side of an item's text, so it is taken off twice. With a
    // focus margin of 2 it is 3, and a text rectangle 80 wide leaves 74 for the number.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    return FitNumberText(cell.text, QFontMetricsF(cell.font), textRect.width() - 2 * margin);
}

// ---------------------------------------------------------------- ConfiguredGrid

ConfiguredGrid::ConfiguredGrid(QWidget *parent) : QWidget(parent)
{
    // Builds the chain from the table model through the grid model to the view. The table model
    // starts without a table; setTable supplies one later. The footer comes last because it needs
    // both the view and the grid model.
    m_view = new GridView(this);
    m_tableModel = new core::MemTableModel(nullptr, this);
    m_model = new ConfiguredGridModel(this);
    m_model->setSourceModel(m_tableModel);
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setNoDataText(core::TransText(core::Session().NoDataText));
    m_footer = new GridFooter(m_view, m_model, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    // The section number is the column's logical index, which stays the same when the user moves
    // columns, so it can be compared with the model's sort column.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A click on a header sorts by that column; a second click reverses.
        const bool same = m_model->sortColumn() == section;
        const Qt::SortOrder order =
            same && m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_model->sort(section, order);
        m_view->horizontalHeader()->setSortIndicatorShown(true);
        m_view->horizontalHeader()->setSortIndicator(section, order);
    });
    // Passes the delegate's request on with the column's popup flag added, or 0 if the index has
    // no configured column.
    connect(m_delegate, &GridDelegate::popupRequested, this,
            [this](const QModelIndex &index, QWidget *editor) {
                const GridColumn *col = columnOf(index);
                Q_EMIT popupRequested(index, col ? col->popupFlag : 0, editor);
            });
}

ConfiguredGrid::~ConfiguredGrid()
{
    // The view goes before the models it shows.
    m_view->setModel(nullptr);
}

// Shows another table with the same columns, or looks the fields up again if the same table is
// set. Either way each column gets back the width held in its configuration.
void ConfiguredGrid::setTable(core::MemTable *table)
{
    // The columns keep their configuration; their fields are looked up again,
    // by the reset a new table brings or, for the same table, here.
    if (table != m_tableModel->table())
        m_tableModel->setTable(table);
    else
        m_model->setColumns(m_model->columns());
    for (int i = 0; i < m_model->columns().size(); ++i)
        m_view->setColumnWidth(i, m_model->columns()[i].width);
}

core::MemTable *ConfiguredGrid::table() const
{
    return m_tableModel->table();
}

void ConfiguredGrid::buildColumns(const core::MemTable &configRows, bool grouping)
{
    setColumns(GridColumnsFromConfig(configRows, grouping));
}

// Replaces the columns and applies their widths. The sort arrow is hidden because it marks a
// section number, which may now stand for a different column.
void ConfiguredGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    for (int i = 0; i < columns.size(); ++i)
        m_view->setColumnWidth(i, columns[i].width);
    m_footer->update();
}

QString ConfiguredGrid::fieldList(const QString &keyColumn) const
{
    return GridFieldList(m_model->columns(), keyColumn);
}

void ConfiguredGrid::setRowCheckBoxes(bool on)
{
    m_view->setRowCheckBoxes(on);
}

// Shows a load error between the grid and the footer. The label is created at the first real
// error; before that an empty text does nothing, and afterwards it is passed on to the existing
// label.
void ConfiguredGrid::showLoadError(const QString &error)
{
    if (!m_loadFailed) {
        if (error.isEmpty())
            return;
        m_loadFailed = NewLoadFailedLabel(this);
        // Position 1 lies between the view and the footer in the layout the constructor set, which
        // is also why the cast to a vertical layout holds.
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_loadFailed);
    }
    ShowLoadError(m_loadFailed, error);
}

// Lists the selected rows, which in check box mode are the checked ones. The numbers are rows of
// the grid model as displayed, not of the table beneath it.
QList<int> ConfiguredGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel())
        return rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model gives rows by selection range and not from top to bottom, so they are
    // sorted for callers that work through them in order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ConfiguredGrid::setGroupColumns(const QList<int> &columns)
{
    m_model->setGroupColumns(columns);
}

void ConfiguredGrid::expandAllGroups()
{
    m_model->setAllGroupsExpanded(true);
}

void ConfiguredGrid::collapseAllGroups()
{
    m_model->setAllGroupsExpanded(false);
}

// ---------------------------------------------------------------- GridFooter

GridFooter::GridFooter(GridView *view, ConfiguredGridModel *model, QWidget *parent)
    : QWidget(parent), m_view(view), m_model(model)
{
    setObjectName(QStringLiteral("gridFooter"));
    QFont f = view->font();
    f.setBold(true);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, view->palette().color(QPalette::Base));
    pal.setColor(QPalette::WindowText, Qt::red);
    setPalette(pal);
    auto *header = view->horizontalHeader();
    // Moves, resizes and scrolling change only where the texts stand, so they repaint and keep the
    // cache, while the model's signals below go to invalidate. The overload helper picks the
    // update() without arguments.
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::modelReset, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &GridFooter::invalidate);
}

// Drops all cached texts, since one changed cell may alter a total; each is worked out again when
// it is next asked for.
void GridFooter::invalidate()
{
    m_texts.clear();
    update();
}

// Returns a column's full footer text, asking the model once and keeping the answer until
// invalidate. An unset entry means not asked yet, which differs from a text known to be empty.
// Columns out of range give an empty text.
QString GridFooter::text(int column) const
{
    if (column < 0 || column >= m_model->columnCount())
        return {};
    // After invalidate, or when the number of columns has changed, the cache is rebuilt with one
    // unset entry per column.
    if (m_texts.size() != std::size_t(m_model->columnCount()))
        m_texts.assign(std::size_t(m_model->columnCount()), std::nullopt);
    std::optional<QString> &text = m_texts[std::size_t(column)];
    if (!text)
        text = m_model->footerText(column);
    return *text;
}

// Puts a footer cell exactly under its column. The position goes through the common window because
// the viewport is not the footer's parent: if the viewport starts 45 pixels right of the footer, a
// section at 100 gives x 145. Hidden columns give an empty rectangle.
QRect GridFooter::cellRect(int column) const
{
    const QHeaderView *header = m_view->horizontalHeader();
    if (header->isSectionHidden(column))
        return {};
    const QPoint origin =
        m_view->viewport()->mapTo(window(), QPoint(header->sectionViewportPosition(column), 0));
    const int x = mapFrom(window(), origin).x();
    return QRect(x, 0, header->sectionSize(column), height());
}

QSize GridFooter::sizeHint() const
{
    // One row's height and 2 pixels more, so rows of 22 give a footer of 24. The width is nominal;
    // the layout stretches the footer to the grid.
    return {100, m_view->verticalHeader()->defaultSectionSize() + 2};
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The strip under the viewport: its left edge and width, the footer's height.
    const int viewportLeft = mapFrom(window(), m_view->viewport()->mapTo(window(), QPoint(0, 0))).x();
    const QRect viewportRect(viewportLeft, 0, m_view->viewport()->width(), height());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    // The line along the top is drawn before clipping and spans the full width. The cells are
    // clipped to the viewport, or a column scrolled partly out would spill under the indicator
    // column.
    painter.setClipRect(viewportRect);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QRect cell = cellRect(c);
        if (!cell.isValid() || !cell.intersects(viewportRect))
            continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(cell.topRight(), cell.bottomRight());
        const QString shown = shownText(c);
        if (shown.isEmpty())
            continue;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect(cell), textAlignment(c), shown);
    }
}

// The 3 pixels on each side are the 6 that neededWidth adds back, so the two must change together.
QRect GridFooter::textRect(const QRect &cell)
{
    return cell.adjusted(3, 1, -3, -1);
}

// Without a configured footer text the cell is right-aligned like a number; with one it follows
// the alignment of the column's header. The column must be in range, as the column list is indexed
// unchecked.
int GridFooter::textAlignment(int column) const
{
    if (m_model->columns()[column].footerText.isEmpty())
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return m_model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
}

// Fits the text to its cell: right-aligned text goes through FitNumberText, as in the grid's
// cells, and other text is cut with dots at the end. A hidden column has no cell, so its whole
// text is returned.
QString GridFooter::shownText(int column) const
{
    const QString whole = text(column);
    const QRect cell = cellRect(column);
    if (whole.isEmpty() || !cell.isValid())
        return whole;
    const QFontMetricsF metrics(font());
    const int width = textRect(cell).width();
    if (textAlignment(column) & Qt::AlignRight)
        return FitNumberText(whole, metrics, width);
    return metrics.elidedText(whole, Qt::ElideRight, width);
}

// The column width at which shownText has room for the whole text, or 0 when there is none. A text
// 70.2 wide is rounded up to 71 and gives 78.
int GridFooter::neededWidth(int column) const
{
    const QString whole = text(column);
    if (whole.isEmpty())
        return 0;
    // The text's margins in the cell, and a pixel for the rounding of its width.
    return qCeil(QFontMetricsF(font()).horizontalAdvance(whole)) + 6 + 1;
}

} // namespace coreui
