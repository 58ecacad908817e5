/*
 * Checks how edits logged in a MemTable become the numbered insert, edit and delete entries of a
 * JSON save request. The tests share one path: build a table with the helpers, take the loaded
 * rows as the unchanged baseline, edit, then let a DetailChangeSet read the log and compare its
 * lists or the JSON body with literal text. AddDeltaToJson writes into a body, while
 * CollectDeltaLists fills only the lists. One DetailChangeSet serves one request: its running
 * numbers go on from table to table until ResetDeltaCounters sets them back.
 */
#include "core/DetailChangeSet.h"

#include "core/JsonBody.h"
#include "core/MemTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

#include <thread>

using core::DetailChangeSet;
using core::FieldDef;
using core::FieldKind;
using core::JsonBody;
using core::MemTable;
using json = nlohmann::ordered_json;

namespace
{

// Parses into ordered_json, which keeps keys in the order they were written and compares them in
// that order. An equality check on the result therefore also checks the order of the keys.
// Malformed output throws and fails the test.
json Parse(const JsonBody &body)
{
    return json::parse(body.toBytes().toStdString());
}

// Starts from an explicit array so that a single text still gives an array, as in the one-element
// deldata entries, and no text gives [] rather than null.
json Lines(std::initializer_list<const char *> texts)
{
    json array = json::array();
    for (const char *text : texts)
        array.push_back(text);
    return array;
}

// Leaves dataType at FieldDef's default. A column that needs another one, such as ByteString, has
// to set it on the returned value before the table is created.
FieldDef Field(const char *name, FieldKind kind, int size = 0)
{
    FieldDef field;
    field.name = QString::fromUtf8(name);
    field.kind = kind;
    field.size = size;
    return field;
}

// Product lines of a receipt as the server sends them: the first column is a
// row number that is never sent.
QList<FieldDef> SaleDetailFields()
{
    // The column order matters, since the tests fill rows and pick cells by index: 1 is the key, 4
    // is qty, 5 is price and 7 is remark. The column by_goodstype is filled in several rows and
    // yet missing from every expected list, because it is not sent either.
    return {Field("recno", FieldKind::Int32),
            Field("saledetailid", FieldKind::Int32),
            Field("goodsid", FieldKind::Int32),
            Field("goodsname", FieldKind::WideText, 100),
            Field("qty", FieldKind::Double),
            Field("price", FieldKind::Currency),
            Field("by_goodstype", FieldKind::WideText, 20),
            Field("remark", FieldKind::WideMemo)};
}

// Adds rows as loaded from the server (unchanged).
void Load(MemTable &table, const QList<QVariantList> &rows)
{
    // The ASSERT macros return from this helper only, so the calling test runs on after a failure
    // here. A row may hold fewer values than the table has columns; the rest stay unset.
    for (const QVariantList &values : rows) {
        table.append();
        for (int c = 0; c < values.size(); ++c) {
            ASSERT_TRUE(table.setValue(c, values[c])) << c;
        }
        ASSERT_TRUE(table.post());
    }
    // Makes the rows the baseline. Without this call they would still be in the log as new rows
    // and be sent as inserts.
    table.acceptChanges();
}

// With post set to false the new row stays in edit, the state that RowStillInEditIsPostedAndSent
// needs. Values go in by position from column 0, so the row number comes first.
void AppendRow(MemTable &table, const QVariantList &values, bool post = true)
{
    table.append();
    for (int c = 0; c < values.size(); ++c) {
        ASSERT_TRUE(table.setValue(c, values[c])) << c;
    }
    if (post) {
        ASSERT_TRUE(table.post());
    }
}

// Each call is a complete edit and post of one cell. Several calls on the same row are separate
// posts, yet they end up as a single update, because the row is compared with its loaded values.
void EditRow(MemTable &table, int row, int col, const QVariant &value)
{
    ASSERT_TRUE(table.setCurrentRow(row));
    ASSERT_TRUE(table.edit());
    ASSERT_TRUE(table.setValue(col, value));
    ASSERT_TRUE(table.post());
}

// The index counts the rows still present, so removing a row moves the later ones up by one.
void RemoveRow(MemTable &table, int row)
{
    ASSERT_TRUE(table.setCurrentRow(row));
    ASSERT_TRUE(table.remove());
}

// The keys of an object in their order.
std::vector<std::string> KeysOf(const json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// An invalid QVariant, which is a null cell. It differs from an empty QString, which is a text
// value of no length.
const QVariant Null;

} // namespace

// With all counts at zero the insertdata, editdata and deldata keys are left out altogether, while
// the table name and the three counts are still written. The second comparison works on the raw
// bytes, so it also fixes the spacing and the bare form of the numbers.
TEST(DetailChangeSet, TableWithoutChangesAddsOnlyItsCounts)
{
    MemTable table;
    table.create(SaleDetailFields());
    Load(table,
         {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, QStringLiteral("文具"), QStringLiteral("备注")}});
    JsonBody body;
    DetailChangeSet changes;
    EXPECT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                                       QStringLiteral("saledetailid")));
    EXPECT_EQ(Parse(body),
              json::parse(R"({"detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})"));
    EXPECT_EQ(body.toBytes(),
              QByteArray(R"({"detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})"));
}

