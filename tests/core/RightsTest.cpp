/*
 * Checks the rights and filter helpers as tables of input and expected result, so a new rule
 * usually means a new row. HasRight decides from an operator's group name and code list, and
 * DepartmentCondition builds on the same kind of data to give a piece of SQL or nothing. Both are
 * tried twice: with an OperatorRights passed in, then through the overloads that read the shared
 * session. The rest pins exact texts: refusal messages, quick-filter conditions and formatted
 * dates.
 */
#include "core/Rights.h"

#include "core/ClientSession.h"

#include <gtest/gtest.h>

using core::OperatorRights;

namespace
{

// Administrators are known by their group name, not by a code: with this name and an empty detail,
// HasRight still answers true.
const QString kAdmin = QStringLiteral("系统管理员权限组");

} // namespace

TEST(Rights, HasRightIsAdministratorOrOneOfTheGrantedCodes)
{
    struct Case {
        QString rightName;
        QString rightDetail;
        QString code;
        bool expected;
    };
    // Both names that pass as administrator contain 管理员权限; the shorter 管理员 does not, and is
    // refused 0101311. For others the detail is read as whole codes, with blanks around a comma
    // ignored. A list without commas is cut every seven characters: 01013020101303 gives 0101302
    // and 0101303, so 3020101, which straddles the two, is refused. An empty code is granted to an
    // administrator only.
    const Case cases[] = {
        {kAdmin, QString(), QStringLiteral("0101302"), true},
        {kAdmin, QString(), QString(), true},
        {QStringLiteral("管理员权限"), QString(), QStringLiteral("9999999"), true},
        {QStringLiteral("开单员"), QStringLiteral("0101302,0101303"), QStringLiteral("0101302"), true},
        {QStringLiteral("开单员"), QStringLiteral("0101302,0101303"), QStringLiteral("0101303"), true},
        // Whole codes only: part of a code, or one made across two, grants nothing.
        {QStringLiteral("开单员"), QStringLiteral("0101302,0101303"), QStringLiteral("1302"), false},
        {QStringLiteral("开单员"), QStringLiteral("0101302,0101303"), QStringLiteral("02,0101"), false},
        {QStringLiteral("开单员"), QStringLiteral("01013020101303"), QStringLiteral("3020101"), false},
        {QStringLiteral("开单员"), QStringLiteral("01013020101303"), QStringLiteral("0101303"), true},
        {QStringLiteral("开单员"), QStringLiteral("0101302, 0101303"), QStringLiteral("0101303"), true},
        {QStringLiteral("开单员"), QStringLiteral("0101302,qvxsoft"), QStringLiteral("qvxsoft"), true},
        {QStringLiteral("开单员"), QStringLiteral("0101302,qvxsoft"), QStringLiteral("qvx"), false},
        {QStringLiteral("开单员"), QStringLiteral("0101302,0101303"), QStringLiteral("0101304"), false},
        {QStringLiteral("开单员"), QString(), QStringLiteral("0101302"), false},
        {QStringLiteral("开单员"), QStringLiteral("0101302"), QString(), false},
        {QStringLiteral("管理员"), QStringLiteral("0101302"), QStringLiteral("0101311"), false},
    };
    for (const Case &c : cases) {
        // The department is 0 throughout, and matching codes are still granted, so a right does
        // not depend on having a department.
        const OperatorRights rights{c.rightName, c.rightDetail, 0};
        EXPECT_EQ(core::HasRight(rights, c.code), c.expected)
            << c.rightName.toStdString() << " / " << c.rightDetail.toStdString() << " / "
            << c.code.toStdString();
    }
}

TEST(Rights, DepartmentConditionOnlyForNonAdministratorsWithTheDepartmentRight)
{
    struct Case {
        OperatorRights rights;
        QString prefix;
        QString expected;
    };
    // A condition appears only when three things hold: the operator is no administrator, the
    // detail has the department right, and the department is not 0. Otherwise the result is an
    // empty string, not a condition that is true for all rows, so a caller has to handle empty
    // before joining it with "and". The prefix is put in front of the column as given, its dot
    // included: "a." and 12 make a.departmentid=12.
    const Case cases[] = {
        {{QStringLiteral("开单员"), QStringLiteral("0101302,qvxsoft"), 12},
         QStringLiteral("a."),
         QStringLiteral("a.departmentid=12")},
        {{QStringLiteral("开单员"), QStringLiteral("qvxsoft"), 5},
         QString(),
         QStringLiteral("departmentid=5")},
        {{QStringLiteral("开单员"), QStringLiteral("qvxsoft"), 0}, QStringLiteral("a."), QString()},
        {{QStringLiteral("开单员"), QStringLiteral("0101302"), 5}, QStringLiteral("a."), QString()},
        {{kAdmin, QStringLiteral("qvxsoft"), 5}, QStringLiteral("a."), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::DepartmentCondition(c.rights, c.prefix), c.expected) << c.expected.toStdString();
}

// The texts are compared in full, with their \r\n breaks and full-width punctuation, so any
// rewording in core has to be repeated here.
TEST(Rights, MessagesAreTheSystemsTexts)
{
    EXPECT_EQ(core::ProductPicturesDeniedMessage(),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                             "员工资料->产品图文中添加【浏览】权限！"));
    EXPECT_EQ(core::StaffPicturesDeniedMessage(),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                             "员工资料->员工图文中添加【浏览】权限！"));
    EXPECT_EQ(core::AdministratorOnlyMessage(),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
    // The general message is filled from three parts: the menu path, the form's name and the name
    // of the right. The path is a UTF-16 constant, hence fromUtf16.
    EXPECT_EQ(core::MissingRightMessage(QString::fromUtf16(core::kMasterDataMenuPath),
                                        QStringLiteral("客户资料"), QStringLiteral("新增")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->"
                             "员工资料->客户资料中添加【新增】权限！"));
}

