// Attachments on the server: AA_PostFile inserts, updates and deletes one
// attachment with its file and small pictures; AA_GetFile_Thread gives the
// length and ranges of a file's Base64 text; confidential rows stay with the
// operators holding their right.

#include "PictureBytes.h"
#include "ServerFixture.h"

#include "AttachmentStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <filesystem>

namespace servertest {
namespace {

// The two names differ so that two attachments can live side by side. Letters are upper case and
// the braces belong to the name: the lower-case spelling of kGuidA is among the names the server
// refuses below.
const std::string kGuidA = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
const std::string kGuidB = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// The helpers write the request bodies as raw JSON text, so a test can send exactly the characters
// it wants to see accepted or refused. A reply with an empty msg means success; the refusal tests
// mostly ask for any non-empty msg.
class AttachmentMethods : public ServerFixture
{
protected:
    // Gives the folder on disk, so a test can look for a file directly instead of trusting what
    // AA_GetFile answers.
    std::filesystem::path store() const { return m_options.dataFolder + "/files/attach"; }

    // An insert as the editor sends it (MIME lines in the data).
    Json insert(int opid, const std::string &stored, const std::string &bytes, int kind = 0, int owner = 1,
                int showflag = 1, int bm = 0, const std::string &path = "D:\\\\pics\\\\a.png")
    {
        // The bytes go through QByteArray, so binary data with zero bytes survives the trip into
        // Base64.
        QByteArray b64 = QByteArray::fromStdString(bytes).toBase64();
        std::string mime;
        // Cuts the text after every 76 characters and puts the JSON escapes \r\n between the
        // pieces, because a raw line break is not allowed inside a JSON string. The first piece
        // gets no break before it. For example, 1336 characters become 17 full lines and a last
        // one of 44.
        for (qsizetype at = 0; at < b64.size(); at += 76)
            mime += (at ? "\\r\\n" : "") + b64.mid(at, 76).toStdString();
        // The values stand in the order of the column names in fldname below, so both lists must
        // change together. The owner number fills both refermasterid and referdetailid. True is
        // sent as -1 for defaultflag and bm. The doubled quote in the remark is SQL escaping and
        // must be stored as a single one.
        const std::string values = std::to_string(opid) + ",'2023-09-01 10:00:00'," + std::to_string(kind) + "," +
                                   std::to_string(owner) + "," + std::to_string(owner) + ",-1," +
                                   (bm ? "-1" : "0") + ",'a.png','" + stored + "','O''Neil','.png','1K','" + path +
                                   "',0," + std::to_string(showflag);
        // An insert has editflag 0 and tbid 0, since there is no row yet; its new id comes back as
        // tbid in the reply. The stored name is sent twice, as filename and inside the value list,
        // and showflag also serves as fileflag.
        return post("AA_PostFile", "{" + head(1, opid) + R"(,"editflag":0,"fileflag":)" + std::to_string(showflag) +
                                       R"(,"filedata":")" + mime + R"(","filename":")" + stored +
                                       R"(","fldname":"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":")" +
                                       values + R"(","tbid":0})");
    }
    Json remove(int opid, long long id, const std::string &stored)
    {
        // A delete carries no data and no columns, just the row id and the stored name. The server
        // compares the two, so a caller must pass the name that belongs to the row.
        return post("AA_PostFile", "{" + head(1, opid) + R"(,"editflag":2,"fileflag":2,"filedata":"","filename":")" +
                                       stored + R"(","fldname":"","fldcontent":"","tbid":)" + std::to_string(id) + "}");
    }
    Json fileOf(int opid, const std::string &uid)
    {
        // The stored name may carry the prefix l_ or s_ to ask for a small picture. The content
        // comes back as Base64 in filecontent.
        return post("AA_GetFile", "{" + head(1, opid) + R"(,"fileflag":"1","fileuid":")" + uid + R"("})");
    }
    void grant(int staff, const std::string &code)
    {
        // Writes the right straight into the tables of account 1, past the server's own checks. It
        // counts from the next request on, without a new login. Since it changes the database,
        // call it before taking a snapshot that must stay equal.
        m_server->database().account(1).exec("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (" +
                                              std::to_string(staff) + ", '" + code + "')");
    }
};

