// The category trees: the three AA_Tree1 bodies as the node editor and the
// tree window send them, and the window with its node editor against the
// reference server (demo product categories: 服务类 01 with 0101, 0102 below;
// 商品类 02 with 0201, 0202 below).
#include "RequestCapture.h"

#include "core/HttpClient.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "masterdata/CategoryNodeEditor.h"
#include "masterdata/CategoryTreeRules.h"
#include "masterdata/CategoryTreeWindow.h"
#include "support/ScopedSession.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#ifdef RECEIPT_MASTERDATA_WITH_SERVER
#include "support/InProcessServer.h"
#endif

using namespace shell2test;
using masterdata::CategoryTableOf;
using requestcapture::Head;
using requestcapture::Json;

namespace
{

// Posts one tree body and returns what the server received, parsed. The request log is emptied
// first, so the count of one covers this call alone, and an empty string from PostTree means
// success. The count check does not stop the function, hence the guard before front(): with no
// request it returns an empty Json and the caller's comparison fails instead of reading an empty
// list.
Json Sent(ServerEnv &env, const core::JsonBody &body)
{
    env.server.clearRequests();
    core::HttpClient client;
    EXPECT_EQ(masterdata::PostTree(client, body, QStringLiteral("保存失败！")), QString());
    const auto requests = env.server.requests();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty())
        return {};
    EXPECT_NE(requests.front().Path.find("/AA_Tree1/"), std::string::npos);
    return Json::parse(requests.front().Body);
}

} // namespace

// Compares whole bodies as dumped text, so a surplus field or a number sent as a string fails too:
// treeflag is the text "0", while parentid is a number.
TEST(CategoryTreeRequests, InsertBodies)
{
    ServerEnv env;
    const auto &goods = *CategoryTableOf(QStringLiteral("aa_goodstype"));
    struct Case {
        qint64 parent;
        QString name, code;
        const char *fldcontent, *condition, *tbcode;
    };
    // Single quotes are doubled wherever a value goes into a body. The name O'K类 gives 'O''K类' and
    // the short code 'O''KL', in which Latin letters and the quote stay and 类 becomes L. The code
    // A'1 appears as tablecode='A''1' in condition, but in tbcode as A''1 without enclosing
    // quotes. Parent -1 puts the node at the top.
    const Case cases[] = {
        // An empty code is an explicit "no test": the server numbers it.
        {-1, QStringLiteral("食品"), QString(), "'食品','SP',-1", "", ""},
        {4, QStringLiteral("O'K类"), QStringLiteral("A'1"), "'O''K类','O''KL',4", "tablecode='A''1'", "A''1"},
        // The old placeholder is an ordinary code.
        {2, QStringLiteral("占位"), QStringLiteral("qvx2020"), "'占位','ZW',2", "tablecode='qvx2020'", "qvx2020"},
    };
    for (const Case &c : cases) {
        Json expected = Head(env);
        expected["treeflag"] = "0";
        expected["tbname"] = "aa_goodstype";
        expected["fldcontent"] = c.fldcontent;
        expected["condition"] = c.condition;
        expected["keyid"] = "goodstypeid";
        expected["parentid"] = c.parent;
        expected["tbcode"] = c.tbcode;
        EXPECT_EQ(Sent(env, masterdata::TreeInsertBody(goods, c.parent, c.name, c.code)).dump(), expected.dump())
            << c.fldcontent;
    }
}

