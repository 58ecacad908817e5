// Statistics, grid layouts, files, the start page's counters, refresh and backup.

#include "ServerFixture.h"

#include "FileStore.h"
#include "Numbering.h"
#include "SqlFunctions.h"

#include <fstream>

namespace servertest {
namespace {

// Checks reports, grid layouts, file reads, backup and start page figures through posted requests,
// then calls the numbering, date and command line functions directly. In the posted tests an empty
// msg means success, and result tables are unpacked from datacontent into rows whose cells are
// compared as text. Steps inside a test build on each other: a layout is saved before it is copied
// or deleted, and a backup is made before it is fetched. The direct tests at the end use no
// fixture and depend on neither the database nor the current date.
class OtherMethods : public ServerFixture
{
protected:
    // For a summary, reportflag 1, c1 is the filter, c2 the selected expression and c3 the group
    // expression. The detail report, reportflag 0, leaves c2 and c3 empty. Requests go out as
    // operator 2 with no dates set.
    std::string reportBody(int reportflag, const std::string &c1, const std::string &c2, const std::string &c3,
                           const std::string &sort)
    {
        Json body = Json::object();
        body["loginflag"] = "0";
        body["accountid"] = 1;
        body["opid"] = 2;
        body["modalflag"] = 0;
        body["reportflag"] = reportflag;
        body["dateflag"] = 0;
        body["startdate"] = "";
        body["enddate"] = "";
        body["condition1"] = c1;
        body["condition2"] = c2;
        body["condition3"] = c3;
        body["sort"] = sort;
        return body.dump(-1, ' ', true);
    }
};

TEST_F(OtherMethods, DetailReportGivesTheLinesWithTheirBill)
{
    // The price history of one product for one customer.
    const Json r = post("RE_Report", reportBody(0, " 1=1 and b.companyid=1 and a.tablecode='CP00001'", "", "",
                                                "b.billdate desc,a.tablecode asc"));
    const Rows rows = rowsOf(r["datacontent"]);
    // An assertion that stops the test, since the checks below read row 0.
    ASSERT_EQ(rows.rows.size(), 1u);
    for (const char *col : {"billdate", "billcode", "kh_name", "billstate", "billsource", "qty", "price", "amt",
                            "by_companyname", "saledetailid", "tablecode"})
        EXPECT_NE(rows.column(col), -1) << col;
    EXPECT_EQ(rows.at(0, "qty"), "120");
    // No duplicate column names.
    std::set<std::string> names(rows.columns.begin(), rows.columns.end());
    // The set folds equal names together, so it would be smaller than the column list if the line
    // and its bill both delivered a column of the same name.
    EXPECT_EQ(names.size(), rows.columns.size());
}

TEST_F(OtherMethods, SummaryReportGroupsByTheExpressionItIsSent)
{
    const Json plain = post("RE_Report", reportBody(1, "1=1 and b.billstate<>2", "b.skfs_name", "b.skfs_name", "by_name asc"));
    const Rows rows = rowsOf(plain["datacontent"]);
    // The filter leaves one value of skfs_name, so there is one group. The expression is sent
    // without an alias, and the server itself has to name the result by_name.
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.at(0, "by_name"), "现金");
    EXPECT_EQ(rows.at(0, "billcnt"), "6");
    // The by_date column is expected even though this report is not split by month.
    EXPECT_NE(rows.column("by_date"), -1);
    const Json byMonth = post("RE_Report",
                              reportBody(1, "1=1", "convert(nvarchar(7),b.billdate,120) as by_date,a.name",
                                         "convert(nvarchar(7),b.billdate,120),a.name", "by_date desc,by_name asc"));
    const Rows months = rowsOf(byMonth["datacontent"]);
    ASSERT_FALSE(months.rows.empty());
    // The expression cuts a date such as 2023-09-01 to its first seven characters, 2023-09, which
    // puts the dash at index 4.
    EXPECT_EQ(months.at(0, "by_date").size(), 7u);
    EXPECT_EQ(months.at(0, "by_date")[4], '-');
}

TEST_F(OtherMethods, SummaryTotalsOnlyByTheStatisticTypesColumns)
{
    // Every listed column, plain and split by month, in any letter case and spacing.
    for (const std::string column : {"a.tablecode", "a.name", "b.by_companyname", "b.zg_name", "b.kj_name",
                                     "b.skr_name", "b.ywy_name", "b.department_name", "B.SKFS_NAME",
                                     "convert(nvarchar(7), b.billdate, 120)"}) {
        EXPECT_EQ(msg("RE_Report", reportBody(1, "1=1", column, column, "by_name asc")), "") << column;
        // Only the select carries the alias by_date, because a group expression takes none. The
        // server has to see the two sides as equal in spite of it.
        EXPECT_EQ(msg("RE_Report", reportBody(1, "1=1", "convert(nvarchar(7),b.billdate,120) as by_date," + column,
                                              "convert(nvarchar(7),b.billdate,120)," + column,
                                              "by_date desc,by_name asc")),
                  "")
            << column;
    }
    // Anything else is refused: other columns, other expressions, a select
    // that does not match its group, the month on one side only.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"b.billcode", "b.billcode"},
        {"a.amt", "a.amt"},
        {"(select max(pwd) from aa_staff)", "(select max(pwd) from aa_staff)"},
        {"a.tablecode", "a.name"},
        {"convert(nvarchar(7),b.billdate,120) as by_date,a.name", "a.name"},
        {"a.name", "convert(nvarchar(7),b.billdate,120),a.name"},
        {"a.name,b.zg_name", "a.name,b.zg_name"},
    };
    // Matching select and group texts are not enough: a.amt and the sub-select equal their own
    // group but are not among the allowed columns. The last pair fails although both columns are
    // allowed singly, since only the month may stand beside another column.
    for (const auto &[select, group] : refused)
        EXPECT_EQ(msg("RE_Report", reportBody(1, "1=1", select, group, "by_name asc")), "不支持的统计类型！")
            << select;
}