TEST_F(AttachmentMethods, InsertStoresTheFileWithSmallPicturesAndOnlyTheFileName)
{
    // A picture twice as wide as high, and larger than both small sizes, shows that the longer
    // side is cut to the edge and the shape is kept: 600 x 300 becomes 256 x 128 and 128 x 64.
    const std::string bytes = PngBytes(600, 300);
    const Json r = insert(1, kGuidA + ".png", bytes);
    // The following lines read the new id from the reply, so the test stops here if the insert was
    // refused.
    ASSERT_EQ(r["msg"], "");
    ASSERT_TRUE(r["tbid"].is_number());
    const std::string id = std::to_string(r["tbid"].get<long long>());
    // The row is not a plain copy of what was sent: the -1 of defaultflag becomes 1, the doubled
    // quote becomes one, and the path D:\pics\a.png is reduced to a.png, so the client's folders
    // are not kept.
    EXPECT_EQ(query("SELECT referbilltype, refermasterid, defaultflag, bm, username, filename, remark, filepath, "
                    "upstatus, showflag, opid FROM aa_picfile WHERE picfileid=" + id),
              (std::vector<std::vector<std::string>>{
                  {"0", "1", "1", "0", "a.png", kGuidA + ".png", "O'Neil", "a.png", "0", "1", "1"}}));
    // The expected text has no line breaks, although the insert sent them: the breaks are
    // transport and must not reach the stored bytes or the reply.
    EXPECT_EQ(fileOf(1, kGuidA + ".png")["filecontent"], QByteArray::fromStdString(bytes).toBase64().toStdString());
    // The small pictures exist and are pictures no larger than their edge.
    for (const auto &[prefix, edge] : {std::pair{"l_", 256}, std::pair{"s_", 128}}) {
        const Json small = fileOf(1, prefix + kGuidA + ".png");
        QImage image;
        ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(small["filecontent"]))))
            << prefix;
        // The edge is the width here because the source is wider than high. The height follows
        // from the 2:1 shape.
        EXPECT_EQ(image.width(), edge);
        EXPECT_EQ(image.height(), edge / 2);
    }
    // A document gets no small picture, and the same stored name is never taken twice.
    ASSERT_EQ(insert(1, kGuidB + ".txt", "text", 0, 1, 0)["msg"], "");
    // The document was inserted with showflag 0, and its file type alone could not tell it apart,
    // as the helper sends .png for every insert.
    EXPECT_FALSE(std::filesystem::exists(store() / ("l_" + kGuidB + ".txt")));
    EXPECT_NE(insert(1, kGuidB + ".txt", "again", 0, 1, 0)["msg"], "");
}

// A photograph whose decoded size passes Qt's default allocation limit
// (8000 x 8000 RGB: 256 MB) still gets its small pictures.
TEST_F(AttachmentMethods, ALargePictureGetsItsSmallPictures)
{
    // The picture is square, so both sides of each small picture must equal the edge.
    const std::string bytes = LargeRgbPngBytes(8000, 8000);
    ASSERT_EQ(insert(1, kGuidA + ".png", bytes)["msg"], "");
    for (const auto &[prefix, edge] : {std::pair{"l_", 256}, std::pair{"s_", 128}}) {
        const Json small = fileOf(1, prefix + kGuidA + ".png");
        QImage image;
        ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(small["filecontent"]))))
            << prefix;
        EXPECT_EQ(image.size(), QSize(edge, edge)) << prefix;
        // The colour at the centre proves that the pixels were really decoded and scaled: a blank
        // picture of the right size would pass the size check but fail here.
        EXPECT_EQ(image.pixelColor(edge / 2, edge / 2), QColor(0x20, 0x80, 0xc0)) << prefix;
    }
}

