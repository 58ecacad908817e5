// Every command of the customer and product directories, the system
// dictionary, the two category trees and the product templates against the
// rights code it needs, on the reference server.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"
#include "support/NothingCheckedTable.h"

#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/PagedDirectory.h"
#include "masterdata/CategoryTreeRules.h"
#include "masterdata/CategoryTreeWindow.h"
#include "masterdata/CustomerDirectory.h"
#include "masterdata/ProductDirectory.h"
#include "masterdata/ProductTemplatesWindow.h"
#include "masterdata/SystemDictionaryWindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using masterdata::CategoryTreeWindow;
using masterdata::CustomerDirectory;
using masterdata::ProductDirectory;
using masterdata::ProductPatchKind;
using masterdata::SystemDictionaryWindow;
using testsupport::CommandRight;

namespace
{

// Opens the master data windows on the reference server and passes lists of commands to shared
// checks: one runs them with no row checked, the other compares them with the rights code each
// needs. The opening helpers show a window, wait for its load signal and make the first row or
// node current, so that commands on one record have something to work on. The command rows are
// closures over windows owned by the test, which must stay alive until the check has run.
template <typename Directory> void OpenDirectory(Directory &window)
{
    // The spy listens before show(), so a load that finishes during show() is still counted.
    QSignalSpy loaded(&window, &coreui::PagedDirectory::pageLoaded);
    window.show();
    // A fatal assertion returns from this helper alone, and the calling test goes on with its next
    // statement.
    ASSERT_TRUE(shell2test::WaitFor(loaded));
    // The commands on one record work on the grid's current row.
    window.grid()->view()->setCurrentIndex(window.grid()->model()->index(0, 0));
}

// Takes the same steps as OpenDirectory, but the dictionary reports its load with entriesLoaded,
// so the template does not fit it.
void OpenDictionary(SystemDictionaryWindow &window)
{
    QSignalSpy loaded(&window, &SystemDictionaryWindow::entriesLoaded);
    window.show();
    ASSERT_TRUE(shell2test::WaitFor(loaded));
    // A current row is not a checked row, which is why the test that wants nothing checked can
    // open its windows with the same helpers.
    window.grid()->view()->setCurrentIndex(window.grid()->model()->index(0, 0));
}

// Every command a directory runs over its checked rows, with none checked.
TEST(MasterDataCheckedRows, EveryCommandOverCheckedRowsWantsOne)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    CustomerDirectory customers;
    OpenDirectory(customers);
    ProductDirectory products;
    OpenDirectory(products);
    SystemDictionaryWindow dictionary;
    OpenDictionary(dictionary);
    // The views belong to their windows. Each row below names the list its command works on.
    QTableView *customerList = customers.grid()->view();
    QTableView *productList = products.grid()->view();
    QTableView *dictionaryList = dictionary.grid()->view();
    // Makes one command for each kind. The kind is copied because the parameter is gone once patch
    // returns, while products is only referred to and has to outlive the command.
    auto patch = [&products](ProductPatchKind kind) { return [&products, kind] { products.pickPatch(kind); }; };
    // Deletes go through their buttons, batch changes and exports through the methods. Adding and
    // modifying are left out, since they do not work on checked rows.
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"客户目录 删除", customerList, [&] { customers.deleteButton()->click(); }},
        {"客户目录 更新客户标志", customerList, [&] { customers.pickStopFlag(); }},
        {"客户目录 更新客户类别", customerList, [&] { customers.pickCategory(); }},
        {"客户目录 导出数据", customerList, [&] { customers.exportRows(); }},
        {"产品目录 删除", productList, [&] { products.deleteButton()->click(); }},
        {"产品目录 更新产品类别", productList, patch(ProductPatchKind::Category)},
        {"产品目录 更新产品材质", productList, patch(ProductPatchKind::Texture)},
        {"产品目录 更新产品产地", productList, patch(ProductPatchKind::Origin)},
        {"产品目录 更新产品单位", productList, patch(ProductPatchKind::Unit)},
        {"产品目录 更新产品品牌", productList, patch(ProductPatchKind::Brand)},
        {"产品目录 更新产品颜色", productList, patch(ProductPatchKind::Colour)},
        {"产品目录 更新产品标志", productList, patch(ProductPatchKind::StopFlag)},
        {"产品目录 导出数据", productList, [&] { products.exportRows(); }},
        {"系统字典 删除", dictionaryList, [&] { dictionary.deleteButton()->click(); }},
        {"系统字典 导出数据", dictionaryList, [&] { dictionary.exportEntries(); }},
    });
}