// An insert is five strings: column names, values, the key condition, an empty string and the key
// name. The null remark is left out of both names and values, so the two lists keep matching by
// position. A new row's key goes out as 0, and the quote in O'Brien is doubled.
TEST(DetailChangeSet, ReceiptWithOneLineAddedAndOneRemoved)
{
    MemTable table;
    table.create(SaleDetailFields());
    Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, QStringLiteral("文具"), QStringLiteral("备注")},
                 {2, 12, 6, QStringLiteral("铅笔"), 1.0, 0.5, QStringLiteral("文具"), Null}});
    RemoveRow(table, 1);
    AppendRow(table, {3, 0, 7, QStringLiteral("O'Brien 牌墨水"), 1.5, 12.25, QStringLiteral("文具"), Null});

    JsonBody body;
    // Puts a key into the body first, to show that the change set adds to what the body already
    // holds and does so after it.
    body.addString(QStringLiteral("opid"), QStringLiteral("1"));
    DetailChangeSet changes;
    ASSERT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                                       QStringLiteral("saledetailid")));
    json expected;
    expected["opid"] = "1";
    expected["detailtbname0"] = "ss_saledetail";
    expected["insertcnt0"] = 1;
    expected["insertdata0"] =
        Lines({"saledetailid,goodsid,goodsname,qty,price", "0,7,'O''Brien 牌墨水',1.5,12.25",
               "saledetailid=0", "", "saledetailid"});
    expected["editcnt0"] = 0;
    expected["delcnt0"] = 1;
    // A deletion needs just the key condition, built from the key the removed row had when it was
    // loaded.
    expected["deldata0"] = Lines({"saledetailid=12"});
    EXPECT_EQ(Parse(body), expected) << Parse(body).dump();
    EXPECT_EQ(changes.InsertCount(), 1);
    EXPECT_EQ(changes.DeleteCount(), 1);
    EXPECT_EQ(changes.InsertDataNo(), 1);
    EXPECT_EQ(changes.DelDataNo(), 1);
}

