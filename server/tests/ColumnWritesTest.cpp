// What the writes of a client's column lists may name and store: only a
// table's own declared columns, never its key under any name, and only values
// that fit their column's kind.

#include "ServerFixture.h"

#include "ColumnKinds.h"

#include <sqlite3.h>

#include <functional>

namespace servertest {
namespace {

using server::ColumnKind;
using server::ColumnKinds;

// The kind is read from the declared type's name, whatever length or precision follows it. "date"
// and "datetime" must be told apart although one begins with the other, and a column declared
// without a type, like a blob, counts as text and so takes any value.
TEST(ColumnKinds, TheDeclaredTypeDecidesTheKind)
{
    const std::vector<std::pair<std::string, ColumnKind>> cases = {
        {"bit", ColumnKind::Flag},          {"int", ColumnKind::Integer},     {"integer", ColumnKind::Integer},
        {"decimal(18,6)", ColumnKind::Number}, {"float", ColumnKind::Number}, {"date", ColumnKind::Date},
        {"datetime", ColumnKind::DateTime}, {"nvarchar(50)", ColumnKind::Text}, {"ntext", ColumnKind::Text},
        {"blob", ColumnKind::Text},         {"", ColumnKind::Text},
    };
    for (const auto &[type, kind] : cases)
        EXPECT_EQ(ColumnKinds::ofDeclaredType(type), kind) << type;
}

TEST(ColumnKinds, OnlyRealDaysAndTimesAreDates)
{
    // Each text is put to both checks. A plain day passes as a date and as a date with time, while
    // a text with a time part passes only the second.
    struct Case
    {
        const char *text;
        bool date, dateTime;
    };
    // The day must exist in its month: 29 February passes in 2024, a leap year, and fails in 2023,
    // and 31 April fails always. Month and day need two digits, and year 0000 is refused. A time
    // needs at least hours and minutes, after a space or a T, and takes up to three digits of
    // fraction: .999 passes and .1234 does not.
    const std::vector<Case> cases = {
        {"2024-02-29", true, true},           {"2023-02-29", false, false},        {"2023-12-31", true, true},
        {"2023-13-01", false, false},         {"2023-04-31", false, false},        {"0000-01-01", false, false},
        {"2023-1-01", false, false},          {"20230101", false, false},          {"", false, false},
        {"2023-09-01 10:00:00", false, true}, {"2023-09-01T10:00", false, true},  {"2023-09-01 23:59:59.999", false, true},
        {"2023-09-01 24:00:00", false, false}, {"2023-09-01 10:60", false, false}, {"2023-09-01 10:00:61", false, false},
        {"2023-09-01 10", false, false},      {"2023-09-01 10:00:00.1234", false, false}, {"x", false, false},
        {"2023-09-01x", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ColumnKinds::isDate(c.text), c.date) << c.text;
        EXPECT_EQ(ColumnKinds::isDateTime(c.text), c.dateTime) << c.text;
    }
}

TEST(ColumnKinds, StoredValuesFitTheirKind)
{
    // Each value as SQLite stores it in a column of that declared type.
    struct Case
    {
        const char *type, *value;
        bool fits;
    };
    // SQLite converts a value by the column's affinity before it is stored, and the check sees the
    // result. In a bit column '1' and 1.0 both become the integer 1, while 'x' stays text and
    // fails. In an nvarchar column 0.5 becomes text and fits. An int is limited to 32 bits, so
    // 2147483647 passes and 2147483648 fails. Null fits an int or a date but not a bit.
    const std::vector<Case> cases = {
        {"bit", "0", true},         {"bit", "1", true},          {"bit", "'1'", true},       {"bit", "1.0", true},
        {"bit", "0.5", false},      {"bit", "'x'", false},       {"bit", "2", false},        {"bit", "-1", false},
        {"bit", "NULL", false},     {"int", "NULL", true},       {"int", "'12'", true},      {"int", "2147483647", true},
        {"int", "-2147483648", true}, {"int", "2147483648", false}, {"int", "1.5", false},   {"int", "''", false},
        {"decimal(18,6)", "1.25", true}, {"decimal(18,6)", "'3'", true}, {"decimal(18,6)", "'abc'", false},
        {"decimal(18,6)", "1e999", false}, {"date", "'2024-02-29'", true}, {"date", "'2024-02-30'", false},
        {"date", "20240229", false}, {"date", "NULL", true},     {"datetime", "'2024-02-29 08:00:00'", true},
        {"datetime", "''", false},  {"nvarchar(5)", "0.5", true},
    };
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const Case &c : cases) {
        // The table is made anew for each case, because the declared type under test belongs to
        // the column.
        sqlite3_exec(db, (std::string("DROP TABLE IF EXISTS t; CREATE TABLE t (v ") + c.type + ")").c_str(), nullptr,
                     nullptr, nullptr);
        sqlite3_stmt *s = nullptr;
        // RETURNING hands back the value from the insert itself, so no second query is needed to
        // read it.
        ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("INSERT INTO t VALUES (") + c.value + ") RETURNING v").c_str(),
                                     -1, &s, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        // The check reads column 0 of the statement's current row, so it has to run after the step
        // and before the statement is finalized.
        EXPECT_EQ(ColumnKinds::fits(ColumnKinds::ofDeclaredType(c.type), s, 0), c.fits) << c.type << " " << c.value;
        // An open statement would keep the table locked and make the DROP TABLE of the next case
        // fail.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
}

// Builds the request bodies of the write methods and returns the server's message, which is empty
// when the write was accepted. The arguments are pasted into the JSON text without escaping, so
// they must not hold double quotes or backslashes. SQL texts in them use single quotes.
class ColumnWrites : public ServerFixture
{
protected:
    // The condition 1=0 in checkfld is true for no row, so a duplicate cannot be the cause of a
    // refusal. What a test gets back then concerns the columns, the values or the rules of the
    // table.
    std::string update(const std::string &table, const std::string &set, const std::string &condition, int opid = 1)
    {
        return msg("AA_Update1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","fldcontent":")" + set +
                                       R"(","checkid":")" + condition + R"(","checkfld":"1=0","condition":")" +
                                       condition + R"("})"));
    }
    // Here condition is the duplicate check and again matches no row. Columns and values are two
    // lists that must agree in order and number.
    std::string insert(const std::string &table, const std::string &columns, const std::string &values)
    {
        return msg("AA_Insert1", Ascii("{" + head() + R"(,"tbname":")" + table + R"(","fldname":")" + columns +
                                       R"(","fldcontent":")" + values + R"(","condition":"1=0","repeat":"记录",)"
                                       R"("tbid":"","billflag":0,"billid":0,"referbillid":0})"));
    }
    // The staff editor's save: an existing member changed, or a new one.
    std::string staffChange(int staff, const std::string &set)
    {
        // The member's id is sent twice, in the condition and as m_tbid, and both must name the
        // same row. With tbcnt 0 no detail change set follows.
        return msg("AA_EditMulit", Ascii("{" + head() + R"(,"updateflag":"2","tbcnt":0,"tbname":"aa_staff","fldname":"",)"
                                                       R"("fldcontent":")" + set + R"(","condition":"staffid=)" +
                                         std::to_string(staff) + R"(","repeat":"员工编号","tbid":"staffid","checkid":"",)"
                                                                 R"("checkfld":"","m_tbid":)" +
                                         std::to_string(staff) + R"(,"billflag":0,"billid":"3","referbillid":"0"})"));
    }
    // A new member has no id yet: m_tbid is 0, and updateflag 1 makes the server read fldname and
    // fldcontent as columns and values. In a change, fldcontent holds assignments and fldname is
    // empty.
    std::string staffAdd(const std::string &columns, const std::string &values)
    {
        return msg("AA_EditMulit", Ascii("{" + head() + R"(,"updateflag":"1","tbcnt":0,"tbname":"aa_staff","fldname":")" +
                                         columns + R"(","fldcontent":")" + values +
                                         R"(","condition":"1=0","repeat":"员工编号","tbid":"staffid","checkid":"",)"
                                         R"("checkfld":"","m_tbid":0,"billflag":0,"billid":"3","referbillid":"0"})"));
    }
    // A product template saved with one detail change set.
    std::string templateSave(const std::string &set, const std::string &details)
    {
        // The details argument is a raw piece of JSON with the counts and data of detail table 0.
        // It must hold all three counts, as noDetails does. The master row is always template 1.
        return msg("AA_EditMulit", Ascii("{" + head() + R"(,"updateflag":"2","tbcnt":1,"tbname":"aa_chargemodal",)"
                                                       R"("fldname":"","fldcontent":")" + set +
                                         R"(","condition":"","repeat":"产品模板","tbid":"chargemodalid","checkid":"",)"
                                         R"("checkfld":"","m_tbid":1,"billflag":"0","billid":"0","referbillid":"0",)"
                                         R"("detailtbname0":"aa_chargemodaldetail",)" + details + "}"));
    }
    // A receipt save: a new one (updateflag 1) or a change of waiting bill 1.
    std::string billSave(int updateflag, const std::string &masterColumns, const std::string &master,
                         const std::string &details)
    {
        // For a new bill masterColumns and master are a column list and its values, and tbid is 0.
        // For a change masterColumns stays empty, master holds assignments, and tbid is 1. The
        // details follow the same form as in templateSave.
        return msg("AA_EditBill", Ascii("{" + head() + R"(,"modalflag":"1","billflag":"0","updateflag":")" +
                                        std::to_string(updateflag) + R"(","tbid":)" + (updateflag == 1 ? "0" : "1") +
                                        R"(,"masterpk":"saleid","masterfldname":")" + masterColumns +
                                        R"(","masterfldcontent":")" + master +
                                        R"(","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"",)"
                                        R"("detailtbname0":"ss_saledetail",)" + details + "}"));
    }
    // The bodies that use this still announce one detail table, so its three counts are sent as
    // zero.
    static std::string noDetails() { return R"("insertcnt0":0,"editcnt0":0,"delcnt0":0)"; }
};

