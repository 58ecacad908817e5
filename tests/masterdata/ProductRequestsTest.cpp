// The exact bodies of a product's insert and update, and the set texts of the
// product batch updates.
#include "RequestCapture.h"

#include "masterdata/ProductRules.h"

using namespace shell2test;
using masterdata::ProductPatchKind;
using masterdata::ProductRecord;
using requestcapture::Head;
using requestcapture::Json;
using requestcapture::kStamp;

namespace
{

// Every text field holds a quote.
ProductRecord QuotedProduct()
{
    // The defaults of goodstypeid and stopped stay in place. The insert test below relies on that:
    // it expects no goodstypeid column and a useflag of 0.
    ProductRecord r;
    // Each value carries its own column name, so a value sent under the wrong column shows up. The
    // text for name is name'x, which must go out as 'name''x'.
    for (const QString &column : masterdata::ProductTextColumns())
        r.texts.insert(column, column + QStringLiteral("'x"));
    r.price = 12.5;
    return r;
}

// Runs one SaveProduct with id 12 and the fixed stamp and returns the first body it sends. The id
// shows up in the updates as goodsid=12; an insert does not mention it.
Json Sent(ServerEnv &env, core::SaveMode mode, const ProductRecord &typed, const ProductRecord &original)
{
    return requestcapture::FirstBody(env, [&](core::HttpClient &client, core::MemTable &readBack) {
        masterdata::SaveProduct(client, readBack, mode, typed, original, 12, kStamp);
    });
}

} // namespace

// Compares whole bodies as dumped text, so a member too many or too few fails as well as a wrong
// value.
TEST(ProductRequests, InsertWithEveryFieldQuotedAndAnEmptyCode)
{
    ServerEnv env;
    ProductRecord r = QuotedProduct();
    // Unlike the other empty texts, an empty code is still sent: it ends the content as '' and
    // also forms the condition.
    r.texts[QStringLiteral("tablecode")].clear();
    r.texts[QStringLiteral("suserdef4")].clear(); // an empty box sends nothing
    Json expected = Head(env);
    expected["tbname"] = "aa_goods";
    // Price stands among the text columns, right after pdays, and tablecode comes last, behind the
    // stamp columns. The names must keep the same order as the values in fldcontent.
    expected["fldname"] = "name,namecode,goodsmodal,providerno,texture_name,parea_name,unit_name,brand_name,"
                          "color_name,pdays,price,barcode,suserdef1,suserdef2,suserdef3,suserdef5,suserdef6,remark,"
                          "useflag,startdate,updatetime,updateop,tablecode";
    // Numbers go out bare and texts in quotes. Both dates come from the one stamp: startdate takes
    // its day, updatetime the full time. The operator's name holds a quote too, so it must be
    // doubled as well.
    expected["fldcontent"] =
        "'name''x','namecode''x','goodsmodal''x','providerno''x','texture_name''x','parea_name''x','unit_name''x',"
        "'brand_name''x','color_name''x','pdays''x',12.5,'barcode''x','suserdef1''x','suserdef2''x','suserdef3''x',"
        "'suserdef5''x','suserdef6''x','remark''x',0,'2024-03-05','2024-03-05 09:08:07','张''三',''";
    expected["condition"] = "tablecode=''";
    expected["repeat"] = "产品编号";
    expected["tbid"] = "goodsid";
    // The flag is 1 for an insert with an empty code. The next test types a code and expects 0.
    expected["billflag"] = 1;
    expected["billid"] = 1;
    expected["referbillid"] = 0;
    EXPECT_EQ(Sent(env, core::SaveMode::InsertAndClose, r, {}).dump(), expected.dump());
}

// Each round fills a single dictionary name, which proves that the other four stay out of both the
// names and the values.
TEST(ProductRequests, InsertWithATypedCodeACategoryAndEachDictionaryName)
{
    const char *dictionaries[] = {"texture_name", "parea_name", "unit_name", "brand_name", "color_name"};
    for (const char *column : dictionaries) {
        // A new environment per round keeps the first captured body from being one of an earlier
        // round.
        ServerEnv env;
        ProductRecord r;
        r.texts.insert(QStringLiteral("name"), QStringLiteral("O'Neil"));
        r.texts.insert(QStringLiteral("tablecode"), QStringLiteral("CP'9"));
        r.texts.insert(QString::fromLatin1(column), QStringLiteral("名'称"));
        r.goodstypeid = 5;
        // A price of zero is still sent, as 0, where an empty text would be left out.
        r.price = 0;
        r.stopped = true;
        const Json sent = Sent(env, core::SaveMode::SaveAndNew, r, {});
        // The category comes straight after the name and before the dictionary column, although it
        // is a number among texts.
        EXPECT_EQ(sent["fldname"].get<std::string>(),
                  std::string("name,goodstypeid,") + column + ",price,useflag,startdate,updatetime,updateop,tablecode");
        EXPECT_EQ(sent["fldcontent"].get<std::string>(),
                  std::string("'O''Neil',5,'名''称',0,1,'2024-03-05','2024-03-05 09:08:07','张''三','CP''9'"));
        EXPECT_EQ(sent["condition"], "tablecode='CP''9'");
        EXPECT_EQ(sent["billflag"], 0);
    }
}

