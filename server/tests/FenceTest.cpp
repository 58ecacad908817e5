// The fence around the client's SQL pieces: each refusal is a clean error
// reply, and the database is unchanged afterwards.

#include "ServerFixture.h"

#include "SqlFragment.h"

namespace servertest {
namespace {

// Checks how the server treats pieces of SQL that come from the client, first through real
// requests and then on the translator alone. The request tests send a piece in a field list, sort,
// condition or value, expect an error message, and compare the databases with snapshots taken
// beforehand. The SqlFragment tests call the translation directly and compare its exact output, so
// they also fix its spacing and lower case. Sort texts are translated before they are matched
// against the translated field list.
class Fence : public ServerFixture
{
protected:
    // Builds the body as a JSON object and not by joining text, so quotes and other special
    // characters in a piece are escaped and reach the server's SQL check unchanged. A piece that
    // broke the JSON would be refused for the wrong reason.
    std::string packBody(const std::string &table, const std::string &fields, const std::string &sort,
                         const std::string &condition)
    {
        Json body = Json::object();
        body["loginflag"] = "0";
        body["accountid"] = 1;
        body["opid"] = 1;
        body["flag"] = 0;
        body["tablename"] = table;
        body["fldname"] = fields;
        body["sort"] = sort;
        body["curpage"] = 1;
        body["condition"] = condition;
        // The last argument writes non-ASCII characters as escapes, and -1 keeps the text on one
        // line.
        return body.dump(-1, ' ', true);
    }
};

// One request to be refused; what is the label printed when the expectation fails, as the loop has
// no other sign of which case it was.
struct Refusal
{
    const char *what;
    std::string method;
    std::string body;
};

TEST_F(Fence, EveryPieceOutsideTheFenceIsRefusedAndNothingChanges)
{
    // The common fields without braces, so each hand-written body adds its own after a comma and
    // closes the object.
    const std::string h = head();
    // Each case puts its piece where the client may really send text: a table name, field list,
    // sort, condition, value, detail row or file name. Several are valid SQL by themselves, such
    // as the sub-select on xt_password, so a mere syntax error in the database would not be enough
    // to refuse them. Those with a path ask for files outside the folders meant for them.
    const std::vector<Refusal> cases = {
        {"a second statement in a where text", "AA_GetPackData",
         packBody("aa_unit a", "*", "unitid", "1=1; DELETE FROM aa_unit")},
        {"a second statement in a sort", "AA_GetPackData",
         packBody("aa_unit a", "*", "unitid; DROP TABLE aa_unit", "1=1")},
        {"a comment that hides the rest", "AA_GetPackData", packBody("aa_unit a", "*", "unitid", "1=1 --")},
        {"a write inside a read", "AA_GetPackData",
         packBody("aa_unit a", "*", "unitid", "1=(DELETE FROM aa_unit)")},
        {"a table outside the schema", "AA_GetPackData", packBody("sqlite_master a", "*", "", "")},
        {"the password store", "AA_GetPackData", packBody("xt_password a", "*", "", "")},
        {"the password store in a sub-select", "AA_GetPackData",
         packBody("aa_unit a", "*", "", "exists (select 1 from xt_password p where p.pwdhash like '$%')")},
        {"the schema in a sub-select", "AA_GetPackData",
         packBody("aa_unit a", "(select sql from sqlite_master limit 1) as s", "", "")},
        {"a union into another database's table", "AA_GetPackData",
         packBody("aa_unit a", "name", "", "1=1 union select sql from sqlite_master")},
        {"a function outside the list", "AA_GetPackData",
         packBody("aa_unit a", "load_extension('x')", "", "")},
        {"another function outside the list", "AA_GetPackData", packBody("aa_unit a", "randomblob(9)", "", "")},
        {"a function that builds a huge text", "AA_GetPackData",
         packBody("aa_unit a", "printf('%.*c', 1000000000, 'x')", "", "")},
        {"a quoted identifier", "AA_GetPackData", packBody("aa_unit a", "\"name\"", "", "")},
        {"a parameter", "AA_GetPackData", packBody("aa_unit a", "*", "", "name=?")},
        {"a table name with a join", "AA_GetPackData", packBody("aa_unit a, xt_password b", "*", "", "")},
        {"ATTACH in a where text", "AA_GetPackData",
         packBody("aa_unit a", "*", "", "1=1) ATTACH DATABASE '/tmp/x.db' AS x --")},
        {"ATTACH as a value list", "AA_Insert1",
         "{" + h + R"~(,"tbname":"aa_unit","fldname":"name","fldcontent":"'a'); ATTACH DATABASE '/tmp/x.db' AS x; --","condition":"","repeat":"","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})~"},
        {"PRAGMA in a value", "AA_Insert1",
         "{" + h + R"~(,"tbname":"aa_unit","fldname":"name","fldcontent":"(PRAGMA writable_schema=1)","condition":"","repeat":"","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})~"},
        {"a write to another table from a value", "AA_Insert1",
         "{" + h + R"~(,"tbname":"aa_unit","fldname":"name","fldcontent":"(select 1 from (delete from aa_color))","condition":"","repeat":"","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})~"},
        {"an insert into a table the method may not write", "AA_Insert1",
         "{" + h + R"~(,"tbname":"xt_authoritydetail","fldname":"staffid,tablecode","fldcontent":"2,'0102403'","condition":"","repeat":"","tbid":"authoritydetailid","billflag":0,"billid":0,"referbillid":0})~"},
        {"an update of the rights", "AA_Update1",
         "{" + h + R"~(,"tbname":"xt_password","fldcontent":"pwdhash=''","checkid":"","checkfld":"","condition":"staffid=1"})~"},
        {"an update without a condition", "AA_Update1",
         "{" + h + R"~(,"tbname":"aa_unit","fldcontent":"name='x'","checkid":"","checkfld":"","condition":""})~"},
        {"a delete without a condition", "AA_Delete1", "{" + h + R"~(,"tbname":"aa_unit","condition":""})~"},
        {"a delete of a table not in the schema", "AA_Delete1",
         "{" + h + R"~(,"tbname":"sqlite_master","condition":"1=1"})~"},
        {"an update that reaches a second table", "AA_Update1",
         "{" + h + R"~(,"tbname":"aa_unit","fldcontent":"name=(select name from aa_color limit 1)","checkid":"","checkfld":"","condition":"1=1) OR (1=1"})~"},
        {"a detail row of another table", "AA_EditBill",
         "{" + h + R"~(,"modalflag":"1","billflag":"0","updateflag":"0","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"aa_goods","insertcnt0":0,"editcnt0":0,"delcnt0":1,"deldata0":["goodsid=1"]})~"},
        {"a detail delete with a condition of its own", "AA_EditBill",
         "{" + h + R"~(,"modalflag":"1","billflag":"0","updateflag":"0","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":1,"deldata0":["saledetailid=1 or 1=1"]})~"},
        {"a detail row that moves to another bill", "AA_EditBill",
         "{" + h + R"~(,"modalflag":"1","billflag":"0","updateflag":"0","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":1,"editdata0":["saleid=2,qty=9","saledetailid=1","saledetailid=0","saledetailid=1"],"delcnt0":0})~"},
        {"a path in a file name", "AA_GetFile", "{" + h + R"~(,"fileflag":"2","fileuid":"../system.db"})~"},
        {"an absolute path in a file name", "AA_GetFile", "{" + h + R"~(,"fileflag":"1","fileuid":"/etc/passwd"})~"},
        {"a backup path outside the backup folder", "AA_GetFile",
         "{" + h + R"~(,"fileflag":"0","fileuid":"/etc/passwd"})~"},
    };
    // Both snapshots must be taken before the first request, as they are the measure for
    // everything after it.
    const std::string before = snapshot(1);
    const std::string systemBefore = snapshot(0);
    for (const Refusal &c : cases) {
        const Json r = post(c.method, Ascii(c.body));
        // Without msg the reply is not the clean error that is wanted, and the lookup below would
        // only add the key.
        ASSERT_TRUE(r.contains("msg")) << c.what;
        EXPECT_NE(r["msg"], "") << c.what;
        // An empty datacontent beside the error is accepted; what must not come back is content.
        // The key is tested first so that its value is read only when present.
        EXPECT_FALSE(r.contains("datacontent") && !r["datacontent"].get<std::string>().empty()) << c.what;
        EXPECT_FALSE(r.contains("filecontent") && !r["filecontent"].get<std::string>().empty()) << c.what;
    }
    // Compared once after the loop, so a change made by any of the cases shows here, though not
    // which case made it.
    EXPECT_EQ(snapshot(1), before);
    EXPECT_EQ(snapshot(0), systemBefore);
    // The ATTACH pieces name this file. It would lie outside both databases, where the snapshots
    // cannot show it.
    EXPECT_FALSE(std::filesystem::exists("/tmp/x.db"));
}

