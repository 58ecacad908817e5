/*
 * Tests the column settings dialog and the operation log window against scripted server replies.
 * ServerEnv answers by method name and keeps the request bodies, so the tests can compare what was
 * sent. In the fixture, open names the grid, shows the window and waits for its load; the tests
 * then click save, restore or copy and wait for actionFinished. Message boxes are answered and
 * their texts collected by ScopedMessageAnswer, which has to exist before the click.
 */
#include "Shell2TestEnv.h"
#include "shell/GridColumnSettingsDialog.h"
#include "shell/OperationLogWindow.h"

#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"

#include <QFont>
#include <QPushButton>
#include <QTableView>

using namespace shell;
using namespace shell2test;
using K = core::FieldKind;

namespace {

// The operator's own rows of grid "G" as the server keeps them.
std::string OwnRows()
{
    // Each row lists its values in the order of the fields. The first row has a caption with a
    // quotation mark, which tests the quoting on saving, and the second is hidden, so both values
    // of m_showflag occur.
    return Payload({Field("stafflvcfgid", K::Int32), Field("staffid", K::Int32), Field("gridname", K::WideText, 50),
                    Field("d_colcaption", K::WideText, 50), Field("m_colcaption", K::WideText, 50),
                    Field("m_colwidth", K::Int32), Field("m_colno", K::Int32), Field("m_showflag", K::Boolean)},
                   {{1, 7, QStringLiteral("G"), QStringLiteral("编号"), QStringLiteral("A'B"), 80, 1, true},
                    {2, 7, QStringLiteral("G"), QStringLiteral("名称"), QStringLiteral("名称"), 120, 2, false}});
}

class GridCfgTest : public ::testing::Test
{
protected:
    ServerEnv env;
    void SetUp() override
    {
        // The same two rows are returned for every load, whatever was saved or deleted before. A
        // row count after an action therefore shows that rows are present, not that the server's
        // data changed.
        env.answer("AA_GetPackData", [](const auto &) {
            return testsupport::ScriptedReply::Envelope({{"datacontent", OwnRows()}, {"datapage", 1}, {"datacount", 2}});
        });
    }
    void open(GridColumnSettingsDialog &window)
    {
        window.GridName = QStringLiteral("G");
        // The spy is set up and GridName filled in before show(), which starts the load.
        QSignalSpy loaded(&window, &GridColumnSettingsDialog::loadFinished);
        window.show();
        ASSERT_TRUE(WaitFor(loaded));
    }
};

} // namespace

TEST_F(GridCfgTest, SavesTheOperatorsRowsAndReloads)
{
    GridColumnSettingsDialog window;
    open(window);
    EXPECT_EQ(window.ConfigSource, QStringLiteral("自定义配置"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("表格列配置(当前：自定义配置)"));
    ASSERT_EQ(window.rows()->rowCount(), 2);
    coreui::ScopedMessageAnswer answers;
    // Saving ends with two signals, first for the action and then for the reload that follows it,
    // so both spies are created before the click.
    QSignalSpy done(&window, &GridColumnSettingsDialog::actionFinished);
    QSignalSpy reloaded(&window, &GridColumnSettingsDialog::loadFinished);
    window.saveButton()->click();
    ASSERT_TRUE(WaitFor(done));
    ASSERT_TRUE(WaitFor(reloaded));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(window.SavedFlag, 1);
    const auto bodies = env.bodiesOf("XT_ColCfg");
    ASSERT_EQ(bodies.size(), 1u);
    // The key stafflvcfgid is left out of the field list. Texts are put in single quotes with
    // inner quotes doubled, so A'B becomes 'A''B', and true and false become 1 and 0. Each row is
    // a numbered list of its own, insertdata0 and insertdata1, in agreement with rowcnt 2.
    // Characters outside ASCII are escaped with upper-case hex digits.
    EXPECT_EQ(bodies[0], "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"gridname\":\"G\",\"rowcnt\":2,"
                         "\"fldname\":\"staffid,gridname,d_colcaption,m_colcaption,m_colwidth,m_colno,m_showflag\","
                         "\"insertdata0\":[\"7,'G','\\u7F16\\u53F7','A''B',80,1,1\"],"
                         "\"insertdata1\":[\"7,'G','\\u540D\\u79F0','\\u540D\\u79F0',120,2,0\"]}");
    // One request for the first load and one for the reload after saving.
    EXPECT_EQ(env.bodiesOf("AA_GetPackData").size(), 2u);
}

// The system's captions are drawn red and bold; the operator's own columns are not.
TEST_F(GridCfgTest, SystemCaptionsAreRedAndBold)
{
    GridColumnSettingsDialog window;
    open(window);
    const QAbstractItemModel *model = window.findChild<coreui::ConfiguredGrid *>(QStringLiteral("columnGrid"))->view()->model();
    ASSERT_EQ(model->rowCount(), 2);
    int systemColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        // The column is found by its caption, so the test does not depend on the order of the
        // columns. If the caption is missing, systemColumn stays -1 and the test stops before the
        // loop.
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("系统列名"))
            systemColumn = c;
    }
    ASSERT_GE(systemColumn, 0);
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex cell = model->index(row, c);
            const bool system = c == systemColumn;
            // Comparing with system checks both directions: the system column must be red and
            // bold, and the other columns must not be. A cell without a colour or font gives a
            // default value, which is neither.
            EXPECT_EQ(model->data(cell, Qt::ForegroundRole).value<QColor>() == QColor(0xFF, 0, 0), system) << row << "," << c;
            EXPECT_EQ(model->data(cell, Qt::FontRole).value<QFont>().bold(), system) << row << "," << c;
        }
    }
}

