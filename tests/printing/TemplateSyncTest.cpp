// The template synchronisation: which server templates are fetched, what the
// local rows and files look like afterwards.

#include "PrintingTestEnv.h"

#include "printing/TemplateSync.h"

#include "core/HttpClient.h"
#include "coreui/LocalDatabase.h"

using namespace printing;
using namespace printingtest;

namespace {

// The fixed point of the date comparison: the local dates in the table test lie before it, on it
// or after it.
const QString kServerDate = QStringLiteral("2024-05-01 10:00:00");

// The server's template rows as PR_Warn gives them.
void FillServerRows(core::MemTable &rows, const QList<QVariantList> &values)
{
    using K = core::FieldKind;
    rows.create({Field(QStringLiteral("stylename"), K::WideText, 50), Field(QStringLiteral("DefaultName"), K::WideText, 50),
                 Field(QStringLiteral("MydefineName"), K::WideText, 50), Field(QStringLiteral("PrintFile"), K::WideText, 100),
                 Field(QStringLiteral("curno"), K::Int32), Field(QStringLiteral("flag1"), K::Int32),
                 Field(QStringLiteral("flag2"), K::Int32), Field(QStringLiteral("qty"), K::Int32),
                 Field(QStringLiteral("defaultstyle"), K::Boolean), Field(QStringLiteral("remark"), K::WideText, 200),
                 Field(QStringLiteral("postop"), K::WideText, 50), Field(QStringLiteral("postaccountid"), K::Int32),
                 Field(QStringLiteral("postdatetime"), K::DateTime)});
    // Values are set by position, so a row list must follow the column order of create above.
    for (const QVariantList &v : values) {
        rows.append();
        for (int c = 0; c < v.size(); ++c)
            rows.setValue(c, v.at(c));
        rows.post();
    }
}

// The values differ from those of the local template, such as count 3 against 2 and flag2 1
// against 0, so a check can tell which side a value came from.
QVariantList ServerRow(const QString &file, const QVariant &date, int qty = 3)
{
    return {QStringLiteral("服务器样式"), QStringLiteral("有明细收据"), QStringLiteral("发票"), file, 7, 0, 1, qty, true,
            QStringLiteral("服务器说明"), QStringLiteral("李四"), 2, date};
}

// A file that is missing or cannot be opened reads as empty, which differs from the sample
// contents the tests compare with.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How the local template stands to the server's date. EmptyDate is a row that exists without a
// date, unlike Missing, where there is neither row nor file.
enum class Local { Missing, Older, Same, Newer, EmptyDate };

struct SyncCase {
    // Also becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char *name;
    Local local;
    bool serverHasDate;
    // False means a reply that arrives in order but carries empty file content, not a failed
    // connection.
    bool downloadOk;
    bool fetched;   // an AA_GetFile request went out
    bool rowFromServer; // the local row carries the server's values afterwards
};

// GoogleTest would otherwise print the parameter as raw bytes in its messages.
void PrintTo(const SyncCase &c, std::ostream *out)
{
    *out << c.name;
}

class TemplateSyncTable : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P(TemplateSyncTable, LocalRowsAndFilesAfterwards)
{
    const SyncCase c = GetParam();
    PrintEnv env;
    // Two different samples, so the bytes on disk show whether the file was replaced.
    const QByteArray serverFile = PrintEnv::sample(1);
    const QByteArray localFile = PrintEnv::sample(0);
    // The reply refers to locals of this test, which works because it is asked for during
    // SyncPrintCfg, while they are alive.
    env.answer("AA_GetFile", [&](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"msg", ""}, {"filecontent", c.downloadOk ? serverFile.toBase64().toStdString() : std::string()}});
    });
    const QString file = QStringLiteral("ss_receipt_y1-abc.fr3");
    PrintTemplate before;
    if (c.local != Local::Missing) {
        const QString date = c.local == Local::Older   ? QStringLiteral("2024-04-30 09:00:00")
                             : c.local == Local::Same  ? kServerDate
                             : c.local == Local::Newer ? QStringLiteral("2024-06-01 08:00:00")
                                                       : QString();
        before = env.addTemplate(file, 0, 2, QStringLiteral("本地样式"), date);
    }
    core::MemTable rows;
    FillServerRows(rows, {ServerRow(file, c.serverHasDate ? QVariant(QDateTime::fromString(kServerDate, Qt::ISODate))
                                                          : QVariant())});
    core::HttpClient client;
    // An empty result means that the walk went through. A template whose download fails is passed
    // over and not reported, so the failing cases expect it as well.
    EXPECT_EQ(SyncPrintCfg(rows, client), QString());

    EXPECT_EQ(env.bodiesOf("AA_GetFile").size(), c.fetched ? 1u : 0u);
    const std::optional<PrintTemplate> after = PrintTemplateStore::byFile(file);
    // A new template whose download failed leaves neither a row nor a file behind, so the next run
    // finds it missing again.
    if (c.local == Local::Missing && !c.rowFromServer) {
        EXPECT_FALSE(after.has_value());
        EXPECT_FALSE(QFile::exists(env.printFile(file)));
        return;
    }
    ASSERT_TRUE(after.has_value());
    // The old date has to stay along with the old file. Had the server's date been stored after a
    // failed download, the template would count as up to date and not be fetched again.
    if (!c.rowFromServer) {
        EXPECT_EQ(after->styleName, before.styleName);
        EXPECT_EQ(after->postDateTime, before.postDateTime);
        EXPECT_EQ(Read(env.printFile(file)), localFile);
        return;
    }
    EXPECT_EQ(after->styleName, QStringLiteral("服务器样式"));
    EXPECT_EQ(after->mydefineName, QStringLiteral("发票"));
    EXPECT_EQ(after->remark, QStringLiteral("服务器说明"));
    EXPECT_EQ(after->postop, QStringLiteral("李四"));
    EXPECT_TRUE(after->defaultStyle);
    EXPECT_EQ(after->postDateTime, c.serverHasDate ? kServerDate : QString());
    EXPECT_EQ(Read(env.printFile(file)), serverFile);
    if (c.local == Local::Missing) {
        // A new row copies the kind, number and count from the server.
        EXPECT_EQ(after->flag2, 1);
        EXPECT_EQ(after->curno, 7);
        EXPECT_EQ(after->qty, 3);
        EXPECT_EQ(after->postAccountId, 2);
    } else {
        // A known template keeps its kind, number and count; its old file is kept aside.
        EXPECT_EQ(after->flag2, 0);
        EXPECT_EQ(after->curno, before.curno);
        EXPECT_EQ(after->qty, 2);
        // The same record id shows that the known row was updated in place and not deleted and
        // added anew.
        EXPECT_EQ(after->recId, before.recId);
        EXPECT_EQ(Read(env.printFile(file + QStringLiteral(".bak"))), localFile);
    }
}

