// The product directory, its editor and its batch operations against the
// reference server on the demo company (30 products, product 30 stopped,
// products 2-4 with pictures; products 1-5, 7, 8, 11, 12, 14-16 and 19 used by
// receipts or templates).
#ifdef RECEIPT_MASTERDATA_WITH_SERVER

#include "DirectoryFixture.h"
#include "support/NoticeCatcher.h"
#include "shell/Shell2TestEnv.h"
#include "support/InProcessServer.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NumberBox.h"
#include "coreui/PickBox.h"
#include "masterdata/ProductDirectory.h"
#include "masterdata/ProductEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

using masterdata::ProductDirectory;
using masterdata::ProductPatchKind;
using shell2test::WaitFor;

namespace
{

class ProductDirectoryTest : public DirectoryFixture<ProductDirectory>
{
protected:
    // The key column handed to the fixture is what RowOf(), Ids() and TextOf() look records up by,
    // so the numbers in the tests below are goodsid values and not row positions.
    ProductDirectoryTest() : DirectoryFixture(u"goodsid") {}
};

} // namespace

TEST_F(ProductDirectoryTest, FirstPageCarriesTheThumbnails)
{
    // The list opens with stopped products filtered out: of the 30, product 30 is stopped, which
    // leaves 29 rows.
    EXPECT_EQ(m_window->fullWhere(), QStringLiteral("1=1 and a.useflag=0"));
    EXPECT_EQ(m_window->table().rowCount(), 29);
    EXPECT_FALSE(Ids().contains(30));
    core::MemTable &t = m_window->table();
    const int picture = t.fieldIndex(u"picfile");
    ASSERT_GE(picture, 0);
    // Products 1 and 5 lie just outside the range with pictures and must have no bytes. For 2 to 4
    // the bytes have to decode as an image; being present is not enough.
    for (qint64 id = 1; id <= 5; ++id) {
        const QByteArray bytes = t.bytes(RowOf(id), picture);
        if (id >= 2 && id <= 4) {
            EXPECT_FALSE(QImage::fromData(bytes).isNull()) << id;
            EXPECT_FALSE(TextOf(id, u"by_filename").isEmpty());
        } else {
            EXPECT_TRUE(bytes.isEmpty()) << id;
        }
    }
}

TEST_F(ProductDirectoryTest, CategoryClickFiltersBySubtree)
{
    ClickCategory(QStringLiteral("商品类"));
    // The trailing % takes in the node itself and what lies below it, since a code such as
    // 00020001 starts with 0002 too.
    EXPECT_TRUE(m_window->fullWhere().endsWith(QStringLiteral(" and a.levelcode like '0002%'")));
    core::MemTable &t = m_window->table();
    // Without rows the loop below would pass without checking a thing.
    ASSERT_GT(t.rowCount(), 0);
    for (int r = 0; r < t.rowCount(); ++r)
        EXPECT_TRUE(t.text(r, t.fieldIndex(u"levelcode")).startsWith(QStringLiteral("0002")));
    // The root lists them all again.
    ClickCategory(QStringLiteral("全部"));
    // t refers to the window's own table, so it shows the new read without being fetched again.
    EXPECT_EQ(t.rowCount(), 29);
}

