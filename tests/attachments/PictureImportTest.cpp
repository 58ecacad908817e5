// The picture import: the key rule, the request of one row, and the window
// against the reference server (matched, unmatched and refused rows).

#include "attachments/AttachmentList.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/PictureImportRules.h"
#include "attachments/PictureImportWindow.h"
#include "attachments/UploadRowModel.h"

#include "AttachmentServerHelpers.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "shell/ShellFactoryNames.h"
#include "support/InProcessServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace attachmentstest {
namespace {

using attachments::PictureImportKey;
using attachments::PictureImportWindow;

// Runs the import from its pure functions up to the window, which is driven against an in-process
// server whose tables are then queried. The window tests write files, pick them, choose a match
// mode, run the import, and compare row states with what the database holds. Rows exist in the
// window only after a pick, and states may be read only once the workers are done. The product
// PIC-1, inserted before each window test, is the one that keys match or collide with. A row's
// state is 0 while unsent, 1 once stored and 2 when it failed.
TEST(PictureImportKeyRule, KeysOfDisplayNames)
{
    struct Case
    {
        const char *name;
        bool cut;
        const char *separator;
        // An empty optional stands for a refused key, so a refusal can't be mistaken for a key
        // that is an empty string.
        std::optional<QString> key;
    };
    // The cut falls at the first separator, after the extension is gone: "photo.final.v2.JPG"
    // loses ".JPG", then "photo.final.v2" is cut at its first point and leaves "photo". A cut at
    // the last point would leave "photo.final".
    const Case cases[] = {
        {"ABC-01.jpg", true, "-", QStringLiteral("ABC")},
        {"ABC.jpg", false, "", QStringLiteral("ABC")},
        {"ABC.jpg", true, "#", QStringLiteral("ABC")},      // a separator the name lacks
        {"ABC-01.jpg", false, "-", QStringLiteral("ABC-01")}, // a mode without the separator ignores it
        {"A.B-1.jpg", true, "-", QStringLiteral("A.B")},    // the extension goes before the cut
        {"A.B.jpg", false, "", QStringLiteral("A.B")},
        {"photo.final.v2.JPG", true, ".", QStringLiteral("photo")},
        {"ABC 01.png", true, " ", QStringLiteral("ABC")},   // a separator of a space
        {"ABC--7.png", true, "--", QStringLiteral("ABC")},  // a separator of two characters
        {"O'Neil.jpg", false, "", QStringLiteral("O'Neil")},
        {"readme", false, "", QStringLiteral("readme")},    // no extension
        {".jpg", false, "", QStringLiteral(".jpg")},        // nothing would be left: the whole name
        {"x.", false, "", QStringLiteral("x")},
        {"-x.jpg", true, "-", std::nullopt},                // empty key: refused
        {"   .jpg", false, "", std::nullopt},               // spaces only: refused
        {"", false, "", std::nullopt},
        {"-.jpg", true, "-", std::nullopt},
        {"产品-红.png", true, "-", QStringLiteral("产品")},
    };
    // The loop goes on after a mismatch, so the failing case is named by its file name and
    // separator. Both go through fromUtf8 because the table holds Chinese names.
    for (const Case &c : cases)
        EXPECT_EQ(PictureImportKey(QString::fromUtf8(c.name), c.cut, QString::fromUtf8(c.separator)), c.key)
            << c.name << " / " << c.separator;
}

// A point counts as the start of an extension only if no slash, backslash or colon follows it. In
// "a.b\c" the point belongs to the folder, so nothing is cut, while "dir\a.png" loses just ".png"
// and keeps its folder.
TEST(PictureImportKeyRule, FileNameStemKeepsPointsOfFoldersAndDrives)
{
    EXPECT_EQ(attachments::FileNameStem(QStringLiteral("a.b\\c")), QStringLiteral("a.b\\c"));
    EXPECT_EQ(attachments::FileNameStem(QStringLiteral("a.b/c")), QStringLiteral("a.b/c"));
    EXPECT_EQ(attachments::FileNameStem(QStringLiteral("x.c:")), QStringLiteral("x.c:"));
    EXPECT_EQ(attachments::FileNameStem(QStringLiteral("dir\\a.png")), QStringLiteral("dir\\a"));
}

TEST(PictureImportKeyRule, TheEightMatchModes)
{
    const auto modes = attachments::PictureMatchModes(QStringLiteral("产品"));
    QStringList seen;
    // Each mode becomes one string such as "产品名称|name|whole", so a single comparison covers
    // caption, column, cut and order, and a failure prints the full list.
    for (const auto &mode : modes)
        seen << mode.caption + QLatin1Char('|') + mode.column + QLatin1Char('|') +
                    (mode.cutAtSeparator ? QStringLiteral("cut") : QStringLiteral("whole"));
    // The order matters as much as the content: the window tests choose a mode by its index, for
    // example 2 for the code with a cut and 3 for the name with a cut.
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("产品编号|tablecode|whole"),
                        QStringLiteral("产品名称|name|whole"),
                        QStringLiteral("产品编号+分隔符|tablecode|cut"),
                        QStringLiteral("产品名称+分隔符|name|cut"),
                        QStringLiteral("规格型号|goodsmodal|whole"),
                        QStringLiteral("条码|barcode|whole"),
                        QStringLiteral("规格型号+分隔符|goodsmodal|cut"),
                        QStringLiteral("条码+分隔符|barcode|cut"),
                    }));
    // Index 0 names a new product by code and index 1 by name; the window tests pass these numbers
    // to choose().
    EXPECT_EQ(attachments::NewItemNamings(QStringLiteral("产品")),
              (QStringList{QStringLiteral("产品编号"), QStringLiteral("产品名称")}));
}

