/*
 * Holds the table that describes the commands and answers questions about it: which pages exist,
 * which command has a given name, whether an operator may run it and which picture it gets.
 * BuildCommands fills the list once, and RibbonCommands then hands out that same constant list.
 * The ribbon draws from it in list order, so moving an entry moves its button. Nothing here opens
 * a window or runs a command; the entries only carry the kind, the factory name and the arguments
 * needed for that.
 */
#include "RibbonCommands.h"

#include "ShellFactoryNames.h"

#include "core/ClientSession.h"
#include "core/Rights.h"

#include <QFileInfo>
#include <QHash>

namespace shell {

namespace {

// Sets only the fields common to all commands; the kind keeps its default, Internal, unless a
// caller changes it. The name is read as Latin-1, so it must stay plain ASCII.
RibbonCommand Cmd(const char *name, const QString &caption, const QString &page, int group)
{
    RibbonCommand c;
    c.name = QString::fromLatin1(name);
    c.caption = caption;
    c.page = page;
    c.group = group;
    return c;
}

// Changes the given command in place, so it works both on a local copy and on an entry already in
// the list. The menu and action names serve the refusal text; the code alone decides.
RibbonCommand &Right(RibbonCommand &c, const QString &code, const QString &menu, const QString &action)
{
    c.rightCode = code;
    c.menuName = menu;
    c.actionName = action;
    return c;
}

// Each helper below appends one command and returns a pointer to it in the list. The next append
// may move the entries, so such a pointer may be used only until the next helper call; that is why
// c is assigned afresh before each use.
QList<RibbonCommand> BuildCommands()
{
    using namespace factory;
    const QString browse = QStringLiteral("浏览");
    const QString add = QStringLiteral("新增");
    QList<RibbonCommand> list;

    // The caption doubles as the window's key, so two child commands need different captions or
    // they would share one window.
    auto child = [&](const char *name, const QString &caption, const QString &page, int group, const char *fac,
                     const QString &code, const QString &menu, const QString &action) {
        RibbonCommand c = Cmd(name, caption, page, group);
        Right(c, code, menu, action);
        c.kind = CommandKind::ChildWindow;
        c.factory = QString::fromLatin1(fac);
        c.windowCaption = caption;
        list << c;
        return &list.last();
    };
    // An empty code leaves the right fields empty, and CommandRefusal then lets every operator
    // through unless the command is marked for administrators.
    auto modal = [&](const char *name, const QString &caption, const QString &page, int group, const char *fac,
                     const QString &code, const QString &menu, const QString &action) {
        RibbonCommand c = Cmd(name, caption, page, group);
        if (!code.isEmpty())
            Right(c, code, menu, action);
        c.kind = CommandKind::ModalWindow;
        c.factory = QString::fromLatin1(fac);
        list << c;
        return &list.last();
    };
    // No factory is set, because the main window carries these out itself; a new one also needs
    // its handling there.
    auto internal = [&](const char *name, const QString &caption, const QString &page, int group) {
        list << Cmd(name, caption, page, group);
        return &list.last();
    };
    // Takes no right, so a command that needs one gets it through Right after it has been added,
    // as the backup does.
    auto action = [&](const char *name, const QString &caption, const QString &page, int group, const char *fac) {
        RibbonCommand c = Cmd(name, caption, page, group);
        c.kind = CommandKind::Action;
        c.factory = QString::fromLatin1(fac);
        list << c;
        return &list.last();
    };

    // 基础数据
    QString page = QStringLiteral("基础数据");
    modal("B_B_BaseList", QStringLiteral("系统字典"), page, 0, SystemDictionary, QStringLiteral("0100102"),
          QStringLiteral("系统字典"), browse);
    modal("B_B_DepartmentList", QStringLiteral("部门目录"), page, 1, DepartmentList, QStringLiteral("0100202"),
          QStringLiteral("部门目录"), browse);
    child("B_B_StaffList", QStringLiteral("员工目录"), page, 1, StaffList, QStringLiteral("0100302"),
          QStringLiteral("员工目录"), browse);
    // The customer and product categories open the same factory; the arguments tell it which
    // table, id column and caption to use.
    modal("B_B_CustomerType", QStringLiteral("客户分类"), page, 2, CategoryTree, QStringLiteral("0100502"),
          QStringLiteral("客户分类"), browse)
        ->args = {{QStringLiteral("table"), QStringLiteral("aa_companytype")},
                  {QStringLiteral("idColumn"), QStringLiteral("companytypeid")},
                  {QStringLiteral("caption"), QStringLiteral("客户分类")},
                  {QStringLiteral("pickMode"), false}};
    child("B_B_CustomerList", QStringLiteral("客户目录"), page, 2, CustomerList, QStringLiteral("0100602"),
          QStringLiteral("客户目录"), browse);
    auto *c = modal("B_B_CustomerInput", QStringLiteral("导入客户"), page, 2, ExcelImport,
                    QStringLiteral("0100703"), QStringLiteral("导入客户"), add);
    // The kind tells the shared Excel import what it reads: 2 for customers here, 0 for products
    // and 3 for receipts further down.
    c->args = {{QStringLiteral("kind"), 2}};
    c->stopsLockTimers = true;
    modal("B_B_GoodsType", QStringLiteral("产品分类"), page, 3, CategoryTree, QStringLiteral("0100802"),
          QStringLiteral("产品分类"), browse)
        ->args = {{QStringLiteral("table"), QStringLiteral("aa_goodstype")},
                  {QStringLiteral("idColumn"), QStringLiteral("goodstypeid")},
                  {QStringLiteral("caption"), QStringLiteral("产品分类")},
                  {QStringLiteral("pickMode"), false}};
    child("B_B_GoodsList", QStringLiteral("产品目录"), page, 3, ProductList, QStringLiteral("0100902"),
          QStringLiteral("产品目录"), browse);
    // The caption can be short because the button sits under the import drop-down; the refusal
    // text uses the fuller menu name, "导入产品资料".
    c = modal("B_B_Input_GoodsInfo", QStringLiteral("产品资料"), page, 3, ExcelImport, QStringLiteral("0101103"),
              QStringLiteral("导入产品资料"), add);
    c->args = {{QStringLiteral("kind"), 0}};
    c->stopsLockTimers = true;
    // The drop-down is identified by this text, so it must be spelled the same here and on the
    // picture import below; a difference would make two buttons.
    c->dropDown = QStringLiteral("导入产品");
    c = modal("B_B_Input_GoodsPic1", QStringLiteral("产品图文"), page, 3, PictureImport,
              QStringLiteral("0101203"), QStringLiteral("导入产品图文"), add);
    c->args = {{QStringLiteral("ownerKind"), 0}};
    c->stopsLockTimers = true;
    c->dropDown = QStringLiteral("导入产品");
    modal("B_B_ChargeModal", QStringLiteral("产品模板"), page, 3, ProductTemplates, QStringLiteral("0102502"),
          QStringLiteral("产品模板"), browse);
    // The application menu has a second exit command with the same caption. Its name differs
    // because actions and pictures are looked up by name.
    internal("B_B_Close1", QStringLiteral("退出系统"), page, 4);

    // 业务
    page = QStringLiteral("业务");
    const QString billMenu = QStringLiteral("收据开单");
    // The three ways to write a receipt share one right code, so an operator has all of them or
    // none.
    child("B_Y_NewPl", QStringLiteral("批量收据开单"), page, 0, BatchBill, QStringLiteral("0101302"), billMenu,
          browse);
    // This command and the next open the same factory and differ in kind, 0 with detail lines and
    // 1 without. Their captions differ too, so both windows can be open at once.
    child("B_Y_NewYmx", QStringLiteral("有明细收据开单"), page, 0, NewBill, QStringLiteral("0101302"), billMenu,
          browse)
        ->args = {{QStringLiteral("kind"), 0}};
    child("B_Y_NewWmx", QStringLiteral("无明细收据开单"), page, 0, NewBill, QStringLiteral("0101302"), billMenu,
          browse)
        ->args = {{QStringLiteral("kind"), 1}};
    c = modal("B_Y_Input_Bill", QStringLiteral("批量导入收据"), page, 0, ExcelImport, QStringLiteral("0101403"),
              QStringLiteral("导入收据"), add);
    c->args = {{QStringLiteral("kind"), 3}};
    c->stopsLockTimers = true;
    // The query's right keeps the menu name the staff rights window shows for it.
    child("B_Y_BillCx", QStringLiteral("收据查询"), page, 1, BillQuery, QStringLiteral("0101502"),
          QStringLiteral("收款查询"), browse);
    child("B_Y_BillMxTj", QStringLiteral("收据明细统计"), page, 2, BillDetailStats, QStringLiteral("0101602"),
          QStringLiteral("收据明细统计"), browse);
    child("B_Y_BillHzTj", QStringLiteral("收据汇总统计"), page, 2, BillTotalStats, QStringLiteral("0101702"),
          QStringLiteral("收据汇总统计"), browse);

    // 办公
    page = QStringLiteral("办公");
    modal("B_O_Jsb", QStringLiteral("记事本"), page, 0, Notebook, QStringLiteral("0101802"),
          QStringLiteral("记事本"), browse);
    modal("B_O_Nbgg", QStringLiteral("内部公告"), page, 0, Announcements, QStringLiteral("0101902"),
          QStringLiteral("内部公告"), browse);
    modal("B_O_Dypz", QStringLiteral("打印配置"), page, 1, PrintTemplates, QStringLiteral("0102002"),
          QStringLiteral("打印配置"), browse);

    // 工具
    page = QStringLiteral("工具");
    modal("B_T_Wdsz", QStringLiteral("我的设置"), page, 0, MySettings, {}, {}, {});
    c = action("B_T_Bfsj", QStringLiteral("备份数据"), page, 1, ServerBackup);
    // Applied to the entry already in the list, which is still the last one, so the pointer is
    // valid.
    Right(*c, QStringLiteral("0102103"), QStringLiteral("备份数据"), add);
    // The four refresh commands share one factory, and the flag from 0 to 3 picks the work. None
    // of them carries a right.
    action("B_T_Sxst", QStringLiteral("刷新视图"), page, 2, ServerRefresh)->args = {{QStringLiteral("flag"), 0}};
    action("B_T_Sxzjz", QStringLiteral("刷新主键值"), page, 2, ServerRefresh)->args = {{QStringLiteral("flag"), 1}};
    action("B_T_Sxspm", QStringLiteral("刷新首拼码"), page, 2, ServerRefresh)->args = {{QStringLiteral("flag"), 2}};
    action("B_T_Sxdnsj", QStringLiteral("刷新电脑时间"), page, 2, ServerRefresh)
        ->args = {{QStringLiteral("flag"), 3}};
    internal("B_T_Azml", QStringLiteral("安装目录"), page, 3);
    internal("B_T_Jsq", QStringLiteral("计算器"), page, 3);

    // 窗口
    page = QStringLiteral("窗口");
    internal("B_C_Cd", QStringLiteral("层叠"), page, 0);
    internal("B_C_Pp", QStringLiteral("平铺"), page, 0);
    internal("B_C_Pltb", QStringLiteral("排列图标"), page, 0);
    internal("B_C_Qbgb", QStringLiteral("全部关闭"), page, 0);
    internal("B_C_Qbzxh", QStringLiteral("全部最小化"), page, 0);

    // 帮助
    page = QStringLiteral("帮助");
    // The three empty arguments stand for code, menu and action: no right is checked.
    modal("B_M_Update", QStringLiteral("在线升级"), page, 0, UpdateVersion, {}, {}, {})
        ->args = {{QStringLiteral("mode"), 1}};
    child("B_M_Updatelog", QStringLiteral("升级日志"), page, 0, UpdateLog, {}, {}, {});
    internal("B_M_Zswj", QStringLiteral("使用说明"), page, 0);
    internal("B_M_URL", QStringLiteral("官方网站"), page, 1);
    internal("B_M_About", QStringLiteral("关于我们"), page, 2);

    // The application menu "系统".
    page = kApplicationMenu;
    // Administrator commands carry no right code, because CommandRefusal looks at the flag first
    // and ignores the code when it is set.
    modal("B_S_SysSet", QStringLiteral("系统设置"), page, 0, SystemSettings, {}, {}, {})->adminOnly = true;
    child("B_S_SysLog", QStringLiteral("系统日志"), page, 0, SystemLog, {}, {}, {})->adminOnly = true;
    internal("B_S_ConCfg", QStringLiteral("服务器配置"), page, 1);
    modal("B_S_EditMyPWD", QStringLiteral("更改登陆密码"), page, 2, PasswordChange, {}, {}, {});
    internal("B_S_ChangeOP", QStringLiteral("更换操作员"), page, 2);
    internal("B_S_Lock", QStringLiteral("离开锁定"), page, 2)->shortcut = QStringLiteral("F12");
    internal("B_S_ChangeAct", QStringLiteral("更换账套"), page, 2);
    internal("B_S_Close2", QStringLiteral("退出系统"), page, 3);

    // One picture per command, from the icon theme shipped in the program folder.
    static const QHash<QString, QString> icons{
        {QStringLiteral("B_B_BaseList"), QStringLiteral("folder-book")},
        {QStringLiteral("B_B_DepartmentList"), QStringLiteral("network-workgroup")},
        {QStringLiteral("B_B_StaffList"), QStringLiteral("system-users")},
        {QStringLiteral("B_B_CustomerType"), QStringLiteral("view-list-tree")},
        {QStringLiteral("B_B_CustomerList"), QStringLiteral("office-address-book")},
        {QStringLiteral("B_B_CustomerInput"), QStringLiteral("address-book-new")},
        {QStringLiteral("B_B_GoodsType"), QStringLiteral("view-group")},
        {QStringLiteral("B_B_GoodsList"), QStringLiteral("package-x-generic")},
        {QStringLiteral("B_B_Input_GoodsInfo"), QStringLiteral("document-open")},
        {QStringLiteral("B_B_Input_GoodsPic1"), QStringLiteral("folder-image")},
        {QStringLiteral("B_B_ChargeModal"), QStringLiteral("document-new-from-template")},
        {QStringLiteral("B_B_Close1"), QStringLiteral("application-exit")},
        {QStringLiteral("B_Y_NewPl"), QStringLiteral("view-list-text")},
        {QStringLiteral("B_Y_NewYmx"), QStringLiteral("document-new")},
        {QStringLiteral("B_Y_NewWmx"), QStringLiteral("document-edit")},
        {QStringLiteral("B_Y_Input_Bill"), QStringLiteral("document-import")},
        {QStringLiteral("B_Y_BillCx"), QStringLiteral("view-filter")},
        {QStringLiteral("B_Y_BillMxTj"), QStringLiteral("view-list-details")},
        {QStringLiteral("B_Y_BillHzTj"), QStringLiteral("office-chart-pie")},
        {QStringLiteral("B_O_Jsb"), QStringLiteral("knotes")},
        {QStringLiteral("B_O_Nbgg"), QStringLiteral("mail-message")},
        {QStringLiteral("B_O_Dypz"), QStringLiteral("document-print")},
        {QStringLiteral("B_T_Wdsz"), QStringLiteral("preferences-desktop-user")},
        {QStringLiteral("B_T_Bfsj"), QStringLiteral("document-save-all")},
        {QStringLiteral("B_T_Sxst"), QStringLiteral("view-refresh")},
        {QStringLiteral("B_T_Sxzjz"), QStringLiteral("edit-reset")},
        {QStringLiteral("B_T_Sxspm"), QStringLiteral("view-sort-ascending-name")},
        {QStringLiteral("B_T_Sxdnsj"), QStringLiteral("ktimer")},
        {QStringLiteral("B_T_Azml"), QStringLiteral("folder-open")},
        {QStringLiteral("B_T_Jsq"), QStringLiteral("accessories-calculator")},
        {QStringLiteral("B_C_Cd"), QStringLiteral("window-duplicate")},
        {QStringLiteral("B_C_Pp"), QStringLiteral("view-list-icons")},
        {QStringLiteral("B_C_Pltb"), QStringLiteral("view-sort")},
        {QStringLiteral("B_C_Qbgb"), QStringLiteral("window-close")},
        {QStringLiteral("B_C_Qbzxh"), QStringLiteral("draw-arrow-down")},
        {QStringLiteral("B_M_Update"), QStringLiteral("system-software-update")},
        {QStringLiteral("B_M_Updatelog"), QStringLiteral("view-history")},
        {QStringLiteral("B_M_Zswj"), QStringLiteral("help-browser")},
        {QStringLiteral("B_M_URL"), QStringLiteral("internet-web-browser")},
        {QStringLiteral("B_M_About"), QStringLiteral("help-about")},
        {QStringLiteral("B_S_SysSet"), QStringLiteral("configure")},
        {QStringLiteral("B_S_SysLog"), QStringLiteral("folder-log")},
        {QStringLiteral("B_S_ConCfg"), QStringLiteral("network-server")},
        {QStringLiteral("B_S_EditMyPWD"), QStringLiteral("preferences-desktop-user-password")},
        {QStringLiteral("B_S_ChangeOP"), QStringLiteral("system-switch-user")},
        {QStringLiteral("B_S_Lock"), QStringLiteral("system-lock-screen")},
        {QStringLiteral("B_S_ChangeAct"), QStringLiteral("folder-database")},
        {QStringLiteral("B_S_Close2"), QStringLiteral("application-exit")},
    };
    // Joins the pictures to the commands by name. A command missing from the map gets an empty
    // icon name, which ProgramIcon turns into a null icon, so a new command needs an entry in both
    // places.
    for (RibbonCommand &command : list)
        command.icon = icons.value(command.name);
    return list;
}

} // namespace

// The list is built on the first call and is not changed afterwards, so references and pointers to
// its entries stay valid until the program ends.
const QList<RibbonCommand> &RibbonCommands()
{
    static const QList<RibbonCommand> commands = BuildCommands();
    return commands;
}

// The name must match exactly, including case; an unknown name gives null, which the caller has to
// check. The pointer leads into the shared list and must not be deleted.
const RibbonCommand *FindRibbonCommand(const QString &name)
{
    for (const RibbonCommand &command : RibbonCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// These texts must equal the page texts used in BuildCommands, because the ribbon skips a command
// whose page it cannot find. The application menu is not a tab and is handled separately.
QStringList RibbonPages()
{
    return {QStringLiteral("基础数据"), QStringLiteral("业务"), QStringLiteral("办公"),
            QStringLiteral("工具"),     QStringLiteral("窗口"), QStringLiteral("帮助")};
}

QString CommandRefusal(const RibbonCommand &command, const core::OperatorRights &rights)
{
    // For such a command being an administrator is the whole test, and the right code is not
    // consulted.
    if (command.adminOnly)
        return core::IsAdministrator(rights.rightName) ? QString() : core::AdministratorOnlyMessage();
    // The empty code is tested first, so HasRight is asked only about a real code.
    if (command.rightCode.isEmpty() || core::HasRight(rights, command.rightCode))
        return {};
    // For "B_Y_BillCx" the text is built from "收款查询" and "浏览", not from the button's caption
    // "收据查询".
    return core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), command.menuName,
                                     command.actionName);
}

QIcon ProgramIcon(const QString &iconName)
{
    // Without this test an empty name would be looked up as "icons/.svg".
    if (iconName.isEmpty())
        return {};
    const QString path = core::Session().AppPath(QStringLiteral("icons/") + iconName + QStringLiteral(".svg"));
    // QIcon loads its file on demand and reports no error, so the file is checked first. Callers
    // can then rely on isNull to see that a picture is missing.
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

} // namespace shell