// Four of the 21 columns are missing from the insert: the row number, the null integer, the blob
// and the large byte column. The null time stamp is different: it keeps its place and is written
// as null.
TEST(DetailChangeSet, ValuePiecesByColumnKind)
{
    FieldDef blob = Field("picture", FieldKind::Blob);
    // The two byte columns share kind and data type but not declared size. The one of 40000 is
    // left out of the insert, and the one of 4 is written as a hex literal, X'ABCD' for the bytes
    // AB CD.
    FieldDef bigBytes = Field("scan", FieldKind::VarBytes, 40000);
    bigBytes.dataType = core::DataType::ByteString;
    FieldDef smallBytes = Field("mark", FieldKind::VarBytes, 4);
    smallBytes.dataType = core::DataType::ByteString;
    MemTable table;
    table.create({Field("recno", FieldKind::Int32),
                  Field("detailid", FieldKind::Int64),
                  Field("name", FieldKind::Text, 20),
                  Field("memo", FieldKind::WideMemo),
                  Field("stamp", FieldKind::TimeStamp),
                  Field("nostamp", FieldKind::TimeStamp),
                  Field("day", FieldKind::Date),
                  Field("moment", FieldKind::DateTime),
                  Field("flag", FieldKind::Boolean),
                  Field("off", FieldKind::Boolean),
                  Field("ratio", FieldKind::Double),
                  Field("small", FieldKind::Single),
                  Field("money", FieldKind::Currency),
                  Field("dec", FieldKind::ShortDecimal),
                  Field("clock", FieldKind::Time),
                  Field("guid", FieldKind::Guid),
                  Field("nullint", FieldKind::Int32),
                  blob,
                  bigBytes,
                  smallBytes,
                  Field("goodsid", FieldKind::Int32)});
    // Values are chosen for their edge cases: a quote to double, a line break to keep as it is, a
    // time without seconds that must come out as 14:30:00, a third that is cut to 15 digits, and a
    // lower-case GUID that is sent in upper case.
    AppendRow(table, {1,
                      0,
                      QStringLiteral("a'b"),
                      QStringLiteral("多行\r\n备注"),
                      QDateTime(QDate(2023, 9, 1), QTime(14, 30)),
                      Null,
                      QDate(2023, 9, 1),
                      QDateTime(QDate(2023, 9, 1), QTime(8, 5, 9)),
                      true,
                      false,
                      1.0 / 3.0,
                      0.5,
                      1234567.891,
                      -0.125,
                      QTime(14, 30, 5),
                      QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"),
                      Null,
                      QByteArray("\x01\x02", 2),
                      QByteArray("x"),
                      QByteArray("\xAB\xCD", 2),
                      0});
    JsonBody body;
    DetailChangeSet changes;
    // Table index 1 is used with a fresh change set, to keep two numberings apart: detailtbname1
    // follows the index passed in, while the first insert of the request is still insertdata0.
    ASSERT_TRUE(changes.AddDeltaToJson(table, body, 1, QStringLiteral("aa_chargemodaldetail"),
                                       QStringLiteral("detailid")));
    ASSERT_EQ(changes.InsertList().size(), 5);
    EXPECT_EQ(changes.InsertList()[0],
              QStringLiteral("detailid,name,memo,stamp,nostamp,day,moment,flag,off,ratio,"
                             "small,money,dec,clock,guid,mark,goodsid"));
    EXPECT_EQ(
        changes.InsertList()[1],
        QStringLiteral("0,'a''b','多行\r\n备注','2023-09-01 14:30:00',null,'2023-09-01','2023-09-01 08:05:09',1,0,"
                       "0.333333333333333,0.5,1234567.891,-0.125,'14:30:05',"
                       "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}',X'ABCD',0"));
    EXPECT_EQ(changes.InsertList()[2], QStringLiteral("detailid=0"));
    EXPECT_EQ(changes.InsertList()[3], QString());
    EXPECT_EQ(changes.InsertList()[4], QStringLiteral("detailid"));
    const json parsed = Parse(body);
    EXPECT_EQ(parsed["detailtbname1"], "aa_chargemodaldetail");
    EXPECT_EQ(parsed["insertdata0"][1], changes.InsertList()[1].toStdString());
}

TEST(DetailChangeSet, TextThatIsNoGuidIsNotWrittenBare)
{
    MemTable table;
    table.create(
        {Field("recno", FieldKind::Int32), Field("id", FieldKind::Int32), Field("guid", FieldKind::Guid)});
    AppendRow(table, {1, 0, QStringLiteral("1); drop table x; --")});
    DetailChangeSet changes;
    // The text cannot be read as a GUID, so its piece becomes null, neither quoted nor bare. The
    // cell itself is not null, so the column stays in the list and the value list is "0,null".
    ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("id")));
    EXPECT_EQ(changes.InsertList()[1], QStringLiteral("0,null"));
}