TEST(PictureImportRequest, TheBodyOfOneRow)
{
    // The account id is no argument of the call below, so the 2 in the expected body comes from
    // this session.
    testsupport::ScopedSession session;
    session->accountid = 2;
    session->opid = 7;
    // The remark and the upload status are left at their defaults and still appear in the body, as
    // '' and 0.
    attachments::AttachmentRow row;
    row.referbilltype = 0;
    row.defaultflag = true;
    row.bm = false;
    row.username = QStringLiteral("O'Neil.jpg");
    row.filename = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg");
    row.filetype = QStringLiteral(".jpg");
    row.filesize = QStringLiteral("0K");
    row.filepath = QStringLiteral("/home/op/pics/O'Neil.jpg");
    row.showflag = 1;
    // The time is handed in rather than read from the clock, which keeps the expected text the
    // same on every run.
    const QDateTime now(QDate(2023, 9, 1), QTime(10, 0, 0));
    const QByteArray body = attachments::PictureImportBody(
        row, {QStringLiteral("name"), QStringLiteral("O'Neil"), 0}, 7, now, QByteArrayLiteral("QUJD\r\nREVG"));
    // The comparison is byte for byte, so member order counts too. fldname and fldcontent are
    // parallel lists of 13 entries each; a field added to one needs its value at the same place in
    // the other. True is written as -1 in defaultflag, and the path goes out without its folder.
    EXPECT_EQ(body, QByteArrayLiteral(
                        R"({"loginflag":"0","accountid":2,"opid":7,"editflag":"0","fileflag":1,"filedata":"QUJD\u000D\u000AREVG",)"
                        R"("filename":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg",)"
                        R"("fldname":"opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag",)"
                        R"("fldcontent":"7,'2023-09-01 10:00:00',0,-1,0,'O''Neil.jpg','{6F9619FF-8B86-D011-B42D-00C04FC964FF}.jpg','','.jpg','0K','O''Neil.jpg',0,1",)"
                        R"("tbid":"0","checkcontent":"name='O''Neil'","addflag":0,"checkuser":"O'Neil"})"));
}

// GoogleTest builds a new fixture for each test, so each starts with its own server and its own
// folder, and no test sees rows imported by another.
class PictureImportWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running without its product. The high
        // id also serves as a lower bound: the mixed test counts attachments with refermasterid
        // from 9001 up to find those of this product and of products made after it.
        ASSERT_TRUE(ExecuteSql(m_server.accountDatabase(),
                               "INSERT INTO aa_goods (goodsid, tablecode, name, barcode, useflag) VALUES "
                               "(9001, 'PIC-1', '图片产品', '6900000000017', 0)"));
    }
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        return QueryRows(m_server.accountDatabase(), sql);
    }
    // Returns the first cell of the first row, so it also serves queries for a single text such as
    // a stored file name. An empty result throws from at() and fails the test.
    std::string count(const std::string &sql) { return rows(sql).at(0).at(0); }
    // The prepared answer lives only inside this helper, so it stands in for the file dialog
    // during this one pick.
    void pick(PictureImportWindow &window, const QStringList &files)
    {
        coreui::ScopedOpenFilesAnswer answer(files);
        window.pickFiles();
    }
    // The import runs on workers, so states and tables are settled only after the wait. A failed
    // ASSERT leaves just this helper, not the calling test, which goes on to its own checks.
    void run(PictureImportWindow &window)
    {
        window.importRows();
        ASSERT_TRUE(coreui::WaitForWorkers());
        EXPECT_FALSE(window.isBusy());
    }
    QList<int> states(const PictureImportWindow &window)
    {
        QList<int> out;
        for (const auto &row : window.rowModel()->rows())
            out << row.upstatus;
        return out;
    }
    // The widgets are found by object name and used at once, so these names must stay equal to
    // those the window sets. Modes that don't cut accept a separator text too and ignore it.
    void choose(PictureImportWindow &window, int mode, const QString &separator, int naming)
    {
        window.findChild<QComboBox *>(QStringLiteral("matchModeBox"))->setCurrentIndex(mode);
        window.findChild<QLineEdit *>(QStringLiteral("separatorEdit"))->setText(separator);
        window.findChild<QComboBox *>(QStringLiteral("newItemNamingBox"))->setCurrentIndex(naming);
    }
    // The owners of the attachments of a stored display name: code and name.
    std::vector<std::vector<std::string>> ownersOf(const std::string &username)
    {
        // The third column is "1" when the attachment's detail id points to the same product as
        // its master id. The inner join drops attachments without a product, so an empty result
        // can mean no attachment or no owner.
        return rows("SELECT g.tablecode, g.name, p.referdetailid = g.goodsid FROM aa_picfile p JOIN aa_goods g ON "
                    "g.goodsid = p.refermasterid WHERE p.referbilltype = 0 AND p.username = '" + username +
                    "' ORDER BY p.picfileid");
    }

    testsupport::InProcessServer m_server;
    testsupport::TempDir m_files;
};

