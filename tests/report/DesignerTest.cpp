#include "ReceiptFixture.h"

#include "report/ExpressionEditor.h"
#include "report/Report.h"
#include "report/ReportDesigner.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace report;

namespace {

class DesignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_dir.filePath(QStringLiteral("ss_receipt_n1.fr3"));
        ASSERT_TRUE(QFile::copy(SamplePath(QStringLiteral("Sample_Receipt_N.fr3")), m_path));
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        ASSERT_TRUE(m_report.loadFromFile(m_path, &error)) << error.toStdString();
        // Design mode fetches with no bill: the data sets are open without rows.
        m_header.setFields(ReceiptFixture::headerFields());
        m_lines.setFields(ReceiptFixture::lineFields());
        m_report.setDataSet(0, &m_header);
        m_report.setDataSet(1, &m_lines);
        ReportDesigner::setMessageHandler([this](QWidget *, QMessageBox::Icon, const QString &text,
                                                 QMessageBox::StandardButtons) {
            m_messages << text;
            return m_answer;
        });
    }
    void TearDown() override { ReportDesigner::setMessageHandler(nullptr); }

    int bandIndex(const ReportTemplate &t, const QString &name)
    {
        for (int i = 0; i < t.bands.size(); ++i)
            if (t.bands[i].name == name)
                return i;
        return -1;
    }

    testsupport::TempDir m_dir;
    QString m_path;
    Report m_report;
    TableDataSet m_header, m_lines;
    QStringList m_messages;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
};

TEST_F(DesignerTest, AddTextBoundToAFieldMoveSaveReload)
{
    ReportDesigner designer(m_report);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    const int master = bandIndex(designer.currentTemplate(), QStringLiteral("MasterData1"));
    ASSERT_GE(master, 0);
    // Select the band by clicking its empty area, then add a text object.
    DesignerCanvas *canvas = designer.canvas();
    const QRectF band = canvas->bandRect(master);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(band.center().x()), int(band.top() - 8)));
    ASSERT_EQ(canvas->selection().size(), 1);
    EXPECT_EQ(canvas->selection().first(), (DesignerRef{master, -1}));
    // "文本", then a click on the band: the text goes where the click was.
    const int before = designer.undoStack()->count();
    const double s = canvas->pixelsPerMm();
    designer.action(QStringLiteral("addText"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (band.topLeft() + QPointF(20 * s, 0.2 * s)).toPoint());
    ASSERT_TRUE(designer.inPlaceEditor());
    QTest::keyClicks(designer.inPlaceEditor(), "x");
    QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Return);
    ASSERT_EQ(canvas->selection().size(), 1);
    const DesignerRef added = canvas->selection().first();
    EXPECT_EQ(added.band, master);
    EXPECT_NEAR(designer.currentTemplate().bands[master].objects[added.object].x, 20, 0.01);
    EXPECT_NEAR(designer.currentTemplate().bands[master].objects[added.object].y, 0, 0.01);
    EXPECT_EQ(designer.undoStack()->count(), before + 1); // added with its text in one step

    // Bind it to a field through the property panel.
    auto *text = designer.propertyPanel()->findChild<QLineEdit *>(QStringLiteral("prop_text"));
    ASSERT_TRUE(text);
    text->setFocus();
    text->setText(QStringLiteral("[frxDBDataset1.\"联系人\"]"));
    QTest::keyClick(text, Qt::Key_Return);
    const ReportObject &o = designer.currentTemplate().bands[master].objects[added.object];
    EXPECT_EQ(o.text, QStringLiteral("[frxDBDataset1.\"联系人\"]"));

    // Move it with the mouse (10 mm right, 5 mm down) and nudge it with the keyboard.
    const QRectF r = canvas->objectRect(added);
    const QPoint from = r.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(int(std::lround(10 * s)), int(std::lround(5 * s))));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(std::lround(10 * s)), int(std::lround(5 * s))));
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right);
    const ReportObject moved = designer.currentTemplate().bands[master].objects[added.object];
    EXPECT_NEAR(moved.x, 32, 0.01);
    EXPECT_NEAR(moved.y, 5, 0.01);

    // Undo and redo go step by step; the two key nudges are one step.
    EXPECT_EQ(designer.undoStack()->count(), before + 4);
    designer.undoStack()->undo();
    EXPECT_NEAR(designer.currentTemplate().bands[master].objects[added.object].x, 30, 0.01);
    designer.undoStack()->redo();

    ASSERT_TRUE(designer.isModified());
    designer.action(QStringLiteral("save"))->trigger();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_FALSE(designer.isModified());
    EXPECT_TRUE(designer.wasSaved());

    ReportTemplate reloaded;
    QString error;
    ASSERT_TRUE(ReportTemplate::loadFile(m_path, &reloaded, &error)) << error.toStdString();
    EXPECT_TRUE(reloaded == designer.currentTemplate());
    const ReportObject *again = reloaded.findObject(moved.name);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, QStringLiteral("[frxDBDataset1.\"联系人\"]"));
    EXPECT_NEAR(again->x, 32, 0.01);
    // The report prints what was saved.
    EXPECT_TRUE(m_report.findObject(moved.name));
}