TEST_F(ProductDirectoryTest, SearchInEachMode)
{
    core::MemTable &t = m_window->table();
    // The row number holds only until the next read. The texts of product 1 are therefore copied
    // out here, before the first search replaces the rows.
    const int row = RowOf(1);
    auto text = [&](const char16_t *column) { return t.text(row, t.fieldIndex(column)); };
    const QString name = text(u"name"), code = text(u"tablecode"), model = text(u"goodsmodal"),
                  barcode = text(u"barcode");
    struct Case {
        int mode;
        QString typed;
        const char16_t *column; // every listed row holds the typed text here
        bool findsOne;
    };
    // Mode 0 has no column to check, because a hit there may come from one of several. Mode 5 gets
    // a remark that product 1 does not hold, the one case where it must be missing.
    const Case cases[] = {
        {0, code, nullptr, true},           {1, code, u"tablecode", true}, {2, name, u"name", true},
        {3, model, u"goodsmodal", true},    {4, barcode, u"barcode", true},
        {5, QStringLiteral("无此备注"), nullptr, false},
    };
    for (const Case &c : cases) {
        m_window->searchModeBox()->setCurrentIndex(c.mode);
        m_window->searchBox()->setText(c.typed);
        Read([&] { m_window->searchButton()->click(); });
        EXPECT_EQ(Ids().contains(1), c.findsOne) << c.mode;
        if (c.column) {
            // Product 1 being found does not prove that the others belong there, so each listed
            // row is checked. Case is ignored, as SQLite's like does for ASCII letters.
            for (int r = 0; r < t.rowCount(); ++r)
                EXPECT_TRUE(t.text(r, t.fieldIndex(c.column)).contains(c.typed, Qt::CaseInsensitive)) << c.mode;
        }
        // A failed read could also leave product 1 out, which is just what mode 5 expects. The
        // label tells the two apart.
        EXPECT_FALSE(m_window->loadFailedLabel()->isVisible()) << c.mode;
    }
    // A quote is searched for, not run.
    m_window->searchModeBox()->setCurrentIndex(0);
    m_window->searchBox()->setText(QStringLiteral("x' or '1'='1"));
    Read([&] { m_window->searchButton()->click(); });
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_FALSE(m_window->loadFailedLabel()->isVisible());
    // "显示全部" chosen in the box reads all at once.
    Read([&] { Q_EMIT m_window->searchModeBox()->activated(6); });
    // All 29 rows come back although the box was last given a text that matched none, so this
    // entry does not filter by it. The signal is emitted by hand because setCurrentIndex() does
    // not send activated().
    EXPECT_EQ(t.rowCount(), 29);
}

