// The small pictures of a list's rows, read per row against a scripted server:
// which rows are asked for, what a failure leaves, where the cursor ends.
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/RowThumbnails.h"

#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>

using core::FieldDef;
using core::FieldKind;
using core::MemTable;
using testsupport::RecordedRequest;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using Json = nlohmann::ordered_json;

namespace
{

class RowThumbnails : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 3;
        m_session->opid = 7;
        // Each picture's bytes are its name; "broken" fails, "missing" is an empty file.
        m_server.setHandler([](const RecordedRequest &request) {
            const Json body = Json::parse(request.Body);
            const std::string uid = body.value("fileuid", std::string());
            if (uid == "s_broken.png")
                return ScriptedReply::Raw("not json", 500);
            if (uid == "s_missing.png")
                return ScriptedReply::Envelope({{"filecontent", ""}});
            return ScriptedReply::Envelope({{"filecontent", QByteArray::fromStdString(uid).toBase64().toStdString()}});
        });
    }
    // Products named by picture: one row per entry, "" for a row without one.
    static void Fill(MemTable &rows, const QStringList &pictureNames, bool withPictureColumn = true)
    {
        QList<FieldDef> fields{FieldDef{QStringLiteral("goodsid"), FieldKind::Int32},
                               FieldDef{QStringLiteral("by_filename"), FieldKind::WideText, 100}};
        if (withPictureColumn)
            fields << FieldDef{QStringLiteral("picfile"), FieldKind::Blob};
        rows.create(fields);
        for (qsizetype i = 0; i < pictureNames.size(); ++i) {
            rows.append();
            rows.setFieldValue(u"goodsid", int(i + 1));
            if (!pictureNames.at(i).isEmpty())
                rows.setFieldValue(u"by_filename", pictureNames.at(i));
            rows.post();
        }
    }
    QStringList Asked() const
    {
        QStringList uids;
        for (const RecordedRequest &r : m_server.requests()) {
            const Json body = Json::parse(r.Body);
            EXPECT_EQ(body.value("fileflag", std::string()), "1");
            EXPECT_NE(r.Path.find("AA_GetFile"), std::string::npos) << r.Path;
            uids << QString::fromStdString(body.value("fileuid", std::string()));
        }
        return uids;
    }
    static QStringList Pictures(const MemTable &rows)
    {
        QStringList shown;
        for (int r = 0; r < rows.rowCount(); ++r)
            shown << QString::fromUtf8(rows.bytes(r, rows.fieldIndex(u"picfile")));
        return shown;
    }

    testsupport::ScopedSession m_session;
    RecordingHttpServer m_server;
    core::HttpClient m_client;
};

} // namespace

TEST_F(RowThumbnails, EachNamedRowIsAskedForOnceAndAFailureLeavesOnlyItsRowWithout)
{
    MemTable rows;
    Fill(rows, {QStringLiteral("a.png"), QString(), QStringLiteral("broken.png"), QStringLiteral("../x.png"),
                QStringLiteral("missing.png"), QStringLiteral("b.png")});
    rows.setCurrentRow(4);
    EXPECT_EQ(core::FetchThumbnails(m_client, rows), 4);
    // A name that would leave the store's folder is never sent.
    EXPECT_EQ(Asked(), QStringList({"s_a.png", "s_broken.png", "s_missing.png", "s_b.png"}));
    EXPECT_EQ(Pictures(rows), QStringList({"s_a.png", "", "", "", "", "s_b.png"}));
    EXPECT_EQ(rows.currentRow(), 0);
    EXPECT_EQ(rows.state(), MemTable::EditState::Browse);
}

TEST_F(RowThumbnails, ReadInOnePlaceAndStoredInAnotherTheCursorStays)
{
    // The picker reads in its worker from the names and stores into the shown table later.
    MemTable rows;
    Fill(rows, {QString(), QStringLiteral("c.png"), QStringLiteral("d.png")});
    const QStringList names = core::ThumbnailNames(rows);
    EXPECT_EQ(names, QStringList({"", "c.png", "d.png"}));
    const QList<QByteArray> pictures = core::ReadThumbnails(m_client, names);
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_TRUE(pictures[0].isEmpty());
    rows.setCurrentRow(2);
    core::StoreThumbnails(rows, pictures);
    EXPECT_EQ(Pictures(rows), QStringList({"", "s_c.png", "s_d.png"}));
    EXPECT_EQ(rows.currentRow(), 2);
    // Pictures for fewer rows than the table has (the list changed meanwhile) fill only those.
    MemTable longer;
    Fill(longer, {QStringLiteral("c.png"), QStringLiteral("d.png"), QStringLiteral("e.png"), QStringLiteral("f.png")});
    core::StoreThumbnails(longer, pictures);
    EXPECT_EQ(Pictures(longer), QStringList({"", "s_c.png", "s_d.png", ""}));
}

TEST_F(RowThumbnails, AListWithoutAPictureColumnAsksForNothing)
{
    MemTable rows;
    Fill(rows, {QStringLiteral("a.png")}, false);
    EXPECT_TRUE(core::ThumbnailNames(rows).isEmpty());
    EXPECT_EQ(core::FetchThumbnails(m_client, rows), 0);
    MemTable closed;
    EXPECT_EQ(core::FetchThumbnails(m_client, closed), 0);
    EXPECT_EQ(m_server.requestCount(), 0u);
}