TEST_F(OtherMethods, GridLayoutsAreReplacedAndCopiedPerOperator)
{
    const std::string save = Ascii("{" + head(1, 2) +
        R"~(,"gridname":"客户目录主项","rowcnt":2,"fldname":"staffid,gridname,m_colno,m_showflag,m_colcaption,m_colwidth","insertdata0":["2,'客户目录主项',1,1,'客户''名称',120"],"insertdata1":["1,'别人的表格',2,0,'电话',80"]})~");
    // The second row names staff 1 and another grid on purpose. The joined check reads row count,
    // lowest and highest staffid, so 2/2/2 means both rows were stored for operator 2.
    EXPECT_EQ(post("XT_ColCfg", save)["msg"], "");
    // The rows are the sender's and this grid's, whatever the values said.
    EXPECT_EQ(scalar("SELECT count(*) || '/' || min(staffid) || '/' || max(staffid) FROM aa_stafflvcfg WHERE gridname='客户目录主项'"), "2/2/2");
    // The doubled quote in the sent value is the SQL escape for a single one, and one is what must
    // be stored.
    EXPECT_EQ(scalar("SELECT m_colcaption FROM aa_stafflvcfg WHERE staffid=2 AND m_colno=1"), "客户'名称");
    EXPECT_EQ(post("XT_ColCfg", save)["msg"], "");
    // Saving the same layout again must leave 2 rows. A count of 4 would mean the rows were added
    // instead of replaced.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_stafflvcfg WHERE staffid=2"), "2");

    // The administrator copies one operator's layouts onto others.
    const std::string copy = Ascii("{" + head(1, 1) + R"~(,"gridname":"客户目录主项","souid":2,"rowcnt":2,"insertdata0":["1"],"insertdata1":["3"]})~");
    EXPECT_EQ(post("XT_ColCopy", copy)["msg"], "");
    // Two layout rows copied from operator 2 to each of the operators 1 and 3 make 4.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_stafflvcfg WHERE staffid IN (1,3) AND gridname='客户目录主项'"), "4");

    // Restoring the defaults deletes only one's own rows.
    EXPECT_EQ(post("AA_Delete1", Ascii("{" + head(1, 2) + R"~(,"tbname":"aa_stafflvcfg","condition":" staffid=1 and gridname='客户目录主项'"})~"))["msg"], "");
    // Operator 2 asked for staff 1's rows to be deleted and got an empty msg, yet both rows are
    // still there. An empty msg therefore does not prove that the rows named were removed.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_stafflvcfg WHERE staffid=1"), "2");
    EXPECT_EQ(post("AA_Delete1", Ascii("{" + head(1, 2) + R"~(,"tbname":"aa_stafflvcfg","condition":" staffid=2 and gridname='客户目录主项'"})~"))["msg"], "");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_stafflvcfg WHERE staffid=2"), "0");
    // Nothing saved yet is no failure either.
    EXPECT_EQ(post("AA_Delete1", Ascii("{" + head(1, 2) + R"~(,"tbname":"aa_stafflvcfg","condition":" staffid=2 and gridname='客户目录主项'"})~"))["msg"], "");
}