TEST_F(AttachmentMethods, StoredNamesAndValueListsAreTakenOnlyInTheirOwnForm)
{
    // A non-empty msg alone does not prove that nothing was written, so the database is compared
    // with this state after all the refusals.
    const std::string before = snapshot();
    // Each name breaks the form in one way: no GUID, a path in front, no extension, the prefix of
    // a small picture, lower-case letters, an extension that is too long. The l_ form is accepted
    // for reading, but a client may not store under it.
    for (const std::string &bad : std::vector<std::string>{"a.png", "../" + kGuidA + ".png", kGuidA, "l_" + kGuidA + ".png",
                                                           "{6f9619ff-8b86-d011-b42d-00c04fc964ff}.png",
                                                           kGuidA + ".toolongextension"})
        EXPECT_NE(insert(1, bad, "x")["msg"], "") << bad;
    // A value list that is not a list of literals, or names another column.
    const std::string h = "{" + head(1, 1) + R"(,"editflag":0,"fileflag":1,"filedata":"eA==","filename":")" + kGuidA +
                          R"(.png",)";
    // Here the second value is a subquery where a literal is expected. The stored name and the
    // file data are in order, so the refusal must come from the value list.
    EXPECT_NE(post("AA_PostFile", h + R"("fldname":"opid,referbilltype,filename","fldcontent":"1,(select 0),')" + kGuidA +
                                      R"(.png'","tbid":0})")["msg"], "");
    // All values are literals this time, but the list names the key column picfileid, which a
    // client may not choose for itself.
    EXPECT_NE(post("AA_PostFile", h + R"("fldname":"opid,referbilltype,filename,picfileid","fldcontent":"1,0,')" + kGuidA +
                                      R"(.png',7","tbid":0})")["msg"], "");
    EXPECT_EQ(snapshot(), before);
    // The file and the row must stand or fall together, so a refused insert may leave no file
    // behind either. The snapshot above covers the database side.
    EXPECT_FALSE(std::filesystem::exists(store() / (kGuidA + ".png")));
    // Reads take the same form only.
    for (const std::string &bad : std::vector<std::string>{"s_none.jpg", "../account1.db", "x_" + kGuidA + ".png"})
        EXPECT_NE(fileOf(1, bad)["msg"], "") << bad;
}

TEST_F(AttachmentMethods, AnUnknownOwnerKindIsRefusedAndRightsFollowTheKind)
{
    // Operator 1 adds pictures in the other tests without any grant, so the refusal is due to the
    // kind 2 and not to a missing right.
    EXPECT_NE(insert(1, kGuidA + ".png", "x", 2)["msg"], "");
    // 张三 may add a staff member's pictures only with 0100403, a product's with 0101003.
    EXPECT_NE(insert(2, kGuidA + ".png", "x", 1)["msg"], "");
    // This right covers kind 1, the staff pictures. The next insert, for a product (kind 0), must
    // still be refused, and after it the same request with kind 1 goes through.
    grant(2, "0100403");
    EXPECT_NE(insert(2, kGuidA + ".png", "x", 0)["msg"], "");
    // The same stored name is free to use again, because the refused attempts above left neither a
    // row nor a file.
    const Json r = insert(2, kGuidA + ".png", "x", 1);
    ASSERT_EQ(r["msg"], "");
    // Deleting needs 0100405.
    EXPECT_NE(remove(2, r["tbid"], kGuidA + ".png")["msg"], "");
    // The right to add does not include the right to delete: the same request was refused just
    // before this grant and succeeds just after it.
    grant(2, "0100405");
    EXPECT_EQ(remove(2, r["tbid"], kGuidA + ".png")["msg"], "");
}

