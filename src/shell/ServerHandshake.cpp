/*
 * Checks the typed server fields, builds the base address from them and makes one AA_LinkSrv
 * request to learn whether the server accepts the code. PerformHandshake picks the host, passes it
 * through BuildServerBaseUrl and reads the reply step by step. It returns at the first failure,
 * with the reason in `failure` and whatever was read up to there. Nothing is kept from one attempt
 * to the next.
 */
#include "ServerHandshake.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace shell {

namespace {

bool IsPlainHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    QHostAddress address;
    // A text that parses as an address is settled here: "::1" is IPv6 and is refused without
    // reaching the name pattern.
    if (address.setAddress(host))
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    // A DNS name: letters, digits, hyphens and dots only (an internationalised
    // name is accepted in its ACE form).
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    // toAce gives an empty result for a name it cannot convert. The typed text then goes to the
    // pattern itself, which refuses characters outside ASCII.
    QString ace = QString::fromLatin1(QUrl::toAce(host));
    if (ace.isEmpty())
        ace = host;
    // A label has 1 to 63 characters and no hyphen at either end: "srv-1.lan" passes, "-srv.lan"
    // and "a..b" do not.
    return name.match(ace).hasMatch();
}

} // namespace

QString BuildServerBaseUrl(const QString &host, const QString &portText, const QString &versionText, QString *error)
{
    const QString trimmedHost = host.trimmed();
    if (!IsPlainHost(trimmedHost)) {
        if (error)
            *error = QStringLiteral("服务器地址无效");
        return {};
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    const QString port = portText.trimmed();
    const int portValue = port.toInt();
    // toInt gives 0 for a text it cannot read, which the lower bound refuses. The pattern stops
    // what toInt would let through, such as the sign in "+80".
    if (!digits.match(port).hasMatch() || portValue < 1 || portValue > 65535) {
        if (error)
            *error = QStringLiteral("端口号无效");
        return {};
    }
    QString hostPart = trimmedHost;
    const QByteArray ace = QUrl::toAce(trimmedHost);
    // The address gets the name in the same ASCII form that IsPlainHost checked.
    if (!ace.isEmpty())
        hostPart = QString::fromLatin1(ace);
    return core::MakeBaseUrl(hostPart, port, versionText);
}

HandshakeOutcome PerformHandshake(core::HttpClient &client, const ServerFields &fields, const QString &versionText,
                                  const std::function<QString()> &lookupAccountHost)
{
    HandshakeOutcome outcome;
    QString host = fields.address;
    // The address field holds an account name here, so it is not used as a host itself. Without a
    // lookup function the attempt ends as if no address had been found.
    if (fields.method == 2) {
        host = lookupAccountHost ? lookupAccountHost() : QString();
        if (host.isEmpty()) {
            outcome.failure = QStringLiteral("获取外网IP失败");
            return outcome;
        }
    }
    QString error;
    outcome.baseUrl = BuildServerBaseUrl(host, fields.portText, versionText, &error);
    if (outcome.baseUrl.isEmpty()) {
        outcome.failure = error;
        return outcome;
    }

    core::JsonBody body;
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("cltpwd"), fields.code);
    const core::HttpResponse response = client.post(outcome.baseUrl + QStringLiteral("AA_LinkSrv/"), body.toBytes());
    // A failure can come from the transport, from the reply envelope or from the fields of the
    // result, and they are checked in that order, since each needs the one before.
    if (!response.Ok) {
        outcome.failure = response.Error.isEmpty() ? QStringLiteral("连接服务器失败！") : response.Error;
        return outcome;
    }
    const core::ServerReply reply = core::ParseReplyEnvelope(response.Body);
    if (!reply.Ok) {
        outcome.failure = reply.Error.isEmpty() ? QStringLiteral("连接服务器失败！") : reply.Error;
        return outcome;
    }
    const core::ReplyResult &result = reply.Result;
    const std::optional<QString> linkStatus = result.text("linkstatus");
    if (!linkStatus) {
        outcome.failure = QStringLiteral("应答缺少 linkstatus");
        return outcome;
    }
    // The three versions are kept as soon as each one is read.
    const char *versionKeys[3] = {"srv_version", "srv_sys_dbver", "srv_act_dbver"};
    // Matches versionKeys index by index; a further version needs an entry in both arrays and a
    // higher loop count.
    std::optional<int> *targets[3] = {&outcome.srvVersion, &outcome.srvSysDbVer, &outcome.srvActDbVer};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> value = core::IntValue(result, versionKeys[i]);
        // With a bad srv_sys_dbver, srvVersion is already set while srvSysDbVer and srvActDbVer
        // stay unset.
        if (!value) {
            outcome.failure = QStringLiteral("应答中的 %1 不是整数").arg(QString::fromLatin1(versionKeys[i]));
            return outcome;
        }
        *targets[i] = *value;
    }
    const std::optional<QString> status = result.text("srv_status");
    const std::optional<QString> pwd = result.text("srv_pwd");
    // Tested after the versions, so a refused code still gives the caller the versions. A missing
    // srv_status or srv_pwd counts as a refusal, just like "0".
    if (*linkStatus != QStringLiteral("ok") || !status || *status == QStringLiteral("0") || !pwd ||
        *pwd == QStringLiteral("0")) {
        outcome.failure = QStringLiteral("自定义异常处理");
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

QString HandshakeFailureText()
{
    return core::TransText(QStringLiteral(
        "连接服务器失败！\r\n\r\n可能原因：\r\n\r\n1、服务器程序未运行或已停止服务；\r\n\r\n2、IP/域名不正确；\r\n\r\n3、"
        "验证码不正确。\r\n\r\n建议：请检查是否正确配置！"));
}

} // namespace shell
