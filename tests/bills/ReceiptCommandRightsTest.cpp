// Every command of the receipt windows against the rights code it needs, on
// the reference server with the demo company: the saves of a new, a stored
// and a batch receipt, and the product commands of the goods picker; then the
// rights that widen a save (audit, print) without a refusal of their own.
#if defined(RECEIPT_BILLS_WITH_SERVER) && defined(RECEIPT_BILLS_WITH_MASTERDATA)

#include "ReceiptServerFixture.h"
#include "support/CommandRightsTable.h"

#include "bills/BatchReceiptFrame.h"
#include "bills/BatchReceiptWindow.h"
#include "bills/EditReceiptDialog.h"
#include "bills/GoodsPicker.h"
#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptLinesFrame.h"
#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/PickBox.h"
#include "masterdata/MasterDataWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

using namespace bills;
using namespace billstest;
using testsupport::CommandRight;

namespace
{

// Runs the picker's menu command of that caption.
void Trigger(GoodsPicker &picker, const char16_t *text)
{
    for (QAction *action : picker.gridMenu()->actions())
        if (action->text() == QString::fromUtf16(text)) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no menu command " << QString::fromUtf16(text).toStdString();
}

class ReceiptCommandRights : public ReceiptServerFixture
{
protected:
    void TearDown() override
    {
        for (const char *name : {coreui::factory::ProductEditor, coreui::factory::ProductModifier})
            coreui::FactoryRegistry::remove(QString::fromLatin1(name));
        ReceiptServerFixture::TearDown();
    }
    // A customer and one product line: the new receipt passes its checks.
    static void FillIn(ReceiptLinesFrame &frame)
    {
        frame.findChild<coreui::PickBox *>(QStringLiteral("customerBox"))->setText(QStringLiteral("散客"));
        core::MemTable &lines = frame.lines();
        lines.append();
        lines.setFieldValue(u"goodsid", 1);
        lines.setFieldValue(u"tablecode", QStringLiteral("CP00001"));
        lines.setFieldValue(u"name", QStringLiteral("物业管理费"));
        lines.setFieldValue(u"qty", 1);
        lines.setFieldValue(u"price", 10);
        ASSERT_TRUE(lines.post());
    }
    static void ClickSave(ReceiptFrameBase &frame)
    {
        frame.findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    }
    std::unique_ptr<NewReceiptWindow> OpenNewReceipt()
    {
        m_session->NewBillKind = 0;
        auto window = std::make_unique<NewReceiptWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }
};

TEST_F(ReceiptCommandRights, EachCommandNeedsItsOwnRight)
{
    masterdata::RegisterMasterDataWindows();
    auto newReceipt = OpenNewReceipt();
    auto *newFrame = showLoaded<ReceiptLinesFrame>(*newReceipt);
    ASSERT_TRUE(newFrame);
    FillIn(*newFrame);
    EditReceiptDialog stored(2, 0); // demo receipt 2 waits for its audit
    stored.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *storedFrame = showLoaded<ReceiptLinesFrame>(stored);
    ASSERT_TRUE(storedFrame);
    BatchReceiptWindow batch;
    openBatchWindow(batch);
    // Customers listed and one checked: the save's list checks pass.
    batch.searchStripButton()->click();
    clickBatchCategory(batch, batch.categoryTree()->topLevelItem(0));
    ASSERT_GT(batch.customers().rowCount(), 0);
    batch.customerGrid()->view()->selectionModel()->select(batch.customerGrid()->model()->index(0, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    GoodsPicker picker;
    core::MemTable pickerLines;
    openGoodsPicker(picker, pickerLines);
    picker.grid()->view()->setCurrentIndex(picker.grid()->model()->index(0, 0));

    // With the audit right a save that passes its checks asks first: the
    // question shows that it got past the right.
    const QList<CommandRight> table = {
        {"有明细收据开单 保存", "0101303", u"收据开单", u"新增", [&] { ClickSave(*newFrame); }, core::kStaffMenuPath},
        {"修改单据 保存", "0101304", u"收据开单", u"修改", [&] { ClickSave(*storedFrame); }, core::kStaffMenuPath},
        {"批量开单 批量保存", "0101303", u"收据开单", u"新增", [&] { batch.frame()->batchSaveButton()->click(); },
         core::kStaffMenuPath},
        {"选择产品 新增产品", "0100903", u"产品目录", u"新增", [&] { Trigger(picker, u"新增产品"); }},
        {"选择产品 修改产品", "0100904", u"产品目录", u"修改", [&] { Trigger(picker, u"修改产品"); }},
    };
    testsupport::ExpectEachCommandNeedsItsRight(
        table, {QStringLiteral("0101302"), QStringLiteral("0101306"), QStringLiteral("0100902")},
        core::kMasterDataMenuPath);
}

// The audit question and the print box are offered with their rights alone
// and withheld from an operator with every other right.
TEST_F(ReceiptCommandRights, AuditAndPrintNeedTheirOwnRights)
{
    const QStringList every = {QStringLiteral("0101302"), QStringLiteral("0101303"), QStringLiteral("0101304"),
                               QStringLiteral("0101305"), QStringLiteral("0101306"), QStringLiteral("0101311")};
    const QString question = QStringLiteral("是否审核该单？");
    // Each case: whether the window offers the right's part.
    const struct {
        const char *what;
        const char *code;
        std::function<bool()> offered;
    } cases[] = {
        {"有明细收据开单 审核", "0101306",
         [&] {
             auto window = OpenNewReceipt();
             auto *frame = showLoaded<ReceiptLinesFrame>(*window);
             if (!frame)
                 return false;
             FillIn(*frame);
             return Save(frame).contains(question);
         }},
        {"修改单据 审核", "0101306",
         [&] {
             EditReceiptDialog dialog(2, 0);
             dialog.setAttribute(Qt::WA_DeleteOnClose, false);
             auto *frame = showLoaded<ReceiptLinesFrame>(dialog);
             return frame && Save(frame).contains(question);
         }},
        {"批量开单 审核", "0101306",
         [&] {
             BatchReceiptWindow window;
             openBatchWindow(window);
             window.searchStripButton()->click();
             QSignalSpy customers(&window, &BatchReceiptWindow::customersLoaded);
             QTreeWidget *tree = window.categoryTree();
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                               tree->visualItemRect(tree->topLevelItem(0)).center());
             WaitUntil([&]() { return customers.count() > 0; });
             coreui::WaitForWorkers(30000);
             auto *grid = window.customerGrid();
             grid->view()->selectionModel()->select(grid->model()->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
             QStringList shown;
             coreui::MessageSeam::setHandler([&](const coreui::ShownMessage &m) {
                 shown << m.text;
                 // Yes to the batch, No to the audit (the receipts are saved unaudited).
                 return m.text == question ? QMessageBox::No : QMessageBox::Yes;
             });
             window.frame()->batchSaveButton()->click();
             WaitUntil([&]() { return !window.batchRunning(); }, 60000);
             coreui::WaitForWorkers(30000);
             coreui::MessageSeam::clearHandler();
             return shown.contains(question);
         }},
        {"有明细收据开单 打印单据", "0101311",
         [&] {
             auto window = OpenNewReceipt();
             auto *frame = showLoaded<ReceiptLinesFrame>(*window);
             return frame && frame->findChild<QCheckBox *>(QStringLiteral("printCheck"))->isEnabled();
         }},
    };
    core::ClientSession &session = core::Session();
    session.rightname = QStringLiteral("收款员");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / " + c.code);
        const QString own = QString::fromLatin1(c.code);
        QStringList others = every;
        others.removeAll(own);
        session.rightdetail = others.join(QLatin1Char(','));
        EXPECT_FALSE(c.offered());
        // The right alone, with those to browse and save the receipt.
        session.rightdetail = QStringList{QStringLiteral("0101302"), QStringLiteral("0101303"), QStringLiteral("0101304"), own}
                                  .join(QLatin1Char(','));
        EXPECT_TRUE(c.offered());
    }
}

} // namespace

#endif
