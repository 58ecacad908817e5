// The category trees on the server: AA_Tree1's three bodies (as the node
// editor and the tree window send them), level codes and numbering, unique
// codes, and no deletion of categories or products that other rows use.

#include "ServerFixture.h"

namespace servertest {
namespace {

// Each helper builds one request body as JSON text and returns the server's message, where an
// empty string means success. The tests pair these calls with direct SQL reads, and around refused
// requests compare a snapshot taken before and after, so a refusal must also leave the data
// unchanged. An opid of 2 stands for a user without the needed right; the default 1 has it.
class TreeMethods : public ServerFixture
{
protected:
    // Escapes only the double quote and the backslash, so a"b becomes a\"b. UTF-8 Chinese text
    // passes byte by byte unharmed, because bytes of multi-byte characters never equal either
    // sign. Control characters are not escaped, so callers pass none.
    static std::string quoted(const std::string &s)
    {
        std::string out;
        for (char ch : s) {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        return out;
    }
    // The name is pasted into an SQL literal, so the caller must have doubled its single quotes
    // already. An empty code sends an empty condition and asks the server to number the node;
    // otherwise the condition names the wanted code. The parent id goes out twice, in the values
    // and as its own field.
    std::string insertNode(const std::string &table, const std::string &key, const std::string &name,
                           long long parentId, const std::string &code, int opid = 1)
    {
        const std::string values = "'" + name + "','X'," + std::to_string(parentId);
        return msg("AA_Tree1", Ascii("{" + head(1, opid) + R"(,"treeflag":"0","tbname":")" + table +
                                     R"(","fldcontent":")" + quoted(values) + R"(","condition":")" +
                                     quoted(code.empty() ? "" : "tablecode='" + code + "'") + R"(","keyid":")" + key +
                                     R"(","parentid":)" + std::to_string(parentId) + R"(,"tbcode":")" + quoted(code) +
                                     R"("})"));
    }
    // The set text is an SQL assignment list and is sent as written. The parentid of -1 goes out
    // for nested nodes too; node 2 lies under node 1 and still keeps its level code 00010001.
    std::string updateNode(const std::string &table, const std::string &key, long long id, const std::string &set,
                           int opid = 1)
    {
        return msg("AA_Tree1", Ascii("{" + head(1, opid) + R"(,"treeflag":"1","updateflag":"0","tbname":")" + table +
                                     R"(","fldcontent":")" + quoted(set) + R"(","checkfld":"","keyid":")" + key +
                                     R"(","tbid":)" + std::to_string(id) + R"(,"parentid":-1})"));
    }
    std::string deleteAll(const std::string &table, int opid = 1)
    {
        return msg("AA_Tree1", Ascii("{" + head(1, opid) + R"(,"treeflag":"2","tbname":")" + table + R"("})"));
    }
    // The condition goes into the JSON unescaped, so it must hold no double quote or backslash.
    std::string remove(const std::string &table, const std::string &condition, int opid = 1)
    {
        return msg("AA_Delete1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","condition":")" +
                                       condition + R"("})"));
    }
    // Reads both codes back as one string, such as 0103/00010003. The name must be in SQL form,
    // with single quotes doubled, and unique in the tree, since only the first row counts.
    std::string codes(const std::string &name)
    {
        const auto rows = query("SELECT tablecode, levelcode FROM aa_goodstype WHERE name='" + name + "'");
        return rows.empty() ? "<none>" : rows[0][0] + "/" + rows[0][1];
    }
};

TEST_F(TreeMethods, InsertNumbersEmptyCodesAndBuildsLevelCodes)
{
    struct Case
    {
        const char *name;
        long long parent;
        const char *code;
        const char *expected; // tablecode/levelcode
    };
    // Demo: 服务类 (1) '01'/'0001' with 0101, 0102 below; 商品类 (4) '02'/'0002'.
    const Case cases[] = {
        {"清洁服务", 1, "", "0103/00010003"},
        {"食品类", -1, "", "03/0003"},
        {"进口食品", 4, "X9", "X9/00020003"},
        // The editor's old "don't test" placeholder is an ordinary code now.
        {"占位", -1, "qvx2020", "qvx2020/0004"},
        {"单引号'类", 1, "", "0104/00010004"},
    };
    // The order of the cases matters, since each insert counts for the next. 单引号'类 gets 0104
    // because 清洁服务 took 0103, and 占位 gets level code 0004 after 食品类 took 0003, although its own
    // code is no number.
    for (const Case &c : cases) {
        std::string name = c.name;
        // Doubles single quotes, so 单引号'类 is sent as 单引号''类 and stored with one. The lookup by
        // codes needs the same doubled form.
        std::string sqlName;
        for (char ch : name)
            sqlName += ch == '\'' ? std::string("''") : std::string(1, ch);
        EXPECT_EQ(insertNode("aa_goodstype", "goodstypeid", sqlName, c.parent, c.code), "") << c.name;
        EXPECT_EQ(codes(sqlName), c.expected) << c.name;
    }
    // A child of the new node continues its level code.
    const std::string id = scalar("SELECT goodstypeid FROM aa_goodstype WHERE name='清洁服务'");
    // The new code is the parent's 0103 plus two digits, 01; the level code is 00010003 plus four
    // digits, 0001.
    EXPECT_EQ(insertNode("aa_goodstype", "goodstypeid", "地毯清洁", std::stoll(id), ""), "");
    EXPECT_EQ(codes("地毯清洁"), "010301/000100030001");
}