TEST_F(AttachmentMethods, UpdateChangesOnlyTheEditableColumnsAndDeleteTakesOnlyItsOwnFile)
{
    // Two attachments of the same owner, so that the changes to the first can be checked against
    // the untouched second.
    const Json a = insert(1, kGuidA + ".png", PngBytes(10, 10));
    const Json b = insert(1, kGuidB + ".png", PngBytes(10, 10));
    ASSERT_EQ(a["msg"], "");
    ASSERT_EQ(b["msg"], "");
    const std::string id = std::to_string(a["tbid"].get<long long>());
    // An update sends the full column list in fldname, as an insert does, but what changes is
    // given as assignments in fldcontent. The text stops before that value so that each case can
    // add its own.
    const std::string upd = "{" + head(1, 1) + R"(,"editflag":1,"fileflag":1,"filedata":"","filename":")" + kGuidA +
                            R"(.png","fldname":"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":)";
    const Json u = post("AA_PostFile", upd + R"("defaultflag=0,bm=-1,username='b''s.png',remark='r'","tbid":)" + id + "}");
    EXPECT_EQ(u["msg"], "");
    EXPECT_EQ(u["tbid"], a["tbid"]);
    // As with an insert, the -1 sent for bm is stored as 1, and the doubled quote in the name
    // becomes a single one.
    EXPECT_EQ(query("SELECT defaultflag, bm, username, remark FROM aa_picfile WHERE picfileid=" + id),
              (std::vector<std::vector<std::string>>{{"0", "1", "b's.png", "r"}}));
    // username is the name shown to people and may change; filename is the stored name that ties
    // the row to its file, so an update of it is refused.
    EXPECT_NE(post("AA_PostFile", upd + R"("filename='x.png'","tbid":)" + id + "}")["msg"], "");
    // The assignment itself would be allowed, but nothing may follow the literal: a condition
    // added there could widen the update to other rows.
    EXPECT_NE(post("AA_PostFile", upd + R"("remark='x' where 1=1","tbid":)" + id + "}")["msg"], "");
    // A delete names its own file, else nothing happens.
    EXPECT_NE(remove(1, a["tbid"], kGuidB + ".png")["msg"], "");
    // Comes after the refused delete on purpose: the row must still be there, with its file, for
    // this one to succeed.
    EXPECT_EQ(remove(1, a["tbid"], kGuidA + ".png")["msg"], "");
    EXPECT_FALSE(std::filesystem::exists(store() / (kGuidA + ".png")));
    // The small picture goes with its file. It existed even for a 10 x 10 source, as the check on
    // the second attachment below shows.
    EXPECT_FALSE(std::filesystem::exists(store() / ("l_" + kGuidA + ".png")));
    EXPECT_TRUE(std::filesystem::exists(store() / (kGuidB + ".png")));
    EXPECT_TRUE(std::filesystem::exists(store() / ("l_" + kGuidB + ".png")));
}

TEST_F(AttachmentMethods, AConfidentialRowIsInvisibleWithoutItsRightEvenToAForgedRequest)
{
    // Operator 2 gets a right on product pictures first, so that what stays hidden below is hidden
    // for lack of 0102302.
    grant(2, "0101003");
    // The last argument sets bm, which marks the row as confidential. The second row differs in
    // this flag, in its name and in its content.
    const Json secret = insert(1, kGuidA + ".png", "secret", 0, 1, 1, 1);
    const Json open = insert(1, kGuidB + ".png", "open", 0, 1, 1, 0);
    ASSERT_EQ(secret["msg"], "");
    // Returns the stored names in the order of the reply. Both rows have defaultflag 1, so the
    // sort falls back to picfileid, the order of insertion. A reply without rows gives an empty
    // list.
    const auto list = [&](int opid, const std::string &condition) {
        const Json r = post("AA_GetPackData", "{" + head(1, opid) +
                                                  R"(,"flag":0,"tablename":"v_aa_picfilelist a","fldname":"*","sort":"defaultflag desc,picfileid asc","curpage":1,"condition":")" +
                                                  condition + R"("})");
        std::vector<std::string> names;
        if (r.contains("datacontent") && !r["datacontent"].get<std::string>().empty()) {
            const Rows rows = rowsOf(r["datacontent"]);
            for (size_t i = 0; i < rows.rows.size(); ++i)
                names.push_back(rows.at(i, "filename"));
        }
        return names;
    };
    const std::string owner = "referbilltype=0 and refermasterid=1 and referdetailid=1";
    EXPECT_EQ(list(1, owner), (std::vector<std::string>{kGuidA + ".png", kGuidB + ".png"}));
    EXPECT_EQ(list(2, owner), std::vector<std::string>{kGuidB + ".png"});
    // The condition comes from the client. Joined with "or", it would let confidential rows in if
    // the server just appended its own filter without brackets, so the filter must hold for the
    // condition as a whole.
    EXPECT_EQ(list(2, owner + " or bm<>0"), std::vector<std::string>{kGuidB + ".png"});
    // Asking for confidential rows outright gives an empty list, with no hint that there are any.
    EXPECT_EQ(list(2, "bm=1"), std::vector<std::string>{});
    // Nor can its file, its small picture or its ranges be fetched by name.
    EXPECT_NE(fileOf(2, kGuidA + ".png")["msg"], "");
    EXPECT_NE(fileOf(2, "l_" + kGuidA + ".png")["msg"], "");
    // With getflag 0 this asks just for the length. Even that is refused, as a length would tell
    // that the file exists.
    EXPECT_NE(post("AA_GetFile_Thread", "{" + head(1, 2) + R"(,"fileflag":"1","fileuid":")" + kGuidA +
                                            R"(.png","getflag":"0","startpos":"0","endpos":"0"})")["msg"], "");
    EXPECT_EQ(fileOf(2, kGuidB + ".png")["msg"], "");
    grant(2, "0102302");
    // The same list and the same file open up as soon as the right is there, which ties the
    // earlier refusals to 0102302.
    EXPECT_EQ(list(2, owner).size(), 2u);
    EXPECT_EQ(fileOf(2, kGuidA + ".png")["msg"], "");
}

