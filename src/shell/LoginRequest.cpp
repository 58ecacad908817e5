/*
 * Turns the log-in input into a JSON body, posts it and maps the reply to a LoginOutcome.
 * PostLogin runs the whole path: BuildLoginBody, the post, the parsing of the envelope, then
 * ReadLoginReply. Nothing here writes to the session; the outcome is handed back for the caller to
 * apply. The number myresult decides the case: 2 or more is a refusal, 1 an acceptance without
 * rights, anything lower an acceptance that must bring the complete rights.
 */
#include "LoginRequest.h"

#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"

namespace shell {

core::JsonBody BuildLoginBody(const LoginRequestInput &input)
{
    core::JsonBody body;
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"));
    body.addNumber(QStringLiteral("accountid"), input.accountId);
    body.addString(QStringLiteral("loginguid"), input.loginguid);
    // Mode 4 goes out as the text "1" and mode 1 as the number 1, so the JSON type alone tells the
    // two apart.
    if (input.mode == LoginChangeAccountSet)
        body.addString(QStringLiteral("loginstatus"), QStringLiteral("1"));
    else
        body.addNumber(QStringLiteral("loginstatus"), input.mode);
    // With operator 5 logged in and 8 chosen, mode 2 sends 5 and 8 as the old and new ids; the
    // other modes send 8 for both.
    body.addNumber(QStringLiteral("oldopid"),
                   input.mode == LoginChangeOperator ? input.currentOperatorId : input.chosenOperatorId);
    body.addNumber(QStringLiteral("newopid"), input.chosenOperatorId);
    body.addString(QStringLiteral("pwd"), input.password);
    body.addString(QStringLiteral("loginclt"), input.loginclt);
    body.addString(QStringLiteral("loginmachine"), input.loginmachine);
    return body;
}

namespace {
// The token as a header may carry it (the characters of a bearer token); a
// reply with anything else, line breaks above all, gives no token.
QByteArray SessionTokenOf(const core::ReplyResult &result)
{
    const QString text = result.text("sessiontoken").value_or(QString());
    static const QByteArray allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~+/=";
    if (text.isEmpty() || text.size() > 512)
        return {};
    // One foreign character drops the whole token instead of being cut out. The range test must
    // come before the cast: U+0141 cut down to a char would be 0x41, an "A", and would pass the
    // list.
    for (const QChar ch : text)
        if (ch.unicode() > 127 || !allowed.contains(static_cast<char>(ch.unicode())))
            return {};
    return text.toLatin1();
}
} // namespace

// The result has three states: loggedIn is unset when the reply is unreadable or incomplete, false
// for a refusal and true for an acceptance. The caller has to tell unset from false.
LoginOutcome ReadLoginReply(const core::ServerReply &reply, int mode)
{
    LoginOutcome outcome;
    const QString defaultMessage = core::TransText(QStringLiteral("登陆错误！"));
    outcome.message = defaultMessage;
    if (!reply.Ok)
        return outcome;
    const core::ReplyResult &result = reply.Result;
    const std::optional<QString> msg = result.text("msg");
    if (!msg)
        return outcome;
    // Set before myresult is looked at, so the server's text is kept even when that number is
    // missing.
    outcome.message = core::TransText(*msg);
    const std::optional<int> myresult = core::IntValue(result, "myresult");
    if (!myresult) {
        if (outcome.message.isEmpty())
            outcome.message = defaultMessage;
        return outcome;
    }
    if (*myresult >= 2) {
        outcome.loggedIn = false;
        return outcome;
    }
    // Taken only with an accepted log-in (below); a refusal keeps none.
    const QByteArray token = SessionTokenOf(result);
    // A missing field counts as 0, which means no forced change.
    const bool passwordChangeOnly = core::IntValue(result, "mustchangepwd").value_or(0) != 0;
    if (*myresult == 1) {
        if (mode == LoginChangeOperator || mode == LoginChangeAccountSet) {
            // Accepting would leave the previous operator's rights in force.
            outcome.loggedIn = false;
            if (outcome.message.isEmpty())
                outcome.message = defaultMessage;
            return outcome;
        }
        outcome.loggedIn = true;
        outcome.sessionToken = token;
        outcome.passwordChangeOnly = passwordChangeOnly;
        return outcome;
    }
    const std::optional<QString> rightname = result.text("rightname");
    const std::optional<QString> rightdetail = result.text("rightdetail");
    const std::optional<int> leavemin = core::IntValue(result, "leavemin");
    const std::optional<int> departmentid = core::IntValue(result, "departmentid");
    const std::optional<QString> departmentname = result.text("departmentname");
    const std::optional<int> printwayid = core::IntValue(result, "printwayid");
    const std::optional<QString> printwayname = result.text("printwayname");
    // The test is for presence, not content: an empty text passes, while one absent field leaves
    // loggedIn unset and rightsRead false.
    if (!rightname || !rightdetail || !leavemin || !departmentid || !departmentname || !printwayid ||
        !printwayname) {
        // A reply broken half-way: nothing of it is taken.
        if (msg->isEmpty())
            outcome.message = defaultMessage;
        return outcome;
    }
    outcome.rightsRead = true;
    outcome.rightname = core::TransText(*rightname);
    outcome.rightdetail = *rightdetail;
    outcome.leavemin = *leavemin;
    outcome.departmentid = *departmentid;
    outcome.departmentname = *departmentname;
    outcome.printwayid = *printwayid;
    outcome.printwayname = *printwayname;
    outcome.sessionToken = token;
    outcome.passwordChangeOnly = passwordChangeOnly;
    outcome.loggedIn = true;
    return outcome;
}

// A failed post is not parsed, yet the default-constructed reply still goes through
// ReadLoginReply, so the caller gets an outcome on this path too.
LoginOutcome PostLogin(core::HttpClient &client, const QString &baseUrl, const LoginRequestInput &input)
{
    const core::HttpResponse response =
        client.post(baseUrl + QStringLiteral("XT_LoginUser/"), BuildLoginBody(input).toBytes());
    core::ServerReply reply;
    if (response.Ok)
        reply = core::ParseReplyEnvelope(response.Body);
    return ReadLoginReply(reply, input.mode);
}

} // namespace shell