// An update names the changed columns only, followed by the stamp. The checkfld repeats the code
// when the code changed and is goodsid<0 otherwise.
TEST(ProductRequests, ChangeOnlyUpdates)
{
    struct Case {
        const char *what;
        std::function<void(ProductRecord &)> change;
        // The set text without the stamp; empty means that the stamp stands alone.
        const char *set;
        const char *checkfld;
    };
    // Starts with a comma so that it can follow a set text directly.
    const std::string stamp = ",updatetime='2024-03-05 09:08:07',updateop='张''三'";
    const Case cases[] = {
        {"nothing changed: the stamp alone", [](ProductRecord &) {}, "", "goodsid<0"},
        {"category taken away", [](ProductRecord &r) { r.goodstypeid = 0; }, "goodstypeid=NULL", "goodsid<0"},
        {"code changed", [](ProductRecord &r) { r.texts[QStringLiteral("tablecode")] = QStringLiteral("C'2"); },
         "tablecode='C''2'", "tablecode='C''2'"},
        {"price and stop flag",
         [](ProductRecord &r) {
             r.price = 7.25;
             r.stopped = true;
         },
         "price=7.25,useflag=1", "goodsid<0"},
        {"unit name and remark in column order",
         [](ProductRecord &r) {
             // Remark is changed before unit_name but expected after it: the order comes from the
             // columns, not from the edits. The blanks around the remark are kept.
             r.texts[QStringLiteral("remark")] = QStringLiteral(" 备注 ");
             r.texts[QStringLiteral("unit_name")] = QStringLiteral("箱");
         },
         "unit_name='箱',remark=' 备注 '", "goodsid<0"},
    };
    for (const Case &c : cases) {
        ServerEnv env;
        ProductRecord original = QuotedProduct();
        // With category 3 on both sides, the first case shows that an unchanged category is not
        // sent, and the second has one to take away.
        original.goodstypeid = 3;
        ProductRecord typed = original;
        c.change(typed);
        const Json sent = Sent(env, core::SaveMode::UpdateAndClose, typed, original);
        // Without changed columns the comma that opens the stamp has to go, hence substr(1).
        const std::string set = std::string(c.set).empty() ? stamp.substr(1) : std::string(c.set) + stamp;
        EXPECT_EQ(sent["fldcontent"].get<std::string>(), set) << c.what;
        EXPECT_EQ(sent["checkfld"], c.checkfld) << c.what;
        EXPECT_EQ(sent["checkid"], "goodsid=12") << c.what;
        EXPECT_EQ(sent["condition"], "goodsid=12") << c.what;
        EXPECT_EQ(sent["tbname"], "aa_goods") << c.what;
    }
}

// A negative price becomes 0 unless the flag allows it, so -3.5 gives 0 or stays -3.5. A positive
// price passes unchanged.
TEST(ProductRequests, NegativePriceOnlyWhereAllowed)
{
    EXPECT_EQ(masterdata::ClampedPrice(-3.5, false), 0.0);
    EXPECT_EQ(masterdata::ClampedPrice(-3.5, true), -3.5);
    EXPECT_EQ(masterdata::ClampedPrice(4.0, false), 4.0);
}

// Dictionary kinds write the quoted name and ignore the value, while category and stop flag write
// the bare value and ignore the name. Brand with value 2 still gives brand_name='品牌'.
TEST(ProductRequests, BatchUpdateSetTextsByKind)
{
    struct Case {
        ProductPatchKind kind;
        const char *column;
        qint64 value;
        const char *name;
        const char *set;
    };
    // Value 0 means different things by kind: a category becomes null, a stop flag stays 0, and a
    // unit with an empty name is set to ''.
    const Case cases[] = {
        {ProductPatchKind::Texture, "texture_name", 3, "不锈'钢", "texture_name='不锈''钢'"},
        {ProductPatchKind::Origin, "parea_name", 1, "北京", "parea_name='北京'"},
        {ProductPatchKind::Unit, "unit_name", 0, "", "unit_name=''"},
        {ProductPatchKind::Brand, "brand_name", 2, "品牌", "brand_name='品牌'"},
        {ProductPatchKind::Colour, "color_name", 4, "红", "color_name='红'"},
        {ProductPatchKind::Category, "goodstypeid", 5, "办公用品", "goodstypeid=5"},
        {ProductPatchKind::Category, "goodstypeid", 0, "", "goodstypeid=null"},
        {ProductPatchKind::StopFlag, "useflag", 1, "停用", "useflag=1"},
        {ProductPatchKind::StopFlag, "useflag", 0, "启用", "useflag=0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(masterdata::ProductPatchSet(c.kind, QString::fromLatin1(c.column), c.value,
                                              QString::fromUtf8(c.name), kStamp),
                  QString::fromUtf8(c.set) + QStringLiteral(",updatetime='2024-03-05 09:08:07',updateop='张''三'"))
            << c.set;
}