// Every search mode with a piece from the middle of a value (its first and
// last characters dropped): the where-text the list is read with, and the
// product that holds the value among the rows found. A mode that matched only
// whole values or their starts would lose the product.
TEST_F(ProductDirectoryTest, EachSearchModeFindsAPieceFromTheMiddleOfAValue)
{
    {
        // Writes straight into the server's database, so that product 2 has a remark for the
        // remark searches to find.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_server.accountDatabase().c_str(), &db), SQLITE_OK);
        // The server may be holding the file at this moment; SQLite then retries for up to 5
        // seconds instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        const int rc = sqlite3_exec(db, "UPDATE aa_goods SET remark = '二号产品的备注' WHERE goodsid = 2",
                                    nullptr, nullptr, nullptr);
        // Closed before the result is checked, because a failed ASSERT leaves the function and
        // would keep the connection open.
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    // The window still shows the rows read before the update. Without a new read middleOf() would
    // not see the remark.
    Read([&] { m_window->searchButton()->click(); });
    core::MemTable &t = m_window->table();
    auto middleOf = [&](const char16_t *column) {
        const QString value = t.text(RowOf(2), t.fieldIndex(column));
        // Two characters or fewer would leave an empty piece, which matches everything. This is an
        // EXPECT because ASSERT cannot be used in a lambda that returns a value.
        EXPECT_GE(value.size(), 3) << QString::fromUtf16(column).toStdString();
        // The remark 二号产品的备注 has 7 characters, so mid(1, 5) gives 号产品的备.
        return value.mid(1, value.size() - 2);
    };
    // All pieces are taken before the loop, since its searches change the rows that middleOf()
    // reads from.
    const QString code = middleOf(u"tablecode"), name = middleOf(u"name"), nameCode = middleOf(u"namecode"),
                  model = middleOf(u"goodsmodal"), barcode = middleOf(u"barcode"),
                  remark = middleOf(u"remark");
    // The where-text is compared character by character, so the uneven blanks around "or" and the
    // brackets are part of what is expected.
    const QString fuzzy =
        QStringLiteral(" (a.tablecode like '%{T}%' or  (a.name like '%{T}%' or a.namecode like "
                       "'%{T}%') or a.goodsmodal like '%{T}%'  or a.barcode like '%{T}%' or "
                       "a.remark like '%{T}%')");
    const QString byName = QStringLiteral(" (a.name like '%{T}%' or a.namecode like '%{T}%')");
    struct Case {
        int mode;
        QString typed;
        QString where;                   // "{T}" stands for the typed text
        QList<const char16_t *> columns; // every row found holds the typed text in one of them
    };
    // Mode 0 runs six times, once with a piece from each column it covers, so that each branch of
    // its condition has to appear and find the product. Mode 2 runs twice in the same way, for the
    // name and the name code.
    const QList<Case> cases = {
        {0, code, fuzzy, {}},
        {0, name, fuzzy, {}},
        {0, nameCode, fuzzy, {}},
        {0, model, fuzzy, {}},
        {0, barcode, fuzzy, {}},
        {0, remark, fuzzy, {}},
        {1, code, QStringLiteral(" a.tablecode like '%{T}%'"), {u"tablecode"}},
        {2, name, byName, {u"name", u"namecode"}},
        {2, nameCode, byName, {u"name", u"namecode"}},
        {3, model, QStringLiteral(" a.goodsmodal like '%{T}%'"), {u"goodsmodal"}},
        {4, barcode, QStringLiteral(" a.barcode like '%{T}%' "), {u"barcode"}},
        {5, remark, QStringLiteral(" a.remark like '%{T}%' "), {u"remark"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed.toStdString());
        m_window->searchModeBox()->setCurrentIndex(c.mode);
        m_window->searchBox()->setText(c.typed);
        Read([&] { m_window->searchButton()->click(); });
        // A copy is filled in, since the case is const. replace() changes every {T}, six of them
        // in the fuzzy text.
        QString where = c.where;
        where.replace(QStringLiteral("{T}"), c.typed);
        // The status filter is joined on after the search condition.
        EXPECT_EQ(m_window->fullWhere(), where + QStringLiteral(" and a.useflag=0"));
        EXPECT_TRUE(Ids().contains(2));
        // An empty column list skips the loop, which leaves mode 0 with the where-text and the
        // presence of product 2 as its checks.
        for (int r = 0; r < t.rowCount() && !c.columns.isEmpty(); ++r) {
            bool holds = false;
            for (const char16_t *column : c.columns)
                holds = holds || t.text(r, t.fieldIndex(column)).contains(c.typed, Qt::CaseInsensitive);
            EXPECT_TRUE(holds) << r;
        }
        EXPECT_FALSE(m_window->loadFailedLabel()->isVisible());
    }
}

TEST_F(ProductDirectoryTest, EditorSavesInPlaceAndKeepsTheThumbnail)
{
    const int row = RowOf(3);
    // The modify button works on the current row, so it is set first. Table rows and grid rows are
    // numbered separately, and gridRow() translates.
    m_window->grid()->view()->setCurrentIndex(m_window->grid()->model()->index(m_window->grid()->model()->gridRow(row), 1));
    const QByteArray picture = m_window->table().bytes(row, m_window->table().fieldIndex(u"picfile"));
    // Were both pictures empty, the comparison after the save would hold without showing that one
    // was kept.
    ASSERT_FALSE(picture.isEmpty());
    QString shownName;
    const QStringList shown =
        EditAndSave<masterdata::ProductEditor>(m_window->modifyButton(), [&](masterdata::ProductEditor &editor) {
            // Read before it is typed over, to show that the editor had loaded the record's name.
            shownName = editor.box(QStringLiteral("name"))->text();
            // The quote has to come back unchanged in the list, as a single character.
            editor.box(QStringLiteral("name"))->setText(QStringLiteral("改名'产品"));
            editor.dictionaryBox(QStringLiteral("unit_name"))->setText(QStringLiteral("套"));
        });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shownName.isEmpty());
    EXPECT_EQ(TextOf(3, u"name"), QStringLiteral("改名'产品"));
    EXPECT_EQ(TextOf(3, u"unit_name"), QStringLiteral("套"));
    // The row is looked up afresh by key, so the check does not depend on where the save left it.
    EXPECT_EQ(m_window->table().bytes(RowOf(3), m_window->table().fieldIndex(u"picfile")), picture);
    // Still 29 rows: the edited product replaced its old row and was not appended as a second one.
    EXPECT_EQ(m_window->table().rowCount(), 29);
}

