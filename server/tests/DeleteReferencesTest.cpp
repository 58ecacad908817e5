// Every reference that keeps a row from deletion, one case each: a fresh row
// referred to through that one column alone is refused with the reference's
// message and nothing changes, while its twin, referred to by nothing (or
// only through another list's column), goes. A rule that looks in the wrong
// column, the wrong table or the wrong list lets the first row go or keeps
// the twin.

#include "ServerFixture.h"

namespace servertest {
namespace {

// Adds only the delete request to what ServerFixture supplies. Both tests build their rows with
// direct SQL and send just the deletion itself through the server, so the rule under test is the
// one the server applies.
class DeleteReferences : public ServerFixture
{
protected:
    // Returns the server's answer as text: the tests expect the refusal message when the row is
    // kept and an empty string when it goes. The condition is a bare SQL comparison such as
    // goodsid=9001.
    std::string remove(const std::string &table, const std::string &condition)
    {
        // The JSON is joined by hand with nothing escaped, so table and condition must contain no
        // quotes or backslashes. The comma before tbname relies on head() yielding at least one
        // field.
        return msg("AA_Delete1", Ascii("{" + head() + R"(,"tbname":")" + table + R"(","condition":")" + condition +
                                       R"("})"));
    }
};

// "@ID" and "@NAME" in a text become the row's key and name.
std::string Fill(std::string text, long long id, const std::string &name)
{
    // Each pass searches from the start again until no token is left, so a text may use @ID
    // several times: with id 9001, 'L@ID01' becomes 'L900101' and 'REF@ID' becomes 'REF9001'.
    for (size_t at; (at = text.find("@ID")) != std::string::npos;)
        text.replace(at, 3, std::to_string(id));
    // The name itself must not contain @NAME, or this loop would find a new token after each
    // replacement and never end.
    for (size_t at; (at = text.find("@NAME")) != std::string::npos;)
        text.replace(at, 5, name);
    // A text without tokens comes back unchanged, which lets fixed messages pass through here like
    // the ones that quote the name.
    return text;
}

// The SQL and the message are templates, so one case can be filled in twice with different keys
// and names.
struct Case
{
    const char *what;
    std::string table;
    // Key column of the table, used both for the delete condition and for counting the survivors
    // afterwards.
    std::string key;
    // Makes the row @ID named @NAME (twice: the referred row and its twin).
    std::string make;
    // Refers to row @ID (named @NAME) through the one column of the case.
    std::string refer;
    std::string message; // with @NAME
};

// A dictionary entry whose name one column of receipts holds.
Case DictionaryCase(const char *what, const std::string &table, const std::string &key, const std::string &usedIn,
                    const std::string &column, int typeflag = -1)
{
    // A negative typeflag leaves the column out of the INSERT altogether, for tables that hold a
    // single list. Zero is a real list number, hence the test for >= 0.
    const std::string typed = typeflag >= 0 ? ", typeflag" : "";
    const std::string flag = typeflag >= 0 ? ", " + std::to_string(typeflag) : "";
    // These references go by name and not by key, so the UPDATE writes '@NAME' into the receipt
    // column. For the line note, typeflag 1 gives "INSERT INTO aa_remark (remarkid, name, useflag,
    // typeflag) VALUES (@ID, '@NAME', 0, 1)".
    return {what,
            table,
            key,
            "INSERT INTO " + table + " (" + key + ", name, useflag" + typed + ") VALUES (@ID, '@NAME', 0" + flag + ")",
            "UPDATE " + usedIn + " SET " + column + " = '@NAME' WHERE rowid = (SELECT min(rowid) FROM " + usedIn + ")",
            "【@NAME】已被收据使用，不能删除！"};
}

TEST_F(DeleteReferences, EveryReferenceKeepsItsRowAndOnlyItsRow)
{
    // These three are subqueries pasted into the UPDATE texts and evaluated when those run. They
    // need existing rows: on an empty table min() is NULL, the UPDATE matches nothing and the row
    // would have no reference to keep it.
    const std::string firstSale = "(SELECT min(saleid) FROM ss_sale)";
    const std::string firstLine = "(SELECT min(saledetailid) FROM ss_saledetail)";
    const std::string firstTemplateLine = "(SELECT min(chargemodaldetailid) FROM aa_chargemodaldetail)";
    const std::vector<Case> cases = {
        {"a product on a receipt line", "aa_goods", "goodsid",
         "INSERT INTO aa_goods (goodsid, tablecode, name, useflag) VALUES (@ID, 'REF@ID', '@NAME', 0)",
         "UPDATE ss_saledetail SET goodsid = @ID WHERE saledetailid = " + firstLine, "该产品已被收据使用，不能删除！"},
        {"a product on a template line", "aa_goods", "goodsid",
         "INSERT INTO aa_goods (goodsid, tablecode, name, useflag) VALUES (@ID, 'REF@ID', '@NAME', 0)",
         "UPDATE aa_chargemodaldetail SET goodsid = @ID WHERE chargemodaldetailid = " + firstTemplateLine,
         "该产品已被产品模板使用，不能删除！"},
        {"a product category with products", "aa_goodstype", "goodstypeid",
         "INSERT INTO aa_goodstype (goodstypeid, parentid, name, levelcode, tablecode) VALUES (@ID, -1, '@NAME', "
         "'L@ID', 'T@ID')",
         "UPDATE aa_goods SET goodstypeid = @ID WHERE goodsid = (SELECT min(goodsid) FROM aa_goods)",
         "该分类下已有产品，不能删除！"},
        {"a product category with sub-categories", "aa_goodstype", "goodstypeid",
         "INSERT INTO aa_goodstype (goodstypeid, parentid, name, levelcode, tablecode) VALUES (@ID, -1, '@NAME', "
         "'L@ID', 'T@ID')",
         "INSERT INTO aa_goodstype (parentid, name, levelcode, tablecode) VALUES (@ID, '子@NAME', 'L@ID01', 'S@ID')",
         "该分类下还有子分类，不能删除！"},
        {"a customer category with customers", "aa_companytype", "companytypeid",
         "INSERT INTO aa_companytype (companytypeid, parentid, name, levelcode, tablecode) VALUES (@ID, -1, "
         "'@NAME', 'L@ID', 'T@ID')",
         "UPDATE aa_company SET companytypeid = @ID WHERE companyid = (SELECT min(companyid) FROM aa_company)",
         "该分类下已有客户，不能删除！"},
        {"a customer category with sub-categories", "aa_companytype", "companytypeid",
         "INSERT INTO aa_companytype (companytypeid, parentid, name, levelcode, tablecode) VALUES (@ID, -1, "
         "'@NAME', 'L@ID', 'T@ID')",
         "INSERT INTO aa_companytype (parentid, name, levelcode, tablecode) VALUES (@ID, '子@NAME', 'L@ID01', "
         "'S@ID')",
         "该分类下还有子分类，不能删除！"},
        {"a department with staff", "aa_department", "departmentid",
         "INSERT INTO aa_department (departmentid, name, useflag) VALUES (@ID, '@NAME', 0)",
         "UPDATE aa_staff SET departmentid = @ID WHERE staffid = 5", "该部门下已有员工，不能删除！"},
        {"a staff member who issued receipts", "aa_staff", "staffid",
         "INSERT INTO aa_staff (staffid, tablecode, name, useflag) VALUES (@ID, 'YG@ID', '@NAME', 0)",
         "UPDATE ss_sale SET opid = @ID WHERE saleid = " + firstSale, "该员工已开具收据，不能删除！"},
        {"a customer with receipts", "aa_company", "companyid",
         "INSERT INTO aa_company (companyid, tablecode, name, useflag) VALUES (@ID, 'KH@ID', '@NAME', 0)",
         "UPDATE ss_sale SET companyid = @ID WHERE saleid = " + firstSale, "客户【@NAME】已有收据，不能删除！"},
        {"a template name with lines", "aa_chargemodal", "chargemodalid",
         "INSERT INTO aa_chargemodal (chargemodalid, name, useflag) VALUES (@ID, '@NAME', 0)",
         "UPDATE aa_chargemodaldetail SET chargemodalid = @ID WHERE chargemodaldetailid = " + firstTemplateLine,
         "产品模板【@NAME】中还有产品明细，请先在产品模板中删除明细！"},
        {"a print channel that is a staff member's default", "aa_printway", "printwayid",
         "INSERT INTO aa_printway (printwayid, name, useflag) VALUES (@ID, '@NAME', 0)",
         "UPDATE aa_staff SET printwayid = @ID WHERE staffid = 5", "该打印方式已被员工设为默认打印方式，不能删除！"},
        DictionaryCase("a material", "aa_texture", "textureid", "ss_saledetail", "texture_name"),
        DictionaryCase("an origin", "aa_parea", "pareaid", "ss_saledetail", "parea_name"),
        DictionaryCase("a unit", "aa_unit", "unitid", "ss_saledetail", "unit_name"),
        DictionaryCase("a brand", "aa_brand", "brandid", "ss_saledetail", "brand_name"),
        DictionaryCase("a colour", "aa_color", "colorid", "ss_saledetail", "color_name"),
        DictionaryCase("a way of payment", "aa_chargetype", "chargetypeid", "ss_sale", "skfs_name"),
        DictionaryCase("a bill remark", "aa_remark", "remarkid", "ss_sale", "m_remark", 0),
        DictionaryCase("a line note", "aa_remark", "remarkid", "ss_saledetail", "d_remark", 1),
        DictionaryCase("a first user list entry", "aa_userdef", "userdefid", "ss_sale", "zdy1_name", 0),
        DictionaryCase("a second user list entry", "aa_userdef", "userdefid", "ss_sale", "zdy2_name", 1),
        DictionaryCase("a third user list entry", "aa_userdef", "userdefid", "ss_sale", "zdy3_name", 2),
    };
    // Two keys are taken per case: 9001 and 9002 for the first, 9003 and 9004 for the second. They
    // keep counting across cases because several cases insert into the same table.
    long long id = 9001;
    for (const Case &c : cases) {
        // All cases share the same assertions, so a failure needs this label to show which
        // reference it concerns.
        SCOPED_TRACE(c.what);
        const long long used = id++;
        const long long twin = id++;
        const std::string name = "引用" + std::to_string(used);
        execute(Fill(c.make, used, name));
        // The twin gets a name of its own. With the same name, a reference held by name would keep
        // both rows and the last deletion would be refused.
        execute(Fill(c.make, twin, "引用" + std::to_string(twin)));
        execute(Fill(c.refer, used, name));
        // Taken after the setup and just before the refused deletion, so a difference can only
        // come from that request.
        const std::string before = snapshot();
        EXPECT_EQ(remove(c.table, c.key + "=" + std::to_string(used)), Fill(c.message, used, name));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(remove(c.table, c.key + "=" + std::to_string(twin)), "");
        // An empty answer alone does not prove the row went. A count of 2 would mean the twin is
        // still there, and 0 that the referred row went too.
        EXPECT_EQ(scalar("SELECT count(*) FROM " + c.table + " WHERE " + c.key + " IN (" + std::to_string(used) + "," +
                         std::to_string(twin) + ")"),
                  "1");
    }
}

TEST_F(DeleteReferences, AnEntryOfOneListIsNotKeptByTheUseOfTheSameNameInAnother)
{
    // The remark and user lists share a table: an entry is kept only by the
    // column of its own list.
    struct Case
    {
        // Here typeflag names the list the entry belongs to, while column belongs to a different
        // list of the same table.
        std::string table, key;
        int typeflag;
        std::string usedIn, column;
    };
    // The flags are deliberately mismatched: m_remark belongs to list 0, so it is paired with an
    // entry of list 1. For the user lists, zdy1_name, zdy2_name and zdy3_name belong to 0, 1 and 2
    // and are paired with 1, 2 and 0.
    const std::vector<Case> cases = {
        {"aa_remark", "remarkid", 1, "ss_sale", "m_remark"},    {"aa_remark", "remarkid", 0, "ss_saledetail", "d_remark"},
        {"aa_userdef", "userdefid", 1, "ss_sale", "zdy1_name"}, {"aa_userdef", "userdefid", 2, "ss_sale", "zdy2_name"},
        {"aa_userdef", "userdefid", 0, "ss_sale", "zdy3_name"},
    };
    long long id = 9501;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table + " " + std::to_string(c.typeflag) + " " + c.column);
        // The name must be new in each case because earlier uses stay in the receipts. The first
        // case leaves 别表9501 in m_remark; if the second case reused that name for its entry of
        // list 0, m_remark would rightly keep it.
        const std::string name = "别表" + std::to_string(id);
        execute("INSERT INTO " + c.table + " (" + c.key + ", name, useflag, typeflag) VALUES (" + std::to_string(id) +
                ", '" + name + "', 0, " + std::to_string(c.typeflag) + ")");
        execute("UPDATE " + c.usedIn + " SET " + c.column + " = '" + name + "' WHERE rowid = (SELECT min(rowid) FROM " +
                c.usedIn + ")");
        // The name is in use at this point, so a rule that compares names without regard to
        // typeflag would refuse and fail here.
        EXPECT_EQ(remove(c.table, c.key + "=" + std::to_string(id)), "");
        ++id;
    }
}

} // namespace
} // namespace servertest