// Starts from a node with id 4, parent 3, name 业主 and code 0201, and changes the code, the name or
// both.
TEST(CategoryTreeRequests, UpdateAndDeleteAllBodies)
{
    ServerEnv env;
    const auto &customers = *CategoryTableOf(QStringLiteral("aa_companytype"));
    struct Case {
        const char *what;
        QString name, code;
        const char *fldcontent, *checkfld;
    };
    // tablecode is sent in each case, name and namecode only when the name differs from the old
    // one. checkfld carries the quoted new code only when the code changed: 0201 to 0209 gives
    // '0209', while keeping 0201 gives an empty text, so the node's own code is not put up for the
    // check.
    const Case cases[] = {
        {"only the code", QStringLiteral("业主"), QStringLiteral("0209"), "tablecode='0209'", "'0209'"},
        {"only the name", QStringLiteral("业'主"), QStringLiteral("0201"),
         "name='业''主',namecode='Y''Z',tablecode='0201'", ""},
        {"both", QStringLiteral("租户"), QStringLiteral("Z'1"), "name='租户',namecode='ZH',tablecode='Z''1'", "'Z''1'"},
    };
    for (const Case &c : cases) {
        Json expected = Head(env);
        expected["treeflag"] = "1";
        expected["updateflag"] = "0";
        expected["tbname"] = "aa_companytype";
        expected["fldcontent"] = c.fldcontent;
        expected["checkfld"] = c.checkfld;
        expected["keyid"] = "companytypeid";
        expected["tbid"] = 4;
        expected["parentid"] = 3;
        // The argument order is id, parent, new name, new code, old name, old code. Swapping the
        // new and old pairs would still compile, as all four are strings.
        const core::JsonBody body = masterdata::TreeUpdateBody(customers, 4, 3, c.name, c.code, QStringLiteral("业主"),
                                                               QStringLiteral("0201"));
        EXPECT_EQ(Sent(env, body).dump(), expected.dump()) << c.what;
    }
    // Deleting everything sends only the table name besides the login fields, with no key or
    // condition. The expected text is parsed and dumped again so that both sides have the same
    // formatting.
    const Json all = Sent(env, masterdata::TreeDeleteAllBody(customers));
    EXPECT_EQ(all.dump(), Json::parse(R"({"loginflag":"0","accountid":3,"opid":7,"treeflag":"2","tbname":"aa_companytype"})")
                              .dump());
}

// The session is pointed at port 1 of the local machine, where no server is expected, so the post
// gets no reply. PostTree must then return the text its caller passed in, which is what the
// operator would read.
TEST(CategoryTreeRequests, NoReplyGivesTheFallback)
{
    ServerEnv env;
    env.session->BaseUrl = QStringLiteral("http://127.0.0.1:1/");
    core::HttpClient client;
    EXPECT_EQ(masterdata::PostTree(client, masterdata::TreeDeleteAllBody(*CategoryTableOf(QStringLiteral("aa_goodstype"))),
                                   QStringLiteral("删除失败！")),
              QStringLiteral("删除失败！"));
}

// Closing with unsaved typing asks "当前数据已更改，是否保存？" only while the
// save button of the mode may be used: "保存新增" for a sibling, "保存退出"
// for a child and for a change.
TEST(CategoryNodeEditor, TheCloseQuestionFollowsTheSaveButtonOfTheMode)
{
    using Mode = masterdata::CategoryNodeEditor::Mode;
    struct Case {
        Mode mode;
        const char *rights;
        bool asked;
    };
    // Code 0100803 covers adding a sibling; 0100804 covers both adding a child and modifying. Each
    // mode is tried with its own code and with the other one, so holding some right is not enough
    // to be asked.
    const Case cases[] = {
        {Mode::AddSibling, "0100803", true}, {Mode::AddSibling, "0100804", false},
        {Mode::AddChild, "0100804", true},   {Mode::AddChild, "0100803", false},
        {Mode::Modify, "0100804", true},     {Mode::Modify, "0100803", false},
    };
    testsupport::ScopedSession session;
    for (const Case &c : cases) {
        // Emptied so that the outcome rests on the single code placed in rightdetail.
        session->rightname.clear();
        session->rightdetail = QString::fromLatin1(c.rights);
        masterdata::CategoryNodeEditor editor(*CategoryTableOf(QStringLiteral("aa_goodstype")), c.mode, -1);
        editor.show();
        editor.nameBox()->setText(QStringLiteral("新类别"));
        // Has to be in place before close(), which may ask the question. Answering No drops the
        // typing and lets the editor close, so it ends up hidden in all six cases, asked or not.
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        editor.close();
        const QStringList expected =
            c.asked ? QStringList{QStringLiteral("当前数据已更改，是否保存？")} : QStringList{};
        EXPECT_EQ(answers.texts(), expected) << int(c.mode) << ' ' << c.rights;
        EXPECT_FALSE(editor.isVisible());
    }
}

#ifdef RECEIPT_MASTERDATA_WITH_SERVER