TEST_F(GridCfgTest, ARestoreSetsTheSavedFlagEvenWhenItFails)
{
    env.answerMsg("AA_Delete1", "删除失败！");
    GridColumnSettingsDialog window;
    open(window);
    // The answer Yes confirms the question, without which no delete request would be expected.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy done(&window, &GridColumnSettingsDialog::actionFinished);
    window.restoreButton()->click();
    // Checked before waiting for the action to end, so the flag has to be set during the click and
    // cannot depend on the server's answer.
    EXPECT_EQ(window.SavedFlag, 1);
    ASSERT_TRUE(WaitFor(done));
    EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("是否确定恢复默认列配置？"), QStringLiteral("删除失败！")}));
    const auto bodies = env.bodiesOf("AA_Delete1");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("\"tbname\":\"aa_stafflvcfg\""), std::string::npos);
    // The delete is limited to this operator and this grid. The space at the start of the
    // condition is part of the text that is sent.
    EXPECT_NE(bodies[0].find("\"condition\":\" staffid=7 and gridname='G'\""), std::string::npos);
    EXPECT_EQ(window.rows()->rowCount(), 2);
}

TEST_F(GridCfgTest, CopiesToThePickedOperatorsButNotTheSource)
{
    GridColumnSettingsDialog window;
    open(window);
    coreui::FactoryRegistry::add(QString::fromLatin1(GridColumnSettingsDialog::StaffPickerFactory),
                                 [](const QVariantMap &args, QWidget *) {
                                     EXPECT_EQ(args.value(QStringLiteral("mode")).toInt(), 2);
                                     // The source, 7, is also among the checked operators.
                                     return QVariant(QVariantMap{{QStringLiteral("confirmed"), true},
                                                                 {QStringLiteral("sourceId"), 7},
                                                                 {QStringLiteral("checkedIds"), QVariantList{2, 7, 5}}});
                                 });
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy done(&window, &GridColumnSettingsDialog::actionFinished);
    window.copyButton()->click();
    ASSERT_TRUE(WaitFor(done));
    coreui::FactoryRegistry::remove(QString::fromLatin1(GridColumnSettingsDialog::StaffPickerFactory));
    EXPECT_EQ(answers.texts().last(), QStringLiteral("复制成功！"));
    // Operator 7 is dropped from the targets, which leaves 2 and 5. rowcnt is counted after that
    // and the numbering has no gap: insertdata0 is 2 and insertdata1 is 5.
    EXPECT_EQ(env.bodiesOf("XT_ColCopy").at(0),
              "{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"gridname\":\"G\",\"souid\":7,\"rowcnt\":2,"
              "\"insertdata0\":[\"2\"],\"insertdata1\":[\"5\"]}");
    // The list of targets is emptied after the copy, and SavedFlag stays 0, because copying to
    // others does not count as a change of the operator's own columns.
    EXPECT_TRUE(window.TargetStaffIds.isEmpty());
    EXPECT_EQ(window.SavedFlag, 0);
}

