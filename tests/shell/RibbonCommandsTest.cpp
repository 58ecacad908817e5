/*
 * Checks the ribbon's command table and the refusal text that an operator's rights produce for a
 * command. Each RefusalCase holds a command name, two right strings and the expected text; one
 * parameterised body looks the command up, fills an OperatorRights from the strings and compares
 * what CommandRefusal returns. Two instantiations feed that body, one for rights that are lacking
 * or not needed and one for rights that are granted. A separate test walks the whole table for its
 * structural rules and spot-checks a few entries.
 */
#include "shell/RibbonCommands.h"
#include "shell/ShellFactoryNames.h"

#include "core/Rights.h"

#include <QSet>
#include <gtest/gtest.h>

using shell::CommandRefusal;
using shell::FindRibbonCommand;

namespace {

// Joins menu and action into the fixed refusal, which the comparison takes character for
// character, \r\n and full-width punctuation included. Missing(部门目录, 浏览) ends in
// "员工资料->部门目录中添加【浏览】权限！".
QString Missing(const QString &menu, const QString &action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->") + menu +
           QStringLiteral("中添加【") + action + QStringLiteral("】权限！");
}

// Names neither a menu nor an action, so the two administrator-only commands in the cases share
// it.
const QString kAdminOnly = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");

// The pointers refer to string literals, which live as long as the program, so copying a case into
// the parameter list is cheap and leaves nothing dangling.
struct RefusalCase {
    const char *command;
    const char16_t *rightName;
    const char16_t *rightDetail;
    QString expected; // empty: the command runs
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.command << " with " << QString::fromUtf16(c.rightName).toStdString() << " / "
         << QString::fromUtf16(c.rightDetail).toStdString();
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(RefusalTest, ShowsTheCommandsOwnText)
{
    const RefusalCase &c = GetParam();
    const auto *command = FindRibbonCommand(QString::fromLatin1(c.command));
    // A fatal check, because the command is dereferenced below; a misspelt name stops this case
    // here with the name shown.
    ASSERT_NE(command, nullptr) << c.command;
    core::OperatorRights rights;
    rights.rightName = QString::fromUtf16(c.rightName);
    rights.rightDetail = QString::fromUtf16(c.rightDetail);
    // A null QString equals an empty one, so cases that expect QString() accept either form as
    // "not refused".
    EXPECT_EQ(CommandRefusal(*command, rights), c.expected) << c.command;
}

// Test names may hold only letters, digits and underscores and must be unique within an
// instantiation. The index keeps repeated commands apart: B_Y_NewYmx occurs twice under Granted
// and becomes B_Y_NewYmx_0 and B_Y_NewYmx_3.
std::string CaseName(const ::testing::TestParamInfo<RefusalCase> &info)
{
    return std::string(info.param.command) + "_" + std::to_string(info.index);
}

// The action a refusal asks for: browse for the lists, queries and receipt entry, add for the
// imports and the backup.
const QString browse = QStringLiteral("浏览");
const QString add = QStringLiteral("新增");

// The B_S_SysSet case carries a detail code and is still refused, so a filled detail text does not
// by itself stand in for the administrator's right. The commands at the end get empty rights, the
// weakest input, and must still run.
INSTANTIATE_TEST_SUITE_P(
    NoRights, RefusalTest,
    ::testing::Values(
        RefusalCase{"B_B_BaseList", u"普通", u"", Missing(QStringLiteral("系统字典"), browse)},
        RefusalCase{"B_B_DepartmentList", u"普通", u"", Missing(QStringLiteral("部门目录"), browse)},
        RefusalCase{"B_B_StaffList", u"普通", u"", Missing(QStringLiteral("员工目录"), browse)},
        RefusalCase{"B_B_CustomerType", u"普通", u"", Missing(QStringLiteral("客户分类"), browse)},
        RefusalCase{"B_B_CustomerList", u"普通", u"", Missing(QStringLiteral("客户目录"), browse)},
        RefusalCase{"B_B_CustomerInput", u"普通", u"", Missing(QStringLiteral("导入客户"), add)},
        RefusalCase{"B_B_GoodsType", u"普通", u"", Missing(QStringLiteral("产品分类"), browse)},
        RefusalCase{"B_B_GoodsList", u"普通", u"", Missing(QStringLiteral("产品目录"), browse)},
        RefusalCase{"B_B_Input_GoodsInfo", u"普通", u"", Missing(QStringLiteral("导入产品资料"), add)},
        RefusalCase{"B_B_Input_GoodsPic1", u"普通", u"", Missing(QStringLiteral("导入产品图文"), add)},
        RefusalCase{"B_B_ChargeModal", u"普通", u"", Missing(QStringLiteral("产品模板"), browse)},
        RefusalCase{"B_Y_NewPl", u"普通", u"", Missing(QStringLiteral("收据开单"), browse)},
        RefusalCase{"B_Y_NewYmx", u"普通", u"", Missing(QStringLiteral("收据开单"), browse)},
        RefusalCase{"B_Y_NewWmx", u"普通", u"", Missing(QStringLiteral("收据开单"), browse)},
        RefusalCase{"B_Y_Input_Bill", u"普通", u"", Missing(QStringLiteral("导入收据"), add)},
        // The query's refusal names the menu "收款查询".
        RefusalCase{"B_Y_BillCx", u"普通", u"", Missing(QStringLiteral("收款查询"), browse)},
        RefusalCase{"B_Y_BillMxTj", u"普通", u"", Missing(QStringLiteral("收据明细统计"), browse)},
        RefusalCase{"B_Y_BillHzTj", u"普通", u"", Missing(QStringLiteral("收据汇总统计"), browse)},
        RefusalCase{"B_O_Jsb", u"普通", u"", Missing(QStringLiteral("记事本"), browse)},
        RefusalCase{"B_O_Nbgg", u"普通", u"", Missing(QStringLiteral("内部公告"), browse)},
        RefusalCase{"B_O_Dypz", u"普通", u"", Missing(QStringLiteral("打印配置"), browse)},
        RefusalCase{"B_T_Bfsj", u"普通", u"", Missing(QStringLiteral("备份数据"), add)},
        RefusalCase{"B_S_SysSet", u"普通", u"0100102", kAdminOnly},
        RefusalCase{"B_S_SysLog", u"普通", u"", kAdminOnly},
        // Commands without a right.
        RefusalCase{"B_T_Wdsz", u"", u"", QString()}, RefusalCase{"B_T_Sxst", u"", u"", QString()},
        RefusalCase{"B_T_Sxdnsj", u"", u"", QString()}, RefusalCase{"B_M_About", u"", u"", QString()},
        RefusalCase{"B_M_Update", u"", u"", QString()}, RefusalCase{"B_S_ConCfg", u"", u"", QString()},
        RefusalCase{"B_S_Lock", u"", u"", QString()}, RefusalCase{"B_S_EditMyPWD", u"", u"", QString()},
        RefusalCase{"B_C_Qbgb", u"", u"", QString()}, RefusalCase{"B_B_Close1", u"", u"", QString()}),
    CaseName);

// The first three cases share one detail text, "0101302,0101502": it opens two commands and leaves
// the third refused, which shows that the match is per command. The administrator cases leave the
// detail empty, so only the right's name can grant them.
INSTANTIATE_TEST_SUITE_P(
    Granted, RefusalTest,
    ::testing::Values(
        // The code anywhere in the detail text grants it.
        RefusalCase{"B_Y_NewYmx", u"收银员", u"0101302,0101502", QString()},
        RefusalCase{"B_Y_BillCx", u"收银员", u"0101302,0101502", QString()},
        RefusalCase{"B_Y_BillMxTj", u"收银员", u"0101302,0101502", Missing(QStringLiteral("收据明细统计"), browse)},
        // An administrator passes every check, the coded ones included.
        RefusalCase{"B_Y_NewYmx", u"系统管理员权限", u"", QString()},
        RefusalCase{"B_T_Bfsj", u"管理员权限", u"", QString()},
        RefusalCase{"B_S_SysSet", u"管理员权限", u"", QString()},
        RefusalCase{"B_S_SysLog", u"管理员权限", u"", QString()}),
    CaseName);

TEST(RibbonCommands, EveryCommandOnceInItsPlace)
{
    QSet<QString> names;
    QStringList captions;
    for (const auto &command : shell::RibbonCommands()) {
        EXPECT_FALSE(names.contains(command.name)) << command.name.toStdString();
        names.insert(command.name);
        // Entries of the application menu sit on no ribbon page, so only the others must name a
        // known page.
        if (command.page != shell::kApplicationMenu) {
            EXPECT_TRUE(shell::RibbonPages().contains(command.page)) << command.name.toStdString();
        }
        // Internal commands are exempt from naming a factory; a command of another kind must name
        // one.
        if (command.kind != shell::CommandKind::Internal) {
            EXPECT_FALSE(command.factory.isEmpty()) << command.name.toStdString();
        }
        if (command.kind == shell::CommandKind::ChildWindow) {
            EXPECT_EQ(command.windowCaption, command.caption) << command.name.toStdString();
        }
        // Captions are gathered in table order, so the comparison below fixes the order of the
        // help page as well as its contents.
        if (command.page == QStringLiteral("帮助"))
            captions << command.caption;
    }
    // Counts distinct names, so adding or removing a command means changing this number too.
    EXPECT_EQ(names.size(), 48);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("在线升级"), QStringLiteral("升级日志"),
                                     QStringLiteral("使用说明"), QStringLiteral("官方网站"),
                                     QStringLiteral("关于我们")}));
    EXPECT_EQ(FindRibbonCommand(QStringLiteral("B_S_Lock"))->shortcut, QStringLiteral("F12"));
    const auto *imports = FindRibbonCommand(QStringLiteral("B_B_Input_GoodsPic1"));
    EXPECT_TRUE(imports->stopsLockTimers);
    EXPECT_EQ(imports->dropDown, QStringLiteral("导入产品"));
    // toInt() gives 0 for a missing argument, so the non-zero values here and below also prove
    // that the argument is present.
    EXPECT_EQ(FindRibbonCommand(QStringLiteral("B_Y_NewWmx"))->args.value(QStringLiteral("kind")).toInt(), 1);
    EXPECT_EQ(FindRibbonCommand(QStringLiteral("B_T_Sxdnsj"))->args.value(QStringLiteral("flag")).toInt(), 3);
    EXPECT_EQ(FindRibbonCommand(QStringLiteral("nope")), nullptr);
}

} // namespace
