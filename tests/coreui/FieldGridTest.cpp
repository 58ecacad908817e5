#include "coreui/FieldGrid.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace coreui;

namespace
{

// Seven fields, four slots a row at full width: captions 60 pixels, fields
// at least 100, 10 pixels between columns; the second field is hidden and
// the last one two slots wide. One slot a row then needs 170 pixels, two
// 350, three 530 and four 710.
class FieldGridFolding : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_grid = new FieldGrid(4, &m_area);
        gridLayout()->setHorizontalSpacing(10);
        for (int i = 0; i < 7; ++i) {
            auto *caption = new QLabel(QStringLiteral("字段%1：").arg(i), m_grid);
            caption->setFixedWidth(60);
            auto *field = new QLineEdit(m_grid);
            field->setMinimumWidth(100);
            m_captions << caption;
            m_fields << field;
            m_grid->addField(caption, field, i == 6 ? 2 : 1);
        }
        m_fields[1]->hide();
        m_captions[1]->hide();
        m_area.resize(2000, 400);
        m_area.show();
        setWidth(2000);
    }
    QGridLayout *gridLayout() const { return qobject_cast<QGridLayout *>(m_grid->layout()); }
    void setWidth(int width)
    {
        m_grid->setGeometry(0, 0, width, 300);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Row, slot and slots of field `i`, from the columns the grid gave it and its caption.
    struct Place
    {
        int row;
        int slot;
        int slotSpan;
        bool operator==(const Place &) const = default;
    };
    Place placeOf(int i) const
    {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        gridLayout()->getItemPosition(gridLayout()->indexOf(m_fields[i]), &row, &column, &rowSpan, &columnSpan);
        int captionRow = 0, captionColumn = 0;
        gridLayout()->getItemPosition(gridLayout()->indexOf(m_captions[i]), &captionRow, &captionColumn, &rowSpan,
                                      &rowSpan);
        EXPECT_EQ(captionRow, row);
        EXPECT_EQ(captionColumn + 1, column);
        return {row, column / 2, (columnSpan + 1) / 2};
    }
    QList<Place> shownPlaces() const
    {
        QList<Place> places;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (!m_fields[i]->isHidden())
                places << placeOf(i);
        }
        return places;
    }
    // Every shown caption and field is as wide as its minimum.
    void expectNothingSqueezed() const
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i]->isHidden())
                continue;
            EXPECT_GE(m_captions[i]->width(), 60) << i;
            EXPECT_GE(m_fields[i]->width(), 100) << i;
            EXPECT_LE(m_fields[i]->geometry().right(), m_grid->width()) << i;
        }
    }

    QWidget m_area; // a parent without a layout: the grid gets the width it is given
    FieldGrid *m_grid = nullptr;
    QList<QLabel *> m_captions;
    QList<QLineEdit *> m_fields;
};

TEST_F(FieldGridFolding, FullWidthKeepsEverySlotAndFewerSlotsFollowOneAnotherInOrder)
{
    struct Case
    {
        int width;
        int perRow;
        QList<Place> places; // of the shown fields 0, 2, 3, 4, 5, 6
    };
    const QList<Case> cases = {
        // The hidden second field leaves its slot empty.
        {2000, 4, {{0, 0, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 2}}},
        {710, 4, {{0, 0, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 2}}},
        // The wide field starts a row of its own where the rest of a row is too narrow.
        {709, 3, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 2}}},
        {530, 3, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 2}}},
        {529, 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 2}}},
        {349, 1, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
        {170, 1, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
        // Wide again, back in the slots of full width.
        {1200, 4, {{0, 0, 1}, {0, 2, 1}, {0, 3, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        setWidth(c.width);
        EXPECT_EQ(m_grid->slotsInRow(), c.perRow);
        EXPECT_EQ(shownPlaces(), c.places);
        expectNothingSqueezed();
    }
    // Its parent may give it the width of one slot a row.
    EXPECT_EQ(m_grid->minimumSizeHint().width(), 170);
}

TEST_F(FieldGridFolding, AFieldShownOrHiddenTakesOrGivesUpItsPlaceInTheFoldedRows)
{
    setWidth(400);
    ASSERT_EQ(m_grid->slotsInRow(), 2);
    m_fields[1]->show();
    m_captions[1]->show();
    setWidth(400);
    EXPECT_EQ(shownPlaces(),
              (QList<Place>{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}, {3, 0, 2}}));
    expectNothingSqueezed();

    m_fields[3]->hide();
    m_captions[3]->hide();
    setWidth(400);
    EXPECT_EQ(shownPlaces(), (QList<Place>{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 2}}));
    expectNothingSqueezed();
    EXPECT_EQ(m_grid->captionOf(m_fields[3]), m_captions[3]);
    EXPECT_EQ(m_grid->captionOf(&m_area), nullptr);
}

} // namespace

namespace
{

TEST_F(FieldGridFolding, ASlotsStretchHoldsAtFullWidthAndFoldedColumnsShareEvenly)
{
    m_grid->setSlotStretch(0, 2);
    // The 700 pixels the field columns get of 1010: two shares for the
    // first slot's, one for each other slot's.
    setWidth(1010);
    ASSERT_EQ(m_grid->slotsInRow(), 4);
    EXPECT_NEAR(m_fields[0]->width(), 280, 2);
    EXPECT_NEAR(m_fields[2]->width(), 140, 2);
    EXPECT_NEAR(m_fields[3]->width(), 140, 2);
    setWidth(450);
    ASSERT_EQ(m_grid->slotsInRow(), 2);
    EXPECT_NEAR(m_fields[0]->width(), m_fields[2]->width(), 1);
    expectNothingSqueezed();
}

} // namespace