// A text is edited on the canvas: a click shows the object in the property
// panel; a double click, F2 and Enter open the editor over it; typing on a
// new text object writes into it; the file keeps what was typed.
TEST_F(DesignerTest, TextsAreEditedOnTheCanvasAndSaved)
{
    ReportDesigner designer(m_report);
    designer.resize(1200, 800);
    designer.show();
    designer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
    DesignerCanvas *canvas = designer.canvas();
    // A plain text of the sample (no expression in it).
    DesignerRef ref;
    for (int b = 0; b < designer.currentTemplate().bands.size() && ref.band < 0; ++b) {
        const auto &objects = designer.currentTemplate().bands[b].objects;
        for (int o = 0; o < objects.size(); ++o)
            if (objects[o].kind == ObjectKind::Text && !objects[o].text.isEmpty() &&
                !objects[o].text.contains(u'[') && objects[o].width > 5 && objects[o].height > 3) {
                ref = DesignerRef{b, o};
                break;
            }
    }
    ASSERT_GE(ref.band, 0);
    auto object = [&]() { return designer.currentTemplate().bands[ref.band].objects[ref.object]; };
    const QString original = object().text;
    const QPoint centre = canvas->objectRect(ref).center().toPoint();

    // A click selects it, and the panel beside the page shows its properties.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre);
    ASSERT_EQ(canvas->selection(), QList<DesignerRef>{ref});
    QCoreApplication::processEvents();
    auto *panelText = designer.propertyPanel()->findChild<QLineEdit *>(QStringLiteral("prop_text"));
    ASSERT_TRUE(panelText);
    EXPECT_TRUE(panelText->isVisible());
    EXPECT_EQ(panelText->text(), original);
    // The panel stands beside the page, at a width to read, not under the tool bar.
    QWidget *page = canvas->parentWidget()->parentWidget();
    const QRect pageArea(page->mapTo(&designer, QPoint(0, 0)), page->size());
    const QRect panelArea(designer.propertyPanel()->mapTo(&designer, QPoint(0, 0)), designer.propertyPanel()->size());
    EXPECT_GE(panelArea.left(), pageArea.right());
    EXPECT_GE(panelArea.width(), 200);
    EXPECT_TRUE(designer.rect().contains(panelText->mapTo(&designer, QPoint(0, 0))));

    // A double click: the editor over the object, with its text; Enter keeps the new text.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centre);
    QPlainTextEdit *editor = designer.inPlaceEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), original);
    editor->selectAll();
    QTest::keyClicks(editor, "No.");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(designer.inPlaceEditor());
    EXPECT_EQ(object().text, QStringLiteral("No."));
    // The panel follows.
    EXPECT_EQ(designer.propertyPanel()->findChild<QLineEdit *>(QStringLiteral("prop_text"))->text(),
              QStringLiteral("No."));

    // F2, then Esc: nothing changes.
    QTest::keyClick(canvas, Qt::Key_F2);
    ASSERT_TRUE(designer.inPlaceEditor());
    QTest::keyClicks(designer.inPlaceEditor(), "xyz");
    QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(designer.inPlaceEditor());
    EXPECT_EQ(object().text, QStringLiteral("No."));

    // Enter opens it too; Shift+Enter breaks the line.
    QTest::keyClick(canvas, Qt::Key_Return);
    ASSERT_TRUE(designer.inPlaceEditor());
    QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(designer.inPlaceEditor(), "2");
    QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Return);
    EXPECT_EQ(object().text, QStringLiteral("No.\n2"));

    // A new "文本" object, placed by a click, takes what is typed next,
    // Chinese included.
    const QRectF band = canvas->bandRect(ref.band);
    const QPoint place = (band.topLeft() + QPointF(band.width() - 5, 2)).toPoint();
    designer.action(QStringLiteral("addText"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, place);
    ASSERT_TRUE(designer.inPlaceEditor());
    QTest::keyClick(designer.inPlaceEditor(), 'A');
    for (const QString &typed : {QStringLiteral("收"), QStringLiteral("款")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(designer.inPlaceEditor(), &press);
    }
    QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Return);
    const DesignerRef added = canvas->selection().first();
    ASSERT_EQ(added.band, ref.band);
    const ReportObject placed = designer.currentTemplate().bands[added.band].objects[added.object];
    EXPECT_EQ(placed.text, QStringLiteral("A收款"));
    // Clicked near the band's right edge: the text stays on the page.
    EXPECT_NEAR(placed.x + placed.width, designer.currentTemplate().page.printableWidth(), 0.01);

    // A text left empty, dropped with Esc, or given up before the click is
    // never added: nothing in the template, nothing to undo.
    const ReportTemplate kept = designer.currentTemplate();
    const int steps = designer.undoStack()->count();
    // A text placed at the click, `typed` into it, then the key that ends it.
    auto typeText = [&](const char *typed, Qt::Key end) {
        designer.action(QStringLiteral("addText"))->trigger();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, place);
        ASSERT_TRUE(designer.inPlaceEditor());
        QTest::keyClicks(designer.inPlaceEditor(), typed);
        QTest::keyClick(designer.inPlaceEditor(), end);
        EXPECT_FALSE(designer.inPlaceEditor());
    };
    typeText("  ", Qt::Key_Return);
    typeText("abc", Qt::Key_Escape);
    designer.action(QStringLiteral("addText"))->trigger();
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->placing());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, place);
    EXPECT_FALSE(designer.inPlaceEditor());
    designer.action(QStringLiteral("addText"))->trigger();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, 2)); // off the bands
    EXPECT_FALSE(designer.inPlaceEditor());
    EXPECT_TRUE(designer.currentTemplate() == kept);
    EXPECT_EQ(designer.undoStack()->count(), steps);

    // Saved and read back.
    designer.action(QStringLiteral("save"))->trigger();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    ReportTemplate reloaded;
    QString error;
    ASSERT_TRUE(ReportTemplate::loadFile(m_path, &reloaded, &error)) << error.toStdString();
    EXPECT_EQ(reloaded.bands[ref.band].objects[ref.object].text, QStringLiteral("No.\n2"));
    EXPECT_EQ(reloaded.bands[added.band].objects[added.object].text, QStringLiteral("A收款"));
}