TEST_F(OtherMethods, FilesComeOnlyFromTheStore)
{
    const std::filesystem::path store = m_options.dataFolder + "/files";
    // Files asked for with fileflag 2 are found in print, those with fileflag 1 in attach.
    std::filesystem::create_directories(store / "print");
    std::filesystem::create_directories(store / "attach");
    server::FileStore::write(store / "print" / "ss_receipt_y1.fr3", "template-bytes");
    server::FileStore::write(store / "attach" / "s_{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg", "thumb");
    const Json tpl = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"2","fileuid":"ss_receipt_y1.fr3"})");
    EXPECT_EQ(tpl["msg"], "");
    // File contents travel as base64 inside the JSON and must be decoded before comparing.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(tpl["filecontent"])).toStdString(), "template-bytes");
    const Json pic = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"1","fileuid":"s_{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg"})");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(pic["filecontent"])).toStdString(), "thumb");
    // A file that is not there is an empty content, not an error.
    const Json none = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"1","fileuid":"s_{00000000-0000-0000-0000-000000000000}.jpg"})");
    EXPECT_EQ(none["msg"], "");
    EXPECT_EQ(none["filecontent"], "");
    // The four backslashes are halved twice, once by the C++ literal and once by the JSON parser,
    // so the server sees a\b with a single backslash.
    for (const char *bad : {"../system.db", "..", "print/../../system.db", "/etc/passwd", ".hidden", "a\\\\b", "C:x"}) {
        const Json r = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"2","fileuid":")" + bad + R"("})");
        EXPECT_NE(r["msg"], "") << bad;
        // A refused name gives no filecontent key at all, unlike the missing file above, whose key
        // is there but empty.
        EXPECT_FALSE(r.contains("filecontent")) << bad;
    }
}

TEST_F(OtherMethods, FilesInTheAttachmentFolderThatNoAttachmentNamesAreRefused)
{
    const std::filesystem::path attach = m_options.dataFolder + "/files/attach";
    std::filesystem::create_directories(attach);
    // These three files really exist, so their refusal below cannot come from a missing file.
    server::FileStore::write(attach / "s_goods-9.png", "small");
    server::FileStore::write(attach / "odd name.png", "odd");
    server::FileStore::write(attach / "two.dots.png", "odd");
    for (const char *bad : {"s_goods-9.png", "odd name.png", "two.dots.png", "s_", "s_.png", "noext",
                            "../attach/s_goods-9.png", "s_goods-9.png/", "%2e%2e.png", "s_goods-9.png\\x"}) {
        const Json r = post("AA_GetFile", "{" + head(1, 2) + R"(,"fileflag":"1","fileuid":")" + bad + R"("})");
        EXPECT_NE(r["msg"], "") << bad;
        EXPECT_FALSE(r.contains("filecontent")) << bad;
    }
}

TEST_F(OtherMethods, BackupIsMadeAndOnlyAnAdministratorDownloadsIt)
{
    // 张三 lacks the backup right.
    EXPECT_NE(post("XT_BakMyData", Ascii("{" + head(1, 2) + R"(,"op":"张三"})"))["msg"], "");
    const Json r = post("XT_BakMyData", Ascii("{" + head(1, 1) + R"(,"op":"管理员"})"));
    ASSERT_EQ(r["msg"], "");
    // The reply gives the backup's path on the server's disk. Test and server share that disk, so
    // the file can be inspected directly.
    const std::string file = r["backfile"];
    ASSERT_TRUE(std::filesystem::exists(file));
    // It holds the password hashes: the server's user alone reads it.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Built as an object, so that characters in the path are escaped correctly. fileflag 0 asks
    // for a backup by the path that the server returned.
    Json get = Json::object();
    get["loginflag"] = "0";
    get["accountid"] = 1;
    get["opid"] = 2;
    get["fileflag"] = "0";
    get["fileuid"] = file;
    EXPECT_EQ(post("AA_GetFile", get.dump())["msg"], "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    // Nothing but the operator changes, so the different outcome is due to the rights alone.
    get["opid"] = 1;
    const Json got = post("AA_GetFile", get.dump());
    EXPECT_EQ(got["msg"], "");
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(got["filecontent"]));
    // Every SQLite 3 database file begins with this text, so the content is a database and not an
    // error page or an empty file.
    EXPECT_TRUE(bytes.startsWith("SQLite format 3"));
    // Equal sizes show that the download was not cut short. The cast avoids comparing a signed
    // with an unsigned number.
    EXPECT_EQ(static_cast<uintmax_t>(bytes.size()), std::filesystem::file_size(file));
}

