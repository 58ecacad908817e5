// The exact bodies of a customer's insert and update, and of the batch update's set text.
#include "RequestCapture.h"

using namespace shell2test;
using masterdata::CustomerRecord;
using requestcapture::Head;
using requestcapture::Json;
using requestcapture::kStamp;

namespace
{

// Every text field holds a quote.
CustomerRecord QuotedCustomer()
{
    CustomerRecord r;
    // Each text is built from its own column name, so name holds name'x and goes out as 'name''x'.
    // A value sent under the wrong column therefore shows up in the expected text.
    masterdata::SetCustomerTexts(r, [](const QString &column) -> QString { return column + QStringLiteral("'x"); });
    return r;
}

Json Sent(ServerEnv &env, core::SaveMode mode, const CustomerRecord &typed, const CustomerRecord &original)
{
    // Only the first request body is kept. The 12 is the record's key, which the update bodies
    // below carry as companyid=12.
    return requestcapture::FirstBody(env, [&](core::HttpClient &client, core::MemTable &readBack) {
        masterdata::SaveCustomer(client, readBack, mode, typed, original, 12, kStamp);
    });
}

} // namespace

TEST(CustomerRequests, InsertWithAnEmptyCodeAndNoCategory)
{
    ServerEnv env;
    CustomerRecord r = QuotedCustomer();
    // Unlike an empty bankno, an empty code is still sent: it closes fldname, with '' as its value
    // and in the condition.
    r.tablecode.clear();
    r.bankno.clear(); // an empty box sends nothing
    Json expected = Head(env);
    expected["tbname"] = "aa_company";
    // Names and values pair up by position, 19 of each, so a field added to one list needs its
    // partner at the same place in the other. companytypeid is in neither, because the record has
    // no category.
    expected["fldname"] = "name,namecode,phone,linkman,wxcode,zip,adr,url,e_mail,qq,fax,taxno,bank,remark,useflag,"
                          "startdate,updatetime,updateop,tablecode";
    expected["fldcontent"] = "'name''x','namecode''x','phone''x','linkman''x','wxcode''x','zip''x','adr''x','url''x',"
                             "'e_mail''x','qq''x','fax''x','taxno''x','bank''x','remark''x',0,'2024-03-05',"
                             "'2024-03-05 09:08:07','张''三',''";
    expected["condition"] = "tablecode=''";
    expected["repeat"] = "客户编号";
    expected["tbid"] = "companyid";
    // The flag is 1 here, where the code is empty, and 0 in the next test, where a code is typed;
    // billid is 2 in both.
    expected["billflag"] = 1;
    expected["billid"] = 2;
    expected["referbillid"] = 0;
    EXPECT_EQ(Sent(env, core::SaveMode::InsertAndClose, r, {}).dump(), expected.dump());
}

TEST(CustomerRequests, InsertWithATypedCodeAndACategory)
{
    ServerEnv env;
    CustomerRecord r;
    r.name = QStringLiteral("O'Neil");
    r.tablecode = QStringLiteral("KH'9");
    r.companytypeid = 3;
    r.stopped = true;
    const Json sent = Sent(env, core::SaveMode::SaveAndNew, r, {});
    // The texts left empty drop out, so only the name and the code remain of them. The category
    // now takes its place between the texts and useflag.
    EXPECT_EQ(sent["fldname"], "name,companytypeid,useflag,startdate,updatetime,updateop,tablecode");
    // Numbers go without quotes: 3 is the category and 1 comes from stopped. Quotes inside the
    // texts are doubled, as in the updateop value.
    EXPECT_EQ(sent["fldcontent"].get<std::string>(),
              std::string("'O''Neil',3,1,'2024-03-05','2024-03-05 09:08:07','张''三','KH''9'"));
    EXPECT_EQ(sent["condition"], "tablecode='KH''9'");
    EXPECT_EQ(sent["billflag"], 0);
    EXPECT_EQ(sent["billid"], 2);
}

TEST(CustomerRequests, ChangeOnlyUpdates)
{
    struct Case {
        const char *what;
        std::function<void(CustomerRecord &)> change;
        const char *set;
        // The check sent along with the update: tablecode='K''2' for the case that changes the
        // code, companyid<0 for those that leave it alone.
        const char *checkfld;
    };
    // Each set text ends with updatetime and updateop, even when nothing was changed, so it is not
    // empty there either.
    const Case cases[] = {
        {"nothing changed", [](CustomerRecord &) {},
         "updatetime='2024-03-05 09:08:07',updateop='张''三'", "companyid<0"},
        {"name and category cleared",
         [](CustomerRecord &r) {
             r.name = QStringLiteral("新'名");
             r.companytypeid = 0;
         },
         "name='新''名',companytypeid=NULL,updatetime='2024-03-05 09:08:07',updateop='张''三'", "companyid<0"},
        {"code, category set and stopped",
         [](CustomerRecord &r) {
             r.tablecode = QStringLiteral("K'2");
             r.companytypeid = 7;
             r.stopped = true;
         },
         "tablecode='K''2',companytypeid=7,useflag=1,updatetime='2024-03-05 09:08:07',updateop='张''三'",
         "tablecode='K''2'"},
        {"remark with surrounding blanks kept", [](CustomerRecord &r) { r.remark = QStringLiteral(" 备注 "); },
         "remark=' 备注 ',updatetime='2024-03-05 09:08:07',updateop='张''三'", "companyid<0"},
    };
    for (const Case &c : cases) {
        ServerEnv env;
        CustomerRecord original = QuotedCustomer();
        original.companytypeid = 4;
        // Starting from a copy means that only what change() touches differs. Category 4 is on
        // both sides and stays out of the set text, unless a case makes it 0, sent as NULL, or 7.
        CustomerRecord typed = original;
        c.change(typed);
        const Json sent = Sent(env, core::SaveMode::UpdateAndClose, typed, original);
        Json expected = Head(env);
        expected["tbname"] = "aa_company";
        expected["fldcontent"] = c.set;
        expected["checkid"] = "companyid=12";
        expected["checkfld"] = c.checkfld;
        expected["condition"] = "companyid=12";
        // The whole body is compared, so a surplus field, for example the insert's repeat or
        // billflag, fails the case as well.
        EXPECT_EQ(sent.dump(), expected.dump()) << c.what;
    }
}

TEST(CustomerRequests, BatchUpdateSetTexts)
{
    EXPECT_EQ(masterdata::CustomerPatchSet(-11, QStringLiteral("useflag"), 1, kStamp),
              QStringLiteral("useflag=1,updatetime='2024-03-05 09:08:07',updateop='张''三'"));
    // A zero stays a zero for useflag, while for companytypeid below it turns into null.
    EXPECT_EQ(masterdata::CustomerPatchSet(-11, QStringLiteral("useflag"), 0, kStamp),
              QStringLiteral("useflag=0,updatetime='2024-03-05 09:08:07',updateop='张''三'"));
    // The root "全部" takes the category away.
    EXPECT_EQ(masterdata::CustomerPatchSet(-20, QStringLiteral("companytypeid"), 0, kStamp),
              QStringLiteral("companytypeid=null,updatetime='2024-03-05 09:08:07',updateop='张''三'"));
    EXPECT_EQ(masterdata::CustomerPatchSet(-20, QStringLiteral("companytypeid"), 5, kStamp),
              QStringLiteral("companytypeid=5,updatetime='2024-03-05 09:08:07',updateop='张''三'"));
}
