// The exact bodies of the department, announcement and note saves; an update
// sends only what changed, and nothing when nothing did.
#include "shell/Shell2TestEnv.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "office/OfficeRules.h"

#include <gtest/gtest.h>

using namespace shell2test;
using Json = nlohmann::ordered_json;

namespace
{

// The bodies one save sent.
template <typename Save> std::vector<Json> Sent(ServerEnv &env, Save &&save)
{
    // Drops whatever the server recorded earlier, so the result holds the bodies of this save
    // alone, in the order they arrived.
    env.server.clearRequests();
    core::HttpClient client;
    core::MemTable readBack;
    save(client, readBack);
    std::vector<Json> bodies;
    // Parsing into ordered_json keeps the keys in the order they were sent, which the dump
    // comparison below depends on.
    for (const auto &r : env.server.requests())
        bodies.push_back(Json::parse(r.Body));
    return bodies;
}

// Text that does not fit the pattern gives an invalid QDateTime, so callers must write the full
// date and time including seconds.
QDateTime At(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

TEST(OfficeRequests, DepartmentInsertAndChangeOnlyUpdates)
{
    ServerEnv env;
    // The apostrophes test the quoting, the missing remark must still be sent as '', and the final
    // true must become useflag 1.
    const office::Department d{QStringLiteral("客'服部"), QStringLiteral("KFB"), QStringLiteral("王'五"),
                               QStringLiteral("KF"), QString(), true};
    auto sent = Sent(env, [&](core::HttpClient &c, core::MemTable &t) {
        office::SaveDepartment(c, t, core::SaveMode::SaveAndNew, d, {}, 0);
    });
    // front() on an empty vector is undefined, so the test stops here if nothing was sent. More
    // than one body is allowed; the first is the one compared.
    ASSERT_GE(sent.size(), 1u);
    // Built in the order of the sent keys, since dump() compares order and type as well: loginflag
    // is the string "0", but billflag the number 0.
    Json expected;
    expected["loginflag"] = "0";
    expected["accountid"] = env.session->accountid;
    expected["opid"] = env.session->opid;
    expected["tbname"] = "aa_department";
    expected["fldname"] = "name,namecode,controller,billmark,remark,useflag";
    // An apostrophe inside a value is doubled, so 客'服部 becomes '客''服部'.
    expected["fldcontent"] = "'客''服部','KFB','王''五','KF','',1";
    expected["condition"] = "name='客''服部'";
    expected["repeat"] = "名称";
    expected["tbid"] = "departmentid";
    expected["billflag"] = 0;
    expected["billid"] = 0;
    expected["referbillid"] = 0;
    EXPECT_EQ(sent.front().dump(), expected.dump());

    office::Department remark = d;
    remark.remark = QStringLiteral("备'注");
    // `remark` is the typed record and `d` the stored one; the update is made from their
    // difference.
    sent = Sent(env, [&](core::HttpClient &c, core::MemTable &t) {
        office::SaveDepartment(c, t, core::SaveMode::UpdateAndClose, remark, d, 4);
    });
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent.front()["fldcontent"], "remark='备''注'");
    // With the name unchanged there is no new name to check for duplicates, so the id comparison
    // takes its place; the renamed department below sends name='新部' instead.
    EXPECT_EQ(sent.front()["checkfld"], "departmentid<0");
    EXPECT_EQ(sent.front()["condition"], "departmentid=4");
    office::Department renamed = d;
    renamed.name = QStringLiteral("新部");
    EXPECT_EQ(office::DepartmentUpdate(renamed, d).checkField, QStringLiteral("name='新部'"));

    // Declared outside the lambda because Sent returns only the bodies and the save's own result
    // is checked too.
    core::SaveResult result;
    sent = Sent(env, [&](core::HttpClient &c, core::MemTable &t) {
        result = office::SaveDepartment(c, t, core::SaveMode::UpdateAndClose, d, d, 4);
    });
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(result.kind, core::SaveResult::NothingChanged);
}

TEST(OfficeRequests, AnnouncementBodiesWithDateTimesInOneForm)
{
    const office::Announcement a{QStringLiteral("通'知"), QStringLiteral("内'容"), At("2024-03-01 08:00:00"),
                                 At("2024-03-31 18:30:00")};
    // The one time fills both opdate and updatetime, and the one operator id 7 both opid and
    // updateopid.
    const office::InsertRequest insert = office::AnnouncementInsert(a, QStringLiteral("2024-02-28 09:00:00"), 7);
    EXPECT_EQ(insert.columns, QStringLiteral("title,content,opdate,opid,startdate,enddate,updatetime,updateopid"));
    EXPECT_EQ(insert.values, QStringLiteral("'通''知','内''容','2024-02-28 09:00:00',7,'2024-03-01 08:00:00',"
                                            "'2024-03-31 18:30:00','2024-02-28 09:00:00',7"));
    EXPECT_EQ(insert.condition, QStringLiteral("title='通''知'"));

    struct Case {
        const char *what;
        std::function<void(office::Announcement &)> change;
        const char *set;
        const char *check;
    };
    // Only a changed title puts the title into the check; the other cases send callboardid<0. The
    // end case also shows that midnight is written out as 00:00:00 and not shortened to a date.
    const Case cases[] = {
        {"content", [](office::Announcement &x) { x.content = QStringLiteral("新"); },
         "content='新',updatetime='2024-03-02 10:00:00',updateopid=7", "callboardid<0"},
        {"end", [](office::Announcement &x) { x.end = At("2024-04-30 00:00:00"); },
         "enddate='2024-04-30 00:00:00',updatetime='2024-03-02 10:00:00',updateopid=7", "callboardid<0"},
        {"title", [](office::Announcement &x) { x.title = QStringLiteral("新'题"); },
         "title='新''题',updatetime='2024-03-02 10:00:00',updateopid=7", "title='新''题'"},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy, so that changes do not add up and every set list
        // holds one field and the stamp.
        office::Announcement typed = a;
        c.change(typed);
        const office::UpdateRequest r = office::AnnouncementUpdate(typed, a, QStringLiteral("2024-03-02 10:00:00"), 7);
        EXPECT_FALSE(r.nothingChanged) << c.what;
        EXPECT_EQ(r.setList, QString::fromUtf8(c.set)) << c.what;
        EXPECT_EQ(r.checkField, QString::fromUtf8(c.check)) << c.what;
    }
    // A new time and operator alone do not count as a change; otherwise an untouched record would
    // be saved each time.
    EXPECT_TRUE(office::AnnouncementUpdate(a, a, QStringLiteral("2024-03-02 10:00:00"), 7).nothingChanged);
}

TEST(OfficeRequests, AnAnnouncementNeedsEveryFieldAndAnEndAfterItsStart)
{
    // Start and end are equal here and still accepted. The last case moves the end one second
    // earlier, to 07:59:59, and is refused, which fixes the limit on both sides.
    const office::Announcement ok{QStringLiteral("t"), QStringLiteral("c"), At("2024-03-01 08:00:00"),
                                  At("2024-03-01 08:00:00")};
    EXPECT_FALSE(office::AnnouncementProblem(ok));
    struct Case {
        std::function<void(office::Announcement &)> change;
        const char16_t *message;
    };
    const Case cases[] = {
        {[](office::Announcement &x) { x.title.clear(); }, u"标题不能为空，请重新输入！"},
        {[](office::Announcement &x) { x.start = {}; }, u"起始时间不能为空，请重新输入！"},
        {[](office::Announcement &x) { x.end = {}; }, u"截止时间不能为空，请重新输入！"},
        {[](office::Announcement &x) { x.content.clear(); }, u"内容不能为空，请重新输入！"},
        {[](office::Announcement &x) { x.end = At("2024-03-01 07:59:59"); }, u"截止时间不能早于起始时间，请重新输入！"},
    };
    for (const Case &c : cases) {
        office::Announcement a = ok;
        c.change(a);
        // An announcement wrongly accepted gives an empty string here, so the comparison fails
        // without reading an empty optional.
        EXPECT_EQ(office::AnnouncementProblem(a).value_or(QString()), QString::fromUtf16(c.message));
    }
}

TEST(OfficeRequests, NoteBodiesAndThePrivateFlag)
{
    const office::Note n{QStringLiteral("记'事"), QStringLiteral("内容"), true};
    const office::InsertRequest insert = office::NoteInsert(n, QStringLiteral("2024-02-28 09:00:00"), 7);
    EXPECT_EQ(insert.columns, QStringLiteral("title,content,opdate,opid,flag,updatetime,updateopid"));
    // "私有" ticked stores 1: private.
    EXPECT_EQ(insert.values,
              QStringLiteral("'记''事','内容','2024-02-28 09:00:00',7,1,'2024-02-28 09:00:00',7"));
    EXPECT_EQ(insert.condition, QStringLiteral("title='记''事'"));
    office::Note shared = n;
    shared.isPrivate = false;
    // Only the flag differs, so neither title nor content is in the set list.
    const office::UpdateRequest r = office::NoteUpdate(shared, n, QStringLiteral("2024-03-02 10:00:00"), 7);
    EXPECT_EQ(r.setList, QStringLiteral("flag=0,updatetime='2024-03-02 10:00:00',updateopid=7"));
    EXPECT_EQ(r.checkField, QStringLiteral("noteid<0"));
    EXPECT_TRUE(office::NoteUpdate(n, n, QStringLiteral("2024-03-02 10:00:00"), 7).nothingChanged);
    // An operator sees his own notes whatever their flag, and those of others only when the flag
    // is 0.
    EXPECT_EQ(office::NoteCondition(7), QStringLiteral("(a.opid=7 or a.flag=0)"));
}