TEST_F(Fence, AReadThatIsAllowedStillWorksAfterARefusal)
{
    // The refused request comes first on purpose: a statement or transaction left open by it would
    // disturb the read that follows.
    EXPECT_NE(post("AA_GetPackData", packBody("aa_unit a", "*", "", "1=1; DELETE FROM aa_unit"))["msg"], "");
    const Json r = post("AA_GetPackData", packBody("aa_unit a", "*", "unitid asc", "1=1"));
    EXPECT_EQ(r["msg"], "");
    // Six units are still there, so the DELETE in the refused piece did not run either.
    EXPECT_EQ(rowsOf(r["datacontent"]).rows.size(), 6u);
    // And a write after a refused write.
    EXPECT_NE(post("AA_Update1", "{" + head() + R"~(,"tbname":"aa_unit","fldcontent":"name='x'","checkid":"","checkfld":"","condition":""})~")["msg"], "");
    // The same table and column as in the refused update, now with a condition, so the missing
    // condition is what made the difference.
    EXPECT_EQ(post("AA_Update1", Ascii("{" + head() + R"~(,"tbname":"aa_unit","fldcontent":"name='箱'","checkid":"unitid=1","checkfld":"unitid<0","condition":"unitid=1"})~"))["msg"], "");
    // Read from the database itself, because an empty msg alone would not prove that the row was
    // changed.
    EXPECT_EQ(scalar("SELECT name FROM aa_unit WHERE unitid=1"), "箱");
}

