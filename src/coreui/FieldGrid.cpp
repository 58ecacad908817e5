#include "coreui/FieldGrid.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>

namespace coreui
{

namespace
{

// The field columns share the width by their slots' stretch at full width
// and evenly when folded; the captions keep their own width.
void SetFieldStretches(QGridLayout &grid, const QList<int> &slotStretch, int perRow)
{
    const bool full = perRow >= slotStretch.size();
    for (int column = 0; column < 2 * slotStretch.size(); ++column) {
        const int slot = column / 2;
        grid.setColumnStretch(column, column % 2 == 0 || slot >= perRow ? 0 : full ? slotStretch[slot] : 1);
    }
}

// A field's minimum size in the grid's sums. Not a spacer item: the grid
// puts no spacing beside a spacer, and it does beside every field.
class FieldSizeStandIn : public QLayoutItem
{
  public:
    explicit FieldSizeStandIn(QSize minimum) : m_minimum(minimum) {}
    QSize sizeHint() const override { return m_minimum; }
    QSize minimumSize() const override { return m_minimum; }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override { m_rect = rect; }
    QRect geometry() const override { return m_rect; }
    bool isEmpty() const override { return false; }

  private:
    QSize m_minimum;
    QRect m_rect;
};

// The grid columns of a field in `slot`, `slotSpan` slots wide: its
// caption's (none without one) and its own, with how many it spans.
struct FieldCells
{
    int captionColumn;
    int fieldColumn;
    int fieldSpan;
};

FieldCells CellsFor(int slot, int slotSpan, bool captioned)
{
    if (captioned)
        return {2 * slot, 2 * slot + 1, 2 * slotSpan - 1};
    return {-1, 2 * slot, 2 * slotSpan};
}

} // namespace

FieldGrid::FieldGrid(int slotsPerRow, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_slotsPerRow(qMax(1, slotsPerRow)),
      m_slotsInRow(m_slotsPerRow), m_slotStretch(m_slotsPerRow, 1)
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    SetFieldStretches(*m_grid, m_slotStretch, m_slotsPerRow);
}

void FieldGrid::setSlotStretch(int slot, int stretch)
{
    if (slot < 0 || slot >= m_slotsPerRow)
        return;
    m_slotStretch[slot] = qMax(0, stretch);
    SetFieldStretches(*m_grid, m_slotStretch, m_slotsInRow);
}

void FieldGrid::addField(QLabel *caption, QWidget *field, int slotSpan)
{
    const int span = qBound(1, slotSpan, m_slotsPerRow);
    // A field wider than what is left of its row starts the next one.
    if (m_nextSlot % m_slotsPerRow + span > m_slotsPerRow)
        m_nextSlot += m_slotsPerRow - m_nextSlot % m_slotsPerRow;
    m_fields.append(Field{caption, field, m_nextSlot, span});
    m_nextSlot += span;
    // Added in full-width places; the fold, when one is needed, comes once shown.
    place(placesFor(m_slotsPerRow), m_slotsPerRow);
}

QLabel *FieldGrid::captionOf(const QWidget *field) const
{
    for (const Field &f : m_fields) {
        if (f.field == field)
            return f.caption;
    }
    return nullptr;
}

QList<FieldGrid::Place> FieldGrid::placesFor(int perRow) const
{
    QList<Place> places;
    places.reserve(m_fields.size());
    if (perRow >= m_slotsPerRow) {
        for (const Field &f : m_fields)
            places.append(Place{f.slot / m_slotsPerRow, f.slot % m_slotsPerRow, f.slotSpan, !f.field->isHidden()});
        return places;
    }
    int at = 0;
    for (const Field &f : m_fields) {
        if (f.field->isHidden()) {
            places.append(Place{-1, 0, 1, false});
            continue;
        }
        const int span = qMin(f.slotSpan, perRow);
        if (at % perRow + span > perRow)
            at += perRow - at % perRow;
        places.append(Place{at / perRow, at % perRow, span, true});
        at += span;
    }
    // Hidden fields each keep a row of their own below, so that no two share a cell.
    int row = (at + perRow - 1) / perRow;
    for (Place &p : places) {
        if (!p.shown)
            p.row = row++;
    }
    return places;
}

int FieldGrid::minimumWidthFor(const QList<Place> &places, int perRow) const
{
    // The grid's own sums on stand-ins of the fields' minimum sizes, so that
    // the fields are not moved to find out.
    QGridLayout scratch;
    scratch.setContentsMargins(0, 0, 0, 0);
    scratch.setHorizontalSpacing(qMax(0, m_grid->horizontalSpacing()));
    scratch.setVerticalSpacing(0);
    SetFieldStretches(scratch, m_slotStretch, perRow);
    const auto standIn = [this](QWidget *widget) {
        const QLayoutItem *item = m_grid->itemAt(m_grid->indexOf(widget));
        return new FieldSizeStandIn(item ? item->minimumSize() : QSize());
    };
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const Place &p = places[i];
        if (!p.shown)
            continue;
        const Field &f = m_fields[i];
        const FieldCells cells = CellsFor(p.slot, p.slotSpan, f.caption);
        if (f.caption)
            scratch.addItem(standIn(f.caption), p.row, cells.captionColumn);
        scratch.addItem(standIn(f.field), p.row, cells.fieldColumn, 1, cells.fieldSpan);
    }
    return scratch.minimumSize().width();
}

QSize FieldGrid::minimumSizeHint() const
{
    // Folded to one slot a row it needs no more; the height is that of the rows now.
    const QMargins margins = m_grid->contentsMargins();
    return {minimumWidthFor(placesFor(1), 1) + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
}

bool FieldGrid::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (isVisible())
            fold();
        break;
    default:
        break;
    }
    return result;
}

void FieldGrid::fold()
{
    if (m_folding)
        return;
    const QScopedValueRollback<bool> guard(m_folding, true);
    const QMargins margins = m_grid->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    int perRow = m_slotsPerRow;
    QList<Place> places = placesFor(perRow);
    while (perRow > 1 && minimumWidthFor(places, perRow) > room)
        places = placesFor(--perRow);
    if (perRow != m_slotsInRow || places != m_places)
        place(places, perRow);
}

void FieldGrid::place(const QList<Place> &places, int perRow)
{
    for (const Field &f : m_fields) {
        if (f.caption)
            m_grid->removeWidget(f.caption);
        m_grid->removeWidget(f.field);
    }
    SetFieldStretches(*m_grid, m_slotStretch, perRow);
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const Place &p = places[i];
        const Field &f = m_fields[i];
        const FieldCells cells = CellsFor(p.slot, p.slotSpan, f.caption);
        if (f.caption)
            m_grid->addWidget(f.caption, p.row, cells.captionColumn);
        m_grid->addWidget(f.field, p.row, cells.fieldColumn, 1, cells.fieldSpan);
    }
    m_places = places;
    m_slotsInRow = perRow;
}

} // namespace coreui