// With the key saledetailid, a 0 in the eight columns from goodsmodalid to goodsid is sent as
// null, since there it means no reference. The key itself, GoodsId2 and qty keep their 0. With any
// other key in the table below, all eleven values stay 0.
TEST(DetailChangeSet, ZeroMeansNullOnlyForReceiptLines)
{
    const QList<FieldDef> fields = {
        Field("recno", FieldKind::Int32),         Field("saledetailid", FieldKind::Int32),
        Field("goodsmodalid", FieldKind::Int32),  Field("pareaid", FieldKind::Int32),
        Field("unitid", FieldKind::Int32),        Field("storeid", FieldKind::Int32),
        Field("packingtypeid", FieldKind::Int32), Field("deliverytypeid", FieldKind::Int32),
        Field("c_opid", FieldKind::Int32),        Field("goodsid", FieldKind::Int32),
        Field("GoodsId2", FieldKind::Int32),      Field("qty", FieldKind::Double)};
    const QVariantList row = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0};
    struct Case {
        const char *key;
        const char *values;
    };
    const Case cases[] = {
        {"saledetailid", "0,null,null,null,null,null,null,null,null,0,0"},
        {"chargemodaldetailid", "0,0,0,0,0,0,0,0,0,0,0"},
        {"SaleDetailId", "0,0,0,0,0,0,0,0,0,0,0"}, // names compare exactly
    };
    for (const Case &c : cases) {
        QList<FieldDef> keyed = fields;
        // Renames the key in a copy of the columns and passes the same name to the call, so the
        // key is found in each case. What varies is just whether the name equals saledetailid
        // exactly, which SaleDetailId does not.
        keyed[1].name = QLatin1String(c.key);
        MemTable table;
        table.create(keyed);
        AppendRow(table, row);
        DetailChangeSet changes;
        ASSERT_TRUE(changes.CollectDeltaLists(table, QLatin1String(c.key)));
        EXPECT_EQ(changes.InsertList().value(1), QLatin1String(c.values)) << c.key;
    }
    // Edited rows follow the same rule; a non-zero id is sent as it is.
    MemTable table;
    table.create(fields);
    Load(table, {{1, 40, 3, 0, 0, 0, 0, 0, 0, 9, 0, 1.0}});
    // Changes goodsid from 9 to 0. The update then carries goodsid=null, and the zeros that were
    // loaded and never touched turn into null too, while goodsmodalid=3 and the key 40 are sent as
    // numbers.
    EditRow(table, 0, 9, 0);
    DetailChangeSet changes;
    ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("saledetailid")));
    // One edited row takes four entries in the update list: the assignments, the condition on its
    // key, the condition on key 0 and the key condition again. An index into this list is
    // therefore not a row number.
    EXPECT_EQ(
        changes.UpdateList(),
        QStringList({QStringLiteral("saledetailid=40,goodsmodalid=3,pareaid=null,unitid=null,storeid=null,"
                                    "packingtypeid=null,deliverytypeid=null,c_opid=null,goodsid=null,"
                                    "GoodsId2=0,qty=1"),
                     QStringLiteral("saledetailid=40"), QStringLiteral("saledetailid=0"),
                     QStringLiteral("saledetailid=40")}));
}

// An update carries all columns that are sent and hold a value, not just the changed ones, which
// is why the untouched goodsid and goodsname appear. A null is written only where the loaded value
// was not null. That test uses the loaded value, not the last posted one: price goes from null to
// 9.5 and back, and is left out.
TEST(DetailChangeSet, ModifiedRowSendsEveryColumnAndClearedOnesAsNull)
{
    MemTable table;
    table.create(SaleDetailFields());
    Load(table,
         {{1, 11, 5, QStringLiteral("钢笔"), 2.0, Null, QStringLiteral("文具"), QStringLiteral("备注")}});
    EditRow(table, 0, 4, 3.0);
    EditRow(table, 0, 7, Null); // cleared: the server must drop the old remark
    EditRow(table, 0, 5, 9.5);
    EditRow(table, 0, 5, Null); // null when loaded and null again: nothing to clear
    JsonBody body;
    DetailChangeSet changes;
    ASSERT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                                       QStringLiteral("saledetailid")));
    json expected = json::parse(R"({"detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":1})");
    // The price was null when loaded and still is: not assigned.
    expected["editdata0"] = Lines({"saledetailid=11,goodsid=5,goodsname='钢笔',qty=3,remark=null",
                                   "saledetailid=11", "saledetailid=0", "saledetailid=11"});
    expected["delcnt0"] = 0;
    EXPECT_EQ(Parse(body), expected) << Parse(body).dump();
}

