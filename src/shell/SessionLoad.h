#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace core {
class HttpClient;
class MemTable;
struct ClientSession;
} // namespace core

namespace shell {

// The session values the main window loads after each log-in, read by a
// worker into these records and given to the session on the UI thread.

// The rows of xt_accountset (typeflag 0) as (cfgkey, cfgvalues), in the order
// the server sent them (accountsetid descending: the smallest id comes last and
// decides).
using SettingRows = QList<QPair<QString, QString>>;

struct AccountSettingsLoad {
    bool replied = false; // the settings request was answered
    SettingRows rows;
};

// The owner company from XT_GetUserInfo; a key read is set, the rest unset.
struct OwnerCompany {
    std::optional<QString> reg_name, reg_linkman, reg_tel, reg_fax, reg_adr, reg_zip;
};

// The defaults of a new receipt; a value is set when its query was reached.
struct BillDefaults {
    std::optional<QString> DefaultChargeType, DefaultUserDef1, DefaultUserDef2, DefaultUserDef3;
    std::optional<QString> DefaultSupervisor, DefaultAccountant, DefaultCashier;
};

AccountSettingsLoad RequestAccountSettings(core::HttpClient &client);
SettingRows ReadSettingRows(const core::MemTable &table);

// Gives each known key its session field. A value that is no whole number
// takes the key's default (point_* 2, comma_* 1, a switch off, printpicflag
// 0) instead of stopping the load; a point_* outside 0..6 takes 2 as well.
// Unknown keys are passed over; a key missing from the rows keeps its value.
void ApplyAccountSettings(const SettingRows &rows, core::ClientSession &session);

OwnerCompany RequestOwnerCompany(core::HttpClient &client);
void ApplyOwnerCompany(const OwnerCompany &company, core::ClientSession &session);

// The seven queries in order; a failure ends the sequence and the values not
// reached stay unset. The cashier starts as the operator's name.
BillDefaults RequestBillDefaults(core::HttpClient &client, const QString &operatorName);
void ApplyBillDefaults(const BillDefaults &defaults, core::ClientSession &session);

// The main window's caption: softname unless blank, else the title + "8.2".
QString MainWindowCaption(const core::ClientSession &session);

// The status panels' shares of the main window's outer width.
inline constexpr double StatusPanelShares[5] = {0.1, 0.3, 0.3, 0.15, 0.15};
inline constexpr int MainWindowMinimumWidth = 835;

// The main window's minimum width: at least 835, and wide enough for every
// panel to show its text (given in pixels) at its share, but never wider than
// the screen. The program folder's panel (1) is left out: a path can be of any
// length and shows whole in its tool tip.
int ReadableMainWindowWidth(const QList<int> &panelTextWidths, int screenWidth);

} // namespace shell
