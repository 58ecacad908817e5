// The number box of prices and amounts: only numbers are typed, the display
// follows the account set's format, and the number read back is the one set.
#include "coreui/NumberBox.h"

#include "support/ScopedSession.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(NumberBox, ShowsTheKindsFormatAndReadsBackTheExactNumber)
{
    testsupport::ScopedSession session;
    session->point_price = 2;
    session->comma_price = 1;
    coreui::NumberBox box(1);
    box.setValue(1234.5);
    EXPECT_EQ(box.text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(box.value(), 1234.5);
    // The display rounds; the number does not.
    box.setValue(12.345);
    EXPECT_EQ(box.text(), QStringLiteral("12.35"));
    EXPECT_EQ(box.value(), 12.345);
    // Typed text counts as typed, with its separators dropped.
    box.setText(QStringLiteral("2,000.1"));
    EXPECT_EQ(box.value(), 2000.1);
    box.setText(QString());
    EXPECT_EQ(box.value(), 0.0);
    box.setText(QStringLiteral("1.2.3"));
    EXPECT_EQ(box.value(), std::nullopt);
}

TEST(NumberBox, TypingTakesOnlyANumber)
{
    testsupport::ScopedSession session;
    coreui::NumberBox box(2);
    box.clear();
    QTest::keyClicks(&box, QStringLiteral("-1a2b.3.4"));
    EXPECT_EQ(box.text(), QStringLiteral("-12.34"));
    EXPECT_EQ(box.value(), -12.34);
}
