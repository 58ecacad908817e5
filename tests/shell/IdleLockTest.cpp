/*
 * Checks the rule that decides when an idle lock is due and the event filter that measures the
 * idle time. The rule is called with minute settings and idle times on both sides of its
 * boundaries. The filter watches a plain widget while the test sends events to it, and its idle
 * time is then put through the same rule. Time moves by assigning `now`, so nothing here sleeps.
 */
#include "FakeIdleClock.h"
#include "shell/IdleLock.h"

#include <QKeyEvent>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

struct IdleCase {
    int leavemin;
    qint64 idleMs;
    bool due;
};

void PrintTo(const IdleCase &c, std::ostream *out)
{
    *out << c.leavemin << " min, idle " << c.idleMs << " ms";
}

class IdleRuleTest : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(IdleRuleTest, LocksAtTheBoundary)
{
    const IdleCase &c = GetParam();
    EXPECT_EQ(shell::IdleLockDue(c.leavemin, c.idleMs), c.due) << c.leavemin << " min, " << c.idleMs << " ms";
}

// 0x7fffffff minutes are 128,849,018,820 seconds, beyond 32 bits, so the rule has to multiply in
// 64 bits.
INSTANTIATE_TEST_SUITE_P(Boundaries, IdleRuleTest,
                         ::testing::Values(IdleCase{0, 10'000'000, false},  // 0: never
                                           IdleCase{-1, 10'000'000, false}, // below 0: never
                                           IdleCase{5, 299'999, false},     // whole seconds: 299
                                           IdleCase{5, 300'000, true},      // exactly 300 s
                                           IdleCase{5, 309'999, true}, IdleCase{1, 59'999, false},
                                           IdleCase{1, 60'000, true}, IdleCase{5, -1, false},
                                           // Large minute counts do not overflow.
                                           IdleCase{0x7fffffff, 0x7fffffffLL * 60'000 - 1, false},
                                           IdleCase{0x7fffffff, 0x7fffffffLL * 60'000, true}),
                         [](const ::testing::TestParamInfo<IdleCase> &info) {
                             // The index keeps the names unique, which the test library demands.
                             return std::string(info.param.due ? "Locks" : "Waits") + std::to_string(info.index);
                         });

TEST(InputActivityFilter, CountsOnlyOperatorInput)
{
    qint64 now = 1'000;
    shell::InputActivityFilter filter(new shelltest::FakeIdleClock(&now));
    QWidget widget;
    widget.installEventFilter(&filter);
    now = 400'000;
    // Before the first input, idle time runs from the filter's construction: 400,000 - 1,000 =
    // 399,000.
    EXPECT_EQ(filter.idleMs(), 399'000);

    // A repaint or a timer is no input.
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&widget, &paint);
    EXPECT_EQ(filter.idleMs(), 399'000);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&widget, &key);
    EXPECT_EQ(filter.idleMs(), 0);
    EXPECT_FALSE(shell::IdleLockDue(5, filter.idleMs()));

    // Exactly five minutes after the key press, so the lock is due until the click resets the
    // count.
    now += 300'000;
    EXPECT_TRUE(shell::IdleLockDue(5, filter.idleMs()));
    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_EQ(filter.idleMs(), 0);
}

} // namespace
