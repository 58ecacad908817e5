#pragma once

#include "core/JsonBody.h"

#include <QString>
#include <optional>

namespace core {
class HttpClient;
struct ServerReply;
} // namespace core

namespace shell {

// The log-in dialog's modes.
enum LoginModes { LoginStartup = 1, LoginChangeOperator = 2, LoginLock = 3, LoginChangeAccountSet = 4 };

// What the XT_LoginUser request carries.
struct LoginRequestInput {
    int mode = LoginStartup;
    int accountId = 0;        // the chosen account set
    int chosenOperatorId = 0; // the chosen operator
    int currentOperatorId = 0; // the operator logged in so far (sent as oldopid in mode 2)
    QString password;
    QString loginguid;
    QString loginclt;
    QString loginmachine;
};

// The body in its order: loginflag, accountid, loginguid, loginstatus (a
// number; in mode 4 the text "1"), oldopid, newopid, pwd, loginclt, loginmachine.
core::JsonBody BuildLoginBody(const LoginRequestInput &input);

// The reply of a log-in, read completely before anything is written to the
// session, so that a reply broken half-way leaves no mixed session.
struct LoginOutcome {
    std::optional<bool> loggedIn; // unset: nothing could be read, LoggedIn keeps its value
    QString message;              // shown when not empty (even on success)
    bool rightsRead = false;      // myresult <= 0: the fields below hold the operator's rights
    QString rightname;
    QString rightdetail;
    int leavemin = 0;
    int departmentid = 0;
    QString departmentname;
    int printwayid = 0;
    QString printwayname;
    // The server's session token ("sessiontoken"); empty from a server that
    // answers none, and then no token is sent.
    QByteArray sessionToken;
    // The server's "mustchangepwd": the log-in was made with an empty (reset)
    // password, and the session may do nothing but set a new one.
    bool passwordChangeOnly = false;
};

// Reads a reply for the given mode. A change of operator or account set that
// the server accepts without rights (myresult 1) is refused: the new operator
// must never work with the previous operator's rights.
LoginOutcome ReadLoginReply(const core::ServerReply &reply, int mode);

// Sends the request and reads the reply.
LoginOutcome PostLogin(core::HttpClient &client, const QString &baseUrl, const LoginRequestInput &input);

} // namespace shell