TEST(Rights, QuickFilterConditionTable)
{
    const QString c = QStringLiteral("a.billdate");
    // Date words compare the given column with the server's clock. datediff counts boundaries
    // crossed, not elapsed time: a bill of 23:59 is already one day old at 00:01. State words
    // ignore the column and use fixed names. A word that is not known, including an empty one or
    // 本月 with a trailing blank, gives 1=1, which keeps the surrounding SQL valid but filters
    // nothing.
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"今日", "datediff(day,a.billdate,getdate())=0"},
        {u"昨日", "datediff(day,a.billdate,getdate())=1"},
        {u"本周", "datediff(week,a.billdate,getdate())=0"},
        {u"上周", "datediff(week,a.billdate,getdate())=1"},
        {u"本月", "datediff(month,a.billdate,getdate())=0"},
        {u"上月", "datediff(month,a.billdate,getdate())=1"},
        {u"今年", "datediff(year,a.billdate,getdate())=0"},
        {u"去年", "datediff(year,a.billdate,getdate())=1"},
        {u"待审核", "billstate=0"},
        {u"已审核", "billstate=1"},
        {u"已作废", "billstate=2"},
        {u"待发货", "sndstatus=0"},
        {u"已发货", "sndstatus=1"},
        {u"", "1=1"},
        {u"本月 ", "1=1"},
        {u"全部", "1=1"},
    };
    for (const auto &[word, expected] : cases)
        EXPECT_EQ(core::QuickFilterCondition(QString::fromUtf16(word), c), QLatin1String(expected));
}

TEST(Rights, FormatDateTextTable)
{
    // A fixed day passed as the third argument keeps the fallback rows independent of the real
    // date.
    const QDate today(2026, 12, 17);
    struct Case {
        int kind;
        QString value;
        QString expected;
    };
    // Kinds 0, 2 and 3 give the date alone, 1 the date at midnight, 4 the date with its time. Kind
    // 2 falls back to today for empty or impossible input, such as 30 February; the others give an
    // empty text. Blanks at the ends, one-digit parts and absent seconds are accepted, and
    // fractions are cut, not rounded: 23:59:59.999 stays 23:59:59. Slashes, trailing letters and
    // hour 25 make the value invalid.
    const Case cases[] = {
        {2, QString(), QStringLiteral("2026-12-17")},
        {1, QString(), QString()},
        {0, QString(), QString()},
        {3, QStringLiteral("abc"), QString()},
        {2, QStringLiteral("2023-02-30"), QStringLiteral("2026-12-17")},
        {1, QStringLiteral("2023-09-01"), QStringLiteral("2023-09-01 00:00:00")},
        {0, QStringLiteral("2023-09-01 12:30:00"), QStringLiteral("2023-09-01")},
        {2, QStringLiteral("2023-09-01 12:30:00"), QStringLiteral("2023-09-01")},
        {3, QStringLiteral("2023-9-1"), QStringLiteral("2023-09-01")},
        {4, QStringLiteral("2023-09-01 12:30:05"), QStringLiteral("2023-09-01 12:30:05")},
        {4, QStringLiteral("2023-09-01 8:05"), QStringLiteral("2023-09-01 08:05:00")},
        {4, QStringLiteral(" 2023-09-01 23:59:59.999 "), QStringLiteral("2023-09-01 23:59:59")},
        {1, QStringLiteral("2023-09-01 25:00:00"), QString()},
        {1, QStringLiteral("2023/09/01"), QString()},
        {1, QStringLiteral("2023-09-01x"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::FormatDateText(c.kind, c.value, today), c.expected)
            << c.kind << " " << c.value.toStdString();
}

TEST(Rights, FormatDateTextKindTwoDefaultsToToday)
{
    // Without the third argument the fallback day is the system's current date.
    EXPECT_EQ(core::FormatDateText(2, QString()),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST(Rights, IsSizeAllowedUpTo50Megabytes)
{
    // The size is counted in kilobytes: 50 * 1024 = 51200 is the last one allowed.
    EXPECT_TRUE(core::IsSizeAllowed(0));
    EXPECT_TRUE(core::IsSizeAllowed(51200));
    EXPECT_FALSE(core::IsSizeAllowed(51201));
}

TEST(Rights, SessionChecksReadTheLoggedInOperator)
{
    core::ClientSession &session = core::Session();
    // The session is shared by the whole test program, so its three rights fields are kept here
    // and put back at the end. The checks between are EXPECT, which carries on after a mismatch;
    // an ASSERT would return early and leave this operator logged in for later tests.
    const core::OperatorRights saved = core::SessionRights();
    session.rightname = QStringLiteral("开单员");
    session.rightdetail = QStringLiteral("0101302,qvxsoft");
    session.departmentid = 7;
    EXPECT_TRUE(core::HasRight(QStringLiteral("0101302")));
    EXPECT_FALSE(core::HasRight(QStringLiteral("0101311")));
    EXPECT_EQ(core::DepartmentCondition(QStringLiteral("a.")), QStringLiteral("a.departmentid=7"));
    // Only the name changes. The detail still holds the department right, yet the condition
    // disappears, because being an administrator outweighs it.
    session.rightname = kAdmin;
    EXPECT_TRUE(core::HasRight(QStringLiteral("0101311")));
    EXPECT_EQ(core::DepartmentCondition(QStringLiteral("a.")), QString());
    session.rightname = saved.rightName;
    session.rightdetail = saved.rightDetail;
    session.departmentid = saved.departmentId;
}