TEST(DetailChangeSet, EditOfAnotherColumnKeepsTheTimeOfATimeStamp)
{
    MemTable table;
    table.create({Field("recno", FieldKind::Int32), Field("detailid", FieldKind::Int32),
                  Field("stamp", FieldKind::TimeStamp), Field("clock", FieldKind::Time),
                  Field("guid", FieldKind::Guid), Field("name", FieldKind::WideText, 20)});
    Load(table, {{1, 7, QDateTime(QDate(2023, 9, 1), QTime(14, 30, 5)), QTime(9, 15),
                  QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), QStringLiteral("甲")}});
    // Only the name changes, but an update repeats the other columns as well. Their text must hold
    // the full value, or saving a new name would cut 14:30:05 off the stored stamp.
    EditRow(table, 0, 5, QStringLiteral("乙"));
    DetailChangeSet changes;
    ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("detailid")));
    EXPECT_EQ(changes.UpdateList().value(0),
              QStringLiteral("detailid=7,stamp='2023-09-01 14:30:05',clock='09:15:00',"
                             "guid='{6F9619FF-8B86-D011-B42D-00C04FC964FF}',name='乙'"));
}

TEST(DetailChangeSet, TimeOfDayPieces)
{
    struct Case {
        QVariant value;
        const char *piece;
    };
    const Case cases[] = {
        {QTime(0, 0), "'00:00:00'"},
        {QTime(23, 59, 59), "'23:59:59'"},
        {QTime(8, 5, 9, 250), "'08:05:09.250'"},
        {qlonglong(25LL * 3600 * 1000 + 61 * 1000), "'25:01:01'"}, // beyond one day
    };
    for (const Case &c : cases) {
        MemTable table;
        table.create({Field("recno", FieldKind::Int32), Field("id", FieldKind::Int32),
                      Field("clock", FieldKind::Time)});
        AppendRow(table, {1, 0, c.value});
        DetailChangeSet changes;
        ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("id")));
        EXPECT_EQ(changes.InsertList().value(1), QStringLiteral("0,") + QLatin1String(c.piece)) << c.piece;
    }
}

TEST(DetailChangeSet, EditedThenDeletedRowIsOnlyADeletion)
{
    MemTable table;
    table.create(SaleDetailFields());
    Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null},
                 {2, 12, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null}});
    // This edit must leave no trace in the update list, since the row is removed afterwards and an
    // update for it would be pointless beside the deletion.
    EditRow(table, 0, 4, 9.0);
    RemoveRow(table, 0);
    AppendRow(table, {3, 0, 8, QStringLiteral("橡皮"), 1.0, 1.0, Null, Null});
    // Index 1 is the row just appended: removing the first row moved the line with key 12 up to
    // index 0. The new row never reached the server, so no deletion is sent for it.
    RemoveRow(table, 1); // an inserted row that is removed leaves the log
    DetailChangeSet changes;
    ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("saledetailid")));
    EXPECT_EQ(changes.InsertCount(), 0);
    EXPECT_EQ(changes.UpdateCount(), 0);
    EXPECT_EQ(changes.DeleteCount(), 1);
    EXPECT_EQ(changes.DeleteList(), QStringList{QStringLiteral("saledetailid=11")});
}

