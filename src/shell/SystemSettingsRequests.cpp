/*
 * Builds and sends the save request of the settings, and checks the switches beforehand. The
 * caller runs FindInvalidSwitch first, then SystemSettingsBody while it still has the tables at
 * hand, and passes the finished body to PostSystemSettings, which needs no table and can run in a
 * worker.
 */
#include "SystemSettingsRequests.h"

#include "SystemSettingsRules.h"
#include "core/DetailChangeSet.h"
#include "core/MemTable.h"
#include "core/JsonBody.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

namespace shell {

core::JsonBody SystemSettingsBody(core::MemTable &switches, core::MemTable &rules)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("modalflag"), QStringLiteral("100"));
    body.addString(QStringLiteral("billflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("updateflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("tbid"), QStringLiteral("0"));
    body.addString(QStringLiteral("masterpk"), QString());
    body.addString(QStringLiteral("masterfldname"), QString());
    body.addString(QStringLiteral("masterfldcontent"), QString());
    body.addString(QStringLiteral("passflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("tbcnt"), QStringLiteral("2"));
    body.addString(QStringLiteral("picfilecnt"), QStringLiteral("0"));
    body.addString(QStringLiteral("billid"), QString());
    // One encoder for the request: its numbering runs across both tables.
    core::DetailChangeSet changes;
    // The third argument is the position of the table in the request, 0 and 1, and must agree with
    // the "2" sent as tbcnt. A further table needs the next position and a higher tbcnt.
    changes.AddDeltaToJson(switches, body, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
    changes.AddDeltaToJson(rules, body, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
    changes.ResetDeltaCounters();
    return body;
}

// A failed request and a reply without msg both give the failure text. A msg that is present but
// empty is not replaced, and the dialog takes an empty result as success.
QString PostSystemSettings(core::HttpClient &client, const core::JsonBody &body)
{
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_EditBill"), body);
    if (!reply.Ok)
        return core::TransText(QStringLiteral("保存失败！"));
    return core::TransText(reply.Result.text("msg").value_or(QStringLiteral("保存失败！")));
}

// Stops at the first bad row. Rows count from 0 here and from 1 in the message, so row 2 is
// reported as "第3行". Without a name column the cfgkey identifies the row; without the key or value
// column there is nothing to check.
QString FindInvalidSwitch(const core::MemTable &switches)
{
    const int key = switches.fieldIndex(u"cfgkey");
    const int value = switches.fieldIndex(u"cfgvalues");
    const int name = switches.fieldIndex(u"name");
    if (key < 0 || value < 0)
        return {};
    for (int row = 0; row < switches.rowCount(); ++row) {
        const QString reason = ValidateAccountSetting(switches.text(row, key), switches.text(row, value));
        if (!reason.isEmpty())
            return core::TransText(QStringLiteral("第%1行【%2】：")).arg(row + 1).arg(name >= 0 ? switches.text(row, name) : switches.text(row, key)) + reason;
    }
    return {};
}

} // namespace shell
