/*
 * Checks the sizing of windows, the lookup of tabs by caption, and the rights that guard the
 * attachment and column settings windows. The rights tests write to the shared session and
 * register a fake factory that records its arguments instead of showing a window. They use only
 * non-fatal expectations, so a failed one still reaches the lines at the end that remove the
 * factory and put the session back.
 */
#include "coreui/WindowHelpers.h"
#include "core/ClientSession.h"
#include "core/Rights.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "support/ScopedSession.h"

#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

using namespace coreui;

TEST(WindowHelpers, Sizes)
{
    QWidget w;
    w.resize(900, 600);
    EnsureMinFormSize(&w);
    EXPECT_EQ(w.size(), QSize(900, 600));
    // Both sides are below the least size of 835 by 500, so both are raised.
    w.resize(800, 450);
    EnsureMinFormSize(&w);
    EXPECT_EQ(w.size(), QSize(835, 500));
    // The expected width fits dividing before multiplying: 1002 / 4 * 3 is 250 * 3 = 750, where
    // 1002 * 3 / 4 would give 751. The height is 700 / 4 * 3 = 525.
    SizeFormToWorkArea(&w, 1002, 700);
    EXPECT_EQ(w.size(), QSize(750, 525));
    SizeFormToWorkArea(&w, 1001, 700);
    EXPECT_EQ(w.width(), 750);
}

// Before the main window has measured its work area a window keeps its size.
TEST(WindowHelpers, SizesFollowTheWorkAreaOnceItIsKnown)
{
    testsupport::ScopedSession session;
    session->WorkAreaWidth = 0;
    session->WorkAreaHeight = 0;
    QWidget w;
    w.resize(400, 300);
    SizeFormToKnownWorkArea(&w);
    FillKnownWorkArea(&w);
    EXPECT_EQ(w.size(), QSize(400, 300));
    // A width alone does not make the work area known: the height is still 0, so both calls must
    // leave the window as it is.
    session->WorkAreaWidth = 1600;
    SizeFormToKnownWorkArea(&w);
    FillKnownWorkArea(&w);
    EXPECT_EQ(w.size(), QSize(400, 300));

    // With both sides known the first call takes three quarters, 1200 by 750, and the second the
    // whole area.
    session->WorkAreaHeight = 1000;
    SizeFormToKnownWorkArea(&w);
    EXPECT_EQ(w.size(), QSize(1200, 750));
    FillKnownWorkArea(&w);
    EXPECT_EQ(w.size(), QSize(1600, 1000));
    // Three quarters of a small work area are raised to the least size.
    session->WorkAreaWidth = 1000;
    // Three quarters would be 750 by 450, under the least size on both sides.
    session->WorkAreaHeight = 600;
    SizeFormToKnownWorkArea(&w);
    EXPECT_EQ(w.size(), QSize(835, 500));
}

TEST(WindowHelpers, TabIndexOfFindsTheFirstTabOfACaption)
{
    QTabBar tabs;
    tabs.addTab("客户目录");
    tabs.addTab("收据查询");
    // The repeated caption makes the test tell the first match, 1, from the last, 2.
    tabs.addTab("收据查询");
    EXPECT_EQ(TabIndexOf(&tabs, "收据查询"), 1);
    EXPECT_EQ(TabIndexOf(&tabs, "客户目录"), 0);
    EXPECT_EQ(TabIndexOf(&tabs, "没有"), -1);
    EXPECT_EQ(TabIndexOf(&tabs, "收据"), -1); // whole captions only
}

TEST(WindowHelpers, OpenPicFilesChecksTheBrowseRight)
{
    const core::ClientSession saved = core::Session();
    core::Session().rightname = "业务员";
    // This one right must refuse kind 0 and let kind 1 open, so the two calls below show that each
    // kind has its own check.
    core::Session().rightdetail = "0100402";
    QVariantMap opened;
    // The lambda holds a reference to the local map, so the factory has to be removed before this
    // test returns.
    FactoryRegistry::add(factory::AttachmentList, [&](const QVariantMap &args, QWidget *) {
        opened = args;
        return QVariant();
    });
    ScopedMessageAnswer answers;
    OpenPicFiles(0, 5, 0);
    EXPECT_EQ(answers.texts(), QStringList{core::ProductPicturesDeniedMessage()});
    EXPECT_TRUE(opened.isEmpty());
    OpenPicFiles(1, 6, 2, nullptr, QStringLiteral("YG0006 王五"));
    EXPECT_EQ(opened.value("owner").toString(), QStringLiteral("YG0006 王五"));
    EXPECT_EQ(opened.value("ownerKind").toInt(), 1);
    EXPECT_EQ(opened.value("ownerId").toInt(), 6);
    EXPECT_EQ(opened.value("detailId").toInt(), 2);
    // Emptied so that the next check sees the last call alone and not the arguments recorded
    // before it.
    opened.clear();
    OpenPicFiles(7, 6, 2); // no such kind: nothing opens unchecked
    EXPECT_TRUE(opened.isEmpty());
    FactoryRegistry::remove(factory::AttachmentList);
    core::Session() = saved;
}

TEST(GridHelpers, GridColumnSettingsNeedTheRightOrAnAdministrator)
{
    const core::ClientSession saved = core::Session();
    const QString refusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                           "员工资料->表格列配置中添加【新增】权限！");
    QStringList opened;
    FactoryRegistry::add(factory::GridColumnSettings, [&](const QVariantMap &args, QWidget *) {
        opened.append(args.value("gridName").toString());
        return QVariant(true); // the window saved a configuration
    });
    struct Case {
        const char *rightname;
        const char *rightdetail;
        bool opens;
    };
    // The third and fourth cases show the two ways in: the code 0102203 in the list, or the
    // administrator's right name with no codes at all.
    const Case cases[] = {
        {"业务员", "0100402,0102202,0102303", false}, // neighbouring codes are not the right
        {"业务员", "", false},
        {"业务员", "0100402,0102203", true},
        {"管理员权限", "", true},
    };
    for (const Case &c : cases) {
        core::Session().rightname = QString::fromUtf8(c.rightname);
        core::Session().rightdetail = QString::fromUtf8(c.rightdetail);
        opened.clear();
        // Made anew for each case, so a refusal recorded in an earlier case cannot count in this
        // one.
        ScopedMessageAnswer answers;
        EXPECT_EQ(OpenGridColumnConfig(QStringLiteral("收据查询主项")), c.opens) << c.rightdetail;
        if (c.opens) {
            EXPECT_EQ(opened, QStringList{QStringLiteral("收据查询主项")});
            EXPECT_TRUE(answers.texts().isEmpty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(answers.texts(), QStringList{refusal});
        }
    }
    FactoryRegistry::remove(factory::GridColumnSettings);
    core::Session() = saved;
}