// Every write method that takes column names from the client, with the key of
// its table under its own name and the three names SQLite also gives it.
TEST_F(ColumnWrites, NoWriteNamesAKeyUnderAnyOfItsNames)
{
    // A route sends one otherwise ordinary request with the given name put where a column name
    // belongs. The key is the real key column of the table that the route writes.
    struct Route
    {
        const char *what;
        const char *key;
        std::function<std::string(const std::string &)> write;
    };
    // The place of the tested name varies: first in the unit's column list, last in the
    // customer's, and behind a harmless assignment for the product. A check of the first name
    // alone would let some of these through. The values are unused keys such as 7000, so an
    // accepted write would show in the snapshot.
    const std::vector<Route> routes = {
        {"AA_Insert1 of a unit", "unitid", [&](const std::string &n) { return insert("aa_unit", n + ",name", "9223372036854775807,'单位'"); }},
        {"AA_Insert1 of a customer", "companyid", [&](const std::string &n) { return insert("aa_company", "name," + n, "'客户',7000"); }},
        {"AA_Update1 of the administrator", "staffid", [&](const std::string &n) { return update("aa_staff", n + "=99", "staffid=1"); }},
        {"AA_Update1 of a customer", "companyid", [&](const std::string &n) { return update("aa_company", n + "=5000", "companyid=1"); }},
        {"AA_Update1 of a product", "goodsid", [&](const std::string &n) { return update("aa_goods", "name='改',"  + n + "=7000", "goodsid=1"); }},
        {"AA_EditMulit change of a staff member", "staffid", [&](const std::string &n) { return staffChange(5, n + "=333"); }},
        {"AA_EditMulit new staff member", "staffid", [&](const std::string &n) { return staffAdd("tablecode,name," + n, "'Z1','某人',333"); }},
        {"AA_EditMulit change of a template", "chargemodalid", [&](const std::string &n) { return templateSave(n + "=77", noDetails()); }},
        {"AA_EditMulit new template line", "chargemodaldetailid", [&](const std::string &n) {
             // An inserted line is a group of five strings: columns, values, a condition, an empty
             // text and the key's name. Only the first one carries the tested name; the key in the
             // others is a normal part of the format and must not be what is refused.
             return templateSave("name='物业费模板'", R"("insertcnt0":1,"insertdata0":[")" + n +
                                                           R"(,goodsid,name","99,3,'水费'","chargemodaldetailid=0","","chargemodaldetailid"],"editcnt0":0,"delcnt0":0)");
         }},
        {"AA_EditMulit changed template line", "chargemodaldetailid", [&](const std::string &n) {
             // A changed line is a group of four strings: the assignments and three conditions
             // that find the row by its key. Naming the key in a condition is allowed, assigning
             // it is not.
             return templateSave("name='物业费模板'", R"("insertcnt0":0,"editcnt0":1,"editdata0":[")" + n +
                                                           R"(=99","chargemodaldetailid=1","chargemodaldetailid=0","chargemodaldetailid=1"],"delcnt0":0)");
         }},
        {"AA_EditBill new receipt", "saleid", [&](const std::string &n) {
             return billSave(1, n + ",billdate,kh_name", "777,'2024-01-01','客户'", noDetails());
         }},
        {"AA_EditBill change of a waiting receipt", "saleid", [&](const std::string &n) { return billSave(2, "", n + "=9999", noDetails()); }},
        {"AA_EditBill new receipt line", "saledetailid", [&](const std::string &n) {
             // Both master arguments are empty, so that the line's column list is the only thing
             // left to refuse.
             return billSave(2, "", "", R"("insertcnt0":1,"insertdata0":[")" + n +
                                            R"(,goodsid,name,qty,price,amt","99,1,'项目',1,1,1","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0)");
         }},
        {"AA_EditBill changed receipt line", "saledetailid", [&](const std::string &n) {
             return billSave(2, "", "", R"("insertcnt0":0,"editcnt0":1,"editdata0":[")" + n +
                                            R"(=5000","saledetailid=2","saledetailid=0","saledetailid=2"],"delcnt0":0)");
         }},
        {"AA_EditBill system settings", "accountsetid", [&](const std::string &n) {
             // With modalflag 100 the same method saves the system settings in place of a receipt,
             // so its detail table needs the same check.
             return msg("AA_EditBill", Ascii("{" + head() + R"(,"modalflag":"100","billflag":"0","updateflag":"0","tbid":"0","masterpk":"","masterfldname":"","masterfldcontent":"","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"xt_accountset","insertcnt0":0,"editcnt0":1,"editdata0":[")" +
                                             n + R"(=99","accountsetid=22","accountsetid=0","accountsetid=22"],"delcnt0":0})"));
         }},
        {"AA_Tree1 change of a category", "companytypeid", [&](const std::string &n) {
             // Here keyid names the key rightly, to find category 1, while fldcontent tries to
             // assign it.
             return msg("AA_Tree1", Ascii("{" + head() + R"(,"treeflag":"1","updateflag":"0","tbname":"aa_companytype","fldcontent":")" +
                                          n + R"(=99","checkfld":"","keyid":"companytypeid","tbid":1,"parentid":-1})"));
         }},
        {"XT_ColCfg", "recid", [&](const std::string &n) {
             // Sent by operator 2 with staffid 2 in the row, so that the row is the sender's own
             // and only the added key column is out of place.
             return msg("XT_ColCfg", Ascii("{" + head(1, 2) + R"(,"gridname":"客户目录主项","rowcnt":1,"fldname":"staffid,gridname,m_colno,)" +
                                           n + R"(","insertdata0":["2,'客户目录主项',1,9"]})"));
         }},
        {"AA_PostFile new attachment", "picfileid", [&](const std::string &n) {
             return msg("AA_PostFile", "{" + head() + R"(,"editflag":0,"fileflag":1,"filedata":"eA==","filename":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}.png","fldname":"opid,referbilltype,refermasterid,filename,)" +
                                           n + R"(","fldcontent":"1,0,1,'{6F9619FF-8B86-D011-B42D-00C04FC964FF}.png',7","tbid":0})");
         }},
    };
    for (const Route &route : routes) {
        // SQLite accepts rowid, _rowid_ and oid as names of an integer primary key, and it ignores
        // case in names. A check that compares only with the declared key name, or only in lower
        // case, would miss them.
        for (const std::string &name : {std::string(route.key), std::string("rowid"), std::string("_rowid_"),
                                       std::string("oid"), std::string("ROWID")}) {
            SCOPED_TRACE(std::string(route.what) + " / " + name);
            const std::string before = snapshot();
            const std::string refusal = route.write(name);
            std::string lowered = name;
            // The refusal is expected to give the name in lower case, so ROWID is looked for as
            // rowid. The cast to unsigned char matters because tolower is undefined for negative
            // values.
            std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
            // An accepted write returns an empty message, which cannot contain the name, so this
            // check also fails when the write went through.
            EXPECT_NE(refusal.find(lowered), std::string::npos) << refusal;
            // Several routes send valid columns beside the key. The whole request must be dropped,
            // not just the one column.
            EXPECT_EQ(snapshot(), before);
        }
    }
    // A name the table does not have is refused by that name too.
    EXPECT_EQ(update("aa_staff", "nosuch=1", "staffid=5"), "不允许的操作：aa_staff没有字段nosuch");
    // The valid name comes first and is not stored either; the message gives only the unknown one.
    EXPECT_EQ(insert("aa_unit", "name,nosuch", "'单位',1"), "不允许的操作：aa_unit没有字段nosuch");
}

