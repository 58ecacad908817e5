#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace core {
class HttpClient;
}

namespace shell {

// The server fields of the connection dialog as the operator left them.
struct ServerFields {
    int method = 0; // 0 address, 1 domain name, 2 account name
    QString address;  // address, domain name or account name as typed
    QString portText; // as typed ("06082" stays "06082" in the address)
    QString code;     // the verification code, sent as typed
};

// The address of the server methods: "http://" + host + ":" + port + "/QVXSrv/"
// + version + "/TServerMethods1/". The host must be a plain host name or IPv4
// address and the port 1..65535 in digits; anything else (a slash, "@", a
// space...) gives an empty text and the reason, so that a typed text can
// never change where the request goes.
QString BuildServerBaseUrl(const QString &host, const QString &portText, const QString &versionText,
                           QString *error = nullptr);

// What one AA_LinkSrv attempt gave. The versions are those read before any
// check failed (they are stored even when the attempt fails).
struct HandshakeOutcome {
    bool ok = false;
    QString baseUrl;   // the address tried
    QString failure;   // why it failed, for the error log (never holds the code)
    std::optional<int> srvVersion;
    std::optional<int> srvSysDbVer;
    std::optional<int> srvActDbVer;
};

// One handshake: POST {"loginflag":"0","cltpwd":code} to AA_LinkSrv and check
// linkstatus "ok", srv_status not "0" and srv_pwd not "0". For method 2 the
// host is the address `lookupAccountHost` returns (empty: no address).
HandshakeOutcome PerformHandshake(core::HttpClient &client, const ServerFields &fields, const QString &versionText,
                                  const std::function<QString()> &lookupAccountHost = {});

// The long text every failed attempt shows.
QString HandshakeFailureText();

} // namespace shell
