/*
 * Holds the table of modules and actions and translates between their numbers, the seven-digit
 * codes and the texts shown to the operator. A module's number is its place in one static list,
 * counted from 1, and captions and refusal paths are both looked up by that place. A refusal
 * message parses the code, checks it against the catalogue, finds the path for its action and
 * passes the result to the shared message builder.
 */
#include "core/RightsCatalogue.h"

#include "core/Rights.h"

namespace core
{

namespace
{

// Where a module's missing-right message sends the operator: the menu path
// (staff menu "员工目录->员工资料->" or master-data menu "基础数据->员工资料->")
// + a name, for a list of actions.
struct RefusalPath {
    bool masterDataMenu;
    const char16_t *name;
    QList<int> actions;
};

struct ModuleEntry {
    const char16_t *caption;
    QList<RefusalPath> paths;
};

// Copied into the table when Modules() first runs, so that first call must come after this file's
// statics are initialised.
const QList<int> kEditActions = {3, 4, 5, 10};

// The order is part of the meaning of stored codes: inserting or moving an entry renumbers the
// modules after it. The number of entries must equal kRightModuleCount, because the lookups check
// against that constant before they index. An entry with no paths, as 查看保密图文, yields no refusal
// message.
const QList<ModuleEntry> &Modules()
{
    static const QList<ModuleEntry> modules = {
        {u"系统字典", {{false, u"系统字典", {2}}, {true, u"系统字典", kEditActions}}},
        {u"部门目录", {{false, u"部门目录", {2}}, {true, u"部门目录", kEditActions}}},
        {u"员工目录", {{false, u"员工目录", {2}}, {true, u"员工目录", kEditActions}}},
        {u"员工图文", {{false, u"员工图文", {2}}, {true, u"员工图文", kEditActions}}},
        {u"客户分类", {{false, u"客户分类", {2, 3, 4, 5}}}},
        {u"客户目录", {{false, u"客户目录", {2}}, {true, u"客户目录", kEditActions}}},
        {u"导入客户资料", {{false, u"导入客户", {3}}}},
        {u"产品分类", {{false, u"产品分类", {2, 3, 4, 5}}}},
        {u"产品目录", {{false, u"产品目录", {2}}, {true, u"产品目录", kEditActions}}},
        {u"产品图文", {{false, u"产品图文", {2}}, {true, u"产品图文", kEditActions}}},
        {u"导入产品资料", {{false, u"导入产品资料", {3}}}},
        {u"导入产品图片", {{false, u"导入产品图文", {3}}}},
        {u"收据开单", {{false, u"收据开单", {2, 3, 4}}}},
        {u"导入收据", {{false, u"导入收据", {3}}}},
        {u"收据查询",
         {{false, u"收款查询", {2}}, {false, u"收据查询", {5, 6, 7, 8, 9, 11}}, {false, u"收据查询统计", {10}}}},
        {u"收据明细统计", {{false, u"收据明细统计", {2, 10}}}},
        {u"收据汇总统计", {{false, u"收据汇总统计", {2, 10}}}},
        {u"记事本", {{false, u"记事本", {2}}, {true, u"记事本", kEditActions}}},
        {u"内部公告", {{false, u"内部公告", {2}}, {true, u"内部公告", kEditActions}}},
        {u"打印配置", {{false, u"打印配置", {2, 3, 4, 5, 6, 10}}}},
        {u"备份数据", {{false, u"备份数据", {3}}}},
        {u"表格列配置", {{false, u"表格列配置", {3}}}},
        {u"查看保密图文", {}},
        {u"权限设置", {{false, u"权限设置", {3}}}},
        {u"产品模板", {{false, u"产品模板", {2}}, {true, u"产品模板", {3, 10}}}},
    };
    return modules;
}

} // namespace

const QList<RightAction> &RightActions()
{
    static const QList<RightAction> actions = {
        {2, QStringLiteral("浏览")},   {3, QStringLiteral("新增")}, {4, QStringLiteral("修改")},
        {5, QStringLiteral("删除")},   {6, QStringLiteral("审核")}, {7, QStringLiteral("反审核")},
        {8, QStringLiteral("作废")},   {9, QStringLiteral("反作废")}, {10, QStringLiteral("导出")},
        {11, QStringLiteral("打印")},
    };
    return actions;
}

const QList<RightModule> &RightModules()
{
    static const QList<RightModule> modules = [] {
        QList<RightModule> list;
        int number = 1;
        for (const ModuleEntry &entry : Modules())
            list.append({number++, QString::fromUtf16(entry.caption)});
        return list;
    }();
    return modules;
}

// The widths are minimums: a module above 999 would make the code longer than seven digits, and
// ParseRightCode would then refuse it.
QString RightCode(int group, int module, int action)
{
    return QStringLiteral("%1%2%3")
        .arg(group, 2, 10, QLatin1Char('0'))
        .arg(module, 3, 10, QLatin1Char('0'))
        .arg(action, 2, 10, QLatin1Char('0'));
}

bool RightCodeParts::inCatalogue() const
{
    return group == kRightGroup && module >= 1 && module <= kRightModuleCount && action >= kFirstRightAction &&
           action <= kLastRightAction;
}

// Checks the form only: "9999999" parses to 99, 999 and 99, and inCatalogue() then rejects it. The
// ASCII digit test also rules out signs and spaces, so toInt cannot fail.
std::optional<RightCodeParts> ParseRightCode(const QString &code)
{
    if (code.size() != 7)
        return std::nullopt;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return RightCodeParts{code.left(2).toInt(), code.mid(2, 3).toInt(), code.mid(5, 2).toInt()};
}

// Searched by number, since actions start at 2 and the number is not the list index.
QString RightActionCaption(int action)
{
    for (const RightAction &a : RightActions())
        if (a.number == action)
            return a.caption;
    return QString();
}

QString RightModuleCaption(int module)
{
    if (module < 1 || module > kRightModuleCount)
        return QString();
    return RightModules().at(module - 1).caption;
}

// The first path listing the action wins. Module 3 with action 2 gives "员工目录->员工资料->员工目录", with
// action 4 "基础数据->员工资料->员工目录". An action in no path, such as 6 there, gives an empty text.
QString RightRefusalPath(int module, int action)
{
    if (module < 1 || module > kRightModuleCount)
        return QString();
    for (const RefusalPath &path : Modules().at(module - 1).paths)
        if (path.actions.contains(action))
            return QString::fromUtf16(path.masterDataMenu ? kMasterDataMenuPath : kStaffMenuPath) +
                   QString::fromUtf16(path.name);
    return QString();
}

QString RightRefusalMessage(const QString &code)
{
    const std::optional<RightCodeParts> parts = ParseRightCode(code);
    if (!parts || !parts->inCatalogue())
        return QString();
    const QString path = RightRefusalPath(parts->module, parts->action);
    if (path.isEmpty())
        return QString();
    // The path already ends in the module's name, so the caption is left empty; otherwise the name
    // would appear twice.
    return MissingRightMessage(path, QString(), RightActionCaption(parts->action));
}

} // namespace core