// Every flag a generic update reaches, with each value a client might send.
TEST_F(ColumnWrites, FlagsStoreOnlyZeroOrOne)
{
    // Each condition must match an existing row, because the test reads the flag back from it. For
    // aa_staff it is member 5 and not the administrator, whose flags are also guarded by the rule
    // about the last administrator.
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"aa_department", "departmentid=3"}, {"aa_goods", "goodsid=1"},       {"aa_company", "companyid=1"},
        {"aa_texture", "textureid=1"},       {"aa_parea", "pareaid=1"},       {"aa_unit", "unitid=1"},
        {"aa_brand", "brandid=1"},           {"aa_color", "colorid=1"},       {"aa_chargetype", "chargetypeid=1"},
        {"aa_printway", "printwayid=2"},     {"aa_chargemodal", "chargemodalid=2"}, {"aa_remark", "remarkid=1"},
        {"aa_userdef", "userdefid=1"},       {"oa_note", "noteid=1"},         {"aa_staff", "staffid=5"},
    };
    // The second text is what quote() gives for the stored value, and an empty one marks a
    // refusal. The text '1' is accepted and stored as the number 1. As 0 and 1 come first, the
    // following bad values are tried on a flag that holds 1.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"0", "0"}, {"1", "1"}, {"0.5", ""}, {"'x'", ""}, {"2", ""}, {"-1", ""}, {"null", ""}, {"'1'", "1"}};
    int flags = 0;
    for (const auto &[table, row] : tables) {
        // The flags are taken from the schema, so a bit column added to one of these tables is
        // tested without a new entry here.
        for (const auto &column : query("SELECT name FROM pragma_table_info('" + table + "') WHERE type = 'bit'")) {
            ++flags;
            const std::string &flag = column[0];
            for (const auto &[value, stored] : values) {
                SCOPED_TRACE(table + "." + flag + " = " + value);
                // quote() keeps null, the number 1 and the text '1' apart, which a plain read
                // could blur.
                const std::string before = scalar("SELECT quote(" + flag + ") FROM " + table + " WHERE " + row);
                const std::string reply = update(table, flag + "=" + value, row);
                if (stored.empty()) {
                    EXPECT_EQ(reply, "字段" + flag + "只能是0或1！");
                    EXPECT_EQ(scalar("SELECT quote(" + flag + ") FROM " + table + " WHERE " + row), before);
                } else {
                    EXPECT_EQ(reply, "");
                    EXPECT_EQ(scalar("SELECT quote(" + flag + ") FROM " + table + " WHERE " + row), stored);
                }
            }
        }
    }
    // Without this count the loops would pass silently if the schema query found nothing. Adding
    // or removing a bit column in these tables means changing the number.
    EXPECT_EQ(flags, 32); // every flag of these tables was tried
}