// Collecting first posts a row that is still in edit, so the call can change the table and can
// fail. The blocks cover a new row, an edited row, an edit without a change, a pending row beside
// logged changes, and a refused post.
TEST(DetailChangeSet, RowStillInEditIsPostedAndSent)
{
    // Alone in the log, a new row still being edited is posted and sent.
    {
        MemTable table;
        table.create(SaleDetailFields());
        Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
        AppendRow(table, {2, 0, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null}, false);
        JsonBody body;
        DetailChangeSet changes;
        ASSERT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                                           QStringLiteral("saledetailid")));
        EXPECT_EQ(table.state(), MemTable::EditState::Browse);
        EXPECT_EQ(Parse(body)["insertdata0"],
                  Lines({"saledetailid,goodsid,goodsname,qty,price", "0,6,'铅笔',1,0.5", "saledetailid=0", "",
                         "saledetailid"}));
    }
    // So is an edit of a loaded row that was not posted yet.
    {
        MemTable table;
        table.create(SaleDetailFields());
        Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
        // No row is selected here: Load leaves its last appended row current, and that is the one
        // being edited.
        ASSERT_TRUE(table.edit());
        ASSERT_TRUE(table.setValue(4, 6.0));
        DetailChangeSet changes;
        ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("saledetailid")));
        EXPECT_EQ(changes.UpdateList().value(0),
                  QStringLiteral("saledetailid=11,goodsid=5,goodsname='钢笔',qty=6,price=3.5"));
    }
    // A row put into edit and left unchanged adds nothing.
    {
        MemTable table;
        table.create(SaleDetailFields());
        Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
        ASSERT_TRUE(table.edit());
        JsonBody body;
        DetailChangeSet changes;
        ASSERT_TRUE(changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                                           QStringLiteral("saledetailid")));
        EXPECT_EQ(body.toBytes(),
                  QByteArray(R"({"detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})"));
        // Posting an edit that changed no value must not enter the row in the log, or the table
        // would still count as changed after a save that sent nothing.
        EXPECT_FALSE(table.hasChanges());
    }
    // With other changes in the log it is posted and sent with them.
    {
        MemTable table;
        table.create(SaleDetailFields());
        Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
        EditRow(table, 0, 4, 4.0);
        AppendRow(table, {2, 0, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null}, false);
        DetailChangeSet changes;
        ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("saledetailid")));
        EXPECT_EQ(changes.InsertCount(), 1);
        EXPECT_EQ(changes.UpdateCount(), 1);
        EXPECT_EQ(table.state(), MemTable::EditState::Browse);
        EXPECT_EQ(changes.InsertList().value(1), QStringLiteral("0,6,'铅笔',1,0.5"));
    }
    // A post the before-post hook refuses is reported.
    {
        MemTable table;
        table.create(SaleDetailFields());
        Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
        EditRow(table, 0, 4, 4.0);
        // The hook is set after EditRow, because it refuses every post and would stop that edit
        // too. What is refused is then just the pending new row.
        table.setBeforePost([](MemTable &) { return false; });
        AppendRow(table, {2, 0, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null}, false);
        DetailChangeSet changes;
        EXPECT_FALSE(changes.CollectDeltaLists(table, QStringLiteral("saledetailid")));
        // The update logged earlier is counted although the call returned false. A caller has to
        // go by the return value, since filled lists do not mean that the changes are complete.
        EXPECT_EQ(changes.UpdateCount(), 1);
    }
}

TEST(DetailChangeSet, MissingKeyColumnIsReported)
{
    MemTable table;
    table.create(SaleDetailFields());
    AppendRow(table, {1, 0, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null});
    DetailChangeSet changes;
    // The table has no column of that name, so no key condition can be built. The call returns
    // false and the new row is not counted.
    EXPECT_FALSE(changes.CollectDeltaLists(table, QStringLiteral("chargemodaldetailid")));
    EXPECT_EQ(changes.InsertCount(), 0);
}

// Counts belong to a table and carry its index, while the data keys carry numbers that run through
// the whole request. The first table uses insertdata0, insertdata1 and editdata0, so the second
// goes on with insertdata2, insertdata3 and editdata1. Its deletion is deldata0, because the first
// table had none.
TEST(DetailChangeSet, RunningNumbersCountAcrossTheTablesOfOneRequest)
{
    MemTable first, second;
    first.create(SaleDetailFields());
    second.create({Field("recno", FieldKind::Int32), Field("billconfigid", FieldKind::Int32),
                   Field("cfgname", FieldKind::WideText, 50)});
    Load(first, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null}});
    Load(second, {{1, 21, QStringLiteral("甲")}, {2, 22, QStringLiteral("乙")}});
    AppendRow(first, {2, 0, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null});
    AppendRow(first, {3, 0, 7, QStringLiteral("橡皮"), 1.0, 1.0, Null, Null});
    EditRow(first, 0, 4, 5.0);
    AppendRow(second, {3, 0, QStringLiteral("丙")});
    AppendRow(second, {4, 0, QStringLiteral("丁")});
    EditRow(second, 0, 2, QStringLiteral("甲二"));
    RemoveRow(second, 1);

    JsonBody body;
    DetailChangeSet changes;
    // The order of the two calls decides the numbers. Both must use the same change set and the
    // same body, or the second table would start from 0 again and repeat keys.
    ASSERT_TRUE(changes.AddDeltaToJson(first, body, 0, QStringLiteral("xt_accountset"),
                                       QStringLiteral("saledetailid")));
    ASSERT_TRUE(changes.AddDeltaToJson(second, body, 1, QStringLiteral("xt_billconfig"),
                                       QStringLiteral("billconfigid")));
    const json parsed = Parse(body);
    const std::vector<std::string> keys = KeysOf(parsed);
    const std::vector<std::string> expectedKeys = {
        "detailtbname0", "insertcnt0", "insertdata0",   "insertdata1", "editcnt0",
        "editdata0",     "delcnt0",    "detailtbname1", "insertcnt1",  "insertdata2",
        "insertdata3",   "editcnt1",   "editdata1",     "delcnt1",     "deldata0"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(parsed["insertcnt0"], 2);
    EXPECT_EQ(parsed["insertcnt1"], 2);
    EXPECT_EQ(parsed["insertdata2"],
              Lines({"billconfigid,cfgname", "0,'丙'", "billconfigid=0", "", "billconfigid"}));
    EXPECT_EQ(parsed["insertdata3"][1], "0,'丁'");
    EXPECT_EQ(parsed["editdata1"], Lines({"billconfigid=21,cfgname='甲二'", "billconfigid=21",
                                          "billconfigid=0", "billconfigid=21"}));
    EXPECT_EQ(parsed["deldata0"], Lines({"billconfigid=22"}));
}

