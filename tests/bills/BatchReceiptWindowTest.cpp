// The batch receipt window against the reference server with the demo
// company: customers listed by category, the template's lines, the checks,
// and a batch of five in which the server refuses the third.
#ifdef RECEIPT_BILLS_WITH_SERVER

#include "ReceiptServerFixture.h"

#include "bills/BatchReceiptFrame.h"
#include "bills/BatchReceiptWindow.h"
#include "coreui/CategoryTree.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FailedRecordsDialog.h"
#include "coreui/MessageBoxes.h"
#include "support/NothingCheckedTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

using namespace bills;
using namespace billstest;

namespace
{

class BatchReceiptWindows : public ReceiptServerFixture
{
protected:
    void exec(const QString &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_server->accountDatabase().c_str(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << sql.toStdString();
    }
    void open(BatchReceiptWindow &window) { openBatchWindow(window); }
    // A click on a category node, as the operator makes it.
    static void clickCategory(BatchReceiptWindow &window, QTreeWidgetItem *item) { clickBatchCategory(window, item); }
    static QList<qint64> ids(core::MemTable &t)
    {
        QList<qint64> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.integer(r, t.fieldIndex(u"companyid"));
        return out;
    }
    QList<qint64> serverIds(const QString &condition)
    {
        core::MemTable t = read(QStringLiteral("v_aa_companylist a"), condition, QStringLiteral("companyid asc"));
        return ids(t);
    }
    int receiptsOf(qint64 companyId)
    {
        return read(QStringLiteral("v_ss_sale a"), QStringLiteral("companyid=%1").arg(companyId),
                    QStringLiteral("saleid asc"))
            .rowCount();
    }
    // Opens the window, lists every customer, and returns the first five with
    // their receipts so far; empty when there are not five.
    QList<qint64> openWithFive(BatchReceiptWindow &window, QList<int> &receiptsBefore)
    {
        open(window);
        window.searchStripButton()->click();
        clickCategory(window, window.categoryTree()->topLevelItem(0));
        const QList<qint64> all = ids(window.customers());
        if (all.size() < 5)
            return {};
        receiptsBefore.clear();
        for (qint64 id : all.mid(0, 5))
            receiptsBefore << receiptsOf(id);
        return all.mid(0, 5);
    }
    static void check(BatchReceiptWindow &window, const QList<int> &gridRows)
    {
        auto *grid = window.customerGrid();
        for (int row : gridRows)
            grid->view()->selectionModel()->select(grid->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Saves the batch: Yes to the batch question, No to the audit; the
    // failed-records notice, when one opens, is read and closed.
    struct SaveResult
    {
        QStringList messages;
        QString notice;
    };
    static SaveResult save(BatchReceiptWindow &window)
    {
        SaveResult result;
        coreui::MessageSeam::setHandler([&](const coreui::ShownMessage &m) {
            result.messages << m.text;
            if (m.text == QStringLiteral("是否确定批量保存当前已勾选客户列表的收据？"))
                return QMessageBox::Yes;
            return m.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            if (auto *notice = qobject_cast<coreui::FailedRecordsDialog *>(QApplication::activeModalWidget())) {
                result.notice = notice->failureText()->toPlainText();
                notice->reject();
            }
        });
        poll.start(20);
        QSignalSpy finished(&window, &BatchReceiptWindow::batchFinished);
        window.frame()->batchSaveButton()->click();
        if (window.batchRunning())
            WaitUntil([&]() { return finished.count() > 0; }, 60000);
        coreui::WaitForWorkers(30000);
        QTest::qWait(50); // the notice comes after the end
        coreui::MessageSeam::clearHandler();
        return result;
    }
};

TEST_F(BatchReceiptWindows, ListsNoCustomerUntilACategoryIsClickedThenThoseOfTheCategory)
{
    BatchReceiptWindow window;
    EXPECT_EQ(window.windowTitle(), "批量收据开单");
    open(window);
    EXPECT_EQ(window.searchStripButton()->text(), "快\n速\n搜\n索");
    EXPECT_TRUE(window.customers().isOpen());
    EXPECT_EQ(window.customers().rowCount(), 0);
    EXPECT_EQ(window.customerCondition(), " a.companyid<0 and a.useflag=0");
    EXPECT_FALSE(window.customerGrid()->columns().isEmpty());

    // F5 before any click reads nothing again.
    QSignalSpy customers(&window, &BatchReceiptWindow::customersLoaded);
    window.loadCustomerList();
    ASSERT_TRUE(WaitUntil([&]() { return customers.count() > 0; }));
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(window.customers().rowCount(), 0);

    // The header: no number, customer or print; the user-defined panel shown.
    BatchReceiptFrame *frame = window.frame();
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("customerBox"))->isHidden());
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("billCodeEdit"))->isHidden());
    EXPECT_TRUE(frame->findChild<QWidget *>(QStringLiteral("printRow"))->isHidden());
    EXPECT_FALSE(frame->findChild<QWidget *>(QStringLiteral("userDefPanel"))->isHidden());
    EXPECT_TRUE(frame->progressLabel()->isHidden());