// A template is fetched when it is missing, when its local date is older, or when it has no date
// and the server's has one. With 2024-04-30 against 2024-05-01 a request goes out; on an equal or
// newer date, or with both empty, none does. The row takes the server's values just where a
// request went out and the download worked.
INSTANTIATE_TEST_SUITE_P(
    Sync, TemplateSyncTable,
    ::testing::Values(SyncCase{"MissingOk", Local::Missing, true, true, true, true},
                      SyncCase{"MissingFails", Local::Missing, true, false, true, false},
                      SyncCase{"OlderOk", Local::Older, true, true, true, true},
                      SyncCase{"OlderFails", Local::Older, true, false, true, false},
                      SyncCase{"SameOk", Local::Same, true, true, false, false},
                      SyncCase{"SameFails", Local::Same, true, false, false, false},
                      SyncCase{"NewerOk", Local::Newer, true, true, false, false},
                      SyncCase{"NewerFails", Local::Newer, true, false, false, false},
                      SyncCase{"EmptyLocalOk", Local::EmptyDate, true, true, true, true},
                      SyncCase{"EmptyLocalFails", Local::EmptyDate, true, false, true, false},
                      SyncCase{"BothEmptyOk", Local::EmptyDate, false, true, false, false},
                      SyncCase{"BothEmptyFails", Local::EmptyDate, false, false, false, false},
                      SyncCase{"MissingUndatedOk", Local::Missing, false, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TemplateSync, NamesThatAreNoPlainTemplateNamesAreNeverFetched)
{
    PrintEnv env;
    core::MemTable rows;
    // A step to the parent folder, a subfolder, a drive prefix, a wrong extension and an empty
    // name. The name becomes part of a local path, so these could otherwise write outside the
    // template folder or create files that are no templates.
    FillServerRows(rows, {ServerRow(QStringLiteral("../evil.fr3"), kServerDate),
                          ServerRow(QStringLiteral("sub/x.fr3"), kServerDate),
                          ServerRow(QStringLiteral("C:x.fr3"), kServerDate),
                          ServerRow(QStringLiteral("readme.txt"), kServerDate), ServerRow(QString(), kServerDate)});
    core::HttpClient client;
    // Names that are passed over do not count as a failure of the run.
    EXPECT_EQ(SyncPrintCfg(rows, client), QString());
    EXPECT_TRUE(env.bodiesOf("AA_GetFile").empty());
    QList<PrintTemplate> all;
    // The query must succeed first, otherwise an empty list would prove nothing.
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(-1, &all));
    EXPECT_TRUE(all.isEmpty());
}

TEST(TemplateSync, AFileTheEngineCannotReadIsRefusedAndStaysPending)
{
    PrintEnv env;
    const QByteArray local = PrintEnv::sample(0);
    // Older than the server's row, so this template is due. b.fr3 has no local row and is due as
    // well.
    env.addTemplate(QStringLiteral("a.fr3"), 0, 2, QStringLiteral("甲"), QStringLiteral("2024-01-01 00:00:00"));
    env.answer("AA_GetFile", [](const auto &r) {
        // A foreign report file and a broken one.
        const std::string text = r.Body.find("a.fr3") != std::string::npos
                                     ? "<?xml version=\"1.0\"?><TfrxReport Version=\"6\"><Script/></TfrxReport>"
                                     : R"({"format":"receipt-report","version":1,"bands":[{"kind":"Bogus"}]})";
        // One handler answers both requests and picks the content by the file name in the request
        // body. The content is not empty, so it is the check of the report itself that turns it
        // down.
        return testsupport::ScriptedReply::Envelope(
            {{"msg", ""}, {"filecontent", QByteArray::fromStdString(text).toBase64().toStdString()}});
    });
    core::MemTable rows;
    FillServerRows(rows, {ServerRow(QStringLiteral("a.fr3"), kServerDate), ServerRow(QStringLiteral("b.fr3"), kServerDate)});
    core::HttpClient client;
    EXPECT_EQ(SyncPrintCfg(rows, client), QString());
    // Two requests show that the walk goes on to b.fr3 after a.fr3 was refused.
    EXPECT_EQ(env.bodiesOf("AA_GetFile").size(), 2u);
    EXPECT_EQ(Read(env.printFile(QStringLiteral("a.fr3"))), local);
    // The date stays behind the server's, which makes the template due again on the next run.
    EXPECT_EQ(PrintTemplateStore::byFile(QStringLiteral("a.fr3"))->postDateTime, QStringLiteral("2024-01-01 00:00:00"));
    EXPECT_FALSE(PrintTemplateStore::byFile(QStringLiteral("b.fr3")).has_value());
    EXPECT_FALSE(QFile::exists(env.printFile(QStringLiteral("b.fr3"))));
}

TEST(TemplateSync, ADatabaseFailureEndsTheWalkWithItsReason)
{
    PrintEnv env;
    // Without its table, the first access to the local template rows fails.
    ASSERT_TRUE(coreui::ExecLocalStatement(coreui::LocalDb::PrintCfg, QStringLiteral("drop table printcfg"), {}));
    core::MemTable rows;
    FillServerRows(rows, {ServerRow(QStringLiteral("a.fr3"), kServerDate)});
    core::HttpClient client;
    const QString result = SyncPrintCfg(rows, client);
    // Unlike a failed download, a failure of the local database is handed back as text: a fixed
    // opening followed by the reason, in which the missing table is named.
    EXPECT_TRUE(result.startsWith(QStringLiteral("同步失败！详细信息："))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("printcfg"))) << result.toStdString();
}

} // namespace