TEST_F(GridCfgTest, ACancelledPickerSendsNothing)
{
    GridColumnSettingsDialog window;
    open(window);
    coreui::FactoryRegistry::add(QString::fromLatin1(GridColumnSettingsDialog::StaffPickerFactory),
                                 [](const QVariantMap &, QWidget *) { return QVariant(); });
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    // An invalid QVariant from the picker means it was cancelled. No action starts, so there is no
    // signal to wait for and the checks follow at once.
    window.copyButton()->click();
    coreui::FactoryRegistry::remove(QString::fromLatin1(GridColumnSettingsDialog::StaffPickerFactory));
    EXPECT_TRUE(env.bodiesOf("XT_ColCopy").empty());
    EXPECT_EQ(answers.texts().size(), 1);
}

TEST(OpLogTest, ReadsOneRecordsLogOldestFirst)
{
    ServerEnv env;
    env.answer("AA_GetPackData", [](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"datacontent", Payload({Field("logid", K::Int32), Field("loginflag", K::Int32), Field("by_op", K::WideText, 20),
                                      Field("opdate", K::DateTime), Field("billcode", K::WideText, 30),
                                      Field("opcontent", K::WideText, 200)},
                                     {{3, 0, QStringLiteral("张三"), QDateTime(QDate(2023, 9, 1), QTime(9, 0)),
                                       QStringLiteral("SK-1"), QStringLiteral("新增")},
                                      {5, 1, QStringLiteral("李四"), QDateTime(QDate(2023, 9, 2), QTime(9, 0)),
                                       QStringLiteral("SK-1"), QStringLiteral("审核")}})},
             {"datapage", 1},
             {"datacount", 2}});
    });
    // The record and its kind have to be set before show(), since the query is built from them: 42
    // and 2 become "billid=42 and logflag=2".
    const auto open = [](OperationLogWindow &dialog, int kind) {
        dialog.RecordId = 42;
        dialog.RecordKind = kind;
        QSignalSpy loaded(&dialog, &OperationLogWindow::loadFinished);
        dialog.show();
        return WaitFor(loaded);
    };
    OperationLogWindow dialog;
    ASSERT_TRUE(open(dialog, 2));
    EXPECT_EQ(dialog.rows()->rowCount(), 2);
    const std::string body = env.bodiesOf("AA_GetPackData").at(0);
    // The order, oldest first, is requested from the server with "logid asc"; the scripted reply
    // is already in that order, so the request itself is what gets checked.
    EXPECT_NE(body.find("\"flag\":0,\"tablename\":\"v_xt_log\",\"fldname\":\"*\",\"sort\":\"logid asc\",\"curpage\":1,"
                        "\"condition\":\"billid=42 and logflag=2\""),
              std::string::npos)
        << body;
    const auto *model = dialog.grid()->model();
    // Row 1 has loginflag 1, and the grid shows a text in place of the number.
    EXPECT_EQ(model->displayText(1, model->columnOfField(QStringLiteral("loginflag"))), QStringLiteral("手机端"));
    // Every column is wide enough for its caption and its rows.
    const QTableView *table = dialog.grid()->view();
    // QTableView declares sizeHintForColumn as protected, while the base class has it public, so
    // the call goes through a base pointer.
    const QAbstractItemView *view = table;
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_GE(table->columnWidth(c), view->sizeHintForColumn(c)) << c;
    EXPECT_GE(model->columnOfField(QStringLiteral("billcode")), 0);

    // A product's log has no bill numbers.
    OperationLogWindow productLog;
    ASSERT_TRUE(open(productLog, 1));
    // Both windows receive the same reply with its billcode field, so the missing column is due to
    // the record kind 1 alone. The check of opcontent shows that the other columns were still set
    // up.
    EXPECT_EQ(productLog.grid()->model()->columnOfField(QStringLiteral("billcode")), -1);
    EXPECT_GE(productLog.grid()->model()->columnOfField(QStringLiteral("opcontent")), 0);
}