TEST_F(PictureImportWindowTest, TheWindowsTextsAndLists)
{
    PictureImportWindow window(attachments::ProductOwner);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("导入产品图文"));
    auto *modes = window.findChild<QComboBox *>(QStringLiteral("matchModeBox"));
    ASSERT_EQ(modes->count(), 8);
    EXPECT_EQ(modes->currentText(), QStringLiteral("产品编号"));
    EXPECT_EQ(modes->itemText(7), QStringLiteral("条码+分隔符"));
    auto *namings = window.findChild<QComboBox *>(QStringLiteral("newItemNamingBox"));
    ASSERT_EQ(namings->count(), 2);
    // New products are named by name unless the user changes it, whereas the match mode starts at
    // the code.
    EXPECT_EQ(namings->currentIndex(), 1);
    // The main window's command finds the window in the registry.
    attachments::RegisterAttachmentWindows();
    EXPECT_TRUE(coreui::FactoryRegistry::has(QString::fromLatin1(shell::factory::PictureImport)));
}

TEST_F(PictureImportWindowTest, MatchedUnmatchedAndRefusedRowsWithTheirStates)
{
    // With the mode and separator chosen below, the keys are "PIC-1", "NEW.A", an empty one and
    // "notes"; the last file has no "_" and so keeps its whole stem.
    const QString matched = m_files.write(QStringLiteral("PIC-1_front.png"), PngBytes(300, 150));
    const QString dotted = m_files.write(QStringLiteral("NEW.A_1.png"), PngBytes(20, 20));
    const QString empty = m_files.write(QStringLiteral("_x.png"), PngBytes(20, 20));
    const QString document = m_files.write(QStringLiteral("notes.txt"), "hello");
    // Counted before the import, so that the later check can ask for exactly two more products,
    // "NEW.A" and "notes".
    const QString products = QString::fromStdString(count("SELECT count(*) FROM aa_goods"));

    PictureImportWindow window(attachments::ProductOwner);
    window.show();
    pick(window, {matched, dotted, empty, document, m_files.filePath(QStringLiteral("gone.png"))});
    // Five paths were picked but "gone.png" was never written, so it gets no row. The row indexes
    // used below depend on that.
    ASSERT_EQ(window.rowModel()->rowCount(), 4);
    choose(window, 2, QStringLiteral("_"), 1); // 产品编号+分隔符, new products by name
    run(window);
    // The key with nothing before the separator is refused without a request.
    EXPECT_EQ(states(window), (QList<int>{1, 1, 2, 1}));
    EXPECT_EQ(ownersOf("PIC-1_front.png"), (std::vector<std::vector<std::string>>{{"PIC-1", "图片产品", "1"}}));
    // Unmatched keys made products named by them; the point of "NEW.A" stays in its key.
    const auto made = ownersOf("NEW.A_1.png");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][1], "NEW.A");
    EXPECT_EQ(ownersOf("notes.txt").at(0).at(1), "notes");
    EXPECT_EQ(QString::fromStdString(count("SELECT count(*) FROM aa_goods")).toInt(), products.toInt() + 2);
    EXPECT_EQ(count("SELECT count(*) FROM aa_picfile WHERE username = '_x.png'"), "0");
    // Pictures are stored with their small pictures, documents as documents.
    EXPECT_EQ(rows("SELECT showflag, defaultflag, filetype, filepath FROM aa_picfile WHERE username IN "
                   "('PIC-1_front.png', 'notes.txt') ORDER BY picfileid"),
              (std::vector<std::vector<std::string>>{{"1", "1", ".png", "PIC-1_front.png"},
                                                     {"0", "0", ".txt", "notes.txt"}}));
    // Files are fetched by their stored name, not by the display name, and the picture must come
    // back byte for byte as it was written.
    core::HttpClient client;
    const std::string stored =
        count("SELECT filename FROM aa_picfile WHERE username = 'PIC-1_front.png'");
    EXPECT_EQ(core::PostGetPictureFile(client, QString::fromStdString(stored)), PngBytes(300, 150));
    QImage small;
    ASSERT_TRUE(small.loadFromData(
        core::PostGetPictureFile(client, QStringLiteral("l_") + QString::fromStdString(stored))));
    // The small picture is stored under the same name with "l_" in front. Its longer side is
    // brought to 256 and the ratio kept: 300 x 150 becomes 256 x 128, as 150 * 256 / 300 = 128.
    EXPECT_EQ(small.size(), QSize(256, 128));

    // A second run sends only the failed row; renamed, it finds its product.
    auto *model = window.rowModel();
    // Row 2 is "_x.png", the refused one. Editing its display name is enough to give it the key
    // "PIC-1"; the file on disk keeps its name.
    model->setData(model->index(2, attachments::UploadRowModel::NameColumn), QStringLiteral("PIC-1_back.png"),
                   Qt::EditRole);
    run(window);
    EXPECT_EQ(states(window), (QList<int>{1, 1, 1, 1}));
    EXPECT_EQ(ownersOf("PIC-1_back.png"), (std::vector<std::vector<std::string>>{{"PIC-1", "图片产品", "1"}}));
    EXPECT_EQ(count("SELECT count(*) FROM aa_picfile WHERE username = 'PIC-1_front.png'"), "1");
    run(window);
    // No failed row is left for the third run, so the total stays at four attachments: two of
    // PIC-1, one of NEW.A and one of notes.
    EXPECT_EQ(count("SELECT count(*) FROM aa_picfile WHERE referbilltype = 0 AND refermasterid >= 9001"), "4");
}