// Integers, numbers and dates of the generic update; texts take any value.
TEST_F(ColumnWrites, ValuesFitTheKindOfTheirColumn)
{
    struct Case
    {
        const char *table, *set, *row;
        std::string refusal;
    };
    // 4294967296 is 2 to the power of 32: it would become 0 if cut to 32 bits, so it must be
    // refused and not shortened. The text '15' passes because the column turns it into an integer.
    // Null clears an integer or a date, though no flag accepts it. An empty refusal marks an
    // accepted update.
    const std::vector<Case> cases = {
        {"aa_staff", "idlemin=1.5", "staffid=5", "字段idlemin必须是整数！"},
        {"aa_staff", "idlemin=4294967296", "staffid=5", "字段idlemin必须是整数！"},
        {"aa_staff", "printwayid='前台'", "staffid=5", "字段printwayid必须是整数！"},
        {"aa_staff", "idlemin='15'", "staffid=5", ""},
        {"aa_staff", "printwayid=null", "staffid=5", ""},
        {"aa_staff", "birthday='2023-02-29'", "staffid=5", "字段birthday不是有效的日期（yyyy-mm-dd）！"},
        {"aa_staff", "birthday='昨天'", "staffid=5", "字段birthday不是有效的日期（yyyy-mm-dd）！"},
        {"aa_staff", "birthday='2024-02-29'", "staffid=5", ""},
        {"aa_staff", "birthday=null", "staffid=5", ""},
        {"aa_goods", "price='abc'", "goodsid=1", "字段price必须是数字！"},
        {"aa_goods", "price=12.5", "goodsid=1", ""},
        {"oa_note", "title='新',updatetime='2023-09-01 25:00:00'", "noteid=1",
         "字段updatetime不是有效的日期时间（yyyy-mm-dd hh:mm:ss）！"},
        {"oa_note", "title='新',updatetime='2023-09-01 23:00:00'", "noteid=1", ""},
        {"aa_goods", "remark=0.5", "goodsid=1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.set);
        const std::string before = snapshot();
        EXPECT_EQ(update(c.table, c.set, c.row), c.refusal);
        // Only a refused update must leave everything as it was. In the first oa_note case the
        // title is valid, and it must not be stored when updatetime is refused.
        if (!c.refusal.empty()) {
            EXPECT_EQ(snapshot(), before);
        }
    }
    // A new row: each of its values, and a receipt's line, must fit too.
    EXPECT_EQ(insert("aa_goods", "name,price", "'新品','贵'"), "字段price必须是数字！");
    // The master row of a bill follows the same rule as a generic update, with the same message.
    EXPECT_EQ(billSave(2, "", "billdate='2023-02-30'", noDetails()), "字段billdate不是有效的日期（yyyy-mm-dd）！");
    // The line's goodsid of 1.5 is refused although its other four values fit.
    EXPECT_EQ(billSave(2, "", "", R"("insertcnt0":1,"insertdata0":["goodsid,name,qty,price,amt","1.5,'项目',1,1,1","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0)"),
              "字段goodsid必须是整数！");
    // Rows an earlier version stored with odd values keep them, and are
    // changed in their other columns as before.
    execute("UPDATE aa_goods SET useflag = 0.5, price = 'abc' WHERE goodsid = 2");
    // The check may look only at the columns that an update assigns. If it covered the whole row,
    // the stored 0.5 and 'abc' would block even a change of name.
    EXPECT_EQ(update("aa_goods", "name='旧数据'", "goodsid=2"), "");
    EXPECT_EQ(scalar("SELECT name || '/' || useflag || '/' || price FROM aa_goods WHERE goodsid=2"), "旧数据/0.5/abc");
}

// Each way to leave the account set without an administrator who can log in.
TEST_F(ColumnWrites, EveryRouteToLoseTheLastAdministratorIsRefused)
{
    const std::string lastOne = "不能取消、停用或删除最后一个可以登录的管理员！";
    // The write is kept as a function, so that it runs inside the loop, after the rights below are
    // granted and between the two snapshots.
    struct Case
    {
        const char *what;
        std::function<std::string()> write;
        std::string refusal;
    };
    // The kind of a value is judged before the rule about the last administrator: loginflag_m=2
    // gets the flag's message, while loginflag_m=1 passes that check and meets the rule. Keeping
    // only loginflag_m does not count as being able to log in. A new member with gly_flag 0.5 is
    // refused at once, so it can never stand in for the real administrator.
    const std::vector<Case> cases = {
        {"AA_Update1 gly_flag 0.5", [&] { return update("aa_staff", "gly_flag=0.5", "staffid=1"); }, "字段gly_flag只能是0或1！"},
        {"AA_Update1 gly_flag 'x'", [&] { return update("aa_staff", "gly_flag='x'", "staffid=1"); }, "字段gly_flag只能是0或1！"},
        {"AA_Update1 only the other log-in flag", [&] { return update("aa_staff", "loginflag_p=0,loginflag_m=1", "staffid=1"); }, lastOne},
        {"AA_Update1 log-in flag 2", [&] { return update("aa_staff", "loginflag_p=0,loginflag_m=2", "staffid=1"); }, "字段loginflag_m只能是0或1！"},
        {"AA_Update1 log-in flag 'y'", [&] { return update("aa_staff", "loginflag_p='y'", "staffid=1"); }, "字段loginflag_p只能是0或1！"},
        {"AA_Update1 log-in flag 0.1", [&] { return update("aa_staff", "loginflag_p=0.1", "staffid=1"); }, "字段loginflag_p只能是0或1！"},
        {"AA_Update1 a key alias", [&] { return update("aa_staff", "_rowid_=99", "staffid=1"); }, "不允许的操作：不能修改_rowid_（aa_staff的主键staffid）"},
        {"AA_EditMulit gly_flag 0.5", [&] { return staffChange(1, "gly_flag=0.5"); }, "字段gly_flag只能是0或1！"},
        {"AA_EditMulit a second administrator of 0.5", [&] { return staffAdd("tablecode,name,gly_flag,loginflag_p", "'A9','假管理员',0.5,1"); }, "字段gly_flag只能是0或1！"},
        {"AA_EditMulit clears the real one", [&] { return staffChange(1, "gly_flag=0"); }, lastOne},
        {"AA_EditMulit only the other log-in flag", [&] { return staffChange(1, "loginflag_p=0,loginflag_m=1"); }, lastOne},
        {"AA_EditMulit a key alias", [&] { return staffChange(1, "rowid=333"); }, "不允许的操作：不能修改rowid（aa_staff的主键staffid）"},
        {"AA_Insert1 a staff row", [&] { return insert("aa_staff", "tablecode,name,gly_flag", "'A8','插入',0.5"); }, "不允许的操作：不能在aa_staff中新增"},
        {"AA_Delete1 him", [&] { return msg("AA_Delete1", Ascii("{" + head(1, 5) + R"(,"tbname":"aa_staff","condition":"staffid=1"})")); }, "不能删除最后一个管理员【管理员】！"},
    };
    // 赵六 may delete staff members, so that the delete reaches its rule.
    execute("UPDATE aa_staff SET loginflag_p = 1 WHERE staffid = 5");
    // Member 5 can now log in but is given no administrator flag, so member 1 is still the last
    // one and the delete must fail.
    execute("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (5, '0100305')");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken after the grants above, so they do not count as a change. As no case may write
        // anything, each one starts from the same data and their order does not matter.
        const std::string before = snapshot();
        EXPECT_EQ(c.write(), c.refusal);
        EXPECT_EQ(snapshot(), before);
    }
    // He is still the administrator, listed by the log-in dialog, and logs in.
    const Json list = postWith("AA_GetLoginData", Ascii(R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":1,"condition":"a.loginflag_p=1 and  1=1"})"), "");
    const Rows rows = rowsOf(list["datacontent"]);
    // Row 0 is read next, so an empty list has to stop the test here.
    ASSERT_GT(rows.rows.size(), 0u);
    // The dialog's list carries the flag as the text true and not as 1. Member 5 also meets the
    // list's condition by now, so this checks that the administrator comes first.
    EXPECT_EQ(rows.at(0, "name") + "/" + rows.at(0, "gly_flag"), "管理员/true");
    const Json login = postWith("XT_LoginUser", Ascii(R"({"loginflag":"0","accountid":1,"loginguid":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","loginstatus":1,"oldopid":1,"newopid":1,"pwd":"admin123","loginclt":"127.0.0.1","loginmachine":"@pc@T@Linux@8.2"})"), "");
    // A session token in the reply shows that the log-in succeeded, so none of the refused writes
    // has cost him his access.
    EXPECT_TRUE(login.contains("sessiontoken"));
}

} // namespace
} // namespace servertest
