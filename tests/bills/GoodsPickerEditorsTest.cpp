// The goods picker and the product editor reach each other only through the
// factory registry: the picker's product commands open the product editor
// (add, and modify on its current row), and the product template editor's
// "批量选择收费项目" opens the picker on its own lines. Against the reference
// server with the demo company.
#if defined(RECEIPT_BILLS_WITH_SERVER) && defined(RECEIPT_BILLS_WITH_MASTERDATA)

#include "ReceiptServerFixture.h"

#include "bills/BillWindowFactories.h"
#include "bills/GoodsPicker.h"
#include "core/ReceiptLineRule.h"
#include "core/AmountRules.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FactoryRegistry.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/ProductEditor.h"
#include "masterdata/TemplateLineEditor.h"
#include "shell/ShellFactoryNames.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace bills;
using namespace billstest;

namespace
{

// Adds helpers that drive the picker through its grid and menu. Two row numberings meet here:
// goods() is indexed by table row, the view by grid row, and the grid model converts between them
// with gridRow() and tableRow(). Mixing them up would address another product as soon as the two
// orders differ.
class GoodsPickerEditors : public ReceiptServerFixture
{
  protected:
    // The list covers the names of both registration calls, although a test here makes just one of
    // them.
    void TearDown() override
    {
        // The registry outlives the test: what it registered goes with it.
        for (const char *name : {coreui::factory::GoodsPicker, coreui::factory::ProductEditor,
                                 coreui::factory::ProductModifier, shell::factory::NewBill, shell::factory::BatchBill,
                                 shell::factory::NewBillCopy, coreui::factory::EditBill})
            coreui::FactoryRegistry::remove(QString::fromLatin1(name));
        ReceiptServerFixture::TearDown();
    }
    void open(GoodsPicker &picker, core::MemTable &lines) { openGoodsPicker(picker, lines); }
    // Finds the product by its id in the loaded list and converts the table row to a grid row; -1
    // means the list does not hold it. Ask again after the list has been reloaded, since rows may
    // have moved.
    static int gridRowOf(GoodsPicker &picker, qint64 goodsId)
    {
        const core::MemTable &goods = picker.goods();
        for (int r = 0; r < goods.rowCount(); ++r)
            if (goods.integer(r, goods.fieldIndex(u"goodsid")) == goodsId)
                return picker.grid()->model()->gridRow(r);
        return -1;
    }
    // Compares the whole visible text, so a command has to be spelled exactly as in the menu;
    // without a match the result is null.
    static QAction *menuAction(GoodsPicker &picker, const QString &text)
    {
        for (QAction *a : picker.gridMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Runs a picker command that opens the product editor; `fill` types into
    // it once it shows its record, then 保存退出 closes it. The list read that
    // follows a save is waited for.
    void runEditor(GoodsPicker &picker, const QString &command,
                   const std::function<void(masterdata::ProductEditor &)> &fill, bool *opened)
    {
        *opened = false;
        // Queued before the command is triggered, because the editor opens as a modal dialog: the
        // event loop runs this once the dialog is up.
        QTimer::singleShot(0, [&]() {
            auto *editor = qobject_cast<masterdata::ProductEditor *>(QApplication::activeModalWidget());
            // A failed assertion leaves just this lambda, not the test. The opened flag then stays
            // false, and the calling test asserts on it.
            ASSERT_TRUE(editor);
            *opened = true;
            WaitUntil([&]() { return editor->isReady(); });
            coreui::WaitForWorkers(30000);
            fill(*editor);
            // If the save does not close the editor in time, it is rejected below so that an open
            // dialog cannot hold up the test.
            editor->saveCloseButton()->click();
            WaitUntil([&]() { return !editor->isVisible(); });
            if (editor->isVisible())
                editor->reject();
        });
        // Created before the trigger, so a list read that finishes while the editor is closing is
        // counted too.
        QSignalSpy page(&picker, &GoodsPicker::pageLoaded);
        menuAction(picker, command)->trigger();
        WaitUntil([&]() { return page.count() > 0; });
        coreui::WaitForWorkers(30000);
    }
    // Reads the product table on the server instead of the picker's list, so it tells what was
    // really stored.
    QString serverName(qint64 goodsId)
    {
        return cell(read(QStringLiteral("aa_goods a"), QStringLiteral("goodsid=%1").arg(goodsId),
                         QStringLiteral("goodsid asc")),
                    0, u"name");
    }
};

TEST_F(GoodsPickerEditors, ModifyOpensTheCurrentRowsProductAndTheListShowsItsSave)
{
    masterdata::RegisterMasterDataWindows();
    // Declared before the picker that is opened on it, so it is destroyed after the picker.
    core::MemTable lines;
    GoodsPicker picker;
    open(picker, lines);
    // The grid's current row names the product, whatever the table's cursor says.
    const int row5 = gridRowOf(picker, 5);
    ASSERT_GE(row5, 0);
    picker.grid()->view()->setCurrentIndex(picker.grid()->model()->index(row5, 0));
    const QString oldName = serverName(5);

    QString shownName, shownCode;
    bool opened = false;
    // The texts are copied before the name is changed and compared once the editor has closed,
    // when the boxes can no longer be read.
    runEditor(picker, QStringLiteral("修改产品"), [&](masterdata::ProductEditor &editor) {
        shownName = editor.box(QStringLiteral("name"))->text();
        shownCode = editor.box(QStringLiteral("tablecode"))->text();
        editor.box(QStringLiteral("name"))->setText(oldName + QStringLiteral("（新）"));
    }, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shownName, oldName);
    EXPECT_FALSE(shownCode.isEmpty());
    // Saved over the same product, not as a new one, and shown at once.
    EXPECT_EQ(serverName(5), oldName + QStringLiteral("（新）"));
    // Looked up anew, as the save made the picker read its list again. The grid row is turned back
    // into a table row because goods() is indexed by the latter.
    const int row = picker.grid()->model()->tableRow(gridRowOf(picker, 5));
    EXPECT_EQ(cell(picker.goods(), row, u"name"), oldName + QStringLiteral("（新）"));
    // The code box was left alone, so a save as a new product under the same code would give two
    // rows here.
    EXPECT_EQ(read(QStringLiteral("aa_goods a"), QStringLiteral("tablecode='%1'").arg(shownCode),
                   QStringLiteral("goodsid asc"))
                  .rowCount(),
              1);
}

TEST_F(GoodsPickerEditors, AProductAddedFromThePickerIsListedAtOnce)
{
    masterdata::RegisterMasterDataWindows();
    core::MemTable lines;
    GoodsPicker picker;
    open(picker, lines);
    const int before = picker.goods().rowCount();
    bool opened = false;
    runEditor(picker, QStringLiteral("新增产品"), [&](masterdata::ProductEditor &editor) {
        EXPECT_TRUE(editor.box(QStringLiteral("name"))->text().isEmpty());
        // The name is the one field typed; the rest is saved as the editor presents it for a new
        // product.
        editor.box(QStringLiteral("name"))->setText(QStringLiteral("选取窗新品"));
    }, &opened);
    ASSERT_TRUE(opened);
    ASSERT_EQ(picker.goods().rowCount(), before + 1);
    bool listed = false;
    // The test does not know the id the new product received, so it searches by name.
    for (int r = 0; r < picker.goods().rowCount(); ++r)
        listed = listed || cell(picker.goods(), r, u"name") == QStringLiteral("选取窗新品");
    EXPECT_TRUE(listed);
}

TEST_F(GoodsPickerEditors, TheTemplateEditorTakesProductsFromThePicker)
{
    // Without the receipts' area the command stays off.
    {
        masterdata::TemplateLineEditor editor(1, QStringLiteral("物业费模板"));
        auto *pick = editor.findChild<QAction *>(QStringLiteral("pickGoodsAction"));
        ASSERT_TRUE(pick);
        EXPECT_FALSE(pick->isEnabled());
        EXPECT_EQ(pick->shortcut(), QKeySequence(Qt::Key_F2));
        // Registering while this editor already exists must switch on its existing action; no new
        // editor is needed.
        bills::RegisterBillWindows();
        EXPECT_TRUE(pick->isEnabled());
    }
    masterdata::TemplateLineEditor editor(1, QStringLiteral("物业费模板"));
    // Connected before show(), so that a load finishing early is not missed.
    QSignalSpy loaded(&editor, &masterdata::TemplateLineEditor::linesLoaded);
    editor.show();
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 0; }) && coreui::WaitForWorkers(30000));
    core::MemTable &lines = editor.lines();
    // The demo template holds products 1 and 2, once each.
    ASSERT_EQ(lines.rowCount(), 2);
    // Ordered by id, so row 0 is product 2 and row 1 is product 5. The checks below rely on those
    // positions.
    const core::MemTable products =
        read(QStringLiteral("v_aa_goodslist a"), QStringLiteral("a.goodsid in (2,5)"), QStringLiteral("goodsid asc"));
    ASSERT_EQ(products.rowCount(), 2);