TEST_F(OtherMethods, StartPageCounters)
{
    const Json warn = post("PR_Warn", "{" + head(1, 2) + "}");
    const Rows templates = rowsOf(warn["datacontent"]);
    ASSERT_EQ(templates.rows.size(), 2u);
    // Comparing whole lists also fixes the order and the letter case of the columns.
    EXPECT_EQ(templates.columns,
              (std::vector<std::string>{"stylename", "DefaultName", "MydefineName", "PrintFile", "curno", "flag1",
                                        "flag2", "qty", "defaultstyle", "remark", "postop", "postaccountid",
                                        "postdatetime"}));
    EXPECT_EQ(templates.at(0, "PrintFile"), "ss_receipt_y1-demo.fr3");
    const Json totals = post("XT_Warn", "{" + head(1, 2) + "}");
    const Rows t = rowsOf(totals["datacontent"]);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"d_totalamt", "d_billcnt", "m_totalamt", "m_billcnt"}));
    // Two waiting receipts today: 120 x 2.5 + 150 and 2 x 125 + 10 x 2.5.
    EXPECT_EQ(t.at(0, "d_billcnt"), "2");
    // The first receipt comes to 300 + 150 = 450 and the second to 250 + 25 = 275, together 725.
    // The cell is text, so 725.00 would fail.
    EXPECT_EQ(t.at(0, "d_totalamt"), "725");
    EXPECT_EQ(post("XT_Refresh", "{" + head(1, 2) + R"(,"refreshflag":2})")["msg"], "");
}

TEST(Numbering, PatternsOfTheRules)
{
    // A fixed day keeps the expected prefixes independent of the date of the run.
    const server::SqlFunctions::DateTime day{2023, 9, 1, 0, 0, 0};
    struct Case
    {
        std::string mark, type, sep, start;
        bool dateSep;
        std::string prefix;
        int width;
    };
    // The prefix is the mark, the separator, the date parts in the order the type names, and the
    // separator again. The flag also puts the separator between the date parts, giving 2023-09-01
    // instead of 20230901. The types 自定义 and 别的 add no date. The width follows the length of the
    // start text, 001 giving 3, but the last case expects 4 for a start of 1.
    const std::vector<Case> cases = {
        {"SK", "年月日", "-", "0001", false, "SK-20230901-", 4},
        {"SK", "年月日", "-", "0001", true, "SK-2023-09-01-", 4},
        {"SK", "年月日", "", "0001", false, "SK20230901", 4},
        {"SK", "年", "-", "001", true, "SK-2023-", 3},
        {"SK", "月日年", ".", "01", true, "SK.09.01.2023.", 2},
        {"CP", "自定义", "", "00001", false, "CP", 5},
        {"CP", "别的", "-", "1", false, "CP-", 4},
    };
    for (const Case &c : cases) {
        const auto p = server::Numbering::pattern(c.mark, c.type, c.sep, c.start, c.dateSep, false, day);
        EXPECT_EQ(p.prefix, c.prefix) << c.type;
        EXPECT_EQ(p.width, c.width) << c.type;
    }
    // With the sixth argument true, the series is the mark and separator without any date.
    EXPECT_EQ(server::Numbering::pattern("SK", "年月日", "-", "0001", false, true, day).series, "SK-");
}

TEST(SqlFunctionsTest, DateDifferencesCountBoundaries)
{
    const auto a = *server::SqlFunctions::parse("2023-12-31 23:59:59");
    const auto b = *server::SqlFunctions::parse("2024-01-01");
    // The two times are one second apart, yet each unit counts 1, because the number of calendar
    // borders crossed is counted and not the time elapsed.
    EXPECT_EQ(*server::SqlFunctions::dateDiff("day", a, b), 1);
    EXPECT_EQ(*server::SqlFunctions::dateDiff("month", a, b), 1);
    EXPECT_EQ(*server::SqlFunctions::dateDiff("year", a, b), 1);
    EXPECT_EQ(*server::SqlFunctions::dateDiff("quarter", a, b), 1);
    // A single day apart but in different weeks, so a week starts on Sunday here.
    EXPECT_EQ(*server::SqlFunctions::dateDiff("week", *server::SqlFunctions::parse("2023-09-02"),
                                               *server::SqlFunctions::parse("2023-09-03")),
              1); // Saturday to Sunday
    EXPECT_FALSE(server::SqlFunctions::parse("2023-13-01").has_value());
    // An unknown unit gives no value, which a caller can tell apart from a difference of 0.
    EXPECT_FALSE(server::SqlFunctions::dateDiff("fortnight", a, b).has_value());
}

