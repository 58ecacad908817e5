#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace core {

class HttpClient;
class MemTable;

// The write, report and file requests many windows share. Each follows the
// request sequence of the request layer: nothing is thrown or shown; a failed
// request gives the default result. For every write an empty text means
// success; any other text is the server's reason, which the caller shows.

// AA_Insert1. Default "保存失败！". When the reply gives a new key above 0 and
// reloadFlag > 0, the list table is reloaded with exactly that row from listView.
QString PostInsert(int reloadFlag, MemTable &listTable, HttpClient &client, const QString &tableName,
                   const QString &columnList, const QString &valueList,
                   const QString &duplicateCondition, const QString &duplicateCaption,
                   const QString &keyColumn, int billflag, int billid, int referbillid,
                   const QString &listView);

// AA_Update1. Default "保存失败！". On success with reloadFlag > 0 the list table
// is reloaded from listView with the update's own condition.
QString PostUpdate(int reloadFlag, MemTable &listTable, HttpClient &client, const QString &tableName,
                   const QString &setList, const QString &checkId, const QString &checkField,
                   const QString &condition, const QString &listView, const QString &keyColumn);

// AA_Delete1. Default "删除失败！".
QString PostDelete(HttpClient &client, const QString &tableName, const QString &condition);

// AA_YesNoDelBill. proflag 0 audit, 1 un-audit, 2 void, 3 un-void, other delete;
// the default is the action's failure text.
QString PostYesNoDelBill(HttpClient &client, int modalflag, int proflag, int billflag, int billId);

// XT_LoginUser with loginstatus "-1": the log-out notice; the reply is ignored.
void PostLogout(HttpClient &client);

// XT_LoginPWD. editflag 0 or 1 resets another operator's password (default
// "重置密码失败！"), other values change the operator's own ("修改密码失败！").
QString PostLoginPwd(HttpClient &client, int editflag, const QString &oldPassword,
                     const QString &newPassword, int targetOperatorId);

// RE_Report: the statistics rows into the target table (closed when none came).
// Returns why no rows came when that was a failure, for the window to show:
// the server's message (a query it stopped, a reply too large), or
// "统计数据读取失败！" when no readable answer came; empty otherwise.
QString PostReport(MemTable &target, HttpClient &client, int modalflag, int reportflag, int dateflag,
                const QString &startDate, const QString &endDate, const QString &condition1,
                const QString &condition2, const QString &condition3, const QString &sort);

// AA_GetFile with fileflag "2": downloads a print template into AppDir/Print.
// The uid is used only as a plain file name (IsPlainFileName); the file is
// written through a temporary file that replaces the old one when complete.
// `accept`, when given, sees the downloaded bytes first; a file it refuses is
// not written. True when the file was written.
bool PostGetFile(HttpClient &client, const QString &fileUid,
                 const std::function<bool(const QByteArray &bytes)> &accept = {});

// AA_GetFile with fileflag "1": the bytes of a stored picture (an attachment
// or its small form "s_" + name); empty when the name is not a plain file
// name, the request fails or the store has no such file.
QByteArray PostGetPictureFile(HttpClient &client, const QString &fileUid);

// A name that stays inside its folder: not empty, not "." or "..", and without
// "/", "\", a drive (":") or a NUL character.
bool IsPlainFileName(const QString &name);

} // namespace core
