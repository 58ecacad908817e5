#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace core {
struct OperatorRights;
}

namespace shell {

// How a command opens what it opens.
enum class CommandKind {
    ChildWindow, // open-or-activate a child window of the main window, keyed by its caption
    ModalWindow, // a modal window owned by the main window
    Action,      // work without a window of its own (refresh, backup)
    Internal     // handled by the main window itself (lock, exit, window commands, help)
};

// One command of the ribbon or of the application menu "系统": its button,
// its right and what it opens. The same table drives the ribbon, the start
// page's links and the refusal texts.
struct RibbonCommand {
    QString name;    // the button's name, e.g. "B_Y_NewYmx"
    QString caption; // the button's caption
    QString page;    // the ribbon tab, or "系统" for the application menu
    int group = 0;   // buttons of one group stand together; menu items: separator between groups
    QString rightCode;  // the right checked first; empty: none
    QString menuName;   // names the right in the refusal text
    QString actionName; // "浏览" or "新增"
    bool adminOnly = false;
    CommandKind kind = CommandKind::Internal;
    QString factory;       // the registry name of the window it opens (windows of other areas)
    QString windowCaption; // child windows: the caption it is keyed by
    QVariantMap args;      // arguments for the factory
    bool stopsLockTimers = false; // imports: the lock timers are off while the window runs
    QString dropDown;             // the drop-down button it sits under ("导入产品")
    QString shortcut;             // "F12" for "离开锁定"
    QString icon;                 // its picture: a file name under icons/ of the program folder
};

inline const QString kApplicationMenu = QStringLiteral("系统");

// Every command, ribbon tabs in order, then the application menu from the top.
const QList<RibbonCommand> &RibbonCommands();
const RibbonCommand *FindRibbonCommand(const QString &name);
// The ribbon tabs in order: "基础数据", "业务", "办公", "工具", "窗口", "帮助".
QStringList RibbonPages();

// Empty when the operator may run the command; otherwise the text shown
// instead of running it.
QString CommandRefusal(const RibbonCommand &command, const core::OperatorRights &rights);

// A picture of the icon theme shipped in the program folder ("icons/<name>.svg");
// a null icon when the file is missing.
QIcon ProgramIcon(const QString &iconName);
// The program's own picture (window icon) and the application menu's.
inline const QString kProgramIconName = QStringLiteral("taxes-finances");
inline const QString kApplicationMenuIconName = QStringLiteral("preferences-system");
inline const QString kImportDropDownIconName = QStringLiteral("document-import");

} // namespace shell
