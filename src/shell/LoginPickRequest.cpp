/*
 * Builds the search conditions for the log-in pick lists, fetches the rows and describes the list
 * columns. The search text becomes a filter, the filter is joined to a fixed condition for the
 * kind of list, and PostGetLoginData sends the result and fills the caller's table. Its return
 * value is "ok" or a text for the operator.
 */
#include "LoginPickRequest.h"

#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

namespace shell {

QString LoginPopupFilter(int popupKind, const QString &searchText)
{
    if (searchText.isEmpty())
        return QStringLiteral(" 1=1");
    // The text ends up between quotes in the condition, so it is escaped before any joining.
    const QString text = core::EscapeSqlText(searchText);
    if (popupKind == PopupAccountSets)
        return QStringLiteral(" a.accountname like '%") + text + QStringLiteral("%'");
    // For "li" this gives (a.tablecode like '%li%' or (a.name like '%li%' or a.namecode like
    // '%li%') or b.name like '%li%'). The outer brackets matter: the filter follows an "and", and
    // without them the later "or" parts would also match rows that fail the fixed condition.
    return QStringLiteral(" (a.tablecode like '%") + text + QStringLiteral("%' or ") +
           QStringLiteral(" (a.name like '%") + text + QStringLiteral("%' or a.namecode like '%") + text +
           QStringLiteral("%') or") + QStringLiteral(" b.name like '%") + text + QStringLiteral("%')");
}

QString LoginPopupCondition(int popupKind, const QString &filter)
{
    QString condition = popupKind == PopupAccountSets ? QStringLiteral("a.useflag=0") : QStringLiteral("a.loginflag_p=1");
    if (!filter.isEmpty())
        condition += QStringLiteral(" and ") + filter;
    return condition;
}

QString PostGetLoginData(core::HttpClient &client, const QString &baseUrl, core::MemTable &target, int accountId,
                         int operatorId, int popupKind, const QString &condition)
{
    // Emptied first, so the early failures below leave no old rows in the target.
    target.close();
    const QString failure = core::TransText(popupKind == PopupAccountSets ? QStringLiteral("加载账套失败！")
                                                                          : QStringLiteral("登陆账套失败！"));
    core::JsonBody body;
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"));
    body.addNumber(QStringLiteral("accountid"), accountId);
    body.addNumber(QStringLiteral("opid"), operatorId);
    body.addNumber(QStringLiteral("loadflag"), popupKind);
    body.addString(QStringLiteral("condition"), condition);
    const core::HttpResponse response = client.post(baseUrl + QStringLiteral("AA_GetLoginData/"), body.toBytes());
    if (!response.Ok)
        return failure;
    const core::ServerReply reply = core::ParseReplyEnvelope(response.Body);
    // A missing key is a failure, while a key with empty content is an empty list and returns "ok"
    // below.
    if (!reply.Ok || !reply.Result.contains("datacontent"))
        return failure;
    if (reply.Result.base64("datacontent").isEmpty())
        return QStringLiteral("ok"); // nothing to list, nothing to say
    QString error;
    if (!core::LoadTableFromReplyKey(target, reply.Result, "datacontent", &error)) {
        target.close();
        return failure;
    }
    // Rows without a message count as a failed load, so rows already read are dropped again.
    const std::optional<QString> msg = reply.Result.text("msg");
    if (!msg) {
        target.close();
        return failure;
    }
    return core::TransText(*msg);
}

QList<coreui::GridColumn> LoginPopupColumns(int popupKind)
{
    // Every column made here is read-only and shows text unless another kind is given, as for the
    // check box of gly_flag.
    const auto column = [](const char *field, const char16_t *caption, int width,
                           coreui::EditorKind kind = coreui::EditorKind::Text) {
        coreui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = QString::fromUtf16(caption);
        c.width = width;
        c.kind = int(kind);
        c.readOnly = true;
        return c;
    };
    if (popupKind == PopupAccountSets)
        return {column("accountname", u"账套名称", 500)};
    return {column("tablecode", u"员工编号", 100), column("name", u"员工姓名", 100),
            column("namecode", u"助记码", 100), column("by_department", u"业务部门", 100),
            column("gly_flag", u"管理员", 100, coreui::EditorKind::CheckBox)};
}

} // namespace shell
