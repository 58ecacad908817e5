// Every command of the customer and product directories and of the system
// dictionary against the rights code it needs, on the reference server.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"

#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/PagedDirectory.h"
#include "masterdata/CustomerDirectory.h"
#include "masterdata/ProductDirectory.h"
#include "masterdata/SystemDictionaryWindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

using masterdata::CustomerDirectory;
using masterdata::ProductDirectory;
using masterdata::ProductPatchKind;
using masterdata::SystemDictionaryWindow;
using testsupport::CommandRight;

namespace
{

template <typename Directory> void OpenDirectory(Directory &window)
{
    QSignalSpy loaded(&window, &coreui::PagedDirectory::pageLoaded);
    window.show();
    ASSERT_TRUE(shell2test::WaitFor(loaded));
    // The commands on one record work on the grid's current row.
    window.grid()->view()->setCurrentIndex(window.grid()->model()->index(0, 0));
}

} // namespace

TEST(MasterDataCommandRights, EachCommandNeedsItsOwnRight)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    CustomerDirectory customers;
    OpenDirectory(customers);
    ProductDirectory products;
    OpenDirectory(products);
    SystemDictionaryWindow dictionary;
    {
        QSignalSpy loaded(&dictionary, &SystemDictionaryWindow::entriesLoaded);
        dictionary.show();
        ASSERT_TRUE(shell2test::WaitFor(loaded));
        dictionary.grid()->view()->setCurrentIndex(dictionary.grid()->model()->index(0, 0));
    }
    auto patch = [&products](ProductPatchKind kind) { return [&products, kind] { products.pickPatch(kind); }; };

    const QList<CommandRight> table = {
        {"客户目录 新增", "0100603", u"客户目录", u"新增", [&] { customers.addButton()->click(); }},
        {"客户目录 修改", "0100604", u"客户目录", u"修改", [&] { customers.modifyButton()->click(); }},
        {"客户目录 删除", "0100605", u"客户目录", u"删除", [&] { customers.deleteButton()->click(); }},
        {"客户目录 批量停用", "0100604", u"客户目录", u"修改", [&] { customers.pickStopFlag(); }},
        {"客户目录 批量分类", "0100604", u"客户目录", u"修改", [&] { customers.pickCategory(); }},
        {"客户目录 导出", "0100610", u"客户目录", u"导出", [&] { customers.exportRows(); }},
        {"产品目录 新增", "0100903", u"产品目录", u"新增", [&] { products.addButton()->click(); }},
        {"产品目录 修改", "0100904", u"产品目录", u"修改", [&] { products.modifyButton()->click(); }},
        {"产品目录 删除", "0100905", u"产品目录", u"删除", [&] { products.deleteButton()->click(); }},
        {"产品目录 批量分类", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Category)},
        {"产品目录 批量停用", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::StopFlag)},
        {"产品目录 批量材质", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Texture)},
        {"产品目录 批量产地", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Origin)},
        {"产品目录 批量单位", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Unit)},
        {"产品目录 批量品牌", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Brand)},
        {"产品目录 批量颜色", "0100904", u"产品目录", u"修改", patch(ProductPatchKind::Colour)},
        {"产品目录 导出", "0100910", u"产品目录", u"导出", [&] { products.exportRows(); }},
        {"系统字典 新增", "0100103", u"系统字典", u"新增", [&] { dictionary.addButton()->click(); }},
        {"系统字典 修改", "0100104", u"系统字典", u"修改", [&] { dictionary.modifyButton()->click(); }},
        {"系统字典 删除", "0100105", u"系统字典", u"删除", [&] { dictionary.deleteButton()->click(); }},
        {"系统字典 导出", "0100110", u"系统字典", u"导出", [&] { dictionary.exportEntries(); }},
    };
    testsupport::ExpectEachCommandNeedsItsRight(
        table, {QStringLiteral("0100602"), QStringLiteral("0100902"), QStringLiteral("0100102")},
        core::kMasterDataMenuPath);
}

#endif
