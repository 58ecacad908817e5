// AA_InputFile: a file of the picture import is attached to the product whose
// code, name, model or barcode equals the key, or to a product made for it;
// the key is bound, the column comes from a fixed list, and the stored name
// takes the store's own form only.

#include "PictureBytes.h"
#include "ServerFixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <set>

namespace servertest {
namespace {

// A GUID in braces is the form the server takes as a stored name once an extension follows, so the
// tests append ".png". Tests that upload more than once need a fresh name each time, because a
// name already attached is refused.
const std::string kGuidA = "{6F9619FF-8B86-D011-B42D-00C04FC964A1}";
const std::string kGuidB = "{6F9619FF-8B86-D011-B42D-00C04FC964B2}";

// JSON string content of a text (quotes and backslashes escaped).
std::string jsonText(const std::string &text)
{
    // Quotes and backslashes are the only characters escaped, so a text with a line break or
    // another control character would make the body invalid JSON. The path D:\pics\a.png comes out
    // as D:\\pics\\a.png; UTF-8 bytes pass through unchanged.
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

// Makes an SQL string literal by doubling single quotes: O'Neil becomes 'O''Neil'. The result
// still has to go through jsonText before it is put in a request body.
std::string sqlText(const std::string &text)
{
    std::string out = "'";
    for (const char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'";
}

// One import request with defaults the server accepts, so a test sets just the fields it is about.
// The key has no usable default: left empty, the request is refused.
struct Upload
{
    std::string stored = kGuidA + ".png";
    std::string bytes = "x";
    // The product column the key is compared with; send() writes it in front of the key in the
    // condition.
    std::string column = "tablecode";
    std::string key;
    std::string checkcontent; // made of column and key when empty
    // Decides what an unmatched key becomes on the new product: with 0 it is the code and also the
    // name, with 1 it is the name and the code comes from the numbering. Other values, such as 2,
    // are refused. When the key matches a product the flag has no effect on the result.
    int addflag = 1;
    // Sent as referbilltype. The import attaches to products under 0 and refuses 1.
    int kind = 0;
    // Travels twice in one request, as fileflag and as the last value of fldcontent; send() fills
    // both from here so that they agree.
    int showflag = 1;
    std::string username = "a.png";
    std::string path = "D:\\pics\\a.png";
};

class PictureImportServer : public ServerFixture
{
protected:
    // The base SetUp has to come first, because execute() works through the server it starts. The
    // two products differ in each column a key may be matched with, so a match on the wrong column
    // or row shows up as the wrong goodsid. The quote in O'Neil tests the escaping of keys.
    void SetUp() override
    {
        ServerFixture::SetUp();
        execute("INSERT INTO aa_goods (goodsid, tablecode, name, goodsmodal, barcode, useflag) VALUES "
                "(9001, 'PIC-1', '图片产品', 'M-7', '6900000000017', 0), "
                "(9002, 'PIC-2', 'O''Neil', 'M-8', '6900000000024', 0)");
    }

    std::filesystem::path store() const { return m_options.dataFolder + "/files/attach"; }
    // With the error code passed in, a store folder that does not exist yet gives an empty set
    // instead of an exception.
    std::set<std::string> storedFiles() const
    {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(store(), ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Builds the body by hand rather than with a JSON library, so that a test controls the exact
    // text of the value list and the condition. The operator goes into the head, from which the
    // fixture also picks the session, and into the value list.
    Json send(const Upload &u, int opid = 1)
    {
        const QByteArray b64 = QByteArray::fromStdString(u.bytes).toBase64();
        std::string mime;
        // Cuts the Base64 into lines of 76 characters. The separator is the escape text \r\n,
        // which becomes a real line break only when the server parses the JSON. A file of 100
        // bytes gives 136 characters, sent as lines of 76 and 60.
        for (qsizetype at = 0; at < b64.size(); at += 76)
            mime += (at ? "\\r\\n" : "") + b64.mid(at, 76).toStdString();
        // Thirteen values in the order of the names in fldname below; adding or moving one means
        // changing both lists together. The stored name is put in without escaping here and in the
        // filename field, so it must hold no quote or backslash.
        const std::string values = std::to_string(opid) + ",'2023-09-01 10:00:00'," + std::to_string(u.kind) +
                                   ",-1,0," + sqlText(u.username) + ",'" + u.stored + "',''," +
                                   "'.png','1K'," + sqlText(u.path) + ",0," + std::to_string(u.showflag);
        // Normally gives tablecode='PIC-1' for that column and key. A test that sets checkcontent
        // replaces the condition while checkuser still carries the key, which lets the two
        // disagree.
        const std::string check = u.checkcontent.empty() ? u.column + "=" + sqlText(u.key) : u.checkcontent;
        return post("AA_InputFile",
                    "{" + head(1, opid) + R"(,"editflag":"0","fileflag":)" + std::to_string(u.showflag) +
                        R"(,"filedata":")" + mime + R"(","filename":")" + u.stored +
                        R"(","fldname":"opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":")" +
                        jsonText(values) + R"(","tbid":"0","checkcontent":")" + jsonText(check) +
                        R"(","addflag":)" + std::to_string(u.addflag) + R"(,"checkuser":")" + jsonText(u.key) +
                        R"("})");
    }
    // The rows attached under a stored name, empty when there are none. Tests index the columns by
    // position: 1 is the owning product and 5 the file path. Check that the upload succeeded
    // before reading row 0.
    std::vector<std::vector<std::string>> attachment(const std::string &stored)
    {
        return query("SELECT referbilltype, refermasterid, referdetailid, defaultflag, username, filepath, showflag "
                     "FROM aa_picfile WHERE filename='" + stored + "'");
    }
    // Writes the right straight into the database while the server is running; the next request of
    // that operator is already judged by it.
    void grant(int staff, const std::string &code)
    {
        execute("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (" + std::to_string(staff) + ", '" + code +
                "')");
    }
};

TEST_F(PictureImportServer, AKeyFindsItsProductByTheChosenColumn)
{
    struct Case
    {
        std::string column, key, owner;
    };
    // Each key belongs to one of the two products of SetUp, so no case may create a product; the
    // count taken below proves it after the loop.
    const std::vector<Case> cases = {
        {"tablecode", "PIC-1", "9001"},      {"tablecode", "pic-2", "9002"}, // codes compare without case
        {"name", "图片产品", "9001"},          {"name", "O'Neil", "9002"},
        {"goodsmodal", "M-8", "9002"},       {"barcode", "6900000000017", "9001"},
    };
    const std::string products = scalar("SELECT count(*) FROM aa_goods");
    int n = 0;
    for (const Case &c : cases) {
        Upload u;
        // The counter supplies the last digit of the GUID, so each case has its own stored name.
        // It has to stay a single digit for the name to keep its length.
        u.stored = "{6F9619FF-8B86-D011-B42D-00C04FC9640" + std::to_string(n++) + "}.png";
        u.column = c.column;
        u.key = c.key;
        // A real picture is needed here, because the test also expects the l_ and s_ pictures made
        // from it; the default byte "x" is not an image.
        u.bytes = PngBytes(400, 200);
        ASSERT_EQ(send(u)["msg"], "") << c.column << " " << c.key;
        // The product found is both master and detail owner. The default flag is sent as -1 and
        // kept as 1, and the path D:\pics\a.png is cut down to a.png.
        EXPECT_EQ(attachment(u.stored),
                  (std::vector<std::vector<std::string>>{{"0", c.owner, c.owner, "1", "a.png", "a.png", "1"}}))
            << c.column << " " << c.key;
        // The file and its small pictures are in the store.
        EXPECT_TRUE(std::filesystem::exists(store() / u.stored));
        EXPECT_TRUE(std::filesystem::exists(store() / ("l_" + u.stored)));
        EXPECT_TRUE(std::filesystem::exists(store() / ("s_" + u.stored)));
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_goods"), products);
}

TEST_F(PictureImportServer, AnUnmatchedKeyMakesAProductThatTakesItAsCodeOrName)
{
    Upload byCode;
    byCode.key = "NEW-9";
    byCode.addflag = 0;
    ASSERT_EQ(send(byCode)["msg"], "");
    // Joining through the attachment finds the product by the uploaded file, so the check covers
    // both the new row and its link. The update operator is the name of operator 1, who sent the
    // request.
    EXPECT_EQ(query("SELECT a.tablecode, a.name, a.updateop FROM aa_goods a JOIN aa_picfile p ON p.refermasterid = "
                    "a.goodsid WHERE p.filename='" + byCode.stored + "'"),
              (std::vector<std::vector<std::string>>{{"NEW-9", "NEW-9", "管理员"}}));

    // By name the product gets a code of the numbering; a barcode key is kept
    // in its column too, so that the next picture finds the same product.
    Upload byName;
    byName.stored = kGuidB + ".png";
    byName.column = "barcode";
    byName.key = "6912345678901";
    byName.addflag = 1;
    ASSERT_EQ(send(byName)["msg"], "");
    const auto made = query("SELECT a.goodsid, a.tablecode, a.name, a.barcode FROM aa_goods a JOIN aa_picfile p ON "
                            "p.refermasterid = a.goodsid WHERE p.filename='" + byName.stored + "'");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0][1].empty());
    // With addflag 1 the code must come from the numbering, so it is neither empty nor the barcode
    // itself.
    EXPECT_NE(made[0][1], byName.key);
    EXPECT_EQ(made[0][2], byName.key);
    EXPECT_EQ(made[0][3], byName.key);
    Upload again;
    again.stored = "{6F9619FF-8B86-D011-B42D-00C04FC964C3}.png";
    again.column = "barcode";
    again.key = byName.key;
    ASSERT_EQ(send(again)["msg"], "");
    // The goodsid must be the one made by the previous upload, which shows that the barcode was
    // matched and no second product was made.
    EXPECT_EQ(attachment(again.stored)[0][1], made[0][0]);

    // A new code that another product already holds is refused, nothing kept.
    const std::string before = snapshot();
    // No product is named PIC-1, so the key is unmatched and a product would have to be made. With
    // addflag 0 its code would be PIC-1, which product 9001 holds, and the request fails.
    Upload taken;
    taken.stored = "{6F9619FF-8B86-D011-B42D-00C04FC964D4}.png";
    taken.column = "name";
    taken.key = "PIC-1";
    taken.addflag = 0;
    EXPECT_NE(send(taken)["msg"], "");
    EXPECT_EQ(snapshot(), before);
    // The snapshot covers database rows only, so the store is checked separately.
    EXPECT_FALSE(std::filesystem::exists(store() / taken.stored));
}

// A product made for a key keeps it as code or name, and a model or barcode
// key in its own column too: the next picture of that key finds the same
// product instead of making another.
TEST_F(PictureImportServer, AProductMadeForAKeyKeepsItInTheMatchedColumn)
{
    struct Case {
        std::string column, key;
        int addflag;
        bool keyIsCode;             // the new product's code is the key, else one of the numbering
        std::string model, barcode; // what the new product holds afterwards
    };
    const std::vector<Case> cases = {
        {"tablecode", "NEW-CODE", 0, true, "", ""},
        {"name", "新名称", 1, false, "", ""},
        {"goodsmodal", "M-NEW-0", 0, true, "M-NEW-0", ""},
        {"goodsmodal", "M-NEW-1", 1, false, "M-NEW-1", ""},
        {"barcode", "6911111111110", 0, true, "", "6911111111110"},
        {"barcode", "6911111111127", 1, false, "", "6911111111127"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column + " " + std::to_string(c.addflag));
        Upload first;
        first.stored = "{6F9619FF-8B86-D011-B42D-00C04FC9641" + std::to_string(n) + "}.png";
        first.column = c.column;
        first.key = c.key;
        first.addflag = c.addflag;
        ASSERT_EQ(send(first)["msg"], "");
        const auto made =
            query("SELECT a.goodsid, a.tablecode, a.name, coalesce(a.goodsmodal, ''), "
                  "coalesce(a.barcode, '') FROM aa_goods a JOIN aa_picfile p ON p.refermasterid = "
                  "a.goodsid WHERE p.filename='" +
                  first.stored + "'");
        ASSERT_EQ(made.size(), 1u);
        // Compares two truth values: the code equals the key exactly when the case says so. The
        // name equals the key in each case, whichever flag was sent.
        EXPECT_EQ(made[0][1] == c.key, c.keyIsCode) << made[0][1];
        EXPECT_FALSE(made[0][1].empty());
        EXPECT_EQ(made[0][2], c.key);
        EXPECT_EQ(made[0][3], c.model);
        EXPECT_EQ(made[0][4], c.barcode);

        const std::string products = scalar("SELECT count(*) FROM aa_goods");
        // The copy keeps column, key and flag, so only the stored name differs, as it must. The
        // counter advances here, after both uploads of a case have used the same digit.
        Upload again = first;
        again.stored = "{6F9619FF-8B86-D011-B42D-00C04FC9642" + std::to_string(n++) + "}.png";
        ASSERT_EQ(send(again)["msg"], "");
        EXPECT_EQ(attachment(again.stored)[0][1], made[0][0]);
        EXPECT_EQ(scalar("SELECT count(*) FROM aa_goods"), products);
    }
}

TEST_F(PictureImportServer, BadRequestsChangeNothing)
{
    // Starts from an upload that would be accepted and applies one change, so a refusal can be put
    // down to that change alone.
    const auto with = [](auto change) {
        Upload u;
        u.key = "PIC-1";
        change(u);
        return u;
    };
    const std::vector<std::pair<std::string, Upload>> cases = {
        {"empty key", with([](Upload &u) { u.key = ""; })},
        {"key of spaces", with([](Upload &u) { u.key = "   "; })},
        {"column outside the list", with([](Upload &u) { u.column = "remark"; })},
        {"key other than checkuser", with([](Upload &u) { u.checkcontent = "tablecode='PIC-2'"; })},
        {"condition with more", with([](Upload &u) { u.checkcontent = "tablecode='PIC-1' or 1=1"; })},
        {"condition as a sub-query", with([](Upload &u) { u.checkcontent = "tablecode=(select 'PIC-1')"; })},
        {"staff owner", with([](Upload &u) { u.kind = 1; })},
        {"unknown naming", with([](Upload &u) { u.addflag = 2; })},
        {"stored name of a path", with([](Upload &u) { u.stored = "../" + kGuidA + ".png"; })},
        {"stored name of a small picture", with([](Upload &u) { u.stored = "l_" + kGuidA + ".png"; })},
        {"stored name without braces", with([](Upload &u) { u.stored = "a.png"; })},
    };
    const std::string before = snapshot();
    const std::set<std::string> files = storedFiles();
    // The database is compared after each case, so a failure names the request that wrote
    // something. The file list is compared once at the end and covers the whole loop.
    for (const auto &[what, upload] : cases) {
        EXPECT_NE(send(upload)["msg"], "") << what;
        EXPECT_EQ(snapshot(), before) << what;
    }
    // A value list naming a column outside the import's list.
    const std::string body =
        "{" + head(1, 1) + R"(,"editflag":"0","fileflag":1,"filedata":"eA==","filename":")" + kGuidA +
        R"(.png","fldname":"referbilltype,filename,refermasterid","fldcontent":"0,')" + kGuidA +
        R"(.png',9002","tbid":"0","checkcontent":"tablecode='PIC-1'","addflag":1,"checkuser":"PIC-1"})";
    EXPECT_NE(post("AA_InputFile", body)["msg"], "");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(storedFiles(), files);
}

TEST_F(PictureImportServer, OnlyTheImportRightMayAttachAndTheSameStoredNameIsNeverTakenTwice)
{
    Upload u;
    u.key = "PIC-1";
    u.path = "C:\\Users\\someone\\Pictures\\PIC-1.png";
    // Operator 2 starts without the right. The same upload is repeated after each grant, so the
    // right is the only thing that changes between the attempts.
    EXPECT_NE(send(u, 2)["msg"], "");
    grant(2, "0101003"); // the attachment editor's right is not the import's
    EXPECT_NE(send(u, 2)["msg"], "");
    EXPECT_TRUE(attachment(u.stored).empty());
    grant(2, "0101203");
    ASSERT_EQ(send(u, 2)["msg"], "");
    // Of the local path only the file's name is kept.
    EXPECT_EQ(attachment(u.stored)[0][5], "PIC-1.png");
    // The request that has just succeeded is refused when repeated, and the count shows that the
    // first row stayed the only one.
    EXPECT_NE(send(u, 2)["msg"], "");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_picfile WHERE filename='" + u.stored + "'"), "1");
}

} // namespace
} // namespace servertest
