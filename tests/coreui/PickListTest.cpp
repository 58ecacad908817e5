/*
 * Drives the pick lists against a local HTTP server that records requests and plays scripted
 * replies. A prepare call ties a list frame to its target, which is a box, a form line or a grid
 * cell, and starts a read; typing in the search box starts another, and a pick writes the current
 * row to the target. Reads run in the background, so the tests wait until loadsRunning() is 0
 * before they look at rows or at the last request. The session is global: the fixture fills it
 * before each test and puts it back afterwards.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "coreui/NamePickList.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "support/RecordingHttpServer.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace
{

template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // The reads end through this thread's event loop, so a blocking wait would hold up the
        // very result it waits for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Packs the rows with the client's own payload writer, so the list under test unpacks them as it
// would a server's answer. Each row must give its values in the order of the fields.
QByteArray payloadOf(const QList<core::FieldDef> &fields, const QList<QVariantList> &rows)
{
    core::MemTable t;
    FillTable(t, fields, rows);
    return core::DataSetPayloadWriter::WritePayload(t);
}

// The envelope carries page and count as text. The count is not taken from the payload, so the
// caller has to keep the two in step.
ScriptedReply rowsReply(const QByteArray &payload, int count)
{
    return ScriptedReply::Envelope(
        {{"datacontent", payload.toStdString()}, {"datapage", "1"}, {"datacount", std::to_string(count)}});
}

// The first name is long, which the column width check needs. The second row has other contact
// data, so a pick after one Key_Down cannot be mistaken for the first row.
QByteArray customers()
{
    return payloadOf({Int("companyid"), Text("tablecode"), Text("name"), Text("namecode"), Text("linkman"),
                      Text("phone"), Text("adr")},
                     {{11, "KH001", "北京华夏国际物业管理有限公司", "HXGS", "赵六", "010-1234", "北京路1号"},
                      {12, "KH002", "东方公司", "DFGS", "钱七", "020-5678", "广州路2号"}});
}

QByteArray products()
{
    QList<core::FieldDef> f = {Int("goodsid"),     Text("tablecode"),    Text("name"),
                               Text("goodsmodal"), Text("texture_name"), Text("parea_name"),
                               Text("unit_name"),  Text("brand_name"),   Text("color_name"),
                               Num("price"),       Text("barcode"),      Text("pdays")};
    // Adds suserdef1 to suserdef6. With the twelve fields above that makes eighteen, matching the
    // eighteen values of the row below.
    for (int i = 1; i <= 6; ++i)
        f.append(Text(QString("suserdef%1").arg(i)));
    return payloadOf(f, {{31, "CP001", "螺丝", "M6", "钢", "上海", "个", "牌A", "黑", 2.5, "690001", "12",
                          "u1", "u2", "u3", "u4", "u5", "u6"}});
}

QByteArray dictionary()
{
    // The ids 3 and 4 differ from the row positions 0 and 1, so writing a position in place of an
    // id would show.
    return payloadOf({Int("colorid"), Text("name"), Text("namecode")},
                     {{3, "红色", "HS"}, {4, "蓝色", "LS"}});
}

QByteArray staff()
{
    // by_department is what a staff pick copies into the department box.
    return payloadOf(
        {Int("staffid"), Text("tablecode"), Text("name"), Text("namecode"), Text("by_department")},
        {{7, "YG01", "孙八", "SB", "销售部"}});
}

// Gives the tests a server and a known session. The handler picks its reply by table name alone
// and ignores the condition, so a search on a known table lists the same rows whatever was typed.
class PickFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The whole session is kept, because the tests change rights, department and autosave as
        // they need.
        m_saved = core::Session();
        auto &s = core::Session();
        s.BaseUrl = m_server.baseUrl();
        s.accountid = 2;
        s.opid = 8;
        // The starting point is an administrator with no single rights listed. Tests about missing
        // rights change both values.
        s.rightname = "管理员权限";
        s.rightdetail.clear();
        // Off by default, so text that matches nothing is not taken as a pick unless a test turns
        // this on.
        s.autosave_billboxdata = false;
        m_server.setHandler([](const RecordedRequest &r) {
            const auto body = nlohmann::ordered_json::parse(r.Body);
            const std::string table = body.value("tablename", "");
            // The client sends the table name with its alias, so the comparison has to include the
            // trailing " a".
            if (table == "aa_company a")
                return rowsReply(customers(), 2);
            if (table == "aa_goods a")
                return rowsReply(products(), 1);
            if (table == "v_aa_stafflist a")
                return rowsReply(staff(), 1);
            if (table == "aa_color a")
                return rowsReply(dictionary(), 2);
            // Any other table is answered with an empty list instead of an error.
            return ScriptedReply::Envelope({{"datacontent", ""}, {"datapage", "0"}, {"datacount", "0"}});
        });
    }
    void TearDown() override
    {
        // Workers end before the session is put back, so none of them runs on into the next test's
        // session.
        WaitForWorkers();
        core::Session() = m_saved;
    }

    // Gives the newest request the server has seen. Call it only when no read is running, or a
    // later search may still replace the one meant.
    nlohmann::ordered_json lastBody() const
    {
        return nlohmann::ordered_json::parse(m_server.lastRequest().Body);
    }

    testsupport::RecordingHttpServer m_server;
    core::ClientSession m_saved;
};

} // namespace

TEST_F(PickFixture, SearchConditionsAsSent)
{
    // One search as the user would make it and the condition text it must send. The condition
    // starts with 1=1 when nothing is typed, otherwise with a group of like tests whose columns
    // depend on the table. The useflag test follows, then the extra condition, then the
    // department. A typed o'k becomes '%o''k%', since a single quote has to be doubled inside an
    // SQL string. The department part appears with ywy_flag=1 and a filled department box, but not
    // with kj_flag=1 or an empty box.
    struct Case {
        // Chooses the two-column CodeNamePickList; false takes the one-column NamePickList.
        bool two;
        const char *table, *key, *fields, *extra;
        const char *typed;
        const char *department; // department box text (two-column staff) or nullptr
        bool ownDepartmentOnly; // operator kept to department 12
        const char *expected;
    } cases[] = {
        {false, "aa_color", "colorid", "*", "", "", nullptr, false, " 1=1 and a.useflag=0"},
        {false, "aa_color", "colorid", "*", "", "红", nullptr, false,
         " (a.name like '%红%' or a.namecode like '%红%') and a.useflag=0"},
        {false, "aa_color", "colorid", "*", "", "o'k", nullptr, false,
         " (a.name like '%o''k%' or a.namecode like '%o''k%') and a.useflag=0"},
        {false, "aa_unit", "unitid", "*", "typeflag=1", "", nullptr, false,
         " 1=1 and a.useflag=0 and typeflag=1"},
        {false, "aa_department", "departmentid", "*", "", "", nullptr, true,
         " 1=1 and a.useflag=0 and departmentid=12"},
        {false, "aa_department", "departmentid", "*", "", "", nullptr, false, " 1=1 and a.useflag=0"},
        {true, "aa_goods", "goodsid", "*", "", "M6", nullptr, false,
         " (a.tablecode like '%M6%' or  (a.name like '%M6%' or a.namecode like '%M6%') or a.goodsmodal like "
         "'%M6%'  or a.providerno like '%M6%' or a.barcode like '%M6%' or a.remark like '%M6%') and "
         "a.useflag=0"},
        {true, "aa_company", "companyid", "*", "", "华'", nullptr, false,
         " ((a.name like '%华''%' or a.namecode like '%华''%') or a.tablecode like '%华''%' or a.linkman "
         "like "
         "'%华''%' or a.phone like '%华''%' or a.adr like '%华''%') and a.useflag=0"},
        {true, "v_aa_stafflist", "staffid", "staffid,tablecode,name,namecode,by_department", "zg_flag=1",
         "孙", nullptr, false,
         " ((a.name like '%孙%' or a.namecode like '%孙%') or a.tablecode like '%孙%' or a.phone like '%孙%' "
         "or "
         "a.adr like '%孙%' or a.remark like '%孙%') and a.useflag=0 and zg_flag=1"},
        {true, "v_aa_stafflist", "staffid", "staffid,tablecode,name,namecode,by_department", "ywy_flag=1", "",
         "销售'部", false,
         " 1=1 and a.useflag=0 and ywy_flag=1 and (a.by_department='销售''部' or a.departmentid is null)"},
        {true, "v_aa_stafflist", "staffid", "staffid,tablecode,name,namecode,by_department", "ywy_flag=1", "",
         "", false, " 1=1 and a.useflag=0 and ywy_flag=1"},
        {true, "v_aa_stafflist", "staffid", "staffid,tablecode,name,namecode,by_department", "kj_flag=1", "",
         "销售部", false, " 1=1 and a.useflag=0 and kj_flag=1"},
        {true, "aa_remark", "remarkid", "*", "", "x", nullptr, false,
         " (a.name like '%x%' or a.namecode like '%x%') and a.useflag=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.typed);
        auto &s = core::Session();
        // With these two values the aa_department search gains "and departmentid=12" from the
        // session's department. The administrator case on the same table has no such part.
        s.rightname = c.ownDepartmentOnly ? "业务员" : "管理员权限";
        s.rightdetail = c.ownDepartmentOnly ? "qvxsoft" : "";
        s.departmentid = 12;
        PopupPanel panel;
        PickBox box;
        PickBox department;
        department.setText(c.department ? QString::fromUtf8(c.department) : QString());
        // The frame is not handed to the panel with setFrame here, so the test owns it. It is
        // declared after the panel and the boxes and is therefore destroyed before them, while the
        // pointers it was given are still good.
        std::unique_ptr<PickListFrame> frame;
        if (c.two) {
            auto *two = new CodeNamePickList;
            frame.reset(two);
            // A null department means that the form has no such box, which differs from a box with
            // empty text. The cases cover both.
            PrepareCodeNamePickList(two, 0, nullptr, nullptr, "", &panel, &box, nullptr, nullptr, nullptr,
                              c.department ? &department : nullptr, c.table, c.key, c.fields, c.extra);
        } else {
            auto *one = new NamePickList;
            frame.reset(one);
            PrepareNamePickList(one, 0, nullptr, nullptr, "", &panel, &box, c.table, c.key, c.fields, c.extra);
        }
        // The prepare call has already started a read with nothing typed. It ends first, so that
        // the request checked below is the one for this case.
        ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
        // With nothing typed no second search is started, and the request of the prepare call is
        // the one checked.
        if (QString::fromUtf8(c.typed).size() > 0) {
            frame->searchEdit()->setText(QString::fromUtf8(c.typed));
            ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
        }
        const auto body = lastBody();
        EXPECT_EQ(QString::fromStdString(body["condition"]), QString::fromUtf8(c.expected));
        EXPECT_EQ(body["tablename"], std::string(c.table) + " a");
        EXPECT_EQ(body["fldname"], c.fields);
        // The sort key goes without the alias, for example "colorid asc" next to the table
        // "aa_color a".
        EXPECT_EQ(body["sort"], std::string(c.key) + " asc");
        EXPECT_EQ(body["flag"], 1);
        EXPECT_EQ(body["curpage"], 1);
        EXPECT_NE(m_server.lastRequest().Path.find("/AA_GetPackData/"), std::string::npos);
    }
}

TEST_F(PickFixture, CustomerPickFillsTheBoxAndTheContactFields)
{
    PopupPanel panel;
    CodeNamePickList *frame = new CodeNamePickList;
    panel.setFrame(frame);
    QWidget window;
    PickBox box(&window);
    box.setPopupPanel(&panel);
    QLineEdit linkman(&window), phone(&window), adr(&window);
    // The list is prepared when the box asks for its popup, so each opening reads the rows again.
    QObject::connect(&box, &PickBox::popupRequested, [&]() {
        PrepareCodeNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, &linkman, &phone, &adr, nullptr,
                          "aa_company", "companyid", "*", "");
    });
    window.show();
    box.showPopup();
    EXPECT_EQ(panel.width(), 600);
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    ASSERT_EQ(frame->rows().rowCount(), 2);
    EXPECT_EQ(frame->list()->model()->headerData(1, Qt::Horizontal).toString(), "客户名称");
    // A long customer name reads whole.
    EXPECT_GE(frame->list()->view()->columnWidth(1),
              frame->list()->view()->fontMetrics().horizontalAdvance(QStringLiteral("北京华夏国际物业管理有限公司")));
    // Key_Down in the search box moves the list's current row from the first to the second, and
    // Return picks it without the focus leaving the search box.
    QTest::keyClick(frame->searchEdit(), Qt::Key_Down);
    QTest::keyClick(frame->searchEdit(), Qt::Key_Return);
    EXPECT_EQ(box.text(), "东方公司");
    EXPECT_EQ(box.tag(), 12);
    EXPECT_EQ(linkman.text(), "钱七");
    EXPECT_EQ(phone.text(), "020-5678");
    EXPECT_EQ(adr.text(), "广州路2号");
    EXPECT_FALSE(panel.isVisible());

    // "清空数据" on a box target.
    box.showPopup();
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    // The id of the earlier pick is still known after the list was opened and read again.
    EXPECT_EQ(frame->PickedId, 12);
    frame->clearButton()->click();
    EXPECT_EQ(box.text(), "");
    // A tag of 0 means that nothing is picked.
    EXPECT_EQ(box.tag(), 0);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PickFixture, ProductPickWritesTheGridRowAndMovesTheEditor)
{
    core::MemTable lines;
    QList<core::FieldDef> f = {
        Int("saledetailid"),  Int("goodsid"),     Text("tablecode"), Text("name"),       Text("goodsmodal"),
        Text("texture_name"), Text("parea_name"), Text("unit_name"), Text("brand_name"), Text("color_name"),
        Num("qty"),           Num("price"),       Text("barcode"),   Text("pdays"),      Text("by_note")};
    // The line table has the same six extra fields as the product payload. The check of suserdef6
    // shows that the pick copies them up to the last.
    for (int i = 1; i <= 6; ++i)
        f.append(Text(QString("suserdef%1").arg(i)));
    FillTable(lines, f, {});
    ConfiguredGrid grid;
    grid.setTable(&lines);
    core::MemTable cfg;
    FillConfig(cfg, {{"tablecode", "产品编号", 100, 5, "", 0},
                     {"name", "产品名称", 100, 0, "", 0},
                     {"qty", "数量", 80, 7, "#.##", 0}});
    grid.buildColumns(cfg);
    grid.resize(500, 300);
    grid.show();

    PopupPanel panel;
    auto *frame = new CodeNamePickList;
    panel.setFrame(frame);
    bool dropped = false;
    QObject::connect(&grid, &ConfiguredGrid::popupRequested,
                     [&](const QModelIndex &, int flag, QWidget *editor) {
                         EXPECT_EQ(flag, 0);
                         dropped = true;
                         // The 1 with a table, a grid and a field name selects a grid target, so
                         // the box argument stays null.
                         PrepareCodeNamePickList(frame, 1, &lines, &grid, "tablecode", &panel, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, "aa_goods", "goodsid", "*", "");
                         // The frame has to know the cell's editor before the panel opens under
                         // it.
                         frame->setCellEditor(editor);
                         panel.popupUnder(editor);
                     });
    // An empty line table: the pick appends the line.
    lines.append();
    lines.post();
    const QModelIndex cell = grid.model()->index(0, 0);
    grid.view()->setCurrentIndex(cell);
    // Opening the editor makes the grid emit popupRequested, which runs the handler above.
    grid.view()->edit(cell);
    // dropped is needed as well: loadsRunning() is also 0 before the first read starts, so on its
    // own it could end the wait too early.
    ASSERT_TRUE(waitUntil([&]() { return dropped && frame->loadsRunning() == 0; }));
    // A grid target offers no clear button, unlike the box target in the customer test.
    EXPECT_FALSE(frame->clearButton()->isVisible());
    ASSERT_EQ(frame->rows().rowCount(), 1);
    frame->PickCurrentRow();
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.integer(0, lines.fieldIndex(u"goodsid")), 31);
    EXPECT_EQ(lines.text(0, lines.fieldIndex(u"tablecode")), "CP001");
    EXPECT_EQ(lines.text(0, lines.fieldIndex(u"color_name")), "黑");
    EXPECT_DOUBLE_EQ(lines.number(0, lines.fieldIndex(u"price")), 2.5);
    // The product payload has no qty. The pick itself sets it to 1.
    EXPECT_DOUBLE_EQ(lines.number(0, lines.fieldIndex(u"qty")), 1.0);
    EXPECT_EQ(lines.text(0, lines.fieldIndex(u"suserdef6")), "u6");
    // Browse shows that the pick posted the line and left no edit open.
    EXPECT_EQ(lines.state(), core::MemTable::EditState::Browse);
    // The editor moved on to the next column.
    EXPECT_EQ(grid.view()->currentIndex().column(), 1);
    EXPECT_EQ(grid.view()->currentIndex().row(), 0);
}

TEST_F(PickFixture, ProductBoxSetsThePriceAndClearEmptiesTheLine)
{
    core::MemTable line;
    // This table starts with no line at all, so the pick has to add one before it can write. The
    // row count of 1 below shows it.
    FillTable(line,
              {Int("goodsid"), Text("tablecode"), Text("name"), Text("by_goodstype"), Num("price"),
               Num("qty"), Text("unit_name")},
              {});
    PopupPanel panel;
    auto *frame = new CodeNamePickList;
    panel.setFrame(frame);
    PickBox box;
    box.setPopupPanel(&panel);
    QDoubleSpinBox price;
    price.setDecimals(4);
    // Names the price editor that a product pick fills. It is set before the prepare call, so it
    // is in place for the first pick.
    SetCodeNamePickCalcEdit(frame, &price);
    PrepareCodeNamePickList(frame, 0, &line, nullptr, "", &panel, &box, nullptr, nullptr, nullptr, nullptr,
                      "aa_goods", "goodsid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    // No row was chosen, so the first listed row counts as the current one.
    frame->PickCurrentRow();
    EXPECT_EQ(box.text(), "螺丝");
    EXPECT_EQ(box.tag(), 31);
    EXPECT_DOUBLE_EQ(price.value(), 2.5);
    ASSERT_EQ(line.rowCount(), 1);
    EXPECT_EQ(line.text(0, line.fieldIndex(u"unit_name")), "个");
    EXPECT_DOUBLE_EQ(line.number(0, line.fieldIndex(u"qty")), 1.0);

    // Gives the line a value that the pick did not write, to show which fields clearPick leaves
    // alone.
    line.edit();
    line.setFieldValue(u"by_goodstype", "五金");
    line.post();
    // Clearing empties the box, its tag, the price and the line's goodsid, tablecode and name. The
    // line itself stays, and so does by_goodstype.
    frame->clearPick();
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(box.tag(), 0);
    EXPECT_DOUBLE_EQ(price.value(), 0.0);
    EXPECT_EQ(line.integer(0, line.fieldIndex(u"goodsid")), 0);
    EXPECT_EQ(line.text(0, line.fieldIndex(u"tablecode")), "");
    EXPECT_EQ(line.text(0, line.fieldIndex(u"name")), "");
    EXPECT_EQ(line.text(0, line.fieldIndex(u"by_goodstype")), "五金");
}

TEST_F(PickFixture, SalesmanPickWritesTheDepartment)
{
    PopupPanel panel;
    auto *frame = new CodeNamePickList;
    panel.setFrame(frame);
    PickBox box, department;
    // The department box is passed empty, so it does not narrow the search. After the pick it
    // receives the by_department value of the row.
    PrepareCodeNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, nullptr, nullptr, nullptr, &department,
                      "v_aa_stafflist", "staffid", "staffid,tablecode,name,namecode,by_department",
                      "ywy_flag=1");
    EXPECT_EQ(panel.width(), 400);
    // The rows are read from the view v_aa_stafflist, but the name kept for editing is that of the
    // table aa_staff.
    EXPECT_EQ(frame->EditorTable, "aa_staff");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    frame->PickCurrentRow();
    EXPECT_EQ(box.text(), "孙八");
    EXPECT_EQ(box.tag(), 7);
    EXPECT_EQ(department.text(), "销售部");
}

TEST_F(PickFixture, EmptyListPicksNothingOrTheTypedText)
{
    // What Return gives when no row matches the typed text. With autosave off the box ends empty;
    // with it on the box takes the typed text, except for the staff list, which does not accept a
    // name it cannot find.
    struct Case {
        bool two;
        const char *table;
        bool autosave;
        const char *expected;
    } cases[] = {
        {false, "aa_brand", false, ""},
        {false, "aa_brand", true, "新品牌"},
        {true, "aa_company", true, "新品牌"},
        {true, "v_aa_stafflist", true, ""},
    };
    // Nothing matches what was typed.
    m_server.setHandler([](const RecordedRequest &) {
        // Replaces the fixture's handler, so that even tables it knows, such as aa_company, list
        // nothing.
        return ScriptedReply::Envelope({{"datacontent", ""}, {"datapage", "0"}, {"datacount", "0"}});
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        core::Session().autosave_billboxdata = c.autosave;
        PopupPanel panel;
        PickBox box;
        // Stands for an earlier pick. In every case it must fall to 0, so that the new text does
        // not keep the id of another record.
        box.setTag(5);
        std::unique_ptr<PickListFrame> frame;
        if (c.two) {
            auto *two = new CodeNamePickList;
            frame.reset(two);
            PrepareCodeNamePickList(two, 0, nullptr, nullptr, "", &panel, &box, nullptr, nullptr, nullptr, nullptr,
                              c.table, "id", "*", "");
        } else {
            auto *one = new NamePickList;
            frame.reset(one);
            PrepareNamePickList(one, 0, nullptr, nullptr, "", &panel, &box, c.table, "brandid", "*", "");
        }
        // The server lists nothing for these tables.
        frame->searchEdit()->setText("新品牌");
        // Return must meet the finished empty list. Pressed earlier, it would act while the search
        // is still running.
        ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
        QTest::keyClick(frame->searchEdit(), Qt::Key_Return);
        EXPECT_EQ(box.text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(box.tag(), 0);
    }
}

TEST_F(PickFixture, OneColumnBoxPickSetsTheNameAndItsId)
{
    PopupPanel panel;
    auto *frame = new NamePickList;
    panel.setFrame(frame);
    PickBox box;
    box.setPopupPanel(&panel);
    PrepareNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, "aa_color", "colorid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    ASSERT_EQ(frame->rows().rowCount(), 2);
    // The second listed row: its own name and id, not the first row's.
    QTest::keyClick(frame->searchEdit(), Qt::Key_Down);
    QTest::keyClick(frame->searchEdit(), Qt::Key_Return);
    EXPECT_EQ(box.text(), "蓝色");
    // 蓝色 is at row position 1 and has the id 4, so a tag of 1 would mean that the position was
    // written.
    EXPECT_EQ(box.tag(), 4);
    EXPECT_EQ(frame->PickedText, "蓝色");
    EXPECT_EQ(frame->PickedId, 4);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(PickFixture, TypingIntoAnOpenListShowsTheTextInItsSearchBox)
{
    PopupPanel panel;
    auto *frame = new NamePickList;
    panel.setFrame(frame);
    QWidget window;
    PickBox box(&window);
    box.setPopupPanel(&panel);
    // The list is filled through the box's own request here, as in a form, so the panel is really
    // open when the keys arrive.
    QObject::connect(&box, &PickBox::popupRequested, [&]() {
        PrepareNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, "aa_color", "colorid", "*", "");
    });
    window.show();
    box.showPopup();
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    ASSERT_EQ(frame->rows().rowCount(), 2);
    // Wherever the focus is in the open list, the typed text lands in the search box and searches.
    const size_t before = m_server.requestCount();
    // The keys go to the list view on purpose. The view has to pass typed characters on to the
    // search box, where they start searches as if typed there.
    QTest::keyClicks(frame->list()->view(), QStringLiteral("lan"));
    EXPECT_EQ(frame->searchEdit()->text(), "lan");
    // The searches for what was typed so far end first, so the last one the
    // server sees is the one after the Backspace.
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    QTest::keyClick(frame->list()->view(), Qt::Key_Backspace);
    EXPECT_EQ(frame->searchEdit()->text(), "la");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    EXPECT_GT(m_server.requestCount(), before);
    // The closing %' matters: a condition for "lan" holds '%lan%', which does not contain like
    // '%la%'. A match therefore proves that the search after the Backspace was sent.
    EXPECT_NE(lastBody()["condition"].get<std::string>().find("like '%la%'"), std::string::npos)
        << lastBody()["condition"].get<std::string>();
    // A command key is no typing.
    QTest::keyClick(frame->list()->view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->searchEdit()->text(), "la");
    panel.hide();
}

TEST_F(PickFixture, AutosaveOnAnEmptyProductListWritesTheTypedText)
{
    // Nothing matches what was typed.
    m_server.setHandler([](const RecordedRequest &) {
        return ScriptedReply::Envelope({{"datacontent", ""}, {"datapage", "0"}, {"datacount", "0"}});
    });
    const QList<core::FieldDef> fields = {Int("goodsid"), Text("tablecode"), Text("name"), Num("price"),
                                          Num("qty")};
    // The same steps run with autosave on and off, each time on fresh tables that already hold
    // product 9, so both a change and a missing change can be seen.
    for (const bool autosave : {true, false}) {
        SCOPED_TRACE(autosave);
        core::Session().autosave_billboxdata = autosave;

        // A grid target: the line gets goodsid 0 and the typed text as its code.
        core::MemTable lines;
        FillTable(lines, fields, {{9, "CP009", "旧产品", 4.0, 2.0}});
        ConfiguredGrid grid;
        grid.setTable(&lines);
        core::MemTable cfg;
        FillConfig(cfg, {{"tablecode", "产品编号", 100, 5, "", 0}, {"name", "产品名称", 100, 0, "", 0}});
        grid.buildColumns(cfg);
        PopupPanel gridPanel;
        auto *gridFrame = new CodeNamePickList;
        gridPanel.setFrame(gridFrame);
        // The pick writes to the grid's current line, so a cell must be current before the frame
        // is prepared. No editor is opened here.
        grid.view()->setCurrentIndex(grid.model()->index(0, 0));
        PrepareCodeNamePickList(gridFrame, 1, &lines, &grid, "tablecode", &gridPanel, nullptr, nullptr,
                                nullptr, nullptr, nullptr, "aa_goods", "goodsid", "*", "");
        gridFrame->searchEdit()->setText("新货");
        ASSERT_TRUE(waitUntil([&]() { return gridFrame->loadsRunning() == 0; }));
        gridFrame->PickCurrentRow();
        ASSERT_EQ(lines.rowCount(), 1);
        EXPECT_EQ(lines.state(), core::MemTable::EditState::Browse);
        // With autosave the typed text replaces the code CP009 and goodsid falls from 9 to 0,
        // since the text names no stored product. Without it the line keeps both. The old name
        // stays in either case.
        EXPECT_EQ(lines.integer(0, lines.fieldIndex(u"goodsid")), autosave ? 0 : 9);
        EXPECT_EQ(lines.text(0, lines.fieldIndex(u"tablecode")), autosave ? "新货" : "CP009");
        EXPECT_EQ(lines.text(0, lines.fieldIndex(u"name")), "旧产品");

        // The product box: price 0, the line's goodsid 0 and the typed name.
        core::MemTable line;
        FillTable(line, fields, {{9, "CP009", "旧产品", 4.0, 2.0}});
        PopupPanel boxPanel;
        auto *boxFrame = new CodeNamePickList;
        boxPanel.setFrame(boxFrame);
        PickBox box;
        box.setPopupPanel(&boxPanel);
        // The box starts with product 9. Its tag falls to 0 with autosave on or off.
        box.setTag(9);
        QDoubleSpinBox price;
        price.setValue(4.0);
        SetCodeNamePickCalcEdit(boxFrame, &price);
        PrepareCodeNamePickList(boxFrame, 0, &line, nullptr, "", &boxPanel, &box, nullptr, nullptr, nullptr,
                                nullptr, "aa_goods", "goodsid", "*", "");
        boxFrame->searchEdit()->setText("新货");
        ASSERT_TRUE(waitUntil([&]() { return boxFrame->loadsRunning() == 0; }));
        QTest::keyClick(boxFrame->searchEdit(), Qt::Key_Return);
        // The box target differs from the grid: the typed text goes to the line's name and the
        // code stays. With autosave off the box is emptied while the line and the price keep their
        // old values.
        EXPECT_EQ(box.text(), autosave ? "新货" : "");
        EXPECT_EQ(box.tag(), 0);
        // Unknown text has no price, so 4.0 becomes 0 when the text is taken.
        EXPECT_DOUBLE_EQ(price.value(), autosave ? 0.0 : 4.0);
        ASSERT_EQ(line.rowCount(), 1);
        EXPECT_EQ(line.state(), core::MemTable::EditState::Browse);
        EXPECT_EQ(line.integer(0, line.fieldIndex(u"goodsid")), autosave ? 0 : 9);
        EXPECT_EQ(line.text(0, line.fieldIndex(u"name")), autosave ? "新货" : "旧产品");
        EXPECT_EQ(line.text(0, line.fieldIndex(u"tablecode")), "CP009");
    }
}

TEST_F(PickFixture, OneColumnGridTargetWritesOnlyTheNameAndMovesOn)
{
    core::MemTable lines;
    // Two lines are needed, because the pick in the last column of the first has to move on to the
    // second.
    FillTable(lines, {Int("colorid"), Text("color_name"), Text("unit_name")}, {{0, "", ""}, {0, "", ""}});
    ConfiguredGrid grid;
    grid.setTable(&lines);
    core::MemTable cfg;
    // The configured order decides the column positions: color_name comes second and is therefore
    // the last column of the grid.
    FillConfig(cfg, {{"unit_name", "单位", 80, 5, "", 0}, {"color_name", "颜色", 80, 5, "", 0}});
    grid.buildColumns(cfg);
    PopupPanel panel;
    auto *frame = new NamePickList;
    panel.setFrame(frame);
    // The last column of the first row: the grid moves to the next row.
    grid.view()->setCurrentIndex(grid.model()->index(0, 1));
    PrepareNamePickList(frame, 1, &lines, &grid, "color_name", &panel, nullptr, "aa_color", "colorid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    QTest::keyClick(frame->searchEdit(), Qt::Key_Down);
    frame->PickCurrentRow();
    // Field 1 of the table is color_name and field 0 is colorid. These are positions in the
    // table's field list, not in the grid.
    EXPECT_EQ(lines.text(0, 1), "蓝色");
    EXPECT_EQ(lines.integer(0, 0), 0); // no id written
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);

    // Clear in a grid: the name empty, the key 0, the row left in editing.
    grid.view()->setCurrentIndex(grid.model()->index(0, 1));
    // The pick moved the grid to the second row, so the first row is made current again before the
    // frame is prepared for it.
    PrepareNamePickList(frame, 1, &lines, &grid, "color_name", &panel, nullptr, "aa_color", "colorid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    // The pick wrote no id, so one is put in by hand. Only then can the 0 after the clear be told
    // from a key that was never set.
    lines.edit();
    lines.setFieldValue(u"colorid", 4);
    lines.post();
    frame->clearPick();
    EXPECT_EQ(lines.state(), core::MemTable::EditState::Edit);
    EXPECT_EQ(lines.text(0, 1), "");
    EXPECT_EQ(lines.integer(0, 0), 0);
    // Closes the edit that clearPick leaves open.
    lines.post();
}

TEST_F(PickFixture, TheLastSearchStartedIsTheOneListed)
{
    // The first read answers slowly; the second, started later, at once.
    m_server.setHandler([](const RecordedRequest &r) {
        const auto body = nlohmann::ordered_json::parse(r.Body);
        const std::string condition = body.value("condition", "");
        ScriptedReply reply;
        // The quotes and percent signs make this match the search for 红 alone. 红蓝 sends '%红蓝%',
        // which does not contain '%红%' and takes the quick branch, as does the first read with
        // nothing typed.
        if (condition.find("'%红%'") != std::string::npos) {
            reply = rowsReply(
                payloadOf({Int("colorid"), Text("name"), Text("namecode")}, {{3, "红色", "HS"}}), 1);
            // The delay lets the answer to the earlier search arrive after the answer to the later
            // one, which is the order this test is about.
            reply.DelayMs = 400;
        } else {
            reply = rowsReply(
                payloadOf({Int("colorid"), Text("name"), Text("namecode")}, {{5, "红蓝", "HL"}}), 1);
        }
        return reply;
    });
    PopupPanel panel;
    PickBox box;
    auto *frame = new NamePickList;
    panel.setFrame(frame);
    PrepareNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, "aa_color", "colorid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    frame->searchEdit()->setText("红");
    // No events are taken between the two calls, so the second search starts while the first is
    // still unanswered.
    frame->searchEdit()->setText("红蓝");
    // The window keeps answering while the reads run.
    EXPECT_FALSE(frame->busyIndicator()->isHidden());
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    ASSERT_EQ(frame->rows().rowCount(), 1);
    // The late answer with 红色 must be dropped when it comes in. If the last arrival won, this row
    // would read 红色.
    EXPECT_EQ(frame->rows().text(0, 1), "红蓝");
    EXPECT_TRUE(frame->busyIndicator()->isHidden());
}

TEST_F(PickFixture, AddButtonRightsRegistryAndTheNewRow)
{
    PopupPanel panel;
    PickBox box;
    auto *frame = new CodeNamePickList;
    panel.setFrame(frame);
    // The registry is shared by the whole process, so an editor left in it would enable the button
    // too early.
    FactoryRegistry::remove(factory::CustomerEditor);
    PrepareCodeNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, nullptr, nullptr, nullptr, nullptr,
                      "aa_company", "companyid", "*", "");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    EXPECT_FALSE(frame->addButton()->isEnabled());

    QVariantMap seen;
    // The factory stands in for the editor dialog. It notes its arguments and returns the new
    // record as a map of field names to values.
    FactoryRegistry::add(factory::CustomerEditor, [&](const QVariantMap &args, QWidget *) {
        seen = args;
        return QVariant(QVariantMap{{"companyid", 99}, {"name", "新客户"}, {"tablecode", "KH099"}});
    });
    // The frame was not prepared again, so the button follows changes in the registry by itself.
    EXPECT_TRUE(frame->addButton()->isEnabled());

    ScopedMessageAnswer answers;
    core::Session().rightname = "业务员";
    // Neither listed right covers adding a customer; 0100603, set further down, does. The button
    // stays enabled, and the refusal comes as a message when it is clicked.
    core::Session().rightdetail = "0100303,0100903";
    frame->searchEdit()->setText("新客户");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    frame->addButton()->click();
    EXPECT_EQ(answers.texts(),
              QStringList({"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->"
                           "员工资料->客户目录中添加【新增】权限！"}));
    // The right is checked before the factory is called, so the editor must not have opened.
    EXPECT_TRUE(seen.isEmpty());

    core::Session().rightdetail = "0100603";
    const int before = frame->rows().rowCount();
    const size_t requests = m_server.requestCount();
    frame->addButton()->click();
    // The text in the search box goes along as the proposed name, so the user need not type it
    // twice.
    EXPECT_EQ(seen.value("initialName").toString(), "新客户");
    EXPECT_EQ(seen.value("mode").toInt(), 0);
    EXPECT_EQ(seen.value("categoryId").toInt(), 0);
    ASSERT_EQ(frame->rows().rowCount(), before + 1);
    // The returned map becomes the last row. The search still lists the two scripted customers, so
    // before is 2 and the new row has index 2.
    EXPECT_EQ(frame->rows().text(before, frame->rows().fieldIndex(u"name")), "新客户");
    EXPECT_EQ(m_server.requestCount(), requests); // not read again
    // The factory refers to the local seen, so it must leave the registry before this test ends.
    FactoryRegistry::remove(factory::CustomerEditor);
    EXPECT_FALSE(frame->addButton()->isEnabled());
}

TEST_F(PickFixture, DictionaryAddWithoutRightShowsTheMessage)
{
    PopupPanel panel;
    PickBox box;
    auto *frame = new NamePickList;
    panel.setFrame(frame);
    // Some factory has to be registered, or the button would be disabled and the click would do
    // nothing. What it returns does not matter here, since the right is refused first.
    FactoryRegistry::add(factory::DictionaryEditor,
                         [](const QVariantMap &, QWidget *) { return QVariant(); });
    PrepareNamePickList(frame, 0, nullptr, nullptr, "", &panel, &box, "aa_color", "colorid", "*", "");
    // The captions come from the table name and are set by the prepare call itself, before the
    // read has ended.
    EXPECT_EQ(frame->ItemCaption, "颜色");
    EXPECT_EQ(frame->ListCaption, "颜色列表");
    ASSERT_TRUE(waitUntil([&]() { return frame->loadsRunning() == 0; }));
    ScopedMessageAnswer answers;
    core::Session().rightname = "业务员";
    // This right does not cover the dictionary, and the message names the dictionary as the place
    // where the add right is missing.
    core::Session().rightdetail = "0100203";
    frame->addButton()->click();
    EXPECT_EQ(answers.texts(),
              QStringList({"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->"
                           "员工资料->系统字典中添加【新增】权限！"}));
    // Leaves the registry without this editor for the tests that follow.
    FactoryRegistry::remove(factory::DictionaryEditor);
}