TEST_F(AttachmentMethods, AConfidentialRowIsChangedOrDeletedOnlyWithItsRight)
{
    // 张三 (2) holds the modify and delete rights of both owner kinds, not 0102302.
    for (const char *code : {"0101004", "0101005", "0100404", "0100405"})
        grant(2, code);
    // The assignments include bm=0, so an accepted update would also lift the confidential mark.
    // The right must therefore be judged by the row as it is stored, not by the values the request
    // brings.
    const auto update = [&](int opid, const Json &id, const std::string &stored) {
        return post("AA_PostFile", "{" + head(1, opid) + R"(,"editflag":1,"fileflag":1,"filedata":"","filename":")" +
                                       stored +
                                       R"(","fldname":"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":"defaultflag=0,bm=0,username='改.png',remark='改'","tbid":)" +
                                       std::to_string(id.get<long long>()) + "}")["msg"]
            .get<std::string>();
    };
    const auto remove2 = [&](int opid, const Json &id, const std::string &stored) {
        return remove(opid, id, stored)["msg"].get<std::string>();
    };
    // One command on one kind of owner. Both commands run against both kinds, because each pair is
    // guarded by a different right.
    struct Case
    {
        const char *what;
        int kind;
        bool deleting;
    };
    const Case cases[] = {
        {"change a product's", 0, false},
        {"delete a product's", 0, true},
        {"change a staff member's", 1, false},
        {"delete a staff member's", 1, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Two digits from 10 upwards complete the last group of the GUID to its twelve digits: 10
        // for the first case, 13 for the fourth. Each case needs fresh names, since a stored name
        // is not accepted twice.
        const std::string secretName = "{6F9619FF-8B86-D011-B42D-00C04FC965" + std::to_string(10 + n) + "}.png";
        const std::string openName = "{6F9619FF-8B86-D011-B42D-00C04FC966" + std::to_string(10 + n) + "}.png";
        ++n;
        const Json secret = insert(1, secretName, PngBytes(10, 10), c.kind, 1, 1, 1);
        const Json open = insert(1, openName, PngBytes(10, 10), c.kind, 1, 1, 0);
        ASSERT_EQ(secret["msg"], "");
        ASSERT_EQ(open["msg"], "");
        // Taken after both inserts, so any difference found below comes from the refused command.
        const std::string before = snapshot();
        const std::string refused = c.deleting ? remove2(2, secret["tbid"], secretName)
                                               : update(2, secret["tbid"], secretName);
        // The text matters here, not just that there is one: it must name the missing right, or a
        // refusal for some other reason would pass unnoticed.
        EXPECT_NE(refused.find("您没有此项权限"), std::string::npos) << refused;
        EXPECT_NE(refused.find("查看保密图文中添加【浏览】权限"), std::string::npos) << refused;
        EXPECT_EQ(snapshot(), before);
        // The snapshot compares the database, so the file and its small picture are looked up on
        // disk separately.
        EXPECT_TRUE(std::filesystem::exists(store() / secretName));
        EXPECT_TRUE(std::filesystem::exists(store() / ("l_" + secretName)));
        // The same command on an open row of the same owner goes through.
        EXPECT_EQ(c.deleting ? remove2(2, open["tbid"], openName) : update(2, open["tbid"], openName), "");
    }
    // With the right the confidential rows are his to change and delete too.
    grant(2, "0102302");
    const Json secret = insert(1, kGuidA + ".png", PngBytes(10, 10), 0, 1, 1, 1);
    EXPECT_EQ(update(2, secret["tbid"], kGuidA + ".png"), "");
    EXPECT_EQ(remove2(2, secret["tbid"], kGuidA + ".png"), "");
    EXPECT_FALSE(std::filesystem::exists(store() / (kGuidA + ".png")));
}

