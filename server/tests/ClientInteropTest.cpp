// The client's own request functions against the server: what the windows
// will see.

#include "ServerFixture.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

namespace servertest {
namespace {

class ClientInterop : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        core::Session().BaseUrl =
            QStringLiteral("http://127.0.0.1:%1/QVXSrv/8.2/TServerMethods1/").arg(m_port);
        core::Session().accountid = 1;
        core::Session().opid = 2;
    }
};

TEST_F(ClientInterop, PagedReadInsertAndBillOperationThroughTheClientsFunctions)
{
    core::HttpClient client;
    core::MemTable table(QStringLiteral("T"));
    const core::PackDataResult page =
        core::PostGetPackData(table, client, 1, QStringLiteral("v_aa_companylist a"), QStringLiteral("*"),
                              QStringLiteral("companyid asc"), 1, QStringLiteral("1=1 and a.useflag=0"));
    EXPECT_TRUE(page.Loaded) << page.Error.toStdString();
    EXPECT_EQ(page.PageCount, 1);
    EXPECT_EQ(page.RowCount, 35);
    EXPECT_EQ(table.rowCount(), 35);

    core::MemTable empty(QStringLiteral("T"));
    core::PostGetPackData(empty, client, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                          QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=0"));
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_TRUE(empty.hasField(u"goodsid"));

    core::MemTable list(QStringLiteral("T"));
    const QString insert = core::PostInsert(
        1, list, client, QStringLiteral("aa_department"), QStringLiteral("name,namecode,controller,billmark,remark,useflag"),
        QStringLiteral("'客服部','KFB','','KF','',0"), QStringLiteral("name='客服部'"), QStringLiteral("名称"),
        QStringLiteral("departmentid"), 0, 0, 0, QStringLiteral("aa_department"));
    EXPECT_EQ(insert, QString());
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.text(0, list.fieldIndex(u"name")), QStringLiteral("客服部"));
    EXPECT_EQ(core::PostInsert(0, list, client, QStringLiteral("aa_department"), QStringLiteral("name"),
                               QStringLiteral("'客服部'"), QStringLiteral("name='客服部'"), QStringLiteral("名称"),
                               QStringLiteral("departmentid"), 0, 0, 0, QStringLiteral("aa_department")),
              QStringLiteral("名称已存在，请重新输入！"));

    EXPECT_EQ(core::PostYesNoDelBill(client, 0, 0, 0, 1), QString());
    EXPECT_EQ(core::PostYesNoDelBill(client, 0, 0, 0, 1), QStringLiteral("该单据不是待审核状态，不能审核！"));
    EXPECT_EQ(core::PostDelete(client, QStringLiteral("xt_log"), QStringLiteral("logid=1")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
}

} // namespace
} // namespace servertest