// Every object of the tool bar goes where a band is clicked, in one undo
// step, as a text does; Esc or a click off the bands places nothing.
TEST_F(DesignerTest, EveryToolPlacesItsObjectWhereTheBandIsClicked)
{
    struct Tool {
        const char *action;
        const char *caption;
        ObjectKind kind;
    };
    const Tool tools[] = {{"addText", "文本", ObjectKind::Text},          {"addLine", "线条", ObjectKind::Line},
                          {"addRect", "矩形", ObjectKind::Rect},          {"addPicture", "图片", ObjectKind::Picture},
                          {"addBarcode", "条码", ObjectKind::Barcode},    {"addCheckBox", "复选框", ObjectKind::CheckBox},
                          {"addRichText", "富文本", ObjectKind::RichText}};
    ReportDesigner designer(m_report);
    designer.resize(1200, 800);
    designer.show();
    designer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
    DesignerCanvas *canvas = designer.canvas();
    // Not the band an object went to before a click placed it.
    const int footer = bandIndex(designer.currentTemplate(), QStringLiteral("PageFooter1"));
    ASSERT_GE(footer, 0);
    const double s = canvas->pixelsPerMm();
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.action);
        QAction *action = designer.action(QString::fromLatin1(tool.action));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), QString::fromUtf8(tool.caption));
        const ReportTemplate before = designer.currentTemplate();
        const int steps = designer.undoStack()->index();

        action->trigger();
        EXPECT_TRUE(canvas->placing());
        QTest::keyClick(canvas, Qt::Key_Escape);
        EXPECT_FALSE(canvas->placing());
        action->trigger();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(2, 2)); // off the bands
        EXPECT_FALSE(canvas->placing());
        EXPECT_FALSE(designer.inPlaceEditor());
        EXPECT_TRUE(designer.currentTemplate() == before);
        EXPECT_EQ(designer.undoStack()->index(), steps);

        // A click 40 mm from the band's left edge and 2 mm down.
        action->trigger();
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          (canvas->bandRect(footer).topLeft() + QPointF(40 * s, 2 * s)).toPoint());
        EXPECT_FALSE(canvas->placing());
        if (tool.kind == ObjectKind::Text) { // a text joins with what is typed into it
            ASSERT_TRUE(designer.inPlaceEditor());
            QTest::keyClicks(designer.inPlaceEditor(), "x");
            QTest::keyClick(designer.inPlaceEditor(), Qt::Key_Return);
        }
        const QList<ReportObject> &objects = designer.currentTemplate().bands[footer].objects;
        ASSERT_EQ(objects.size(), before.bands[footer].objects.size() + 1);
        EXPECT_EQ(canvas->selection(), QList<DesignerRef>{(DesignerRef{footer, int(objects.size()) - 1})});
        EXPECT_EQ(objects.last().kind, tool.kind);
        EXPECT_NEAR(objects.last().x, 40, 0.01);
        EXPECT_NEAR(objects.last().y, 2, 0.01);
        EXPECT_EQ(designer.undoStack()->index(), steps + 1);
        designer.undoStack()->undo();
        EXPECT_TRUE(designer.currentTemplate() == before);
    }
}