TEST_F(AttachmentMethods, RangesOfTheBase64TextJoinToTheWholeText)
{
    // 7 and 256 have no common factor, so the bytes run through all 256 values, zero included.
    // 1000 bytes are 333 groups of three and one byte over, which gives 334 x 4 = 1336 characters
    // with padding at the end.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    ASSERT_EQ(insert(1, kGuidA + ".bin", bytes, 0, 1, 0)["msg"], "");
    const std::string whole = QByteArray::fromStdString(bytes).toBase64().toStdString();
    // The three arguments are put in as they are, so the caller decides between a JSON string and
    // a number. The server has to take both: the length is asked with strings, the ranges with
    // numbers for the positions.
    const auto body = [&](const std::string &getflag, const std::string &start, const std::string &end) {
        return "{" + head(1, 1) + R"(,"fileflag":"1","fileuid":")" + kGuidA + R"(.bin","getflag":)" + getflag +
               R"(,"startpos":)" + start + R"(,"endpos":)" + end + "}";
    };
    const Json size = post("AA_GetFile_Thread", body("\"0\"", "\"0\"", "\"0\""));
    ASSERT_EQ(size["msg"], "");
    // The length counts the characters of the Base64 text, 1336, and not the 1000 bytes of the
    // file, because the positions of the ranges count in the same text.
    EXPECT_EQ(size["filesize"], whole.size());
    // Every cut, including ones inside a group of four characters.
    for (const auto &[start, end] : {std::pair{0, 0}, {0, 1}, {1, 5}, {2, 3}, {3, 335}, {335, 1336}, {1333, 1336},
                                     {0, 1336}, {1336, 1400}}) {
        const Json r = post("AA_GetFile_Thread", body("\"1\"", std::to_string(start), std::to_string(end)));
        // The end is not part of the range, and both positions are capped at the length: 3 to 335
        // gives 332 characters and 335 to 1336 goes on without a gap, while 1336 to 1400 becomes
        // an empty range and no error.
        const size_t s = std::min<size_t>(start, whole.size()), e = std::min<size_t>(end, whole.size());
        EXPECT_EQ(r["filecontent"], whole.substr(s, e - s)) << start << "-" << end;
    }
    // A file that is not there has length 0.
    EXPECT_EQ(post("AA_GetFile_Thread", "{" + head(1, 1) + R"(,"fileflag":"1","fileuid":")" + kGuidB +
                                            R"(.bin","getflag":"0","startpos":"0","endpos":"0"})")["filesize"], 0);
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

// The demo's product pictures are found by the attachment list of their
// product, with the condition that list sends, and their file and both small
// pictures are served; their rows read as the editor writes rows.
TEST_F(AttachmentMethods, TheDemoPicturesAreListedWithTheirProducts)
{
    // Operator 2 asks here without any grant, so the demo pictures must be open to an ordinary
    // operator.
    for (const int product : {2, 3, 4}) {
        SCOPED_TRACE(product);
        const std::string id = std::to_string(product);
        const Json r = post("AA_GetPackData", "{" + head(1, 2) +
                                                  R"(,"flag":0,"tablename":"v_aa_picfilelist a","fldname":"*","sort":"defaultflag desc,picfileid asc","curpage":1,"condition":"referbilltype=0 and refermasterid=)" +
                                                  id + " and referdetailid=" + id + R"( and bm=0"})");
        ASSERT_EQ(r["msg"], "");
        // The test stops if the count is wrong, because the checks below read row 0.
        ASSERT_EQ(r["datacount"], 1);
        const Rows rows = rowsOf(r["datacontent"]);
        EXPECT_EQ(rows.at(0, "filetype"), ".png");
        EXPECT_EQ(rows.at(0, "filesize"), "0K");
        // This column is not in the attachment's own value list; the view must fetch it from the
        // product the row refers to.
        EXPECT_EQ(rows.at(0, "by_refercode"), scalar("SELECT tablecode FROM aa_goods WHERE goodsid=" + id));
        const std::string stored = rows.at(0, "filename");
        for (const std::string &name : {stored, "l_" + stored, "s_" + stored}) {
            const Json file = fileOf(2, name);
            EXPECT_EQ(file["msg"], "") << name;
            // A reply without the key counts as empty, so it is reported as a failed check with
            // the file name instead of an exception.
            EXPECT_FALSE(file.value("filecontent", std::string()).empty()) << name;
        }
    }
}

} // namespace
} // namespace servertest