// A category tree in maintenance, its first node current.
std::unique_ptr<CategoryTreeWindow> OpenTree(const QString &table)
{
    // The result of CategoryTableOf is dereferenced at once, so the name has to be one it knows,
    // such as aa_goodstype or aa_companytype.
    auto window = std::make_unique<CategoryTreeWindow>(*masterdata::CategoryTableOf(table), CategoryTreeWindow::Mode::Maintain);
    QSignalSpy loaded(window.get(), &CategoryTreeWindow::treeLoaded);
    window->show();
    // EXPECT is used because gtest's fatal assertions need a function that returns void, and this
    // one returns the window.
    EXPECT_TRUE(shell2test::WaitFor(loaded));
    // With an empty tree this fails, and topLevelItem(0) below gives null instead of a node.
    EXPECT_GT(window->tree()->topLevelItemCount(), 0);
    window->tree()->setCurrentItem(window->tree()->topLevelItem(0));
    // Moving the pointer out leaves the window at the same address, so references taken to it
    // later stay good.
    return window;
}

} // namespace

// Nothing in this test checks a row, so the batch commands start with only a current row.
TEST(MasterDataCommandRights, EachCommandNeedsItsOwnRight)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    CustomerDirectory customers;
    OpenDirectory(customers);
    ProductDirectory products;
    OpenDirectory(products);
    SystemDictionaryWindow dictionary;
    OpenDictionary(dictionary);
    auto patch = [&products](ProductPatchKind kind) { return [&products, kind] { products.pickPatch(kind); }; };

    // The first text names the command and the fourth names the right, and several commands can
    // share one. The product modify button and all the patch kinds need 0100904 under 修改, and the
    // customer stop flag and category changes need 0100604 like the customer modify button.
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
    // The codes listed here, one for each window, appear in no row of the table. 0100602 is the
    // one the customer directory test logs in with as the browse right. No row gives a menu path
    // of its own, so the path passed here serves the whole table.
    testsupport::ExpectEachCommandNeedsItsRight(
        table, {QStringLiteral("0100602"), QStringLiteral("0100902"), QStringLiteral("0100102")},
        core::kMasterDataMenuPath);
}

TEST(MasterDataCommandRights, CategoryTreesAndProductTemplatesNeedTheirOwnRights)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    // The trees are kept in the test's own variables until its end, because the commands below
    // refer to them.
    const auto productTypes = OpenTree(QStringLiteral("aa_goodstype"));
    const auto customerTypes = OpenTree(QStringLiteral("aa_companytype"));
    masterdata::ProductTemplatesWindow templates;
    {
        // The inner block ends the spy once the first load has been waited for, before any command
        // runs.
        QSignalSpy loaded(&templates, &masterdata::ProductTemplatesWindow::linesLoaded);
        templates.show();
        ASSERT_TRUE(shell2test::WaitFor(loaded));
        // Here in the test body a fatal assertion does stop the test, so the line below has a
        // template to make current.
        ASSERT_GT(templates.templateTree()->topLevelItemCount(), 0);
        templates.templateTree()->setCurrentItem(templates.templateTree()->topLevelItem(0));
    }
    // Plain references let the rows call the windows directly, while the pointers above keep
    // owning them.
    CategoryTreeWindow &products = *productTypes;
    CategoryTreeWindow &customers = *customerTypes;
    // The category tree rows carry this path themselves. The template rows leave it out and go
    // with the path passed to the check.
    const char16_t *staffPath = core::kStaffMenuPath;

    // Adding beside a node and adding below it need the same code, and so do deleting one node and
    // deleting all. Editing the lines of a template goes by the right named 新增, 0102503, and not
    // by one named 修改.
    const QList<CommandRight> table = {
        {"产品分类 新增同级", "0100803", u"产品分类", u"新增", [&] { products.addNode(false); }, staffPath},
        {"产品分类 新增下级", "0100803", u"产品分类", u"新增", [&] { products.addNode(true); }, staffPath},
        {"产品分类 修改", "0100804", u"产品分类", u"修改", [&] { products.modifyNode(); }, staffPath},
        {"产品分类 删除", "0100805", u"产品分类", u"删除", [&] { products.deleteNode(); }, staffPath},
        {"产品分类 全部删除", "0100805", u"产品分类", u"删除", [&] { products.deleteAll(); }, staffPath},
        {"客户分类 新增同级", "0100503", u"客户分类", u"新增", [&] { customers.addNode(false); }, staffPath},
        {"客户分类 新增下级", "0100503", u"客户分类", u"新增", [&] { customers.addNode(true); }, staffPath},
        {"客户分类 修改", "0100504", u"客户分类", u"修改", [&] { customers.modifyNode(); }, staffPath},
        {"客户分类 删除", "0100505", u"客户分类", u"删除", [&] { customers.deleteNode(); }, staffPath},
        {"客户分类 全部删除", "0100505", u"客户分类", u"删除", [&] { customers.deleteAll(); }, staffPath},
        {"产品模板 编辑模板明细", "0102503", u"产品模板", u"新增", [&] { templates.editTemplateLines(); }},
        {"产品模板 导出", "0102510", u"产品模板", u"导出", [&] { templates.exportLines(); }},
    };
    // Again one code for each window that no row of the table asks for: product categories,
    // customer categories and product templates.
    testsupport::ExpectEachCommandNeedsItsRight(
        table, {QStringLiteral("0100802"), QStringLiteral("0100502"), QStringLiteral("0102502")},
        core::kMasterDataMenuPath);
}

#endif