    // "快速搜索" opens the category panel; the root lists every customer in use.
    EXPECT_TRUE(window.categoryPanel()->isHidden());
    window.searchStripButton()->click();
    EXPECT_TRUE(window.categoryPanel()->isVisible());
    QTreeWidget *tree = window.categoryTree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "全部");
    clickCategory(window, root);
    const QList<qint64> inUse = serverIds(QStringLiteral("a.useflag=0"));
    ASSERT_GE(inUse.size(), 5);
    EXPECT_EQ(ids(window.customers()), inUse);
    EXPECT_LT(inUse.size(), serverIds(QStringLiteral("1=1")).size()); // the stopped customer is not there

    // A category lists the customers whose level code begins with its own.
    ASSERT_GT(root->childCount(), 0);
    QTreeWidgetItem *category = root->child(0);
    const QString level = coreui::NodeDataOf(category).levelcode;
    ASSERT_FALSE(level.isEmpty());
    clickCategory(window, category);
    const QList<qint64> ofCategory =
        serverIds(QStringLiteral("a.useflag=0 and a.levelcode like '%1%'").arg(level));
    ASSERT_FALSE(ofCategory.isEmpty());
    EXPECT_LT(ofCategory.size(), inUse.size());
    EXPECT_EQ(ids(window.customers()), ofCategory);
    EXPECT_EQ(window.customerCondition(), QStringLiteral("1=1 and a.useflag=0 and a.levelcode like '%1%'").arg(level));
}

TEST_F(BatchReceiptWindows, TheFirstTemplatesLinesComeFirstAndAnotherTemplateReplacesThem)
{
    BatchReceiptWindow window;
    open(window);
    BatchReceiptFrame *frame = window.frame();
    QComboBox *templates = frame->templateBox();
    const core::MemTable rows =
        read(QStringLiteral("aa_chargemodal a"), QStringLiteral("useflag=0"), QStringLiteral("defaultflag desc,name asc"));
    ASSERT_GE(rows.rowCount(), 2);
    ASSERT_EQ(templates->count(), rows.rowCount()); // no empty item
    EXPECT_EQ(templates->currentIndex(), 0);
    EXPECT_EQ(frame->currentTemplateId(), cell(rows, 0, u"chargemodalid").toInt());
    auto expectTemplateLines = [&](int templateId) {
        const core::MemTable want = read(QStringLiteral("aa_chargemodaldetail a"),
                                         QStringLiteral("chargemodalid=%1").arg(templateId),
                                         QStringLiteral("tablecode asc"));
        core::MemTable &lines = frame->lines();
        ASSERT_EQ(lines.rowCount(), want.rowCount());
        for (int r = 0; r < want.rowCount(); ++r) {
            EXPECT_EQ(lines.text(r, lines.fieldIndex(u"tablecode")), cell(want, r, u"tablecode"));
            const double qty = cell(want, r, u"qty").toDouble();
            const double price = cell(want, r, u"price").toDouble();
            EXPECT_DOUBLE_EQ(lines.number(r, lines.fieldIndex(u"amt")), qty * price); // the line rule ran
        }
    };
    expectTemplateLines(frame->currentTemplateId());

    QSignalSpy loaded(frame, &BatchReceiptFrame::linesLoaded);
    templates->setCurrentIndex(1);
    ASSERT_TRUE(WaitUntil([&]() { return loaded.count() > 0; }));
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(frame->currentTemplateId(), cell(rows, 1, u"chargemodalid").toInt());
    expectTemplateLines(frame->currentTemplateId());
}