TEST(SqlFunctionsTest, DateTextsParseInTheirFormsOnly)
{
    struct Case
    {
        std::string_view text;
        bool ok;
        // The refused texts leave these out, so they are zero and are not read.
        int year, month, day, hour, minute, second;
    };
    // A one-digit hour is accepted while a one-digit month is not. A missing time or missing
    // seconds become 0, and a fraction of a second is dropped. A time needs at least hour and
    // minute, and neither leading blanks nor trailing characters are allowed.
    const Case cases[] = {
        {"2023-09-01", true, 2023, 9, 1, 0, 0, 0},
        {"2023-09-01 14:30:05", true, 2023, 9, 1, 14, 30, 5},
        {"2023-09-01T14:30", true, 2023, 9, 1, 14, 30, 0},
        {"2023-09-01 14:30:05.123", true, 2023, 9, 1, 14, 30, 5},
        {"2023-09-01 9:05:00", true, 2023, 9, 1, 9, 5, 0},
        {"0001-01-31", true, 1, 1, 31, 0, 0, 0},
        {"2023-9-01", false},
        {"23-09-01", false},
        {"2023/09/01", false},
        {" 2023-09-01", false},
        {"+023-09-01", false},
        {"2023-09-01x", false},
        {"2023-09-01 14", false},
        {"2023-09-01 14:", false},
        {"2023-09-0", false},
        {"2023-00-10", false},
        {"2023-02-32", false},
        {"", false},
    };
    for (const Case &c : cases) {
        // Adds the text under test to a failure message, since the line number is the same for
        // every case.
        SCOPED_TRACE(std::string(c.text));
        const auto dt = server::SqlFunctions::parse(c.text);
        // This stops the whole test on a mismatch, so the code below dereferences dt only when a
        // value was expected and is there.
        ASSERT_EQ(dt.has_value(), c.ok);
        if (!dt)
            continue;
        // Comparing all six parts as one list shows the complete result when a single part is
        // wrong.
        EXPECT_EQ(std::vector<int>({dt->year, dt->month, dt->day, dt->hour, dt->minute, dt->second}),
                  std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}));
    }
    // A view into a longer text ends where the view ends.
    const std::string longer = "2023-09-01 14:30:05";
    // The view covers 2023-09-01 and has no terminator behind it. A parser that read on past its
    // end would find 14:30:05 and return hour 14 instead of 0.
    const auto day = server::SqlFunctions::parse(std::string_view(longer).substr(0, 10));
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(day->hour, 0);
}

TEST(ServerOptionsTest, RemoteListeningNeedsTheExplicitOption)
{
    std::string message;
    bool isError = false;
    auto o = server::ServerOptions::parse({"--data", "d", "--port", "7000", "--verify-code", "x", "--demo"}, message, isError);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->port, 7000);
    EXPECT_EQ(o->verifyCode, "x");
    EXPECT_TRUE(o->demo);
    // No --listen was given, so this is the default: the local machine only.
    EXPECT_EQ(o->listenAddress, "127.0.0.1");
    EXPECT_FALSE(server::ServerOptions::parse({"--listen", "0.0.0.0"}, message, isError).has_value());
    // Both variables are filled by the parse call just before and are shared by all calls, so they
    // must be checked before the next one.
    EXPECT_TRUE(isError);
    EXPECT_NE(message.find("--allow-remote"), std::string::npos);
    EXPECT_TRUE(server::ServerOptions::parse({"--listen", "0.0.0.0", "--allow-remote"}, message, isError).has_value());
    // Ports end at 65535.
    EXPECT_FALSE(server::ServerOptions::parse({"--port", "70000"}, message, isError).has_value());
    EXPECT_FALSE(server::ServerOptions::parse({"--bogus"}, message, isError).has_value());
}

TEST(ServerOptionsTest, SessionIdleMinutes)
{
    std::string message;
    bool isError = false;
    // Without the option a session may idle for 720 minutes, which is 12 hours.
    EXPECT_EQ(server::ServerOptions::parse({}, message, isError)->sessionIdleMinutes, 720);
    EXPECT_EQ(server::ServerOptions::parse({"--session-idle-minutes", "15"}, message, isError)->sessionIdleMinutes, 15);
    // The value must be a whole positive number with nothing behind it: 15m is refused and not
    // read as 15, and 0 is refused as well.
    for (const char *bad : {"0", "-5", "abc", "15m"})
        EXPECT_FALSE(server::ServerOptions::parse({"--session-idle-minutes", bad}, message, isError).has_value()) << bad;
}

} // namespace
} // namespace servertest
