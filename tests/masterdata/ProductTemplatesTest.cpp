// The product templates and their line editor against the reference server.
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"

#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "masterdata/ProductTemplatesWindow.h"
#include "masterdata/TemplateLineEditor.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using masterdata::ProductTemplatesWindow;
using masterdata::TemplateLineEditor;

using shell2test::WaitFor;

namespace
{
// Puts a product on the current line as the product pick list does.
void SetProduct(core::MemTable &lines, qint64 goodsid, const char *code, double qty, double price)
{
    // The fields can be set only between edit and post. A failed ASSERT here leaves this helper,
    // not the calling test. The amount is not set, so that the caller can check that the editor
    // works it out.
    ASSERT_TRUE(lines.edit());
    lines.setFieldValue(u"goodsid", goodsid);
    lines.setFieldValue(u"tablecode", QString::fromLatin1(code));
    lines.setFieldValue(u"name", QStringLiteral("模板新行"));
    lines.setFieldValue(u"qty", qty);
    lines.setFieldValue(u"price", price);
    ASSERT_TRUE(lines.post());
}
} // namespace

TEST(ProductTemplates, TreeLinesAndAnEditedTemplate)
{
    testsupport::InProcessServer server;
    // Sets the amount decimals before the window exists. With 2 decimals, 3 times 2.345 is 7.035
    // and becomes 7.04.
    server.session()->point_amt = 2;
    ProductTemplatesWindow window;
    QSignalSpy loaded(&window, &ProductTemplatesWindow::linesLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    ASSERT_EQ(window.templateTree()->topLevelItemCount(), 2);
    // The tree item keeps its template id in the user role of column 0. The same id must appear in
    // the line condition and, at the end, on the new line.
    const qint64 first = window.templateTree()->topLevelItem(0)->data(0, Qt::UserRole).toLongLong();
    EXPECT_EQ(window.lineCondition(), QStringLiteral("1=1 and a.chargemodalid=%1").arg(first));
    // The count before the edit gives both the row number in the expected message and the final
    // row count.
    const int before = window.lines().rowCount();
    EXPECT_GT(before, 0);
    EXPECT_FALSE(window.grid()->columns().isEmpty());

    QStringList messages;
    bool savedInEditor = false;
    // editTemplateLines blocks while the editor is open, so the steps inside the editor are queued
    // beforehand and run from its event loop.
    QTimer::singleShot(0, [&]() {
        auto *editor = qobject_cast<TemplateLineEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // The lines arrive after the editor is shown, so nothing may be typed until they are open
        // and the editor is enabled again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->lines().isOpen() && editor->isEnabled(); }, 20000));
        EXPECT_EQ(editor->lines().rowCount(), before);
        coreui::ScopedMessageAnswer answers;
        editor->appendLine();
        // A line without a product is named and nothing is sent.
        editor->saveLines();
        // Copied out because the collected answers end with this lambda, while the check comes
        // after the editor has closed.
        messages = answers.texts();
        SetProduct(editor->lines(), 3, "CP00003", 3, 2.345);
        // Quantity times price, rounded half away from zero to the amount decimals.
        EXPECT_DOUBLE_EQ(editor->lines().fieldValue(u"amt").toDouble(), 7.04);
        // The signal carries the error text, which is empty after a successful save.
        QSignalSpy saved(editor, &TemplateLineEditor::saveFinished);
        editor->saveLines();
        ASSERT_TRUE(WaitFor(saved));
        EXPECT_EQ(saved.first().first().toString(), QString());
        savedInEditor = editor->saved();
        // Ends the modal loop if the save left the editor open; otherwise editTemplateLines would
        // not return.
        if (editor->isVisible())
            editor->reject();
    });
    // Created before the call, so that a reload which starts as the editor closes is not missed.
    QSignalSpy reloaded(&window, &ProductTemplatesWindow::linesLoaded);
    window.editTemplateLines();
    EXPECT_EQ(messages, QStringList{QStringLiteral("产品明细：第(%1)行为空，请删除！").arg(before + 1)});
    EXPECT_TRUE(savedInEditor);
    ASSERT_TRUE(WaitFor(reloaded));
    core::MemTable &lines = window.lines();
    ASSERT_EQ(lines.rowCount(), before + 1);
    // The new line is looked up by name, so its place in the reloaded list does not matter.
    bool found = false;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.text(r, lines.fieldIndex(u"name")) == QStringLiteral("模板新行")) {
            found = true;
            // The server tied the new line to its template.
            EXPECT_EQ(lines.integer(r, lines.fieldIndex(u"chargemodalid")), first);
            EXPECT_DOUBLE_EQ(lines.number(r, lines.fieldIndex(u"amt")), 7.04);
        }
    EXPECT_TRUE(found);
    // Workers must be done before the window and then the server are destroyed at the end of the
    // scope.
    EXPECT_TRUE(coreui::WaitForWorkers());
}

// Without the right, the call only shows the message and returns, so no queued steps are needed to
// close an editor.
TEST(ProductTemplates, WithoutTheRightTheEditorDoesNotOpen)
{
    testsupport::InProcessServer server;
    server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0102502"));
    ProductTemplatesWindow window;
    QSignalSpy loaded(&window, &ProductTemplatesWindow::linesLoaded);
    window.show();
    ASSERT_TRUE(WaitFor(loaded));
    // Must exist before the call, since it collects the message that would otherwise wait for a
    // click.
    coreui::ScopedMessageAnswer answers;
    window.editTemplateLines();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->产品模板中添加【新增】权限！")});
    EXPECT_TRUE(coreui::WaitForWorkers());
}

#endif