// Every match mode finds the product holding the key in its own column: four
// products hold the same key, each in another column, so a mode that looks
// in a neighbour's column attaches the picture to the wrong product.
TEST_F(PictureImportWindowTest, EachMatchModeFindsTheProductByItsOwnColumn)
{
    ASSERT_TRUE(ExecuteSql(m_server.accountDatabase(),
                           "INSERT INTO aa_goods (goodsid, tablecode, name, goodsmodal, barcode, useflag) VALUES "
                           "(9101, '同键', '按编号', 'M-9101', 'B9101', 0), "
                           "(9102, 'K-9102', '同键', 'M-9102', 'B9102', 0), "
                           "(9103, 'K-9103', '按型号', '同键', 'B9103', 0), "
                           "(9104, 'K-9104', '按条码', 'M-9104', '同键', 0)"));
    struct Case
    {
        int mode;
        const char *file;
        const char *owner;
    };
    // Modes 2, 3, 6 and 7 cut at "_", so "同键_正面.png" gives them the same key that "同键.png" gives
    // the others.
    const Case cases[] = {
        {0, "同键.png", "9101"},      {1, "同键.png", "9102"},      {2, "同键_正面.png", "9101"},
        {3, "同键_正面.png", "9102"}, {4, "同键.png", "9103"},      {5, "同键.png", "9104"},
        {6, "同键_正面.png", "9103"}, {7, "同键_正面.png", "9104"},
    };
    // A mode added without a case here stops the test, so the table can't fall behind the list of
    // modes.
    ASSERT_EQ(qsizetype(std::size(cases)), attachments::PictureMatchModes(QStringLiteral("产品")).size());
    // An unmatched key would create a product and still end in state 1. Only the unchanged product
    // count and the owner's id prove that a match took place.
    const std::string products = count("SELECT count(*) FROM aa_goods");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // File names repeat between the cases, so each mode writes into a folder of its own.
        const QString file =
            m_files.write(QStringLiteral("模式%1/").arg(c.mode) + QString::fromUtf8(c.file), PngBytes(12, 12));
        PictureImportWindow window(attachments::ProductOwner);
        window.show();
        pick(window, {file});
        choose(window, c.mode, QStringLiteral("_"), 1);
        run(window);
        EXPECT_EQ(states(window), QList<int>{1});
        // Earlier cases leave attachments with the same display name, so the check reads the
        // newest row instead of searching by name.
        EXPECT_EQ(rows("SELECT refermasterid, referdetailid, username FROM aa_picfile ORDER BY picfileid DESC LIMIT 1"),
                  (std::vector<std::vector<std::string>>{{c.owner, c.owner, c.file}}));
        EXPECT_EQ(count("SELECT count(*) FROM aa_goods"), products);
    }
}

