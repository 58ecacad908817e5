// The template windows offscreen: the record dialog and the template list.

#include "PrintingTestEnv.h"

#include "printing/BillPrintService.h"
#include "printing/PrintTemplateDialog.h"
#include "printing/PrintTemplateListDialog.h"

#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "support/CommandRightsTable.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

using namespace printing;
using namespace printingtest;

namespace {

// Drives the template dialog and the template list through their buttons, then checks the store,
// the files on disk and the messages shown. Each test works in its own PrintEnv, and
// ScopedMessageAnswer answers the message boxes and keeps their texts in order. The list reports
// its loading by a signal, so a test sets up its spy before the action that reloads and waits
// before it reads rows. Read gives an empty array for a file it cannot open, so a missing file
// fails the comparison with a sample.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TemplateWindows, NewStyleCopiesTheSampleUnderTheNextNumber)
{
    PrintEnv env;
    PrintTemplate existing = env.addTemplate(QStringLiteral("ss_receipt_y2.fr3"), 0, 2, QStringLiteral("旧样式"));
    // With number 2 taken in this kind, the new style must get 2 + 1 = 3, both in curno and in the
    // file name ss_receipt_y3.fr3.
    existing.curno = 2;
    ASSERT_TRUE(PrintTemplateStore::update(existing));
    coreui::ScopedMessageAnswer answers;

    // The third argument is the kind, and the empty path means there is no file to import, so the
    // content comes from that kind's sample.
    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::New, 0, 0, QString(), PrintTemplate());
    dialog.show();
    EXPECT_EQ(dialog.kindBox()->currentText(), QStringLiteral("有明细收据"));
    EXPECT_FALSE(dialog.kindBox()->isEnabled());
    EXPECT_EQ(dialog.customTitleEdit()->text(), QStringLiteral("收据"));
    dialog.styleNameEdit()->setText(QStringLiteral("新样式"));
    dialog.saveButton()->click();
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().value(0).toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const PrintTemplate saved = dialog.savedTemplate();
    EXPECT_EQ(saved.printFile, QStringLiteral("ss_receipt_y3.fr3"));
    EXPECT_EQ(saved.curno, 3);
    EXPECT_EQ(saved.qty, 2);
    const auto row = PrintTemplateStore::byId(saved.recId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->styleName, QStringLiteral("新样式"));
    EXPECT_EQ(row->defaultName, QStringLiteral("有明细收据"));
    EXPECT_EQ(row->mydefineName, QStringLiteral("收据"));
    EXPECT_EQ(Read(env.printFile(QStringLiteral("ss_receipt_y3.fr3"))), PrintEnv::sample(0));

    // The first template of the other kind is number 1.
    PrintTemplateDialog other(PrintTemplateDialog::Mode::New, 0, 1, QString(), PrintTemplate());
    other.setStyleName(QStringLiteral("新样式")); // the same name in the other kind is fine
    other.saveButton()->click();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(other.savedTemplate().printFile, QStringLiteral("ss_receipt_n1.fr3"));
    EXPECT_EQ(Read(env.printFile(QStringLiteral("ss_receipt_n1.fr3"))), PrintEnv::sample(1));
}

TEST(TemplateWindows, DuplicateOrEmptyNameAndBrokenImportsAreRefused)
{
    PrintEnv env;
    // The apostrophe makes sure the duplicate lookup treats the name as plain data; it would end a
    // quoted SQL string early.
    env.addTemplate(QStringLiteral("a.fr3"), 0, 2, QStringLiteral("O'Brien样式"));
    coreui::ScopedMessageAnswer answers;
    QList<PrintTemplate> before;
    // Taken before any dialog opens, so the size comparison at the end shows that none of the
    // refused saves added a row.
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(-1, &before));

    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::New, 0, 0, QString(), PrintTemplate());
    dialog.show();
    dialog.saveButton()->click();
    // The texts pile up across both dialogs: index 0 is the empty name, 1 the duplicate and 2 the
    // broken import.
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("样式名称不能为空！"));
    dialog.setStyleName(QStringLiteral("O'Brien样式"));
    dialog.saveButton()->click();
    EXPECT_EQ(answers.texts().value(1), QStringLiteral("样式名称重复！"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A file of another report program is no template.
    testsupport::TempDir dir;
    const QString foreign = dir.write(QStringLiteral("我的收据.fr3"), "<?xml version=\"1.0\"?><TfrxReport/>");
    // A path as the fourth argument makes the dialog take its content from that file instead of
    // the sample.
    PrintTemplateDialog import(PrintTemplateDialog::Mode::New, 0, 0, foreign, PrintTemplate());
    import.setStyleName(QStringLiteral("我的收据"));
    import.saveButton()->click();
    EXPECT_TRUE(answers.texts().value(2).startsWith(QStringLiteral("不是可用的打印样式文件"))) << answers.texts().value(2).toStdString();
    EXPECT_NE(import.result(), QDialog::Accepted);
    QList<PrintTemplate> after;
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(-1, &after));
    EXPECT_EQ(after.size(), before.size());
    // A refused import must not leave a copy behind under a generated name either.
    EXPECT_FALSE(QFile::exists(env.printFile(QStringLiteral("ss_receipt_y1.fr3"))));
}

