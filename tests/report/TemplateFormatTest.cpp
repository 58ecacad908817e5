/*
 * Checks which report templates are accepted, which are refused and with what message. Refusal
 * happens in two stages: ReportTemplate::fromJson turns down a wrong envelope, unknown kinds or
 * properties and mistyped values, while Report::setTemplate turns down functions and data sets
 * that it does not know. Two sample files then pass both stages and a round trip through JSON.
 */
#include "ReceiptFixture.h"

#include "report/Report.h"
#include "report/ReportTemplate.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// The version goes in without quotes, so it becomes a JSON number, and the bands must already be
// comma-separated JSON objects or empty. For example, minimal("", "2") gives
// {"format":"receipt-report","version":2,"bands":[]}.
QByteArray minimal(const QByteArray &bands, const QByteArray &version = "1")
{
    return "{\"format\":\"receipt-report\",\"version\":" + version + ",\"bands\":[" + bands + "]}";
}

struct RefusalCase {
    const char *what;
    QByteArray json;
    // UTF-8 bytes of a fragment that the message must contain; the rest of the wording is free to
    // change.
    const char *messagePart;
};

TEST(TemplateFormat, RefusesWhatItDoesNotKnow)
{
    const RefusalCase cases[] = {
        {"newer version", minimal("", "2"), "版本 2"},
        {"unknown object kind",
         minimal("{\"kind\":\"MasterData\",\"name\":\"M\",\"objects\":[{\"kind\":\"Script\",\"name\":\"S\"}]}"),
         "对象种类“Script”未知"},
        {"unknown band kind", minimal("{\"kind\":\"Macro\",\"name\":\"B\"}"), "区段种类“Macro”未知"},
        {"unknown property", minimal("{\"kind\":\"PageHeader\",\"name\":\"B\",\"onBeforePrint\":\"x\"}"),
         "属性“onBeforePrint”未知"},
        {"another format", "{\"format\":\"other\",\"version\":1}", "不是本程序的报表文件"},
        {"not json", "<?xml version=\"1.0\"?><TfrxReport/>", "不是本程序的报表文件"},
        {"no version", "{\"format\":\"receipt-report\"}", "版本"},
        {"bad colour",
         minimal("{\"kind\":\"PageHeader\",\"name\":\"B\",\"objects\":[{\"kind\":\"Text\",\"name\":\"T\",\"color\":\"nope\"}]}"),
         "颜色"},
        {"wrong type", minimal("{\"kind\":\"PageHeader\",\"name\":\"B\",\"height\":\"tall\"}"), "应为数字"},
    };
    for (const auto &c : cases) {
        // Both objects are new for each case, so a message left by an earlier refusal cannot
        // satisfy a later one.
        ReportTemplate t;
        QString error;
        EXPECT_FALSE(ReportTemplate::fromJson(c.json, &t, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << c.what << ": " << error.toStdString();
    }
}

TEST(TemplateFormat, ReportRefusesUnknownFunctionsAndDataSets)
{
    Report report;
    QString error;
    ReportTemplate t;
    // The call to Exec sits inside a text property, and fromJson accepts it: a template can be
    // well formed and still be refused by setTemplate.
    ASSERT_TRUE(ReportTemplate::fromJson(
        minimal("{\"kind\":\"PageHeader\",\"name\":\"B\",\"objects\":[{\"kind\":\"Text\",\"name\":\"T\",\"text\":\"[Exec('rm')]\"}]}"),
        &t, &error));
    EXPECT_FALSE(report.setTemplate(t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Exec"))) << error.toStdString();

    ASSERT_TRUE(ReportTemplate::fromJson(
        minimal("{\"kind\":\"MasterData\",\"name\":\"B\",\"dataSet\":\"frxDBDataset9\"}"), &t, &error));
    EXPECT_FALSE(report.setTemplate(t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("frxDBDataset9"))) << error.toStdString();
}

TEST(TemplateFormat, MissingFileSaysSo)
{
    Report report;
    QString error;
    EXPECT_FALSE(report.loadFromFile(QStringLiteral("/nonexistent/x.fr3"), &error));
    // Compared as a whole, unlike the fragments above, so any change of wording fails here.
    EXPECT_EQ(error, QStringLiteral("报表文件不存在或丢失！"));
}

TEST(TemplateFormat, SamplesLoadAndRoundTrip)
{
    for (const char *name : {"Sample_Receipt_Y.fr3", "Sample_Receipt_N.fr3"}) {
        ReportTemplate t;
        QString error;
        ASSERT_TRUE(ReportTemplate::loadFile(SamplePath(QString::fromLatin1(name)), &t, &error))
            << name << ": " << error.toStdString();
        Report report;
        ASSERT_TRUE(report.setTemplate(t, &error)) << error.toStdString();
        ASSERT_NE(t.findObject(QStringLiteral("Title")), nullptr);
        ReportTemplate back;
        // Parsing into a second object makes the comparison cover both directions: a property that
        // toJson dropped would show up as a difference in back, provided operator== compares it.
        ASSERT_TRUE(ReportTemplate::fromJson(t.toJson(), &back, &error)) << error.toStdString();
        EXPECT_TRUE(back == t) << name;
    }
}

} // namespace
