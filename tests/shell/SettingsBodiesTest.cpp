/*
 * Pins down the request bodies built for the grid column settings and the system settings, using
 * tables filled in memory and no server. Rows are added, accepted as unchanged and then edited,
 * because the system settings body is built from the tables' pending changes. The session's
 * account and operator ids are set first in each test, as they appear at the head of every body.
 */
#include "shell/GridColumnSettingsRequests.h"
#include "shell/SystemSettingsRequests.h"

#include "core/ClientSession.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>

using namespace shell;
using K = core::FieldKind;

namespace {

core::FieldDef F(const char *name, K kind)
{
    core::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    return f;
}

// Values go in by column position, so they must follow the order of the table's create() call. The
// new row stays a pending insert until acceptChanges().
void AddRow(core::MemTable &t, const QVariantList &values)
{
    t.append();
    for (int i = 0; i < values.size(); ++i)
        t.setValue(i, values[i]);
    t.post();
}

} // namespace

TEST(GridColumnSettingsBodies, ColumnSettingsValueListsQuoteTextsAndSendBooleansAsDigits)
{
    testsupport::ScopedSession session;
    session->accountid = 3;
    session->opid = 7;
    core::MemTable rows;
    rows.create({F("recid", K::Int32), F("m_colcaption", K::WideText), F("m_colwidth", K::Int32),
                 F("m_showflag", K::Boolean), F("staffid", K::Int32), F("gridname", K::WideText)});
    AddRow(rows, {1, QStringLiteral("A'B"), 80, true, 7, QStringLiteral("G")});
    // An unset QVariant in the boolean column stands for a null flag, which has to be sent as 0
    // rather than left out.
    AddRow(rows, {2, QStringLiteral("金额"), 90, QVariant(), 7, QStringLiteral("G")});
    rows.acceptChanges();
    core::JsonBody body;
    ASSERT_TRUE(ColCfgBody(rows, 7, QStringLiteral("G"), &body));
    // The values follow fldname, not the table's column order: staffid and gridname come first and
    // recid is not sent. The first row becomes 7,'G','A''B',80,1, with the quote doubled for SQL
    // and true written as 1.
    EXPECT_EQ(body.toBytes(),
              QByteArray("{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"gridname\":\"G\",\"rowcnt\":2,"
                         "\"fldname\":\"staffid,gridname,m_colcaption,m_colwidth,m_showflag\","
                         "\"insertdata0\":[\"7,'G','A''B',80,1\"],"
                         "\"insertdata1\":[\"7,'G','\\u91D1\\u989D',90,0\"]}"));

    // A cleared width would leave ",," for the server: the save is refused in the window.
    rows.setCurrentRow(1);
    rows.edit();
    rows.setValue(2, QVariant());
    rows.post();
    QString error;
    EXPECT_FALSE(ColCfgBody(rows, 7, QStringLiteral("G"), &body, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("第2行")));
}

TEST(GridColumnSettingsBodies, CopyAndRestore)
{
    testsupport::ScopedSession session;
    session->accountid = 3;
    session->opid = 7;
    // Each id in the list gets its own numbered insertdata entry, and rowcnt gives their number,
    // here 2.
    EXPECT_EQ(ColCopyBody(QStringLiteral("G"), 7, {QStringLiteral("2"), QStringLiteral("5")}).toBytes(),
              QByteArray("{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"gridname\":\"G\",\"souid\":7,"
                         "\"rowcnt\":2,\"insertdata0\":[\"2\"],\"insertdata1\":[\"5\"]}"));
    // The expected condition begins with a space, which is part of the exact text.
    EXPECT_EQ(ColCfgRestoreCondition(7, QStringLiteral("G")), QStringLiteral(" staffid=7 and gridname='G'"));
}

TEST(SystemSettingsBodies, TwoChangeSetsNumberedAcrossBothTables)
{
    testsupport::ScopedSession session;
    session->accountid = 3;
    session->opid = 7;
    core::MemTable switches;
    switches.create({F("accountsetid", K::Int32), F("cfgkey", K::WideText), F("cfgvalues", K::WideText)});
    AddRow(switches, {1, QStringLiteral("printpreview"), QStringLiteral("1")});
    AddRow(switches, {2, QStringLiteral("point_amt"), QStringLiteral("2")});
    // Accepting the rows makes them the baseline, so that the edits below are the only changes the
    // body can pick up.
    switches.acceptChanges();
    core::MemTable rules;
    rules.create({F("billconfigid", K::Int32), F("billmark", K::WideText), F("dateseparator", K::Boolean)});
    AddRow(rules, {1, QStringLiteral("SK"), false});
    AddRow(rules, {2, QStringLiteral("CP"), false});
    rules.acceptChanges();
    // Changes the second row of each table: cfgvalues of point_amt goes from 2 to 3, and billmark
    // goes from CP to 3.
    for (core::MemTable *t : {&switches, &rules}) {
        t->setCurrentRow(1);
        t->edit();
        t->setValue(t == &switches ? 2 : 1, QStringLiteral("3"));
        t->post();
    }
    const QByteArray body = SystemSettingsBody(switches, rules).toBytes();
    // Only the opening is compared in full; the parts for the two tables are checked by position
    // and content below.
    const QByteArray head = "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"modalflag\":\"100\",\"billflag\":\"0\","
                            "\"updateflag\":\"0\",\"tbid\":\"0\",\"masterpk\":\"\",\"masterfldname\":\"\","
                            "\"masterfldcontent\":\"\",\"passflag\":\"0\",\"tbcnt\":\"2\",\"picfilecnt\":\"0\","
                            "\"billid\":\"\",\"detailtbname0\":\"xt_accountset\"";
    EXPECT_TRUE(body.startsWith(head)) << body.toStdString();
    // The edits of both tables are numbered on: editdata0 for the first, editdata1 for the second.
    const qsizetype second = body.indexOf("\"detailtbname1\":\"xt_billconfig\"");
    ASSERT_GT(second, 0) << body.toStdString();
    const qsizetype edit0 = body.indexOf("\"editdata0\"");
    const qsizetype edit1 = body.indexOf("\"editdata1\"");
    EXPECT_GT(edit0, 0);
    // The position shows which table an edit belongs to: editdata0 must come before the second
    // table's name and editdata1 after it.
    EXPECT_LT(edit0, second);
    EXPECT_GT(edit1, second) << body.toStdString();
    // Each table holds two rows but only one was edited, so a count of 1 shows that unchanged rows
    // are left out.
    EXPECT_TRUE(body.contains("\"editcnt0\":1")) << body.toStdString();
    EXPECT_TRUE(body.contains("\"editcnt1\":1")) << body.toStdString();

    // Nothing changed: the request still goes, with empty change sets.
    switches.acceptChanges();
    rules.acceptChanges();
    const QByteArray empty = SystemSettingsBody(switches, rules).toBytes();
    EXPECT_TRUE(empty.contains("\"insertcnt0\":0")) << empty.toStdString();
    EXPECT_TRUE(empty.contains("\"delcnt1\":0")) << empty.toStdString();
}