// The commands of the receipt windows' lists over their checked rows, with
// none checked: the batch's save and the goods picker's "选择".
TEST_F(BatchReceiptWindows, CommandsOverCheckedRowsWantOne)
{
    BatchReceiptWindow window;
    open(window);
    window.searchStripButton()->click();
    clickCategory(window, window.categoryTree()->topLevelItem(0));
    GoodsPicker picker;
    core::MemTable pickedLines;
    openGoodsPicker(picker, pickedLines);
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"批量收据开单 保存", window.customerGrid()->view(), [&] { window.frame()->batchSaveButton()->click(); },
         u"请先勾选客户列表！"},
        {"批量选择产品 选择", picker.grid()->view(), [&] { picker.chooseCheckedGoods(); }, u"请勾选产品！"},
    });
    EXPECT_EQ(pickedLines.rowCount(), 0);
}

TEST_F(BatchReceiptWindows, TheChecksRefuseInTheirOrder)
{
    BatchReceiptWindow window;
    open(window);
    // The customer list is checked before the batch question is asked.
    SaveResult r = save(window);
    EXPECT_EQ(r.messages, QStringList({QStringLiteral("客户列表不能为空，请查询！")}));
    window.searchStripButton()->click();
    clickCategory(window, window.categoryTree()->topLevelItem(0));
    EXPECT_EQ(save(window).messages, QStringList{QStringLiteral("请先勾选客户列表！")});
    check(window, {0});
    // A line without its product code.
    core::MemTable &lines = window.frame()->lines();
    ASSERT_GT(lines.rowCount(), 1);
    lines.setCurrentRow(1);
    lines.edit();
    lines.setFieldValue(u"tablecode", QString());
    lines.post();
    EXPECT_EQ(save(window).messages.last(), "产品明细：第(2)行为空，请删除！");
    // No lines at all.
    while (lines.rowCount() > 0) {
        lines.first();
        lines.remove();
    }
    EXPECT_EQ(save(window).messages.last(), "产品明细不能为空，请选择产品模板！");

    // Without the right to add receipts nothing is asked.
    m_server->loginAs(2, QStringLiteral("张三"), QStringLiteral("收款员"), QStringLiteral("0101302"));
    r = save(window);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains(QStringLiteral("收据开单中添加【新增】权限"))) << r.messages[0].toStdString();
}

