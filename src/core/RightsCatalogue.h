#pragma once

// The operator rights of the system: one group ("01") of 25 modules and 10
// actions. A granted right is a seven-digit code, group (2) + module (3) +
// action (2), kept as text: "0102403" is module 024 "权限设置", action 03 "新增".
// The server keeps its own copy of this table for its checks.

#include <QList>
#include <QString>

#include <optional>

namespace core
{

struct RightAction {
    int number;       // 2..11, also the rights grid's column
    QString caption;  // "浏览", "新增", ...
};

struct RightModule {
    int number;      // 1..25, also the rights grid's row
    QString caption; // "系统字典", ...
};

// The actions in the grid's column order and the modules in its row order.
const QList<RightAction> &RightActions();
const QList<RightModule> &RightModules();
inline constexpr int kRightGroup = 1;
inline constexpr int kFirstRightAction = 2;
inline constexpr int kLastRightAction = 11;
inline constexpr int kRightModuleCount = 25;

// "0102403" from (1, 24, 3).
QString RightCode(int group, int module, int action);
inline QString RightCode(int module, int action) { return RightCode(kRightGroup, module, action); }

struct RightCodeParts {
    int group = 0;
    int module = 0;
    int action = 0;
    // The code names a cell of the catalogue (group 01, module 1..25, action 2..11).
    bool inCatalogue() const;
};
// The three numbers of a code (digits 1-2, 3-5, 6-7); nothing when the code is
// not seven decimal digits.
std::optional<RightCodeParts> ParseRightCode(const QString &code);

// The caption of an action or module; empty for a number outside the catalogue.
QString RightActionCaption(int action);
QString RightModuleCaption(int module);

// The menu path that the missing-right message of (module, action) names, as
// "员工目录->员工资料->员工目录"; empty where the catalogue names none.
QString RightRefusalPath(int module, int action);
// The whole missing-right message of a code; empty when the catalogue names no path.
QString RightRefusalMessage(const QString &code);

} // namespace core