TEST_F(ProductDirectoryTest, AProductsOperationLogFindsItsOwnEdit)
{
    const int row = RowOf(6);
    m_window->grid()->view()->setCurrentIndex(m_window->grid()->model()->index(m_window->grid()->model()->gridRow(row), 1));
    const QStringList shown =
        EditAndSave<masterdata::ProductEditor>(m_window->modifyButton(), [&](masterdata::ProductEditor &editor) {
            editor.box(QStringLiteral("name"))->setText(QStringLiteral("改过的产品"));
        });
    // The log can only be searched for an edit that went through, so the test stops here if it did
    // not.
    ASSERT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(TextOf(6, u"name"), QStringLiteral("改过的产品"));

    // "操作日志" of the grid's menu opens the log of this product...
    QVariantMap opened;
    // A factory that only records its arguments takes the place of the log window, so nothing
    // opens. It holds a reference to opened and is removed right after the trigger, before that
    // variable goes out of scope.
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::OperationLog),
                                 [&](const QVariantMap &args, QWidget *) {
                                     opened = args;
                                     return QVariant();
                                 });
    QAction *log = nullptr;
    for (QAction *a : m_window->findChildren<QAction *>())
        if (a->text() == QStringLiteral("操作日志"))
            log = a;
    // Stops the test when the menu has no such action, as the next line would use a null pointer.
    ASSERT_NE(log, nullptr);
    log->trigger();
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::OperationLog));
    // Record 6 and kind 1 are the values written into the read's condition below, which ties the
    // window's arguments to the query.
    ASSERT_EQ(opened.value(QStringLiteral("recordId")).toInt(), 6);
    ASSERT_EQ(opened.value(QStringLiteral("recordKind")).toInt(), 1);

    // ...whose read ("billid=<id> and logflag=<kind>") finds the edit.
    core::MemTable rows;
    core::HttpClient client;
    ASSERT_TRUE(core::PostGetPackData(rows, client, 0, QStringLiteral("v_xt_log"), QStringLiteral("*"),
                                      QStringLiteral("logid asc"), 1, QStringLiteral("billid=6 and logflag=1"))
                    .Loaded);
    QStringList contents;
    for (int r = 0; r < rows.rowCount(); ++r)
        contents << rows.text(r, rows.fieldIndex(u"opcontent"));
    // One matching entry is enough, whatever else the log holds for this product. On failure all
    // the entries are printed.
    EXPECT_FALSE(contents.filter(QStringLiteral("修改：产品目录")).isEmpty()) << contents.join(u'|').toStdString();
}

TEST_F(ProductDirectoryTest, ThePicturesOfTheCurrentProductNameItInTheListsCaption)
{
    const int row = RowOf(6);
    m_window->grid()->view()->setCurrentIndex(m_window->grid()->model()->index(m_window->grid()->model()->gridRow(row), 1));
    QVariantMap opened;
    // As with the log above, the factory only keeps the arguments; it is removed again after the
    // click because it refers to a local variable.
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::AttachmentList),
                                 [&](const QVariantMap &args, QWidget *) {
                                     opened = args;
                                     return QVariant();
                                 });
    m_window->picturesButton()->click();
    coreui::FactoryRegistry::remove(QString::fromLatin1(coreui::factory::AttachmentList));
    EXPECT_EQ(opened.value(QStringLiteral("ownerId")).toInt(), 6);
    // The caption is the product's code, a blank and its name, taken from the list row of the same
    // product.
    EXPECT_EQ(opened.value(QStringLiteral("owner")).toString(),
              TextOf(6, u"tablecode") + QLatin1Char(' ') + TextOf(6, u"name"));
}