// The edited row itself already holds the name 甲, so a duplicate test that counted it would refuse
// the save. Changing the title must also leave the file name alone.
TEST(TemplateWindows, EditWithTheSameNameMakesNoDuplicateTest)
{
    PrintEnv env;
    const PrintTemplate t = env.addTemplate(QStringLiteral("e.fr3"), 0, 2, QStringLiteral("甲"));
    coreui::ScopedMessageAnswer answers;
    PrintTemplateDialog dialog(PrintTemplateDialog::Mode::Edit, 0, 0, QString(), t);
    dialog.show();
    EXPECT_EQ(dialog.fileNameEdit()->text(), QStringLiteral("e.fr3"));
    dialog.customTitleEdit()->setText(QStringLiteral("发票"));
    dialog.saveButton()->click();
    EXPECT_TRUE(answers.texts().isEmpty());
    const auto row = PrintTemplateStore::byId(t.recId);
    EXPECT_EQ(row->mydefineName, QStringLiteral("发票"));
    EXPECT_EQ(row->printFile, QStringLiteral("e.fr3"));
}

// The list is declared after the environment and so is destroyed first, while the session and the
// store it works on still exist. It stays null until open() runs, so rows meant for the first load
// have to be added before that call.
class TemplateListTest : public ::testing::Test
{
protected:
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void open() { ASSERT_TRUE(ShowAndWait(m_list, &PrintTemplateListDialog::listLoaded)); }
    void reload()
    {
        // The spy must exist before the load starts, or a signal sent early would be missed.
        QSignalSpy loaded(m_list.get(), &PrintTemplateListDialog::listLoaded);
        m_list->loadPrintCfgList();
        ASSERT_TRUE(WaitFor(loaded));
    }
    PrintEnv env;
    std::unique_ptr<PrintTemplateListDialog> m_list;
};

TEST_F(TemplateListTest, ListsOneKindDefaultsFirst)
{
    env.addTemplate(QStringLiteral("y1.fr3"), 0, 2, QStringLiteral("普通"));
    // Added second, so a list in plain order of insertion would not put it first.
    PrintTemplate d = env.addTemplate(QStringLiteral("y2.fr3"), 0, 2, QStringLiteral("默认的"));
    d.defaultStyle = true;
    ASSERT_TRUE(PrintTemplateStore::update(d));
    env.addTemplate(QStringLiteral("n1.fr3"), 1, 2, QStringLiteral("无明细"));
    open();
    EXPECT_EQ(m_list->windowTitle(), QStringLiteral("打印配置"));
    // Two of the three rows: the list opens on kind 0 and leaves the kind 1 row out.
    ASSERT_EQ(m_list->table().rowCount(), 2);
    EXPECT_EQ(m_list->currentTemplate()->styleName, QStringLiteral("默认的"));
    QSignalSpy loaded(m_list.get(), &PrintTemplateListDialog::listLoaded);
    m_list->selectKind(1);
    ASSERT_TRUE(WaitFor(loaded));
    ASSERT_EQ(m_list->table().rowCount(), 1);
    EXPECT_EQ(m_list->currentTemplate()->styleName, QStringLiteral("无明细"));
}

