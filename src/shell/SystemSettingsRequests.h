#pragma once

#include <QString>

namespace core {
class HttpClient;
class JsonBody;
class MemTable;
} // namespace core

namespace shell {

// The save of the system settings: AA_EditBill with modalflag "100" and two
// change sets, the switches (xt_accountset) and the numbering rules
// (xt_billconfig); the running numbers count across both.
core::JsonBody SystemSettingsBody(core::MemTable &switches, core::MemTable &rules);

// Sends it: the reply's msg, "保存失败！" when none came.
QString PostSystemSettings(core::HttpClient &client, const core::JsonBody &body);

// The first switch whose value a later session load could not read:
// "第N行【name】：" + the reason; empty when every value is fine.
QString FindInvalidSwitch(const core::MemTable &switches);

} // namespace shell
