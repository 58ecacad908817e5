// The announcements and the notebook on the server: the author rule, the
// privacy of notes, the read count, and departments kept while staff use them.

#include "ServerFixture.h"

namespace servertest {
namespace {

class OfficeRules : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // 张三 (2) keeps notes and announcements too.
        m_server->database().account(1).exec(
            "INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (2, '0101803'), (2, '0101804'), "
            "(2, '0101805'), (2, '0101903'), (2, '0101904'), (2, '0101905')");
        // A private note of the administrator: 1 shared by 1, 2 private of 张三, 3 private of 1.
        m_server->database().account(1).exec(
            "INSERT INTO oa_note (noteid, title, content, opdate, opid, flag) VALUES (3, '管理员私事', 'x', "
            "'2023-09-03 09:00:00', 1, 1)");
    }
    std::string update(const std::string &table, const std::string &set, const std::string &condition, int opid)
    {
        return msg("AA_Update1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","fldcontent":")" + set +
                                       R"(","checkid":")" + condition + R"(","checkfld":")" + table.substr(3) +
                                       R"(id=0","condition":")" + condition + R"("})"));
    }
    std::string remove(const std::string &table, const std::string &condition, int opid)
    {
        return msg("AA_Delete1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","condition":")" +
                                       condition + R"("})"));
    }
    // The ids a read of the notes gives the operator.
    std::string noteIds(int opid, const std::string &condition = "")
    {
        const Json r = post("AA_GetPackData",
                            Ascii("{" + head(1, opid) + R"(,"flag":0,"tablename":"v_oa_note a","fldname":"*","sort":"noteid asc","curpage":1,"condition":")" +
                                  condition + R"("})"));
        const Rows rows = rowsOf(r.value("datacontent", std::string()));
        std::string ids;
        for (size_t i = 0; i < rows.rows.size(); ++i)
            ids += (ids.empty() ? "" : ",") + rows.at(i, "noteid");
        return ids;
    }
};

TEST_F(OfficeRules, NotesAreReadByTheirAuthorOrWhenShared)
{
    EXPECT_EQ(noteIds(1), "1,3");
    EXPECT_EQ(noteIds(2), "1,2");
    // Whatever the condition asks for.
    EXPECT_EQ(noteIds(1, "noteid=2 or 1=1"), "1,3");
    EXPECT_EQ(noteIds(2, "noteid=3"), "");
}

TEST_F(OfficeRules, OnlyTheAuthorChangesOrDeletes)
{
    struct Case
    {
        const char *table;
        int id;
        int author;
        int reader;
        bool shared;
        bool deleting;
        const char *refusal; // "" when allowed
    };
    const char *notOwnNoteChange = "该记事信息不是由您所新增，不能修改！";
    const char *notOwnNoteDelete = "该记事信息不是由您所新增，不能删除！";
    const Case cases[] = {
        {"oa_note", 1, 1, 2, true, false, notOwnNoteChange},
        {"oa_note", 1, 1, 2, true, true, notOwnNoteDelete},
        // An administrator is an operator like any other here.
        {"oa_note", 2, 2, 1, false, false, notOwnNoteChange},
        {"oa_note", 2, 2, 1, false, true, notOwnNoteDelete},
        {"oa_callboard", 1, 1, 2, true, false, "该公告信息不是由您所新增，不能修改！"},
        {"oa_callboard", 2, 1, 2, true, true, "该公告信息不是由您所新增，不能删除！"},
        {"oa_note", 2, 2, 2, false, false, ""},
        {"oa_note", 3, 1, 1, false, false, ""},
        {"oa_callboard", 1, 1, 1, true, false, ""},
        {"oa_note", 3, 1, 1, false, true, ""},
        {"oa_callboard", 2, 1, 1, true, true, ""},
    };
    for (const Case &c : cases) {
        const std::string key = std::string(c.table).substr(3) + "id=" + std::to_string(c.id);
        const std::string before = snapshot();
        const std::string result = c.deleting ? remove(c.table, key, c.reader)
                                              : update(c.table, "title='改过'", key, c.reader);
        const std::string what = std::string(c.table) + " " + key + " by " + std::to_string(c.reader) +
                                 (c.deleting ? " delete" : " change");
        EXPECT_EQ(result, c.refusal) << what;
        if (*c.refusal)
            EXPECT_EQ(snapshot(), before) << what;
        else if (c.deleting)
            EXPECT_EQ(scalar("SELECT count(*) FROM " + std::string(c.table) + " WHERE " + key), "0") << what;
        else
            EXPECT_EQ(scalar("SELECT title || '/' || updateopid FROM " + std::string(c.table) + " WHERE " + key),
                      "改过/" + std::to_string(c.reader))
                << what;
    }
}