// The list opens with every date-time and file name whole, wider than the
// columns' configured widths, also on the current row, which is bold.
TEST_F(TemplateListTest, DateTimesAndFileNamesReadWholeWhenTheListOpens)
{
    const QString file = QStringLiteral("ss_receipt_with_a_rather_long_file_name_y1.fr3");
    env.addTemplate(file, 0, 2, QStringLiteral("长"), QStringLiteral("2024-12-28 23:58:59"));
    open();
    coreui::GridView *view = m_list->grid()->view();
    // Bold text is usually wider than regular text, so measuring in the regular font could pass
    // while the current row is cut off.
    QFont bold = view->font();
    bold.setBold(true);
    // Qt's common style insets item text by the focus frame margin plus one pixel on each side,
    // hence the doubling.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QList<coreui::GridColumn> &columns = m_list->grid()->columns();
    for (const char *field : {"postdatetime", "PrintFile"}) {
        // The column is looked up by field name, so the test does not depend on the column order;
        // the check after the loop stops it before an index past the end is used.
        int column = 0;
        while (column < columns.size() && columns.at(column).field != QLatin1String(field))
            ++column;
        ASSERT_LT(column, columns.size()) << field;
        const QModelIndex index = view->model()->index(0, column);
        // Rebuilds the option a delegate would hand to the style, so that the style itself tells
        // how much room the text gets in this cell.
        QStyleOptionViewItem cell;
        cell.initFrom(view);
        cell.widget = view;
        cell.font = bold;
        cell.rect = view->visualRect(index);
        cell.text = index.data().toString();
        // The style lays out text only for an item flagged as having some.
        cell.features |= QStyleOptionViewItem::HasDisplay;
        EXPECT_EQ(cell.text, QLatin1String(field) == QLatin1String("PrintFile") ? file
                                                                               : QStringLiteral("2024-12-28 23:58:59"));
        const QRect textArea = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        // The text with its margins must fit into the text area; anything wider would be painted
        // with an ellipsis.
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(cell.text) + margins, textArea.width()) << field;
    }
}

TEST_F(TemplateListTest, RestoreCopiesTheSampleAndKeepsTheRow)
{
    const PrintTemplate t = env.addTemplate(QStringLiteral("n5.fr3"), 1, 2, QStringLiteral("丙"),
                                            QStringLiteral("2024-02-02 02:02:02"));
    QFile f(env.printFile(QStringLiteral("n5.fr3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The kind 1 file gets the kind 0 sample as its content, so the final comparison passes only
    // if the restore really copied the kind 1 sample over it.
    f.write(PrintEnv::sample(0));
    f.close();
    open();
    QSignalSpy loaded(m_list.get(), &PrintTemplateListDialog::listLoaded);
    // The list opens on kind 0, where this row does not show, so the kind is switched before the
    // button can act on it.
    m_list->selectKind(1);
    ASSERT_TRUE(WaitFor(loaded));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    m_list->button(QStringLiteral("恢复默认样式"))->click();
    // The question names the style it would throw away, and Enter answers "否".
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("是否确定恢复默认样式【丙】？"), QStringLiteral("恢复成功！")}));
    EXPECT_EQ(answers.shown().first().defaultButton, QMessageBox::No);
    EXPECT_EQ(Read(env.printFile(QStringLiteral("n5.fr3"))), PrintEnv::sample(1));
    const auto row = PrintTemplateStore::byId(t.recId);
    EXPECT_EQ(row->styleName, QStringLiteral("丙"));
    // Restoring replaces the file content only; the style name and the last post time remain in
    // the row.
    EXPECT_EQ(row->postDateTime, QStringLiteral("2024-02-02 02:02:02"));
}

TEST_F(TemplateListTest, DeleteRemovesOnlyTheFocusedRowAndItsFile)
{
    for (const char *name : {"a.fr3", "b.fr3", "c.fr3"})
        env.addTemplate(QString::fromLatin1(name), 0, 2, QString::fromLatin1(name));
    open();
    auto *view = m_list->grid()->view();
    for (int r = 0; r < 3; ++r)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current row is set last and is the middle one, so deleting the first or the last
    // selected row by mistake would show.
    view->setCurrentIndex(view->model()->index(1, 0));
    // Name and file are copied now, because after the deletion the current template is a different
    // row.
    const QString focused = m_list->currentTemplate()->printFile;
    const QString focusedName = m_list->currentTemplate()->styleName;
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy loaded(m_list.get(), &PrintTemplateListDialog::listLoaded);
    m_list->button(QStringLiteral("删除样式"))->click();
    ASSERT_TRUE(WaitFor(loaded));
    // The focused row, by its name, of the three checked ones.
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("是否确定删除样式【") + focusedName + QStringLiteral("】？")}));
    EXPECT_EQ(answers.shown().first().defaultButton, QMessageBox::No);
    EXPECT_EQ(m_list->table().rowCount(), 2);
    EXPECT_FALSE(PrintTemplateStore::byFile(focused));
    EXPECT_FALSE(QFile::exists(env.printFile(focused)));
}