TEST_F(BatchReceiptWindows, ARefusedCustomerStaysCheckedAndARetrySavesOnlyIt)
{
    BatchReceiptWindow window;
    QList<int> before;
    const QList<qint64> five = openWithFive(window, before);
    ASSERT_EQ(five.size(), 5);
    // The server refuses every receipt of the third customer.
    exec(QStringLiteral("CREATE TRIGGER refuse_third BEFORE INSERT ON ss_sale WHEN NEW.companyid=%1 "
                        "BEGIN SELECT RAISE(ABORT, '该客户暂停开单'); END")
             .arg(five[2]));
    check(window, {0, 1, 2, 3, 4});
    window.frame()->templateBox()->setFocus();

    SaveResult r = save(window);
    EXPECT_FALSE(r.messages.contains(QStringLiteral("保存成功！请在收据查询中查看！")));
    const QStringList noticeLines = r.notice.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(noticeLines.size(), 1) << r.notice.toStdString();
    EXPECT_TRUE(noticeLines[0].startsWith(QStringLiteral("序号3："))) << r.notice.toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(receiptsOf(five[i]), before[i] + (i == 2 ? 0 : 1)) << i;
    // Only the refused customer is still checked; save stays on.
    EXPECT_EQ(window.customerGrid()->selectedRows(), QList<int>({2}));
    EXPECT_TRUE(window.frame()->batchSaveButton()->isEnabled());
    EXPECT_TRUE(window.frame()->progressLabel()->isHidden());
    EXPECT_TRUE(window.isEnabled());

    // The retry sends the third alone: one receipt per customer in the end.
    exec(QStringLiteral("DROP TRIGGER refuse_third"));
    r = save(window);
    EXPECT_TRUE(r.notice.isEmpty()) << r.notice.toStdString();
    EXPECT_TRUE(r.messages.contains(QStringLiteral("保存成功！请在收据查询中查看！")));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(receiptsOf(five[i]), before[i] + 1) << i;
    EXPECT_FALSE(window.frame()->batchSaveButton()->isEnabled());
    EXPECT_TRUE(window.customerGrid()->selectedRows().isEmpty());

    // Each receipt: the customer's name and contacts, the template's lines, numbered by the server.
    const core::MemTable third = read(QStringLiteral("v_ss_sale a"), QStringLiteral("companyid=%1").arg(five[2]),
                                      QStringLiteral("saleid desc"));
    const int customerRow = 2;
    core::MemTable &list = window.customers();
    EXPECT_EQ(cell(third, 0, u"kh_name"), list.text(customerRow, list.fieldIndex(u"name")));
    EXPECT_EQ(cell(third, 0, u"linkman"), list.text(customerRow, list.fieldIndex(u"linkman")));
    EXPECT_EQ(cell(third, 0, u"billtype"), "0");
    EXPECT_EQ(cell(third, 0, u"billstate"), "0");
    EXPECT_FALSE(cell(third, 0, u"billcode").isEmpty());
    EXPECT_EQ(cell(third, 0, u"ywy_name"), m_session->OperatorName);
    const core::MemTable thirdLines = read(QStringLiteral("ss_saledetail a"),
                                           QStringLiteral("saleid=%1").arg(cell(third, 0, u"saleid")),
                                           QStringLiteral("saledetailid asc"));
    EXPECT_EQ(thirdLines.rowCount(), window.frame()->lines().rowCount());
    double sum = 0;
    for (int r2 = 0; r2 < thirdLines.rowCount(); ++r2)
        sum += cell(thirdLines, r2, u"amt").toDouble();
    EXPECT_DOUBLE_EQ(cell(third, 0, u"totalamt").toDouble(), sum);

    // "新单" starts again: save on, no customers.
    coreui::ScopedMessageAnswer yes(QMessageBox::Yes);
    QSignalSpy customers(&window, &BatchReceiptWindow::customersLoaded);
    window.frame()->findChild<QPushButton *>(QStringLiteral("newButton"))->click();
    ASSERT_TRUE(WaitUntil([&]() { return customers.count() > 0; }));
    coreui::WaitForWorkers(30000);
    EXPECT_EQ(yes.texts(), QStringList({QStringLiteral("是否重新开单？")}));
    EXPECT_TRUE(window.frame()->batchSaveButton()->isEnabled());
    EXPECT_EQ(window.customers().rowCount(), 0);
}