namespace
{

// Gives each test its own in-process server. A server that did not start fails SetUp fatally, and
// the test body is then skipped. TearDown waits for background workers while the server member
// still exists, since the fixture's members are destroyed only after it.
class CategoryTreeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.started()); }
    void TearDown() override { coreui::WaitForWorkers(); }

    // Shows a window, waits for its tree and opens all nodes. The spy is created before show() so
    // that a load finishing early is still counted.
    std::unique_ptr<masterdata::CategoryTreeWindow> Open(masterdata::CategoryTreeWindow::Mode mode,
                                                         const QString &table = QStringLiteral("aa_goodstype"))
    {
        auto window = std::make_unique<masterdata::CategoryTreeWindow>(*CategoryTableOf(table), mode);
        QSignalSpy loaded(window.get(), &masterdata::CategoryTreeWindow::treeLoaded);
        window->show();
        EXPECT_TRUE(WaitFor(loaded));
        window->tree()->expandAll();
        return window;
    }
    // Searches all levels for the exact name and returns the first match, or null if there is
    // none. Look a node up again after the tree has been reloaded instead of keeping the pointer.
    static QTreeWidgetItem *Node(masterdata::CategoryTreeWindow &w, const QString &name)
    {
        return w.tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    // Opens the node editor through `command`, types into it and saves with "保存退出".
    void Edit(masterdata::CategoryTreeWindow &w, const std::function<void()> &command, const QString &name,
              const QString &code, bool *ok = nullptr, bool expandAfter = true)
    {
        // Watches from before the command, because the reload can arrive while the command is
        // still running.
        QSignalSpy loaded(&w, &masterdata::CategoryTreeWindow::treeLoaded);
        auto connection = QObject::connect(&w, &masterdata::CategoryTreeWindow::nodeEditorOpening, &w, [&](QDialog *dialog) {
            auto *editor = static_cast<masterdata::CategoryNodeEditor *>(dialog);
            // The typing is queued for the event loop, so it runs once the dialog is up and while
            // `command` is still inside it. `editor` is captured by value because it is a local of
            // the outer lambda, which has returned by then; the rest are references to this call's
            // arguments.
            QTimer::singleShot(0, editor, [&, editor] {
                editor->nameBox()->setText(name);
                editor->codeBox()->setText(code);
                QSignalSpy finished(editor, &masterdata::CategoryNodeEditor::saveFinished);
                editor->saveAndClose();
                WaitFor(finished);
                // If the signal never came, the value() calls yield an invalid QVariant, which
                // also reads as false.
                if (ok)
                    *ok = finished.value(0).value(0).toBool();
                // A refused save leaves the editor open. Cancelling it lets `command` return;
                // otherwise the test would hang in the dialog.
                if (editor->isVisible()) {
                    editor->cancelButton()->click();
                }
            });
        });
        command();
        // The lambda refers to this call's arguments and must not outlive it; left connected, it
        // would also type into the editor of the next Edit call.
        QObject::disconnect(connection);
        // Without `ok` the save is expected to succeed, so a reload must follow. After a refused
        // save none is awaited.
        if (!ok || *ok) {
            EXPECT_TRUE(loaded.count() > 0 || WaitFor(loaded));
            if (expandAfter)
                w.tree()->expandAll();
        }
    }

    testsupport::InProcessServer m_server;
};

} // namespace