TEST_F(TreeMethods, InsertRefusals)
{
    const std::string before = snapshot();
    struct Case
    {
        const char *what;
        std::string result;
        const char *expected;
    };
    // The requests run while this array is being built, so the snapshot has to be taken above it.
    // The loop below only reads the replies.
    const Case cases[] = {
        {"duplicate code", insertNode("aa_goodstype", "goodstypeid", "重复", -1, "01"), "已存在"},
        {"duplicate code in the other tree", insertNode("aa_companytype", "companytypeid", "重复", 1, "0101"),
         "已存在"},
        {"unknown parent", insertNode("aa_goodstype", "goodstypeid", "孤儿", 999, ""), "上级类别不存在"},
        {"not a category table", insertNode("aa_goods", "goodsid", "产品", -1, ""), "不是类别表"},
        {"another table's key", insertNode("aa_goodstype", "companytypeid", "错键", -1, ""), "主键"},
        {"no add right", insertNode("aa_goodstype", "goodstypeid", "无权", -1, "", 2), "您没有此项权限"},
    };
    // Looks for a part of the message only, so the wording around it may change.
    for (const Case &c : cases)
        EXPECT_NE(c.result.find(c.expected), std::string::npos) << c.what << ": " << c.result;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TreeMethods, UpdateChangesNameAndCodeButNeverToAnEmptyOrTakenCode)
{
    EXPECT_EQ(updateNode("aa_goodstype", "goodstypeid", 2, "name='物业管理',namecode='WYGL',tablecode='0101'"), "");
    // The level code stays 00010001: it follows the node's place in the tree, not its name or
    // code.
    EXPECT_EQ(scalar("SELECT name || '/' || namecode || '/' || levelcode FROM aa_goodstype WHERE goodstypeid=2"),
              "物业管理/WYGL/00010001");
    // This also frees 0101, so the parent case below cannot be refused for a taken code.
    EXPECT_EQ(updateNode("aa_goodstype", "goodstypeid", 2, "tablecode='qvx2020'"), "");
    EXPECT_EQ(scalar("SELECT tablecode FROM aa_goodstype WHERE goodstypeid=2"), "qvx2020");

    // Taken after the two accepted updates, so only the refused ones below are measured against
    // it.
    const std::string before = snapshot();
    struct Case
    {
        const char *what;
        std::string set;
        const char *expected;
    };
    const Case cases[] = {
        {"empty code", "tablecode=''", "编号不能为空"},
        {"code of another node", "tablecode='02'", "已存在"},
        {"level code", "levelcode='9'", "不能修改"},
        {"parent", "parentid=4,tablecode='0101'", "不能修改"},
    };
    for (const Case &c : cases) {
        const std::string result = updateNode("aa_goodstype", "goodstypeid", 2, c.set);
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.what << ": " << result;
    }
    EXPECT_NE(updateNode("aa_goodstype", "goodstypeid", 999, "tablecode='77'").find("不存在"), std::string::npos);
    EXPECT_NE(updateNode("aa_goodstype", "goodstypeid", 2, "tablecode='77'", 2).find("您没有此项权限"),
              std::string::npos);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TreeMethods, TheGenericInsertAndUpdateNeverWriteTheCategoryTables)
{
    const std::string before = snapshot();
    for (const std::string &table : std::vector<std::string>{"aa_goodstype", "aa_companytype"}) {
        const std::string key = table == "aa_goodstype" ? "goodstypeid" : "companytypeid";
        // The values carry an empty code, a made-up level code and the parent 999. The whole reply
        // is compared, which shows that the table itself is refused and not one of these values.
        const std::string inserted =
            msg("AA_Insert1", Ascii("{" + head() + R"(,"tbname":")" + table + R"(","fldname":"tablecode,name,levelcode,parentid",)" +
                                    R"("fldcontent":"'','无码','9',999","condition":"1=0","repeat":"类别","tbid":")" + key +
                                    R"(","billflag":0,"billid":0,"referbillid":0})"));
        EXPECT_EQ(inserted, "不允许的操作：不能在" + table + "中新增") << table;
        // The same form of request succeeds on aa_goods in the next test, so the table is what
        // makes the difference here.
        const std::string updated =
            msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":")" + table + R"(","fldcontent":"levelcode='9'",)" +
                                    R"("checkid":")" + key + R"(=1","checkfld":")" + key + R"(<0","condition":")" + key + R"(=1"})"));
        EXPECT_EQ(updated, "不允许的操作：不能修改" + table) << table;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TreeMethods, DeleteAllIsRefusedWhileRowsUseTheCategories)
{
    EXPECT_NE(deleteAll("aa_goodstype").find("还有产品"), std::string::npos);
    EXPECT_NE(deleteAll("aa_companytype").find("还有客户"), std::string::npos);
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_goodstype"), "6");
    // Products still use the tree at this point, yet the reply is about the right: that check
    // comes before the one for use.
    EXPECT_NE(deleteAll("aa_goodstype", 2).find("您没有此项权限"), std::string::npos);

    // Products whose category is gone from use: the tree may go.
    ASSERT_EQ(msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":"aa_goods","fldcontent":"goodstypeid=NULL","checkid":"goodsid>0","checkfld":"goodsid<0","condition":"goodsid>0"})")),
              "");
    // One request removes parents and children together, from six rows to none.
    EXPECT_EQ(deleteAll("aa_goodstype"), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_goodstype"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_companytype"), "4");
}