TEST_F(ProductDirectoryTest, NewProductWithoutCodeIsNumberedAndAppended)
{
    // The category is picked before the add button is pressed, because the new product is expected
    // to start in the one selected in the tree.
    ClickCategory(QStringLiteral("办公用品"));
    const int before = m_window->table().rowCount();
    QString category;
    const QStringList shown =
        EditAndSave<masterdata::ProductEditor>(m_window->addButton(), [&](masterdata::ProductEditor &editor) {
            category = editor.category()->name();
            // The code box is left alone, so the code checked below was not typed by the test.
            editor.box(QStringLiteral("name"))->setText(QStringLiteral("新产品"));
            editor.priceBox()->setText(QStringLiteral("-5"));
        });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(category, QStringLiteral("办公用品"));
    core::MemTable &t = m_window->table();
    ASSERT_EQ(t.rowCount(), before + 1);
    // The new row is looked for at the end. Its key is not known to the test, so RowOf() cannot
    // find it.
    const int last = t.rowCount() - 1;
    EXPECT_EQ(t.text(last, t.fieldIndex(u"name")), QStringLiteral("新产品"));
    EXPECT_EQ(t.text(last, t.fieldIndex(u"by_goodstype")), QStringLiteral("办公用品"));
    EXPECT_FALSE(t.text(last, t.fieldIndex(u"tablecode")).isEmpty());
    // Negative amounts are not allowed in the demo account set.
    EXPECT_EQ(t.number(last, t.fieldIndex(u"price")), 0.0);
}

// The price box takes only a number and shows it in the price format; a price
// that cannot be read stops the save instead of becoming 0, and a double-click
// empties a dictionary box as its hint says.
TEST_F(ProductDirectoryTest, ThePriceBoxTakesOnlyNumbersAndDictionaryBoxesClearOnDoubleClick)
{
    const int row = RowOf(3);
    m_window->grid()->view()->setCurrentIndex(m_window->grid()->model()->index(m_window->grid()->model()->gridRow(row), 1));
    QStringList shownWhileOpen;
    QString typed, unit, placeholder;
    bool clearsOnDoubleClick = false;
    const QMetaObject::Connection opening =
        QObject::connect(m_window, &masterdata::ProductDirectory::editorOpening, m_window, [&](QDialog *dialog) {
            auto *editor = static_cast<masterdata::ProductEditor *>(dialog);
            // The zero timer runs once the editor is up and processing events. With the editor as
            // its context, it is dropped if the editor is destroyed first.
            QTimer::singleShot(0, editor, [&, editor]() {
                ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isReady(); }, 20000));
                coreui::NumberBox *price = editor->priceBox();
                price->setFocus();
                // The selection makes the typed keys replace the shown price. Of 1a2.5x the
                // letters are refused, which leaves 12.5.
                price->selectAll();
                QTest::keyClicks(price, QStringLiteral("1a2.5x"));
                typed = price->text();
                coreui::PickBox *box = editor->dictionaryBox(QStringLiteral("unit_name"));
                box->setText(QStringLiteral("套"));
                // Text and tag are both set, so the double-click has two things to clear; a tag
                // left at 3 would still point at an entry.
                box->setTag(3);
                placeholder = box->placeholderText();
                QTest::mouseDClick(box, Qt::LeftButton);
                unit = box->text();
                // Taken right after the double-click: the tag must be 0, and the popup must not
                // have opened instead.
                clearsOnDoubleClick = box->tag() == 0 && !box->isPopupVisible();
                // Text that is no number, put in by a program, is refused at the save.
                price->setText(QStringLiteral("1.2.3"));
                // Created just before the click, so it gathers only the messages of this save and
                // answers them without a user.
                coreui::ScopedMessageAnswer answers;
                editor->saveCloseButton()->click();
                shownWhileOpen = answers.texts();
                // The refused save leaves the editor open. Rejecting it lets the click on the
                // modify button return.
                editor->reject();
            });
        });
    m_window->modifyButton()->click();
    // The handler refers to local variables, while the window lives on until TearDown().
    QObject::disconnect(opening);
    EXPECT_EQ(typed, QStringLiteral("12.5"));
    EXPECT_EQ(placeholder, QStringLiteral("下拉选择或双击删除"));
    EXPECT_EQ(unit, QString());
    EXPECT_TRUE(clearsOnDoubleClick);
    // The whole list is compared, so the refused price has to give this one message and no other.
    EXPECT_EQ(shownWhileOpen, QStringList{QStringLiteral("单价格式不正确，请重新输入！")});
}