TEST_F(PictureImportWindowTest, NewProductsByCodeAndRowsTheServerRefuses)
{
    const QString fresh = m_files.write(QStringLiteral("CODE-77.png"), PngBytes(10, 10));
    const QString taken = m_files.write(QStringLiteral("PIC-1.png"), PngBytes(10, 10));
    PictureImportWindow window(attachments::ProductOwner);
    window.show();
    pick(window, {fresh, taken});
    // By name, new products by code: "PIC-1" is no product's name, and the
    // code a new product would take is held already.
    choose(window, 1, QString(), 0);
    run(window);
    EXPECT_EQ(states(window), (QList<int>{1, 2}));
    // Naming by code fills both columns: the new product has "CODE-77" as its code and as its
    // name.
    EXPECT_EQ(ownersOf("CODE-77.png"), (std::vector<std::vector<std::string>>{{"CODE-77", "CODE-77", "1"}}));
    EXPECT_EQ(count("SELECT count(*) FROM aa_goods WHERE tablecode = 'PIC-1'"), "1");
    // By code it finds its product.
    choose(window, 0, QString(), 0);
    // Only the refused row goes out again; "CODE-77.png" is already stored and keeps its state.
    run(window);
    EXPECT_EQ(states(window), (QList<int>{1, 1}));
    EXPECT_EQ(ownersOf("PIC-1.png"), (std::vector<std::vector<std::string>>{{"PIC-1", "图片产品", "1"}}));
}

TEST_F(PictureImportWindowTest, NothingIsSentWithoutRowsOrWithoutTheSeparatorItsModeNeeds)
{
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    PictureImportWindow window(attachments::ProductOwner);
    window.show();
    run(window);
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("请选择图文！")});
    // Cleared so that the next comparison sees only the messages of the next run.
    answer.clear();
    const QString file = m_files.write(QStringLiteral("PIC-1-a.png"), PngBytes(10, 10));
    pick(window, {file});
    choose(window, 3, QString(), 1);
    run(window);
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("分隔符不能为空！")});
    // The missing separator stops the import before any row is tried, so the row stays unsent and
    // can go out on a later run.
    EXPECT_EQ(states(window), QList<int>{0});
    EXPECT_EQ(count("SELECT count(*) FROM aa_picfile WHERE username = 'PIC-1-a.png'"), "0");
    // A separator of a space is one: the name has none, so the whole stem is the key.
    answer.clear();
    choose(window, 2, QStringLiteral(" "), 1);
    run(window);
    EXPECT_TRUE(answer.texts().isEmpty());
    EXPECT_EQ(states(window), QList<int>{1});
    EXPECT_EQ(ownersOf("PIC-1-a.png").at(0).at(1), "PIC-1-a");
    // Imported rows stay through 删除 and 清空.
    window.findChild<QTableView *>(QStringLiteral("pictureGrid"))->selectRow(0);
    window.deleteCurrentRow();
    window.clearRows();
    EXPECT_EQ(window.rowModel()->rowCount(), 1);
}

TEST_F(PictureImportWindowTest, AnOperatorWithoutTheImportRightGetsFailedRows)
{
    // The login changes before the window is built. The mode stays at its default, the code, so
    // "PIC-1" would match and the refusal can't be due to the key.
    m_server.loginAs(2, QStringLiteral("张三"), QString());
    const QString file = m_files.write(QStringLiteral("PIC-1.png"), PngBytes(10, 10));
    PictureImportWindow window(attachments::ProductOwner);
    window.show();
    pick(window, {file});
    run(window);
    EXPECT_EQ(states(window), QList<int>{2});
    EXPECT_EQ(count("SELECT count(*) FROM aa_picfile WHERE username = 'PIC-1.png'"), "0");
}

} // namespace
} // namespace attachmentstest