TEST_F(CategoryTreeWindowTest, AddSiblingChildAndModifyThroughTheNodeEditor)
{
    auto w = Open(masterdata::CategoryTreeWindow::Mode::Maintain);
    EXPECT_TRUE(w->addChildButton()->isVisible());
    EXPECT_FALSE(w->confirmButton()->isVisible());
    // A child of 服务类 without a code: numbered after 0101 and 0102.
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("服务类")));
    coreui::ScopedMessageAnswer answers;
    Edit(*w, [&] { w->addNode(true); }, QStringLiteral("清洁服务"), QString());
    QTreeWidgetItem *cleaning = Node(*w, QStringLiteral("清洁服务"));
    ASSERT_NE(cleaning, nullptr);
    EXPECT_EQ(cleaning->parent()->text(0), QStringLiteral("服务类"));
    // The server continues the parent's numbering: 01 with children 0101 and 0102 gives 0103. The
    // level code has four digits per level, 0001 for the parent and 0003 for the third child.
    EXPECT_EQ(coreui::NodeDataOf(cleaning).tablecode, QStringLiteral("0103"));
    EXPECT_EQ(coreui::NodeDataOf(cleaning).levelcode, QStringLiteral("00010003"));
    // A sibling of a top node is a top node.
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("商品类")));
    Edit(*w, [&] { w->addNode(false); }, QStringLiteral("食品类"), QStringLiteral("09"));
    ASSERT_NE(Node(*w, QStringLiteral("食品类")), nullptr);
    EXPECT_EQ(Node(*w, QStringLiteral("食品类"))->parent(), nullptr);
    // Modify: a taken code is refused with the server's text, the tree unchanged.
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("食品类")));
    // Starts as true so that the false checked below can only come from Edit.
    bool ok = true;
    // Code 01 belongs to 服务类. The refusal causes no reload, so 食品类 stays selected, and the next
    // two edits work on it without selecting it again.
    Edit(*w, [&] { w->modifyNode(); }, QStringLiteral("食品类"), QStringLiteral("01"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("编号【01】已存在，请重新输入！"));
    // An emptied code is refused before anything is sent.
    answers.clear();
    ok = true;
    Edit(*w, [&] { w->modifyNode(); }, QStringLiteral("食品"), QString(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("编号不能为空，请重新输入！"));
    // A rename goes through.
    answers.clear();
    // Sending the node's own code 09 again does not count as taken.
    Edit(*w, [&] { w->modifyNode(); }, QStringLiteral("食品饮料"), QStringLiteral("09"));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_NE(Node(*w, QStringLiteral("食品饮料")), nullptr);
}

// After an add the tree is read again, and what the operator had opened stays
// open, with the new node's parent opened so that the new node shows.
TEST_F(CategoryTreeWindowTest, AnAddKeepsTheTreeExpandedAndShowsTheNewNode)
{
    auto w = Open(masterdata::CategoryTreeWindow::Mode::Maintain);
    // Open() has expanded everything, so the tree is collapsed first. Only 服务类 is then opened,
    // which leaves the new node's parent 商品类 closed before the add.
    w->tree()->collapseAll();
    Node(*w, QStringLiteral("服务类"))->setExpanded(true);
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("商品类")));
    coreui::ScopedMessageAnswer answers;
    // The last argument keeps Edit from expanding the tree, which would make the checks on open
    // nodes below pass whatever the window did.
    Edit(*w, [&] { w->addNode(true); }, QStringLiteral("文具"), QString(), nullptr, false);
    ASSERT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    QTreeWidgetItem *added = Node(*w, QStringLiteral("文具"));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->parent()->isExpanded());
    EXPECT_TRUE(Node(*w, QStringLiteral("服务类"))->isExpanded());
    // The selection is restored to the node that was current before the add, not moved to the new
    // one.
    EXPECT_EQ(w->tree()->currentItem(), Node(*w, QStringLiteral("商品类")));
    // A refresh shows the tree collapsed again.
    QSignalSpy loaded(w.get(), &masterdata::CategoryTreeWindow::treeLoaded);
    w->reload();
    ASSERT_TRUE(WaitFor(loaded));
    EXPECT_FALSE(Node(*w, QStringLiteral("服务类"))->isExpanded());
}

TEST_F(CategoryTreeWindowTest, DeletionsAskAndTheServerKeepsCategoriesInUse)
{
    auto w = Open(masterdata::CategoryTreeWindow::Mode::Maintain);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    // Nothing selected: no question at all.
    w->tree()->setCurrentItem(nullptr);
    w->deleteNode();
    EXPECT_TRUE(answers.texts().isEmpty());
    // A node with children: the question, then the refusal, nothing sent.
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("服务类")));
    w->deleteNode();
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("是否确定删除数据？"),
                                            QStringLiteral("该类别包含下级分类，请先删除下级分类！")}));
    // A leaf that products use: the server's refusal, the node stays.
    answers.clear();
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("物业服务")));
    // This spy stays alive to the end of the test and goes on counting; the last check relies on
    // its total.
    QSignalSpy deleted(w.get(), &masterdata::CategoryTreeWindow::deleteFinished);
    w->deleteNode();
    ASSERT_TRUE(WaitFor(deleted));
    EXPECT_TRUE(deleted.value(0).value(0).toString().contains(QStringLiteral("已有产品")));
    EXPECT_NE(Node(*w, QStringLiteral("物业服务")), nullptr);
    // "全部删除": two questions, then the server refuses while products use the categories.
    answers.clear();
    // A second spy on the same signal, because the first already holds the leaf's result. This one
    // starts empty and so waits for the outcome of deleteAll().
    QSignalSpy all(w.get(), &masterdata::CategoryTreeWindow::deleteFinished);
    w->deleteAll();
    ASSERT_TRUE(WaitFor(all));
    // Two questions and the server's refusal. The check is fatal because at() below needs all
    // three entries.
    ASSERT_EQ(answers.texts().size(), 3);
    EXPECT_EQ(answers.texts().at(0), QStringLiteral("是否确定删除所有数据？"));
    EXPECT_TRUE(answers.texts().at(1).contains(QStringLiteral("不能恢复")));
    EXPECT_TRUE(answers.texts().at(2).contains(QStringLiteral("不能全部删除")));
    EXPECT_GT(w->tree()->topLevelItemCount(), 0);
    // "No" to the second question sends nothing.
    answers.clear();
    int asked = 0;
    // ScopedMessageAnswer gives one fixed answer, so a handler is used to say Yes to the first
    // question and No to the second.
    coreui::MessageSeam::setHandler([&](const coreui::ShownMessage &) {
        return ++asked == 1 ? QMessageBox::Yes : QMessageBox::No;
    });
    w->deleteAll();
    coreui::MessageSeam::clearHandler();
    EXPECT_EQ(asked, 2);
    // One result from the leaf and one from the earlier deleteAll(); the declined run has added
    // none.
    EXPECT_EQ(deleted.count(), 2);
}