TEST_F(ProductDirectoryTest, BatchUpdateOfAUnitWithARowRefusedInTheMiddle)
{
    Select({20, 21, 22});
    ASSERT_EQ(m_window->grid()->selectedRows().size(), 3);
    {
        // Product 21 is removed behind the window's back. The list still shows and selects it, so
        // the batch meets a record that no longer exists.
        core::HttpClient client;
        ASSERT_EQ(core::PostDelete(client, QStringLiteral("aa_goods"), QStringLiteral("goodsid=21")), QString());
    }
    // The notice counts rows from 1 and the grid from 0, hence the added 1.
    const int middle = m_window->grid()->model()->gridRow(RowOf(21)) + 1;
    const QString notice = RunBatch([&] { m_window->updateChecked(ProductPatchKind::Unit, 2, QStringLiteral("箱'")); });
    EXPECT_EQ(notice, QStringLiteral("序号：%1：记录不存在或已被删除！\n").arg(middle));
    EXPECT_EQ(TextOf(20, u"unit_name"), QStringLiteral("箱'"));
    // Product 22 comes after the refused row, so its new unit shows that the batch went on past
    // the failure.
    EXPECT_EQ(TextOf(22, u"unit_name"), QStringLiteral("箱'"));
    // The stop flag and the category as well.
    Select({20, 22});
    EXPECT_TRUE(RunBatch([&] { m_window->updateChecked(ProductPatchKind::Category, 0, QString()); }).isEmpty());
    EXPECT_EQ(TextOf(20, u"by_goodstype"), QString());
    // Category 0 is stored as null, not as 0, and the category's name goes blank with it.
    EXPECT_TRUE(m_window->table().isNull(RowOf(20), m_window->table().fieldIndex(u"goodstypeid")));
    Select({20});
    EXPECT_TRUE(RunBatch([&] { m_window->updateChecked(ProductPatchKind::StopFlag, 1, QStringLiteral("停用")); }).isEmpty());
    // The product is still listed although the window shows active products only; the row is
    // changed in place and leaves with the next read.
    EXPECT_EQ(TextOf(20, u"useflag"), QStringLiteral("true"));
    // The server holds the same.
    Read([&] { m_window->statusButton(core::StatusFilter::Stopped)->click(); });
    EXPECT_TRUE(Ids().contains(20));
    EXPECT_EQ(TextOf(20, u"unit_name"), QStringLiteral("箱'"));
}

