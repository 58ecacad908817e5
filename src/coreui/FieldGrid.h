#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace coreui
{

// Captioned fields in rows of slots, each slot a caption column and a field
// column. At full width every field keeps its slot, and a hidden one leaves
// its slot empty. Where the grid is narrower than those rows need with every
// caption and field at its minimum size, the shown fields follow one another
// in order, as many slots a row as fit, so that no caption or value is
// squeezed and cut. The grid asks its parent only for the width of one slot
// a row.
class FieldGrid : public QWidget
{
    Q_OBJECT
  public:
    explicit FieldGrid(int slotsPerRow, QWidget *parent = nullptr);

    // The next field, `slotSpan` slots wide; without a caption it takes its
    // slot's caption column too.
    void addField(QLabel *caption, QWidget *field, int slotSpan = 1);
    // At full width the field column of slot `slot` takes `stretch` shares
    // of the width the field columns share (one each by default); folded,
    // they share it evenly.
    void setSlotStretch(int slot, int stretch);
    // The caption added with `field`; null for none.
    QLabel *captionOf(const QWidget *field) const;
    // The slots a row that fit now; those given at full width.
    int slotsInRow() const { return m_slotsInRow; }

    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent *event) override;

  private:
    struct Field
    {
        QLabel *caption;
        QWidget *field;
        int slot;
        int slotSpan;
    };
    struct Place
    {
        int row;
        int slot;
        int slotSpan;
        bool shown;
        bool operator==(const Place &) const = default;
    };
    // Where each field goes with `perRow` slots a row.
    QList<Place> placesFor(int perRow) const;
    // The width the fields need at their minimum sizes, so placed.
    int minimumWidthFor(const QList<Place> &places, int perRow) const;
    void fold();
    void place(const QList<Place> &places, int perRow);

    QGridLayout *m_grid;
    int m_slotsPerRow;
    int m_slotsInRow;
    int m_nextSlot = 0;
    QList<int> m_slotStretch;
    QList<Field> m_fields;
    QList<Place> m_places;
    bool m_folding = false;
};

} // namespace coreui
