// The template upload (PR_File): the body as sent and the local row afterwards.

#include "PrintingTestEnv.h"

#include "printing/TemplateUpload.h"

#include "core/HttpClient.h"
#include "core/PrintTemplateRules.h"

using namespace printing;
using namespace printingtest;

namespace {

// Checks the template upload from the encoded file text to the local row it leaves behind. The
// first two tests look at the base64 text and the request body alone. The other two script the
// PR_File answer in a PrintEnv, call PostPrintFile, and read the row back through
// PrintTemplateStore::byId, so they see what was stored and not the struct passed in. An accepted
// upload must change the row and the file name on disk; a failed one must leave the row alone.
TEST(TemplateUpload, MimeBase64BreaksLinesAt76WithCrLf)
{
    EXPECT_EQ(core::MimeBase64(QByteArray()), QByteArray());
    // 57 bytes encode to 57 / 3 * 4 = 76 characters, which fills the line exactly, so no break may
    // follow it.
    EXPECT_EQ(core::MimeBase64(QByteArray(57, 'a')), QByteArray(57, 'a').toBase64()); // exactly one line
    // The 58th byte needs four more characters, "YQ==", which go on a second line: one break at
    // index 76 and none at the end.
    const QByteArray text = core::MimeBase64(QByteArray(58, 'a'));
    EXPECT_EQ(text.indexOf("\r\n"), 76);
    EXPECT_EQ(text.count("\r\n"), 1);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(text).replace("\r\n", "")), QByteArray(58, 'a'));
}

TEST(TemplateUpload, SendsTheExactBody)
{
    PrintEnv env;
    PrintTemplate t;
    t.styleName = QStringLiteral("我的\"样式\"");
    t.defaultName = QStringLiteral("有明细收据");
    t.mydefineName = QStringLiteral("收据");
    t.printFile = QStringLiteral("ss_receipt_y3.fr3");
    t.curno = 3;
    t.flag2 = 0;
    t.qty = 2;
    t.defaultStyle = true;
    t.remark = QStringLiteral("说明");
    // 100 bytes encode to 136 characters, a line of 76 and one of 60, so the body holds one line
    // break to escape.
    const QByteArray file = QByteArray(100, 'x');
    const QByteArray body = PrintFileRequestBody(t, file).toBytes();
    // The body writer escapes control characters as \u: CR LF travel as \u000D\u000A.
    const QByteArray mime = core::MimeBase64(file).replace("\r\n", "\\u000D\\u000A");
    // Comparing the whole text, not parsed JSON, pins the key order, the upper-case hex digits and
    // the types: accountid and opid are numbers, while qty, curno and the flags are strings.
    EXPECT_EQ(body.toStdString(),
              std::string(R"({"loginflag":"0","accountid":1,"opid":1,"stylename":"\u6211\u7684\"\u6837\u5F0F\"",)"
                          R"("defaultname":"\u6709\u660E\u7EC6\u6536\u636E","mydefinename":"\u6536\u636E",)"
                          R"("printfile":"ss_receipt_y3.fr3","flag1":"0","flag2":"0","qty":"2","curno":"3",)"
                          R"("defaultstyle":"-1","remark":"\u8BF4\u660E","filedata":")") +
                  mime.toStdString() + R"(","postop":"\u7BA1\u7406\u5458"})");
    // A true defaultStyle goes out as "-1", a false one as "0".
    t.defaultStyle = false;
    EXPECT_NE(PrintFileRequestBody(t, file).toBytes().indexOf(R"("defaultstyle":"0")"), -1);
}

TEST(TemplateUpload, SuccessRecordsTheUploadAndTheServersName)
{
    PrintEnv env;
    PrintTemplate t = env.addTemplate(QStringLiteral("ss_receipt_y3.fr3"), 0, 2, QStringLiteral("甲"));
    env.answer("PR_File", [](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"msg", ""}, {"postdatetime", "2024-07-01 08:09:10"}, {"printfile", "ss_receipt_y3-00aa11bb22cc.fr3"}});
    });
    core::HttpClient client;
    const TemplateUploadResult result = PostPrintFile(client, t);
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message, QString());
    const auto row = PrintTemplateStore::byId(t.recId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->printFile, QStringLiteral("ss_receipt_y3-00aa11bb22cc.fr3"));
    EXPECT_EQ(row->postDateTime, QStringLiteral("2024-07-01 08:09:10"));
    EXPECT_EQ(row->postop, QStringLiteral("管理员"));
    // The file on disk has to follow the row to the server's name, or the row would point at
    // nothing.
    EXPECT_FALSE(QFile::exists(env.printFile(QStringLiteral("ss_receipt_y3.fr3"))));
    EXPECT_TRUE(QFile::exists(env.printFile(QStringLiteral("ss_receipt_y3-00aa11bb22cc.fr3"))));
    // The body carried the file as it was on disk.
    const std::string body = env.bodiesOf("PR_File").at(0);
    const auto json = nlohmann::ordered_json::parse(body);
    // fromBase64 skips characters outside its alphabet by default, so the CR LF breaks need no
    // stripping here.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(json["filedata"].get<std::string>())),
              PrintEnv::sample(0));
}

TEST(TemplateUpload, FailuresLeaveTheRowAsItWas)
{
    PrintEnv env;
    const PrintTemplate t = env.addTemplate(QStringLiteral("u.fr3"), 0, 2, QStringLiteral("乙"));
    core::HttpClient client;
    // Reads the row anew on each call; the template starts without a post time or operator, so
    // empty fields mean nothing was recorded.
    auto unchanged = [&]() {
        const auto row = PrintTemplateStore::byId(t.recId);
        return row && row->printFile == t.printFile && row->postDateTime.isEmpty() && row->postop.isEmpty();
    };

    // A non-empty msg is a refusal, and its text is passed on without the "上传失败！" prefix.
    env.answer("PR_File", [](const auto &) { return testsupport::ScriptedReply::Envelope({{"msg", "没有权限！"}}); });
    TemplateUploadResult r = PostPrintFile(client, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("没有权限！"));
    EXPECT_TRUE(unchanged());

    env.answer("PR_File", [](const auto &) { return testsupport::ScriptedReply::Raw("<html>busy</html>"); });
    r = PostPrintFile(client, t);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("上传失败！")));
    EXPECT_TRUE(unchanged());

    // A broken template never leaves this client.
    const size_t sent = env.bodiesOf("PR_File").size();
    QFile f(env.printFile(QStringLiteral("u.fr3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("object frxReport1: TfrxReport end");
    f.close();
    r = PostPrintFile(client, t);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("上传失败！不是可用的打印样式文件"))) << r.message.toStdString();
    // The same count as before the call shows that the file was refused before any request went
    // out.
    EXPECT_EQ(env.bodiesOf("PR_File").size(), sent);

    QFile::remove(env.printFile(QStringLiteral("u.fr3")));
    r = PostPrintFile(client, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("上传失败！样式文件不存在或丢失！"));
    EXPECT_TRUE(unchanged());
}

} // namespace