// Every kind of the batch update writes its own column and no other's: one
// product, each kind in turn, every column read back from the server after each.
TEST_F(ProductDirectoryTest, EachBatchUpdateKindWritesItsOwnColumn)
{
    // Stopped products have to be listed too, or product 20 would vanish from the reads once the
    // stop flag has been set.
    Read([&] { m_window->statusButton(core::StatusFilter::All)->click(); });
    core::MemTable &t = m_window->table();
    ASSERT_GE(RowOf(20), 0);
    // A category the product is not in yet, with its name.
    qint64 category = 0;
    QString categoryName;
    const int typeCol = t.fieldIndex(u"goodstypeid");
    // Takes the first category that differs from the one of product 20, skipping rows without any.
    // The loop ends as soon as one is found.
    for (int r = 0; r < t.rowCount() && category == 0; ++r)
        if (!t.isNull(r, typeCol) && t.integer(r, typeCol) != t.integer(RowOf(20), typeCol)) {
            category = t.integer(r, typeCol);
            categoryName = t.text(r, t.fieldIndex(u"by_goodstype"));
        }
    ASSERT_GT(category, 0);
    struct Case {
        ProductPatchKind kind;
        qint64 value;
        QString name;
        const char16_t *column; // the list column that shows the kind
        QString shown;
    };
    // Every name is distinct, so one that lands in the wrong column is recognised there. The
    // category is the exception to the made-up names: it uses the real pair found above.
    const Case cases[] = {
        {ProductPatchKind::Texture, 1, QStringLiteral("批改材质"), u"texture_name", QStringLiteral("批改材质")},
        {ProductPatchKind::Origin, 1, QStringLiteral("批改产地"), u"parea_name", QStringLiteral("批改产地")},
        {ProductPatchKind::Unit, 1, QStringLiteral("批改单位"), u"unit_name", QStringLiteral("批改单位")},
        {ProductPatchKind::Brand, 1, QStringLiteral("批改品牌"), u"brand_name", QStringLiteral("批改品牌")},
        {ProductPatchKind::Colour, 1, QStringLiteral("批改颜色"), u"color_name", QStringLiteral("批改颜色")},
        {ProductPatchKind::Category, category, categoryName, u"by_goodstype", categoryName},
        {ProductPatchKind::StopFlag, 1, QStringLiteral("停用"), u"useflag", QStringLiteral("true")},
    };
    // A snapshot of product 20: the column of each case, plus the category's key.
    auto columns = [&] {
        QMap<QString, QString> values;
        for (const Case &c : cases)
            values.insert(QString::fromUtf16(c.column), TextOf(20, c.column));
        values.insert(QStringLiteral("goodstypeid"), TextOf(20, u"goodstypeid"));
        return values;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.column).toStdString());
        // Taken anew in each round and then altered for this kind alone. Comparing the whole map
        // later shows both that the column was written and that the others, with the earlier
        // rounds' values, stayed.
        QMap<QString, QString> expected = columns();
        // If the value were there already, a batch that wrote nothing would pass.
        ASSERT_NE(expected.value(QString::fromUtf16(c.column)), c.shown);
        expected.insert(QString::fromUtf16(c.column), c.shown);
        // The category is the one kind that shows in two columns, its name and its key.
        if (c.kind == ProductPatchKind::Category)
            expected.insert(QStringLiteral("goodstypeid"), QString::number(category));
        Select({20});
        EXPECT_TRUE(RunBatch([&] { m_window->updateChecked(c.kind, c.value, c.name); }).isEmpty());
        // Read from the server again: what was written, not only what the row shows.
        Read([&] { m_window->searchButton()->click(); });
        EXPECT_EQ(columns(), expected);
    }
}

TEST_F(ProductDirectoryTest, DeleteKeepsProductsInUse)
{
    Select({20, 19, 21});
    // Worked out before the delete, because rows that disappear can shift the numbering.
    const int used = m_window->grid()->model()->gridRow(RowOf(19)) + 1;
    // Answers the confirmation with Yes; otherwise the click would wait for a user.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    const QString notice = RunBatch([&] { m_window->deleteButton()->click(); });
    // value(0) yields an empty text when no message came, so the check fails without reading past
    // the end.
    EXPECT_EQ(answers.texts().value(0), QStringLiteral("是否确定删除勾选的3条记录？"));
    EXPECT_EQ(notice, QStringLiteral("序号%1：该产品已被收据使用，不能删除！\n").arg(used));
    EXPECT_EQ(RowOf(20), -1);
    EXPECT_EQ(RowOf(21), -1);
    // Only the product in use stays. Its refusal did not keep 20 and 21 from being deleted on
    // either side of it.
    EXPECT_GE(RowOf(19), 0);
}

TEST_F(ProductDirectoryTest, WithTheBrowseRightOnlyEveryCommandIsRefused)
{
    // The window was opened by SetUp() under the earlier login, so the refusals show that rights
    // are looked up when a command runs and not when the window opens.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0100902"));
    coreui::ScopedMessageAnswer answers;
    m_window->addButton()->click();
    m_window->modifyButton()->click();
    m_window->deleteButton()->click();
    // Called directly, without a selection: the refusal must come before anything else is asked.
    m_window->pickPatch(ProductPatchKind::Texture);
    m_window->pickPatch(ProductPatchKind::Category);
    m_window->exportRows();
    const QString path =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->产品目录中添加【");
    // Six commands, six messages in the same order. Both batch changes ask for the right 修改, the
    // same as the modify button, and a command let through would leave the list short.
    EXPECT_EQ(answers.texts(),
              (QStringList{path + QStringLiteral("新增】权限！"), path + QStringLiteral("修改】权限！"),
                           path + QStringLiteral("删除】权限！"), path + QStringLiteral("修改】权限！"),
                           path + QStringLiteral("修改】权限！"), path + QStringLiteral("导出】权限！")}));
}

#endif