TEST_F(DesignerTest, DeleteResizeAlignAndPageSetupAreUndoable)
{
    ReportDesigner designer(m_report);
    const ReportTemplate original = designer.currentTemplate();
    const int master = bandIndex(original, QStringLiteral("MasterData1"));
    designer.canvas()->setSelection({DesignerRef{master, 0}, DesignerRef{master, 1}});
    designer.alignSelection(ReportDesigner::Align::Top);
    designer.resizeSelection(2, 1);
    EXPECT_NEAR(designer.currentTemplate().bands[master].objects[0].width, original.bands[master].objects[0].width + 2,
                0.01);
    QTest::keyClick(designer.canvas(), Qt::Key_Delete);
    EXPECT_EQ(designer.currentTemplate().bands[master].objects.size(), original.bands[master].objects.size() - 2);
    PageSetup page = original.page;
    page.width = 241;
    page.height = 93;
    page.printer = QStringLiteral("发票打印机");
    designer.setPage(page);
    EXPECT_EQ(designer.currentTemplate().page, page);
    designer.canvas()->setSelection({DesignerRef{master, -1}});
    designer.action(QStringLiteral("bandUp"))->trigger();
    EXPECT_EQ(designer.currentTemplate().bands[master - 1].name, QStringLiteral("MasterData1"));
    page.marginLeft = page.marginRight = 200;
    designer.setPage(page);
    EXPECT_EQ(m_messages.size(), 1);
    while (designer.undoStack()->canUndo())
        designer.undoStack()->undo();
    EXPECT_TRUE(designer.currentTemplate() == original);
    EXPECT_FALSE(designer.isModified());
}

TEST_F(DesignerTest, ClosingWithChangesAsksAndCanKeepTheFile)
{
    const QByteArray before = testsupport::TempDir::read(m_path);
    {
        ReportDesigner designer(m_report);
        designer.addBand(BandKind::ReportSummary);
        m_answer = QMessageBox::No;
        designer.close();
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_EQ(m_messages.first(), QStringLiteral("报表已修改，是否保存？"));
        EXPECT_FALSE(designer.wasSaved());
    }
    EXPECT_EQ(testsupport::TempDir::read(m_path), before);
}

// Esc leaves the designer as its close button does: changes are asked about
// first, and 取消 keeps the designer open with them.
TEST_F(DesignerTest, EscAsksAboutChangesBeforeLeaving)
{
    ReportDesigner designer(m_report);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    designer.addBand(BandKind::ReportSummary);
    m_answer = QMessageBox::Cancel;
    QTest::keyClick(&designer, Qt::Key_Escape);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("报表已修改，是否保存？")});
    EXPECT_TRUE(designer.isVisible());
    m_answer = QMessageBox::Yes;
    QTest::keyClick(&designer, Qt::Key_Escape);
    EXPECT_FALSE(designer.isVisible());
    EXPECT_TRUE(designer.wasSaved());
    EXPECT_EQ(designer.result(), int(QDialog::Rejected));
}

TEST_F(DesignerTest, ExpressionEditorListsFieldsAndFunctions)
{
    ExpressionEditor editor(m_report, QString());
    QTreeWidget *tree = editor.itemTree();
    const auto fields = tree->findItems(QStringLiteral("客户名称"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.first()->parent()->text(0), QStringLiteral("frxDBDataset1"));
    editor.insertItem(fields.first());
    EXPECT_EQ(editor.text(), QStringLiteral("[frxDBDataset1.\"客户名称\"]"));
    const auto categories = tree->findItems(QStringLiteral("小写金额转大写"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(categories.size(), 1);
    ASSERT_EQ(categories.first()->childCount(), 1);
    QTreeWidgetItem *fn = categories.first()->child(0);
    EXPECT_EQ(fn->text(0), QStringLiteral("AmtToCN"));
    EXPECT_EQ(fn->toolTip(0), QStringLiteral("function AmtToCN(dAmt: Double): String;"));
    EXPECT_FALSE(tree->findItems(QStringLiteral("金额转数字"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    EXPECT_FALSE(tree->findItems(QStringLiteral("数字转大写"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    editor.setText(QStringLiteral("[NoSuchFunction(1)]"));
    EXPECT_FALSE(editor.check().isEmpty());
    editor.setText(QStringLiteral("合计：[AmtToCN(frxDBDataset1.\"金额合计\")]"));
    EXPECT_TRUE(editor.check().isEmpty());
}

} // namespace