TEST_F(BatchReceiptWindows, ABatchThatEndsEarlyNamesWhoWasNotReachedAndARetrySendsOnlyThem)
{
    BatchReceiptWindow window;
    QList<int> before;
    const QList<qint64> five = openWithFive(window, before);
    ASSERT_EQ(five.size(), 5);
    QStringList names;
    core::MemTable &list = window.customers();
    for (int i = 0; i < 5; ++i)
        names << list.text(i, list.fieldIndex(u"name"));
    // The third send breaks off with an error of its own, outside any server answer.
    std::atomic<int> sends{0};
    window.setReceiptSender([&sends](core::HttpClient &client, const BatchReceipt &batch,
                                     const BatchCustomer &customer, core::MemTable &lines) {
        if (++sends == 3)
            throw std::runtime_error("网络连接已断开");
        return SaveBatchReceipt(client, batch, customer, lines);
    });
    check(window, {0, 1, 2, 3, 4});
    window.frame()->templateBox()->setFocus();

    SaveResult r = save(window);
    EXPECT_EQ(sends.load(), 3) << "nobody after the break is sent";
    EXPECT_FALSE(r.messages.contains(QStringLiteral("保存成功！请在收据查询中查看！")));
    EXPECT_TRUE(r.messages.contains(QStringLiteral("批量保存未完成！已保存 2/5，以下客户未保存：\r\n") +
                                    names.mid(2).join(QStringLiteral("、"))))
        << r.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.notice.trimmed(), QStringLiteral("批量保存中断：网络连接已断开！")) << r.notice.toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(receiptsOf(five[i]), before[i] + (i < 2 ? 1 : 0)) << i;
    // The two saved are unchecked, the rest still checked; save stays on.
    EXPECT_EQ(window.customerGrid()->selectedRows(), QList<int>({2, 3, 4}));
    EXPECT_TRUE(window.frame()->batchSaveButton()->isEnabled());
    EXPECT_TRUE(window.frame()->progressLabel()->isHidden());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.batchRunning());

    // The retry sends the three not reached: one receipt per customer in the end.
    window.setReceiptSender(SaveBatchReceipt);
    r = save(window);
    EXPECT_TRUE(r.notice.isEmpty()) << r.notice.toStdString();
    EXPECT_TRUE(r.messages.contains(QStringLiteral("保存成功！请在收据查询中查看！")));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(receiptsOf(five[i]), before[i] + 1) << i;
    EXPECT_TRUE(window.customerGrid()->selectedRows().isEmpty());
    EXPECT_FALSE(window.frame()->batchSaveButton()->isEnabled());
}

TEST_F(BatchReceiptWindows, ClosingAChangedBatchAsksAndNoKeepsEverything)
{
    const QString question = QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？");
    {
        // As opened, "退出(&C)" closes without a question.
        BatchReceiptWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        open(window);
        EXPECT_FALSE(window.frame()->hasUnsavedChanges());
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        window.frame()->findChild<QPushButton *>(QStringLiteral("exitButton"))->click();
        EXPECT_TRUE(answers.texts().isEmpty());
        EXPECT_FALSE(window.isVisible());
    }
    BatchReceiptWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QList<int> before;
    const QList<qint64> five = openWithFive(window, before);
    ASSERT_EQ(five.size(), 5);
    BatchReceiptFrame *frame = window.frame();
    EXPECT_FALSE(frame->hasUnsavedChanges()); // the template's lines are where a batch starts
    core::MemTable &lines = frame->lines();
    ASSERT_GT(lines.rowCount(), 0);
    auto *view = frame->grid()->view();
    const QModelIndex qtyCell =
        frame->grid()->model()->index(0, frame->grid()->model()->columnOfField("qty"));
    ASSERT_TRUE(qtyCell.isValid());
    const int qty = lines.fieldIndex(u"qty");

    {
        // Esc in a cell's editor ends only the editor.
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        view->setFocus();
        view->setCurrentIndex(qtyCell);
        view->edit(qtyCell);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && view->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(answers.texts().isEmpty());

        // A quantity typed: Esc, "退出(&C)" and the tab's close button each ask; "否" keeps it.
        view->edit(qtyCell);
        editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && view->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("7"));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return lines.number(0, qty) == 7; }));
        EXPECT_TRUE(frame->hasUnsavedChanges());
        QTest::keyClick(&window, Qt::Key_Escape);
        frame->findChild<QPushButton *>(QStringLiteral("exitButton"))->click();
        EXPECT_FALSE(window.close());
        EXPECT_EQ(answers.texts(), (QStringList{question, question, question}));
        EXPECT_TRUE(window.isVisible());
        EXPECT_DOUBLE_EQ(lines.number(0, qty), 7);
    }

    // Billed to every checked customer, the batch closes without a question.
    check(window, {0});
    frame->templateBox()->setFocus();
    const SaveResult r = save(window);
    EXPECT_TRUE(r.messages.contains(QStringLiteral("保存成功！请在收据查询中查看！")));
    EXPECT_EQ(receiptsOf(five[0]), before[0] + 1);
    coreui::ScopedMessageAnswer after(QMessageBox::No);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(after.texts().isEmpty());
    EXPECT_FALSE(window.isVisible());
}