TEST_F(TemplateListTest, EachButtonNeedsItsOwnRight)
{
    env.session->rightname = QStringLiteral("操作员");
    // The session starts with a single right and a plain operator's name, so the rights of the
    // buttons themselves are still missing.
    env.session->rightdetail = QStringLiteral("0102002");
    open();
    {
        coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
        // Upload checks the list first: an empty list shows nothing.
        m_list->button(QStringLiteral("上传样式"))->click();
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    // The commands need a current row to act on, and the open list does not see the new one until
    // it is reloaded.
    env.addTemplate(QStringLiteral("r.fr3"), 0, 2);
    reload();
    // The designer and the imported file stand in for the operator's work.
    BillPrintService::Output output = BillPrintService::defaultOutput();
    // exec() blocks until the dialog is closed, as a modal designer would.
    output.design = [](report::Report &, QWidget *parent) {
        QDialog designer(parent);
        designer.exec();
    };
    BillPrintService::instance().setOutput(output);
    const QString imported = env.appDir.filePath(QStringLiteral("Print_bak/Sample_Receipt_Y.fr3"));
    // The path is captured by value, because the static chooser is kept beyond this statement.
    PrintTemplateListDialog::setImportChooser([imported](QWidget *) { return imported; });
    // Returns a closure and clicks nothing yet, so the helper can run each command when it needs
    // to. Keeping the bare caption pointer is fine, since string literals live as long as the
    // program.
    const auto click = [this](const char16_t *caption) {
        return [this, caption] { m_list->button(QString::fromUtf16(caption))->click(); };
    };
    // Each entry pairs a button with its right code, the menu and operation names, and the action
    // to run. Codes are shared: editing, changing the title and restoring use 0102004, adding and
    // importing use 0102003.
    const QList<testsupport::CommandRight> table = {
        {"编辑样式", "0102004", u"打印配置", u"修改",
         [&] {
             click(u"编辑样式")();
             // The designer opens once the template's data is in.
             coreui::WaitForWorkers();
             // Lets results queued by the workers be handled on this thread, which is where the
             // designer gets opened.
             QCoreApplication::processEvents();
         }},
        {"新增样式", "0102003", u"打印配置", u"新增", click(u"新增样式")},
        {"修改抬头", "0102004", u"打印配置", u"修改", click(u"修改抬头")},
        {"导入样式", "0102003", u"打印配置", u"新增", click(u"导入样式")},
        {"导出样式", "0102010", u"打印配置", u"导出", click(u"导出样式")},
        {"恢复默认样式", "0102004", u"打印配置", u"修改", click(u"恢复默认样式")},
        {"删除样式", "0102005", u"打印配置", u"删除", click(u"删除样式")},
        {"上传样式", "0102006", u"打印配置", u"审核", click(u"上传样式")},
    };
    testsupport::ExpectEachCommandNeedsItsRight(table, {QStringLiteral("0102002")}, core::kStaffMenuPath);
    PrintTemplateListDialog::setImportChooser({});
    BillPrintService::instance().setOutput(BillPrintService::defaultOutput());
    // The delete command was among those run, yet the template's file must still be there.
    EXPECT_TRUE(QFile::exists(env.printFile(QStringLiteral("r.fr3"))));
}

TEST_F(TemplateListTest, UploadRecordsTheServersAnswerInTheList)
{
    env.addTemplate(QStringLiteral("ss_receipt_y1.fr3"), 0, 2, QStringLiteral("传"));
    env.answer("PR_File", [](const auto &) {
        return testsupport::ScriptedReply::Envelope(
            {{"msg", ""}, {"postdatetime", "2024-08-08 08:08:08"}, {"printfile", "ss_receipt_y1-0123456789ab.fr3"}});
    });
    open();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    // Waits for the upload's own signal, as the answer arrives after the click has returned.
    QSignalSpy done(m_list.get(), &PrintTemplateListDialog::uploadFinished);
    m_list->button(QStringLiteral("上传样式"))->click();
    ASSERT_TRUE(WaitFor(done));
    // A copy of the row as the list now holds it. Its style name can still be used to check the
    // question, because the upload changes the file name, post time and operator but not the style
    // name.
    const PrintTemplate shown = *m_list->currentTemplate();
    EXPECT_EQ(answers.texts(), QStringList({QStringLiteral("是否确定上传样式【") + shown.styleName + QStringLiteral("】？"),
                                            QStringLiteral("上传成功！")}));
    // The test never calls reload() here, so the list has to take over the server's answer by
    // itself.
    EXPECT_EQ(shown.printFile, QStringLiteral("ss_receipt_y1-0123456789ab.fr3"));
    EXPECT_EQ(shown.postDateTime, QStringLiteral("2024-08-08 08:08:08"));
    EXPECT_EQ(shown.postop, QStringLiteral("管理员"));
    // One confirmed click may send only one request.
    EXPECT_EQ(env.bodiesOf("PR_File").size(), 1u);
}

} // namespace
