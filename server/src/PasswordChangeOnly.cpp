#include "PasswordChangeOnly.h"

namespace server {

void PasswordChangeOnly::describe(nlohmann::ordered_json &loginReply, bool changeOnly)
{
    loginReply[kReplyKey] = changeOnly ? 1 : 0;
    if (changeOnly)
        loginReply["msg"] = notice();
}

bool PasswordChangeOnly::answers(const std::string &method)
{
    // XT_LoginUser: the log-out notice (a new log-in is answered without a
    // session anyway).
    return method == "XT_LoginPWD" || method == "XT_LoginUser";
}

std::string PasswordChangeOnly::refusal()
{
    return "操作被阻止！\r\n原因：登陆密码为空，只能修改密码！\r\n建议：请先设置新的登陆密码！";
}

std::string PasswordChangeOnly::emptyPasswordRefusal()
{
    return "新密码不能为空，请重新输入！";
}

std::string PasswordChangeOnly::notice()
{
    return "您的登陆密码为空，请先设置新密码（旧密码不填）！";
}

} // namespace server