// The room a line edit has for its text: inside its frame, its text margins
// and the edit's own margin of two pixels a side, left of its buttons.
int TextRoom(const QLineEdit *edit)
{
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    int right = edit->width() - frame;
    for (const QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->isVisible())
            right = qMin(right, button->x());
    }
    const QMargins margins = edit->textMargins();
    return right - frame - margins.left() - margins.right() - 2 * 2;
}

// The window as the main window's work area holds it: a child window the
// width of the area, whatever its layout would ask for.
TEST_F(BatchReceiptWindows, EveryHeaderCaptionAndValueReadsWholeWithTheCategoryPanelOpenOrClosed)
{
    struct Case
    {
        int width;
        bool panelOpen;
    };
    // The header defaults of the demo company's administrator.
    auto &s = *m_session;
    s.OperatorName = QStringLiteral("管理员");
    s.DefaultUserDef1 = QStringLiteral("一期项目");
    s.DefaultUserDef2 = QStringLiteral("A栋");
    s.DefaultUserDef3 = QStringLiteral("上半年");
    s.DefaultSupervisor = QStringLiteral("王五");
    s.DefaultAccountant = QStringLiteral("李四");
    s.DefaultCashier = QStringLiteral("管理员");
    s.DefaultChargeType = QStringLiteral("现金");
    s.departmentname = QStringLiteral("管理部");
    for (const Case c : {Case{1060, true}, Case{1060, false}, Case{1600, true}, Case{1600, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << (c.panelOpen ? " panel open" : " panel closed"));
        QWidget area;
        area.resize(c.width, 700);
        auto *window = new BatchReceiptWindow(&area);
        window->setGeometry(0, 0, c.width, 700);
        QSignalSpy tree(window, &BatchReceiptWindow::categoriesLoaded);
        QSignalSpy customers(window, &BatchReceiptWindow::customersLoaded);
        QSignalSpy lines(window->frame(), &BatchReceiptFrame::linesLoaded);
        area.show();
        ASSERT_TRUE(WaitUntil([&]() { return tree.count() > 0 && customers.count() > 0 && lines.count() > 0; }));
        ASSERT_TRUE(coreui::WaitForWorkers(30000));
        if (c.panelOpen)
            window->searchStripButton()->click();
        ASSERT_EQ(window->categoryPanel()->isVisible(), c.panelOpen);
        QTest::qWait(50); // the layouts settle
        ASSERT_EQ(window->width(), c.width);

        QWidget *header = window->frame()->findChild<QWidget *>(QStringLiteral("headerPanel"));
        ASSERT_TRUE(header);
        QStringList captions;
        for (const QLabel *label : header->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->objectName() == QStringLiteral("LB_BillTitle"))
                continue;
            captions << label->text();
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
        }
        for (const char *caption : {"开单日期：", "开单人：", "主管：", "会计：", "收款人：", "业务员：",
                                    "业务部门：", "收款方式：", "备注："})
            EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;

        // The values: the pick boxes, the lists' and the date's texts, the operator.
        int values = 0;
        for (const QLineEdit *edit : header->findChildren<QLineEdit *>()) {
            if (!edit->isVisible() || edit->text().isEmpty())
                continue;
            ++values;
            EXPECT_GE(TextRoom(edit), edit->fontMetrics().horizontalAdvance(edit->text()))
                << edit->objectName().toStdString() << " " << edit->text().toStdString();
        }
        EXPECT_GE(values, 8); // the user-defined lists, the date, the operator and the staff boxes
        auto *payee = header->findChild<QLineEdit *>(QStringLiteral("payeeBox"));
        ASSERT_TRUE(payee);
        EXPECT_FALSE(payee->text().isEmpty());
    }
}

} // namespace

#endif