// Expected texts include the blanks between the parts, so a change in how the translator joins its
// output fails here even when the SQL means the same.
TEST(SqlFragment, TheDialectIsTranslated)
{
    struct Case
    {
        std::string in, out;
    };
    // A date part such as month becomes a quoted text, since SQLite would take the bare word for a
    // column. The type in convert is split into name and length: nvarchar(20) gives 'nvarchar',20
    // and a type without a length gives 0. Text inside quotes stays as it is, doubled quotes
    // included.
    const std::vector<Case> cases = {
        {"a.name like '%O''Neil%'", "a.name like '%O''Neil%'"},
        {"datediff(month,a.billdate,getdate())=0", "datediff('month', a.billdate, getdate ()) = 0"},
        {"convert(nvarchar(20),a.billdate,23)", "convert_sql('nvarchar',20, a.billdate, 23)"},
        {"convert(nvarchar,a.billdate,120)", "convert_sql('nvarchar',0, a.billdate, 120)"},
        {"isnull(a.x,0)=len(N'abc')", "ifnull (a.x, 0) = length ('abc')"},
        {"a.useflag<>1 and a.id!=2", "a.useflag <> 1 and a.id <> 2"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(server::SqlFragment::translate(c.in), c.out) << c.in;
    // "top 1" has no place in SQLite's field list, so it is taken out of the text and handed back
    // as a number for a limit.
    const auto fields = server::SqlFragment::translateFields("top 1 *");
    EXPECT_EQ(fields.sql, "*");
    // The value is read two lines below, which is allowed only when there is one.
    ASSERT_TRUE(fields.limit.has_value());
    EXPECT_EQ(*fields.limit, 1);
    // These must throw and not be passed on: a statement end, comments, quoted names, parameters,
    // an open quote, brackets that do not match, and characters outside the dialect, among them a
    // control character.
    for (const char *bad : {"1=1;", "a -- b", "a /* b */", "\"x\"", "[x]", "a=?", "'open", "(a", "a)", "x=@y",
                            "a`b", "a#b", "1=1\x01"})
        EXPECT_THROW(server::SqlFragment::translate(bad), std::exception) << bad;
}

// The fields a sort names: named ones only, by a plain word of the sort, in
// the order of the list, with the list's own distinct left to the list.
TEST(SqlFragment, ASortFindsTheNamedFieldsItNames)
{
    // fields and sort are written as a client sends them, named is the expected part of the field
    // list after translation.
    struct Case
    {
        std::string fields, sort, named;
    };
    // For the list "x AS k2, ... AS k1, y AS k3" and the sort "k1, k2 desc" the result has k2
    // first and leaves out k3. A name counts only when it stands alone: x.label, label.x, label(x)
    // and labels give nothing. The comma inside max(a AS b, c) does not split the list, so b is no
    // named field there.
    const std::vector<Case> cases = {
        {"*", "label asc", ""},
        {"companyid, name", "name asc", ""},
        {"a.name AS label", "label asc", "a.name as label"},
        {"a.name AS Label", "LABEL desc", "a.name as label"},
        {"companyid, lower(a.namecode) as label, by_companytype", "a.namecode desc, label asc",
         "lower (a.namecode) as label"},
        {"x AS k2, cast(a.qty as integer) AS k1, y AS k3", "k1, k2 desc", "x as k2, cast (a.qty as integer) as k1"},
        {"isnull(a.x,0) AS v, b AS w", "abs(v) + 1", "ifnull (a.x, 0) as v"},
        {"distinct a.name AS label, b", "label", "a.name as label"},
        {"top 5 a.name AS label", "label", "a.name as label"},
        {"a.name AS 'label', b", "label", "a.name as 'label'"},
        {"a.name AS label", "x.label asc", ""},
        {"a.name AS label", "label.x asc", ""},
        {"a.name AS label", "label(x)", ""},
        {"a.name AS label", "labels asc", ""},
        {"AS label, a.name", "label", ""},
        {"max(a AS b, c)", "b", ""},
    };
    for (const Case &c : cases) {
        // Translation comes first on both sides and lowers the case, which is why "AS Label" is
        // found by "LABEL desc".
        const auto fields = server::SqlFragment::translateFields(c.fields);
        EXPECT_EQ(server::SqlFragment::fieldsNamedBy(fields, server::SqlFragment::translate(c.sort)), c.named)
            << c.fields << " | " << c.sort;
    }
}

} // namespace
} // namespace servertest