TEST_F(OfficeRules, TheAuthorIsTheRequestsOperatorAndStaysSo)
{
    // A forged author in the values is replaced by the operator of the request.
    const Json r = post("AA_Insert1", Ascii("{" + head(1, 2) + R"(,"tbname":"oa_note","fldname":"title,content,opdate,opid,flag,updatetime,updateopid","fldcontent":"'张三的','内容','2024-01-01 08:00:00',1,1,'2024-01-01 08:00:00',1","condition":"title='张三的'","repeat":"标题","tbid":"noteid","billflag":0,"billid":0,"referbillid":0})"));
    ASSERT_EQ(r.value("msg", std::string("<none>")), "");
    const std::string id = std::to_string(r["mytbid"].get<long long>());
    EXPECT_EQ(scalar("SELECT opid || '/' || updateopid FROM oa_note WHERE noteid=" + id), "2/2");
    // The times are the server's too, on insert and on every change.
    EXPECT_EQ(scalar("SELECT opdate > '2025' AND updatetime > '2025' FROM oa_note WHERE noteid=" + id), "1");
    m_server->database().account(1).exec("UPDATE oa_note SET updatetime='2000-01-01 00:00:00' WHERE noteid=" + id);
    ASSERT_EQ(update("oa_note", "title='改过',updatetime='2001-01-01 00:00:00'", "noteid=" + id, 2), "");
    EXPECT_EQ(scalar("SELECT updatetime > '2025' FROM oa_note WHERE noteid=" + id), "1");
    EXPECT_EQ(noteIds(1).find(id), std::string::npos);
    // The changing operator an editor sends is the request's own, whatever it says.
    EXPECT_EQ(update("oa_note", "title='改了',updatetime='2024-01-02 08:00:00',updateopid=1", "noteid=" + id, 2), "");
    EXPECT_EQ(scalar("SELECT title || '/' || opid || '/' || updateopid FROM oa_note WHERE noteid=" + id), "改了/2/2");
    // Nobody hands a row to another author or sets its count.
    EXPECT_NE(update("oa_note", "opid=1", "noteid=" + id, 2).find("不能修改opid"), std::string::npos);
    EXPECT_NE(update("oa_callboard", "viewcnt=99", "callboardid=1", 1).find("不能修改viewcnt"), std::string::npos);
    // Without the rights nothing is written.
    m_server->database().account(1).exec("DELETE FROM xt_authoritydetail WHERE staffid=2 AND tablecode LIKE '01018%'");
    EXPECT_NE(update("oa_note", "title='再改'", "noteid=" + id, 2).find("您没有此项权限"), std::string::npos);
    EXPECT_NE(remove("oa_note", "noteid=" + id, 2).find("您没有此项权限"), std::string::npos);
}

TEST_F(OfficeRules, AnyOperatorCountsAReading)
{
    m_server->database().account(1).exec("DELETE FROM xt_authoritydetail WHERE staffid=2 AND tablecode LIKE '01019%'");
    EXPECT_EQ(update("oa_callboard", "viewcnt=viewcnt+1", "callboardid=1", 2), "");
    EXPECT_EQ(update("oa_callboard", "viewcnt = viewcnt + 1", "callboardid=1", 1), "");
    EXPECT_EQ(scalar("SELECT viewcnt || '/' || updateopid FROM oa_callboard WHERE callboardid=1"), "2/1");
    // The count is the only thing a reader may write.
    EXPECT_NE(update("oa_callboard", "viewcnt=viewcnt+1,title='x'", "callboardid=1", 2).find("您没有此项权限"),
              std::string::npos);
}

TEST_F(OfficeRules, DepartmentsWithStaffStay)
{
    EXPECT_NE(remove("aa_department", "departmentid=1", 1).find("已有员工"), std::string::npos);
    EXPECT_EQ(remove("aa_department", "departmentid=4", 1), "");
    EXPECT_NE(remove("aa_department", "departmentid=3", 2).find("您没有此项权限"), std::string::npos);
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_department"), "3");
}

} // namespace
} // namespace servertest
