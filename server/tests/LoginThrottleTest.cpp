// The turns of log-in attempts: an attempt's turn is given back however the
// attempt ends, and is never taken from it while it is being checked.

#include "LoginThrottle.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace servertest {
namespace {

using server::LoginThrottle;
using namespace std::chrono_literals;

// A throttle on a clock the test moves.
struct ThrottleOnTestClock
{
    LoginThrottle throttle;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    ThrottleOnTestClock()
    {
        throttle.setClock([this] { return now; });
    }
    // Wrong passwords for a key, one after another, each in its turn.
    void fail(const LoginThrottle::Key &key, int times)
    {
        for (int i = 0; i < times; ++i) {
            LoginThrottle::Attempt a = throttle.begin(key);
            ASSERT_TRUE(a.admitted());
            a.failed();
        }
    }
};

TEST(LoginThrottle, AnAttemptThatEndsWithoutAnOutcomeGivesItsTurnBack)
{
    ThrottleOnTestClock t;
    const LoginThrottle::Key key{1, 2, "192.0.2.1"};
    {
        LoginThrottle::Attempt a = t.throttle.begin(key);
        ASSERT_TRUE(a.admitted());
    }
    EXPECT_TRUE(t.throttle.begin(key).admitted());

    // After wrong passwords the turn comes back too, and the failures are kept:
    // an error of the server does not start the delays from nothing.
    t.fail(key, 3);
    t.now += 1s;
    {
        LoginThrottle::Attempt a = t.throttle.begin(key);
        ASSERT_TRUE(a.admitted());
    }
    LoginThrottle::Attempt next = t.throttle.begin(key);
    ASSERT_TRUE(next.admitted());
    EXPECT_EQ(next.failed(), 4);

    // A moved attempt takes the turn with it and gives it back when it ends.
    t.now += 2s;
    {
        std::optional<LoginThrottle::Attempt> first;
        first.emplace(t.throttle.begin(key));
        ASSERT_TRUE(first->admitted());
        LoginThrottle::Attempt moved = std::move(*first);
        first.reset();
        EXPECT_FALSE(t.throttle.begin(key).admitted());
    }
    EXPECT_TRUE(t.throttle.begin(key).admitted());
}

TEST(LoginThrottle, AFullTableNeverDropsTheKeyOfAnAttemptBeingChecked)
{
    ThrottleOnTestClock t;
    const LoginThrottle::Key checked{1, 2, "192.0.2.1"};
    // Its delay has passed when its attempt begins: of all keys it has the
    // oldest turn, the first a full table would give up.
    t.fail(checked, 3);
    t.now += 1s;
    LoginThrottle::Attempt attempt = t.throttle.begin(checked);
    ASSERT_TRUE(attempt.admitted());
    // Every other place is taken by a key inside its delay.
    for (size_t i = 1; i < LoginThrottle::kMostEntries; ++i)
        t.fail({1, 1000 + static_cast<int>(i), "192.0.2.2"}, 3);
    // A new key makes room.
    EXPECT_TRUE(t.throttle.begin({1, 99, "192.0.2.3"}).admitted());
    // The attempt still holds its turn, and its failures are counted on.
    EXPECT_FALSE(t.throttle.begin(checked).admitted());
    EXPECT_EQ(attempt.failed(), 4);
}

class LoginThrottleOfTheServer : public ServerFixture
{
protected:
    Json logIn(const std::string &password)
    {
        const std::string body = R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":2,)"
                                 R"("newopid":2,"pwd":")" +
                                 password + R"(","loginclt":"","loginmachine":""})";
        return resultOf(m_server->handle("XT_LoginUser", body, std::string(), -1, "192.0.2.20"));
    }
};

TEST_F(LoginThrottleOfTheServer, ALogInThatFailsOnADatabaseErrorGivesTheOperatorsTurnBack)
{
    execute("ALTER TABLE xt_password RENAME TO xt_password_away");
    const Json failed = logIn("123456");
    EXPECT_NE(failed.value("myresult", ""), "0") << failed.dump();
    // Failed on the database, which a caller who has not logged in is told only as a server fault.
    EXPECT_EQ(failed.value("msg", ""), "服务器内部错误，详细信息已写入服务器日志。") << failed.dump(-1, ' ', true);
    execute("ALTER TABLE xt_password_away RENAME TO xt_password");
    const Json again = logIn("123456");
    EXPECT_EQ(again.value("myresult", ""), "0") << again.dump();
}

} // namespace
} // namespace servertest