// Building a request leaves the table's log as it was, so the same two rows can be sent again.
// Without the reset the retry would continue with insertdata2 and insertdata3 in a body that has
// no insertdata0.
TEST(DetailChangeSet, NumberingRestartsAfterAFailedRequest)
{
    MemTable table;
    table.create(SaleDetailFields());
    AppendRow(table, {1, 0, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null});
    AppendRow(table, {2, 0, 6, QStringLiteral("铅笔"), 1.0, 0.5, Null, Null});
    DetailChangeSet changes;
    {
        JsonBody body;
        changes.AddDeltaToJson(table, body, 0, QStringLiteral("ss_saledetail"),
                               QStringLiteral("saledetailid"));
        EXPECT_TRUE(Parse(body).contains("insertdata1"));
    }
    // The request failed: the saver resets, and the retry numbers from 0 again.
    changes.ResetDeltaCounters();
    EXPECT_EQ(changes.InsertDataNo(), 0);
    // The reset empties the collected lists as well as setting the running numbers back.
    EXPECT_TRUE(changes.InsertList().isEmpty());
    JsonBody retry;
    changes.AddDeltaToJson(table, retry, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    const json parsed = Parse(retry);
    EXPECT_TRUE(parsed.contains("insertdata0"));
    EXPECT_TRUE(parsed.contains("insertdata1"));
    EXPECT_FALSE(parsed.contains("insertdata2"));
}

// Numbers and lists belong to the DetailChangeSet object, so two requests under way at once must
// not affect each other. A counter shared between objects would show up here as a gap or a repeat
// in the keys.
TEST(DetailChangeSet, TwoRequestsBuiltAtOnceNeverMixTheirLines)
{
    // Two savers alternate their steps: each request numbers its own lines.
    MemTable receipt, staff;
    receipt.create(SaleDetailFields());
    staff.create({Field("recno", FieldKind::Int32), Field("authoritydetailid", FieldKind::Int32),
                  Field("rightcode", FieldKind::Text, 7)});
    AppendRow(receipt, {1, 0, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null});
    AppendRow(staff, {1, 0, QStringLiteral("0101302")});
    AppendRow(staff, {2, 0, QStringLiteral("0101303")});

    DetailChangeSet receiptChanges, staffChanges;
    JsonBody receiptBody, staffBody;
    receiptChanges.AddDeltaToJson(receipt, receiptBody, 0, QStringLiteral("ss_saledetail"),
                                  QStringLiteral("saledetailid"));
    staffChanges.AddDeltaToJson(staff, staffBody, 0, QStringLiteral("xt_authoritydetail"),
                                QStringLiteral("authoritydetailid"));
    const json r = Parse(receiptBody);
    const json s = Parse(staffBody);
    EXPECT_EQ(r["insertdata0"][0], "saledetailid,goodsid,goodsname,qty,price");
    EXPECT_FALSE(r.contains("insertdata1"));
    EXPECT_EQ(s["insertdata0"][1], "0,'0101302'");
    EXPECT_EQ(s["insertdata1"][1], "0,'0101303'");
    receiptChanges.ResetDeltaCounters(); // one finishing does not disturb the other
    // The staff request has used numbers 0 and 1, so its next one is still 2 after the other
    // object was reset.
    EXPECT_EQ(staffChanges.InsertDataNo(), 2);

    // The same on two threads at once, many times over.
    const auto build = [](int detailRows, std::vector<std::string> *keys) {
        // Table, change set and body are all created anew inside the loop, and each thread writes
        // to its own key vector, so the threads share no object of this test.
        for (int round = 0; round < 200; ++round) {
            MemTable table;
            table.create({Field("recno", FieldKind::Int32), Field("id", FieldKind::Int32),
                          Field("name", FieldKind::WideText, 10)});
            for (int r = 0; r < detailRows; ++r) {
                table.append();
                table.setValue(0, r);
                table.setValue(1, 0);
                table.setValue(2, QString::number(detailRows));
                table.post();
            }
            DetailChangeSet changes;
            JsonBody body;
            changes.AddDeltaToJson(table, body, 0, QStringLiteral("t"), QStringLiteral("id"));
            // Sends the same table again as table 1. Its log is unchanged, so the same rows get
            // the next numbers: one row gives insertdata0 and insertdata1, three rows give 0 to 2
            // and then 3 to 5.
            changes.AddDeltaToJson(table, body, 1, QStringLiteral("t"), QStringLiteral("id"));
            changes.ResetDeltaCounters();
            *keys = KeysOf(Parse(body));
        }
    };
    std::vector<std::string> keysA, keysB;
    std::thread a(build, 1, &keysA);
    std::thread b(build, 3, &keysB);
    // Both threads must have ended before the vectors are read, and a std::thread destroyed while
    // still joinable would terminate the program.
    a.join();
    b.join();
    EXPECT_EQ(keysA, (std::vector<std::string>{"detailtbname0", "insertcnt0", "insertdata0", "editcnt0",
                                               "delcnt0", "detailtbname1", "insertcnt1", "insertdata1",
                                               "editcnt1", "delcnt1"}));
    EXPECT_EQ(keysB,
              (std::vector<std::string>{"detailtbname0", "insertcnt0", "insertdata0", "insertdata1",
                                        "insertdata2", "editcnt0", "delcnt0", "detailtbname1", "insertcnt1",
                                        "insertdata3", "insertdata4", "insertdata5", "editcnt1", "delcnt1"}));
}

TEST(DetailChangeSet, FindEmptyDetailRowAndDropLastChar)
{
    MemTable table;
    table.create(SaleDetailFields());
    Load(table, {{1, 11, 5, QStringLiteral("钢笔"), 2.0, 3.5, Null, Null},
                 {2, 12, 6, QString(), 1.0, 0.5, Null, Null},
                 {3, 13, 7, Null, 1.0, 0.5, Null, Null}});
    // The number in the message is the position of the first empty row counted from 1, so the row
    // at index 1 is reported as 2.
    EXPECT_EQ(core::FindEmptyDetailRow(QStringLiteral("产品明细"), table, QStringLiteral("goodsname")),
              QStringLiteral("产品明细：第(2)行为空，请删除！"));
    // The column is found whatever the case of its name, and since every line has a goodsid, the
    // result is empty.
    EXPECT_EQ(core::FindEmptyDetailRow(QStringLiteral("产品明细"), table, QStringLiteral("GOODSID")),
              QString());
    // An unknown column gives the same empty result as a table without empty rows, so a misspelt
    // name goes unnoticed by the caller.
    EXPECT_EQ(core::FindEmptyDetailRow(QStringLiteral("产品明细"), table, QStringLiteral("nosuchcolumn")),
              QString());
    EXPECT_EQ(core::FindEmptyDetailRow(QStringLiteral("产品明细"), table, QStringLiteral("remark")),
              QStringLiteral("产品明细：第(1)行为空，请删除！"));
    // The row with the null name moves up to second place and is reported as 2, although its row
    // number column holds 3. This also shows that null counts as empty, just like the empty text
    // that was found before.
    RemoveRow(table, 1); // removed rows are not shown
    EXPECT_EQ(core::FindEmptyDetailRow(QStringLiteral("产品明细"), table, QStringLiteral("goodsname")),
              QStringLiteral("产品明细：第(2)行为空，请删除！"));

    // The last character goes whatever it is, not just a colon, so "a" becomes empty. Empty text
    // stays empty.
    EXPECT_EQ(core::DropLastChar(QStringLiteral("客户名称：")), QStringLiteral("客户名称"));
    EXPECT_EQ(core::DropLastChar(QString()), QString());
    EXPECT_EQ(core::DropLastChar(QStringLiteral("a")), QString());
}
