#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace server {

// A log-in with an empty password (the state a reset leaves) may do nothing
// but set a new password: its session answers the own password change and
// the log-out notice, and refuses every other method until a password that
// is not empty has been set through it.
struct PasswordChangeOnly
{
    // The reply key of the log-in that says so: 1 for such a session, else 0.
    static constexpr const char *kReplyKey = "mustchangepwd";

    // Whether a log-in with this (checked) password gets such a session.
    static bool appliesTo(const std::string &password) { return password.empty(); }
    // Writes the reply key, and for such a session the operator's notice as
    // the reply's message.
    static void describe(nlohmann::ordered_json &loginReply, bool changeOnly);
    // Whether such a session is answered the method at all (the password
    // method then still refuses a reset, see refusal()).
    static bool answers(const std::string &method);

    // The refusal of every other request of such a session.
    static std::string refusal();
    // The refusal of an empty new password sent by such a session.
    static std::string emptyPasswordRefusal();
    // The notice of the log-in.
    static std::string notice();
};

} // namespace server