TEST_F(TreeMethods, SingleDeletesOfCategoriesAndProductsInUseAreRefused)
{
    // Picks a category without children that has a product, so the refusal can only come from the
    // product and not from subcategories.
    const std::string usedLeaf =
        scalar("SELECT goodstypeid FROM aa_goodstype t WHERE NOT EXISTS (SELECT 1 FROM aa_goodstype c WHERE "
               "c.parentid = t.goodstypeid) AND EXISTS (SELECT 1 FROM aa_goods g WHERE g.goodstypeid = "
               "t.goodstypeid) LIMIT 1");
    ASSERT_NE(usedLeaf, "<none>");
    const std::string soldProduct = scalar("SELECT goodsid FROM ss_saledetail WHERE goodsid > 0 LIMIT 1");
    ASSERT_NE(soldProduct, "<none>");
    const std::string before = snapshot();
    EXPECT_NE(remove("aa_goodstype", "goodstypeid=1").find("还有子分类"), std::string::npos);
    EXPECT_NE(remove("aa_goodstype", "goodstypeid=" + usedLeaf).find("已有产品"), std::string::npos);
    EXPECT_NE(remove("aa_companytype", "companytypeid=1").find("不能删除"), std::string::npos);
    EXPECT_NE(remove("aa_goods", "goodsid=" + soldProduct).find("该产品已被收据使用"), std::string::npos);
    EXPECT_EQ(snapshot(), before);

    // A free leaf and a product nothing uses go.
    ASSERT_EQ(insertNode("aa_goodstype", "goodstypeid", "空类别", 4, ""), "");
    const std::string freeLeaf = scalar("SELECT goodstypeid FROM aa_goodstype WHERE name='空类别'");
    EXPECT_EQ(remove("aa_goodstype", "goodstypeid=" + freeLeaf), "");
    // The IS NOT NULL filters are needed: a single NULL in a NOT IN list keeps the test from ever
    // being true, and no product would be found.
    const std::string freeProduct =
        scalar("SELECT goodsid FROM aa_goods WHERE goodsid NOT IN (SELECT goodsid FROM ss_saledetail WHERE goodsid "
               "IS NOT NULL) AND goodsid NOT IN (SELECT goodsid FROM aa_chargemodaldetail WHERE goodsid IS NOT "
               "NULL) LIMIT 1");
    ASSERT_NE(freeProduct, "<none>");
    // The refused delete must come first, while the product still exists; the same request from
    // the user with the right then succeeds.
    EXPECT_NE(remove("aa_goods", "goodsid=" + freeProduct, 2).find("您没有此项权限"), std::string::npos);
    EXPECT_EQ(remove("aa_goods", "goodsid=" + freeProduct), "");
}

} // namespace
} // namespace servertest