// In pick mode the categories hang below a single top row 全部, which can itself be chosen.
TEST_F(CategoryTreeWindowTest, PickModeReturnsTheChosenNodeOrTheRoot)
{
    auto w = Open(masterdata::CategoryTreeWindow::Mode::Pick, QStringLiteral("aa_companytype"));
    EXPECT_FALSE(w->addSiblingButton()->isVisible());
    EXPECT_FALSE(w->deleteAllAction()->isVisible());
    ASSERT_EQ(w->tree()->topLevelItemCount(), 1);
    EXPECT_EQ(w->tree()->topLevelItem(0)->text(0), QStringLiteral("全部"));
    {
        coreui::ScopedMessageAnswer answers;
        // Confirming without a selection only shows the message and leaves confirmed() false, so
        // the same window can still be used for a real choice.
        w->tree()->setCurrentItem(nullptr);
        w->confirm();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请先选择类别！")});
        EXPECT_FALSE(w->confirmed());
    }
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("业主")));
    w->confirmButton()->click();
    EXPECT_TRUE(w->confirmed());
    EXPECT_EQ(w->picked().name, QStringLiteral("业主"));
    auto root = Open(masterdata::CategoryTreeWindow::Mode::Pick, QStringLiteral("aa_companytype"));
    root->tree()->setCurrentItem(root->tree()->topLevelItem(0));
    root->confirm();
    // The top row returns -1, the same value that serves as the parent of a top-level category in
    // the insert bodies.
    EXPECT_EQ(root->picked().id, -1);
}

TEST_F(CategoryTreeWindowTest, WithoutTheRightsNothingIsOpenedOrSent)
{
    // The login has to come before the window is opened. Its only code is 0100802, with which the
    // tree still loads but no change is allowed.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0100802"));
    auto w = Open(masterdata::CategoryTreeWindow::Mode::Maintain);
    // A leaf is selected so that the calls are stopped by the missing right and not by an empty
    // selection or by child nodes.
    w->tree()->setCurrentItem(Node(*w, QStringLiteral("物业服务")));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    bool opened = false;
    QObject::connect(w.get(), &masterdata::CategoryTreeWindow::nodeEditorOpening, w.get(), [&] { opened = true; });
    w->addNode(false);
    w->addNode(true);
    w->modifyNode();
    w->deleteNode();
    w->deleteAll();
    EXPECT_FALSE(opened);
    // The five calls give five messages in call order, differing only in the right they name: 新增
    // for both adds, 修改 for the change, 删除 for both deletions. As the whole list is compared, a
    // deletion question shown before the rights check would fail the test.
    const QString path =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->产品分类中添加【");
    EXPECT_EQ(answers.texts(), (QStringList{path + QStringLiteral("新增】权限！"), path + QStringLiteral("新增】权限！"),
                                            path + QStringLiteral("修改】权限！"), path + QStringLiteral("删除】权限！"),
                                            path + QStringLiteral("删除】权限！")}));
}

#endif