    // Product 2 (already a line) and product 5 checked; the new one goes before the current line.
    editor.grid()->view()->setCurrentIndex(editor.grid()->model()->index(1, 0));
    bool picked = false;
    // The picker is modal as well, so its part is queued before the action is triggered.
    QTimer::singleShot(0, [&]() {
        auto *picker = qobject_cast<GoodsPicker *>(QApplication::activeModalWidget());
        ASSERT_TRUE(picker);
        // On an empty list gridRowOf() would give -1 and nothing would be selected.
        WaitUntil([&]() { return picker->goods().rowCount() > 0; });
        coreui::WaitForWorkers(30000);
        QItemSelectionModel *selection = picker->grid()->view()->selectionModel();
        // Select without Clear adds to the selection, so product 2 stays checked when product 5
        // joins it.
        for (qint64 id : {2, 5})
            selection->select(picker->grid()->model()->index(gridRowOf(*picker, id), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QSignalSpy chosen(picker, &GoodsPicker::goodsChosen);
        picker->chooseCheckedGoods();
        WaitUntil([&]() { return chosen.count() > 0; });
        coreui::WaitForWorkers(30000);
        // The signal carries an error text; the pick counts as done when that text is empty.
        picked = chosen.count() > 0 && chosen.first().first().toString().isEmpty();
        if (picker->isVisible())
            picker->reject();
    });
    editor.findChild<QAction *>(QStringLiteral("pickGoodsAction"))->trigger();
    ASSERT_TRUE(picked);

    const QString code2 = cell(products, 0, u"tablecode"), code5 = cell(products, 1, u"tablecode");
    ASSERT_EQ(lines.rowCount(), 3);
    QStringList codes;
    for (int r = 0; r < 3; ++r)
        codes << cell(lines, r, u"tablecode");
    // Row 1 was current, so product 5 takes that row and the line that stood there moves down to
    // row 2.
    EXPECT_EQ(codes[1], code5) << codes.join(QLatin1Char(',')).toStdString();
    for (int r = 0; r < 3; ++r) {
        const double qty = lines.number(r, lines.fieldIndex(u"qty"));
        const double price = lines.number(r, lines.fieldIndex(u"price"));
        // The template's own line rule ran on every line the picker wrote.
        EXPECT_DOUBLE_EQ(lines.number(r, lines.fieldIndex(u"amt")), core::RoundAmountText(qty * price).toDouble())
            << r;
        if (codes[r] == code2) {
            EXPECT_EQ(qty, 2) << "a product already on the template gets one more";
        }
        if (codes[r] == code5) {
            EXPECT_EQ(qty, 1);
            EXPECT_EQ(cell(lines, r, u"goodsid"), "5");
            EXPECT_EQ(cell(lines, r, u"name"), cell(products, 1, u"name"));
            // A new line takes its price from the product list, here the server's own view of
            // product 5.
            EXPECT_DOUBLE_EQ(price, products.number(1, products.fieldIndex(u"price")));
        }
    }

    // Saved with the template: the server holds what the editor shows.
    QSignalSpy saved(&editor, &masterdata::TemplateLineEditor::saveFinished);
    editor.saveLines();
    ASSERT_TRUE(WaitUntil([&]() { return saved.count() > 0; }) && coreui::WaitForWorkers(30000));
    // An empty text in the signal means that the save went through.
    EXPECT_EQ(saved.first().first().toString(), QString());
    const core::MemTable stored = read(QStringLiteral("aa_chargemodaldetail a"), QStringLiteral("chargemodalid=1"),
                                       QStringLiteral("tablecode asc"));
    // Two original lines plus product 5 make three. A fourth row would mean that the raised
    // quantity of product 2 was stored as another line instead of an update.
    ASSERT_EQ(stored.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        if (cell(stored, r, u"goodsid") == "2") {
            EXPECT_EQ(stored.number(r, stored.fieldIndex(u"qty")), 2);
        }
}

} // namespace

#endif
