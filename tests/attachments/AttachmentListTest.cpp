// The attachment list against the reference server: registration, the
// thumbnails (a failed one keeps its place), routing by type, rights and
// deletes that remove only what the server deleted.

#include "AttachmentServerHelpers.h"

#include "attachments/AttachmentList.h"
#include "attachments/PdfViewer.h"

#include "core/Rights.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace attachmentstest {
namespace {

using attachments::AttachmentCommand;
using attachments::AttachmentList;

// The program folder ships an icon per document type: each kind of document
// its own picture, ".ini" the text icon, and ".new.png" for a type without one.
TEST(AttachmentFileTypes, EachTypeShowsItsOwnIcon)
{
    // The icons are looked up below the session's AppDir, so it has to point at the real program
    // folder before the first picture is asked for.
    testsupport::ScopedSession session;
    session->AppDir = QStringLiteral(RECEIPT_APP_DIR);
    // The null check matters for the comparisons that follow: two null images are equal, so two
    // missing icons would otherwise pass as the same picture.
    const auto picture = [](const char *type) {
        const QImage icon = attachments::FileTypeIcon(QString::fromLatin1(type));
        EXPECT_FALSE(icon.isNull()) << type;
        return icon;
    };
    // Same kind, same picture; the letter case of the type does not matter.
    const struct {
        const char *type;
        const char *sameAs;
    } kinds[] = {{".DOCX", ".doc"}, {".xlsx", ".xls"}, {".pptx", ".ppt"}, {".ini", ".txt"},
                 {".jpeg", ".jpg"}, {".rar", ".rar"}, {".zip", ".zip"}, {".mp4", ".avi"}};
    // QImage compares by content, so two icon files with the same pixels count as the same
    // picture. A type paired with itself, such as ".rar", only shows that its icon exists.
    for (const auto &k : kinds)
        EXPECT_EQ(picture(k.type), picture(k.sameAs)) << k.type;
    // Different kinds, different pictures; an unknown type the ".new" one.
    const char *distinct[] = {".pdf", ".doc", ".xls", ".ppt", ".txt", ".jpg", ".zip", ".mp3", ".mp4", ".html", ".new"};
    // j starts after i, so each pair is compared once: 11 types make 55 pairs.
    for (std::size_t i = 0; i < std::size(distinct); ++i)
        for (std::size_t j = i + 1; j < std::size(distinct); ++j)
            EXPECT_NE(picture(distinct[i]), picture(distinct[j])) << distinct[i] << ' ' << distinct[j];
    EXPECT_EQ(picture(".abc"), picture(".new"));
    // Without the folder there is no picture at all.
    session->AppDir = QDir::tempPath() + QStringLiteral("/no-such-program-folder");
    EXPECT_TRUE(attachments::FileTypeIcon(QStringLiteral(".pdf")).isNull());
}

TEST(AttachmentRights, EachCommandHasItsRightByOwnerKind)
{
    struct Case { AttachmentCommand command; int kind; const char *right; };
    // Kind 0 is a product and kind 1 a staff member. The codes of both end alike, 03 for add, 04
    // for edit, 05 for delete and 10 for export, after 01010 or 01004. Any other kind, tried here
    // with 2 and -1, gives an empty text, which means that no right exists for it.
    const Case cases[] = {
        {AttachmentCommand::Add, 0, "0101003"},    {AttachmentCommand::Add, 1, "0100403"},
        {AttachmentCommand::Edit, 0, "0101004"},   {AttachmentCommand::Edit, 1, "0100404"},
        {AttachmentCommand::Delete, 0, "0101005"}, {AttachmentCommand::Delete, 1, "0100405"},
        {AttachmentCommand::Export, 0, "0101010"}, {AttachmentCommand::Export, 1, "0100410"},
        {AttachmentCommand::Add, 2, ""},           {AttachmentCommand::Export, -1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attachments::AttachmentCommandRight(c.command, c.kind), QString::fromLatin1(c.right))
            << int(c.command) << " " << c.kind;
    // The file name is the type in lower case plus ".png"; ".ini" is mapped to the text icon by
    // name. ".docx" keeps a name of its own although its picture equals that of ".doc".
    EXPECT_EQ(attachments::FileTypeIconName(QStringLiteral(".INI")), QStringLiteral(".txt.png"));
    EXPECT_EQ(attachments::FileTypeIconName(QStringLiteral(".DOCX")), QStringLiteral(".docx.png"));
}

// Runs the list against a server of its own for each test. The tests put attachments on the server
// first, then build a list and load it, because the list reads its rows when it is shown.
class AttachmentListTest : public ::testing::Test
{
protected:
    // Showing the list starts the load. The workers have to finish first, and processEvents then
    // delivers what they queued for the window; only after both are the rows and thumbnails
    // complete.
    void load(AttachmentList &list)
    {
        list.show();
        ASSERT_TRUE(coreui::WaitForWorkers());
        QCoreApplication::processEvents();
        EXPECT_FALSE(list.isLoading());
    }
    QStringList itemTexts(const AttachmentList &list)
    {
        QStringList out;
        for (int i = 0; i < list.thumbnails()->count(); ++i)
            out << list.thumbnails()->item(i)->text();
        return out;
    }
    // The server keeps attachments in files/attach beside the account database. With this path a
    // test can remove a stored file behind the server's back or check that a delete reached the
    // disk.
    QString storeFile(const QString &name)
    {
        return QFileInfo(QString::fromStdString(m_server.accountDatabase())).dir().filePath(QStringLiteral("files/attach/") + name);
    }

    testsupport::InProcessServer m_server;
};

TEST_F(AttachmentListTest, RegisteredSoThatOpenPicFilesOpensTheList)
{
    attachments::RegisterAttachmentWindows();
    // OpenPicFiles finds the list through this registry name, so the registration has to have run
    // before it is used.
    EXPECT_TRUE(coreui::FactoryRegistry::has(QString::fromLatin1(coreui::factory::AttachmentList)));
    // The caption names whose attachments these are.
    AttachmentList list(attachments::ProductOwner, 1, 1);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("图文管理"));
    list.setOwnerName(QStringLiteral("CP00001 物业管理费"));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("图文管理 - CP00001 物业管理费"));
}

TEST_F(AttachmentListTest, AFailedThumbnailKeepsItsPlaceAndConfidentialRowsNeedTheirRight)
{
    // Four attachments of product 1 and one of product 2, which must not show up in the list. The
    // last argument of "secret.png" marks it confidential.
    auto picture = UploadAttachment(PngBytes(400, 100), QStringLiteral("first.png"));
    auto broken = UploadAttachment(PngBytes(10, 10), QStringLiteral("broken.png"));
    auto notes = UploadAttachment("n", QStringLiteral("notes.txt"));
    auto secret = UploadAttachment(PngBytes(10, 10), QStringLiteral("secret.png"), 1, true);
    UploadAttachment(PngBytes(10, 10), QStringLiteral("other product.png"), 2);
    // Only the small picture is removed, stored under the file's name with "l_" in front. The row
    // and the full picture stay, so the list gets a row whose thumbnail can't be loaded.
    ASSERT_TRUE(QFile::remove(storeFile(QStringLiteral("l_") + broken.filename)));
    {
        AttachmentList list(attachments::ProductOwner, 1, 1);
        load(list);
        EXPECT_EQ(list.listCondition(), QStringLiteral("referbilltype=0 and refermasterid=1 and referdetailid=1"));
        // The texts come in upload order, and "broken.png" still has second place: a failed
        // thumbnail must not shift the items after it, or they would no longer match their rows.
        EXPECT_EQ(itemTexts(list), (QStringList{QStringLiteral("first.png\n "), QStringLiteral("broken.png\n "),
                                                QStringLiteral("notes.txt\n "), QStringLiteral("secret.png\n ")}));
        // 400 x 100 is scaled to a width of 256, which makes the height 100 * 256 / 400 = 64.
        EXPECT_EQ(list.thumbnails()->item(0)->icon().availableSizes().value(0), QSize(256, 64));
        // The total counts rows, not loaded pictures, so the broken one and the text file are
        // included. The first item is current after a load.
        EXPECT_EQ(list.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("总数：4"));
        EXPECT_EQ(list.findChild<QLabel *>(QStringLiteral("currentLabel"))->text(), QStringLiteral("当前：1"));
    }
    // This operator holds the viewing right 0101002 but not 0102302, the one for confidential
    // rows. The filter is part of the condition sent to the server, so "secret.png" is left out of
    // the answer: 3 rows instead of 4.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0101002"));
    AttachmentList list(attachments::ProductOwner, 1, 1);
    load(list);
    EXPECT_TRUE(list.listCondition().endsWith(QStringLiteral(" and bm=0")));
    EXPECT_EQ(list.rows().size(), 3);
}

TEST_F(AttachmentListTest, DeleteRemovesOnlyWhatTheServerDeletedThenReloads)
{
    auto a = UploadAttachment("a", QStringLiteral("a.txt"));
    auto b = UploadAttachment("b", QStringLiteral("b.txt"));
    auto c = UploadAttachment("c", QStringLiteral("c.txt"));
    AttachmentList list(attachments::ProductOwner, 1, 1);
    load(list);
    ASSERT_EQ(list.thumbnails()->count(), 3);
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    // With nothing ticked both commands stop at the same notice, before any question or request.
    list.deleteChecked();
    list.editChecked();
    EXPECT_EQ(answer.texts(), (QStringList{QStringLiteral("请选勾选！"), QStringLiteral("请选勾选！")}));
    answer.clear();
    // b is gone from the server by another way: its delete is refused.
    {
        core::HttpClient client;
        // The loaded list doesn't know of this and still shows b, so the delete below asks for a
        // row the server no longer has.
        ASSERT_TRUE(attachments::PostAttachmentFile(client, attachments::AttachmentDeleteBody(b.picfileid, b.filename), false)
                        .accepted());
    }
    list.setAllChecked(true);
    list.deleteChecked();
    ASSERT_TRUE(coreui::WaitForWorkers());
    QCoreApplication::processEvents();
    // One question covers all three rows, and the refusal for b is reported once. It doesn't end
    // the run: c, which comes after b, is deleted too.
    EXPECT_EQ(answer.texts(), (QStringList{QStringLiteral("是否确定删除勾选的3条记录？"), QStringLiteral("图文不存在或已被删除！")}));
    // The server deleted only a and c in this run; b leaves the list because the reload no longer
    // finds it.
    EXPECT_EQ(list.rows().size(), 0);
    EXPECT_EQ(list.thumbnails()->count(), 0);
    // The stored files have to go with their rows, or they would stay behind with nothing that
    // names them.
    EXPECT_FALSE(QFile::exists(storeFile(a.filename)));
    EXPECT_FALSE(QFile::exists(storeFile(c.filename)));
}

TEST_F(AttachmentListTest, CommandsNeedTheirRightsAndAnUnknownOwnerKindIsRefused)
{
    // 0101002 is enough to load the product list but belongs to none of its commands.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0101002"));
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    AttachmentList list(attachments::ProductOwner, 1, 1);
    load(list);
    list.addAttachments();
    // Nothing is ticked here, yet the message is about the right and not the missing tick: the
    // right is checked first.
    list.deleteChecked();
    const QString prefix = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->产品图文中添加【");
    EXPECT_EQ(answer.texts(), (QStringList{prefix + QStringLiteral("新增】权限！"), prefix + QStringLiteral("删除】权限！")}));
    answer.clear();
    // An administrator is refused as well: owner kind 2 has no right code, so there is nothing
    // that could allow the command.
    m_server.loginAs(1, QStringLiteral("管理员"), QStringLiteral("管理员权限"));
    AttachmentList odd(2, 1, 1);
    load(odd);
    odd.addAttachments();
    EXPECT_EQ(answer.texts().size(), 1);
    EXPECT_TRUE(answer.texts().value(0).startsWith(QStringLiteral("操作被阻止！")));
    // The shared opener refuses the kind before any window opens.
    answer.clear();
    coreui::OpenPicFiles(2, 1, 1);
    EXPECT_EQ(answer.texts().size(), 0);
}

// The list's commands of both owner kinds against their rights, and the
// confidential rows that only the holder of "0102302" is sent.
TEST_F(AttachmentListTest, EachCommandOfEitherOwnerNeedsItsOwnRight)
{
    UploadAttachment("p", QStringLiteral("product.txt"));
    UploadAttachment("s", QStringLiteral("staff.txt"), 2, false, attachments::StaffOwner);
    AttachmentList products(attachments::ProductOwner, 1, 1);
    load(products);
    AttachmentList staff(attachments::StaffOwner, 2, 2);
    load(staff);
    // Edit and delete need a row to tick. With an empty list they would stop at the notice about
    // ticks and prove nothing about rights.
    ASSERT_EQ(products.thumbnails()->count(), 1);
    ASSERT_EQ(staff.thumbnails()->count(), 1);
    // Returns the action to run later. It ticks all rows each time, so that a missing tick can't
    // be taken for a missing right, and it holds the list by reference, so the list has to outlive
    // the table.
    const auto edit = [](AttachmentList &list) {
        return [&list] {
            list.setAllChecked(true);
            list.editChecked();
        };
    };
    const auto remove = [](AttachmentList &list) {
        return [&list] {
            list.setAllChecked(true);
            list.deleteChecked();
        };
    };
    // Each entry pairs a command with the one right it needs and with the page and command names
    // of the refusal message. The codes are those that AttachmentCommandRight gives for owner
    // kinds 0 and 1.
    const QList<testsupport::CommandRight> table = {
        {"产品图文 新增", "0101003", u"产品图文", u"新增", [&] { products.addAttachments(); }},
        {"产品图文 修改", "0101004", u"产品图文", u"修改", edit(products)},
        {"产品图文 删除", "0101005", u"产品图文", u"删除", remove(products)},
        {"产品图文 导出", "0101010", u"产品图文", u"导出", [&] { products.exportSelected(); }},
        {"员工图文 新增", "0100403", u"员工图文", u"新增", [&] { staff.addAttachments(); }},
        {"员工图文 修改", "0100404", u"员工图文", u"修改", edit(staff)},
        {"员工图文 删除", "0100405", u"员工图文", u"删除", remove(staff)},
        {"员工图文 导出", "0100410", u"员工图文", u"导出", [&] { staff.exportSelected(); }},
    };
    // The two extra codes are the viewing rights of the product and the staff list; no command in
    // the table depends on them.
    testsupport::ExpectEachCommandNeedsItsRight(table, {QStringLiteral("0101002"), QStringLiteral("0100402")},
                                                core::kMasterDataMenuPath);
}

TEST_F(AttachmentListTest, ConfidentialRowsAreListedOnlyWithTheirRight)
{
    UploadAttachment("p", QStringLiteral("open.txt"));
    UploadAttachment("p", QStringLiteral("secret.txt"), 1, true);
    UploadAttachment("s", QStringLiteral("open staff.txt"), 2, false, attachments::StaffOwner);
    UploadAttachment("s", QStringLiteral("secret staff.txt"), 2, true, attachments::StaffOwner);
    // All rights of both lists except 0102302, to show that no number of other rights opens the
    // confidential rows.
    const QString every = QStringLiteral("0101002,0101003,0101004,0101005,0101010,0100402,0100403,0100404,0100405,0100410");
    const struct {
        int owner;
        const char *rights;
        QStringList listed;
    } cases[] = {
        {attachments::ProductOwner, "0101002,0102302", {QStringLiteral("open.txt"), QStringLiteral("secret.txt")}},
        {attachments::ProductOwner, "", {QStringLiteral("open.txt")}},
        {attachments::StaffOwner, "0100402,0102302", {QStringLiteral("open staff.txt"), QStringLiteral("secret staff.txt")}},
        {attachments::StaffOwner, "", {QStringLiteral("open staff.txt")}},
    };
    for (const auto &c : cases) {
        // An empty text: every right of the lists but the confidential one.
        const QString rights = *c.rights ? QString::fromLatin1(c.rights) : every;
        SCOPED_TRACE(std::to_string(c.owner) + " " + rights.toStdString());
        // The rights are set in the session before the list is built, since the list's condition
        // depends on them. A new list for each case keeps rows of the case before out of the
        // result.
        m_server.session()->rightname = QStringLiteral("收款员");
        m_server.session()->rightdetail = rights;
        // These ids match the uploads above: the product files belong to 1, the staff files to 2.
        const int id = c.owner == attachments::ProductOwner ? 1 : 2;
        AttachmentList list(c.owner, id, id);
        load(list);
        QStringList listed;
        for (const attachments::AttachmentRow &row : list.rows())
            listed << row.username;
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(AttachmentListTest, ADocumentIsDownloadedUnderItsDisplayName)
{
    // The display name differs from the stored name, and the chosen target "saved.docx" differs
    // from both, so the checks can tell which name was used where.
    auto doc = UploadAttachment("report text", QStringLiteral("季度报告.docx"));
    AttachmentList list(attachments::ProductOwner, 1, 1);
    load(list);
    testsupport::TempDir out;
    const QString target = out.filePath(QStringLiteral("saved.docx"));
    coreui::ScopedSaveFileAnswer save(target, 0);
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    // A .docx has no viewer in the program: opening it asks first, then proposes a file name and
    // downloads in a worker, so the target is complete only after the wait.
    list.openItem(list.thumbnails()->item(0));
    ASSERT_TRUE(coreui::WaitForWorkers());
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("该文档需下载后浏览，是否继续？")});
    EXPECT_EQ(save.proposedNames(), QStringList{QStringLiteral("季度报告.docx")});
    EXPECT_EQ(testsupport::TempDir::read(target), QByteArray("report text"));
}

// A two-page A5 document built in memory. The page size is set before the painter starts, because
// later it would apply only from the next page. painter.end() completes the PDF and has to come
// before the bytes are returned.
QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("收款收据"));
    writer.newPage();
    painter.drawText(100, 100, QStringLiteral("第二页"));
    painter.end();
    return bytes;
}

TEST_F(AttachmentListTest, APdfIsReadFromMemoryAtFullSize)
{
    const auto row = UploadAttachment(pdfBytes(), QStringLiteral("receipt.pdf"));
    // The program folder's entries before the viewer opens. The same listing at the end shows that
    // neither the load nor the reload left a file there.
    const QStringList before = QDir(m_server.session()->AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    attachments::PdfViewer viewer(row);
    // Two waits in a row: the download runs in a worker, and the document may still be loading
    // when that is done. qWait keeps the event loop running meanwhile, and 10 seconds is the
    // limit, so a document that never gets ready fails the test instead of hanging it.
    const auto waitReady = [&] {
        ASSERT_TRUE(coreui::WaitForWorkers());
        QElapsedTimer waited;
        waited.start();
        while (viewer.document()->status() != QPdfDocument::Status::Ready && waited.elapsed() < 10000)
            QTest::qWait(10);
        ASSERT_EQ(viewer.document()->status(), QPdfDocument::Status::Ready);
    };
    viewer.show();
    waitReady();
    EXPECT_EQ(viewer.document()->pageCount(), 2);
    // Full size means a custom zoom of 1.0. A mode that fits the page to the window would make the
    // scale depend on the window's size.
    EXPECT_EQ(viewer.view()->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(viewer.view()->zoomFactor(), 1.0);
    // 刷新 empties the viewer and loads the file again.
    viewer.reload();
    // Checked before any wait: if the old document were still Ready here, waitReady could return
    // on it and the page count would say nothing about the second load.
    EXPECT_NE(viewer.document()->status(), QPdfDocument::Status::Ready);
    waitReady();
    EXPECT_EQ(viewer.document()->pageCount(), 2);
    EXPECT_EQ(QDir(m_server.session()->AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // A file the server does not have leaves the viewer empty, without a message.
    coreui::ScopedMessageAnswer answer;
    // The same row with a newly made stored name that was never uploaded, so the server has no
    // file for it.
    attachments::AttachmentRow missing = row;
    missing.filename = attachments::NewStoredFileName(QStringLiteral(".pdf"));
    attachments::PdfViewer empty(missing);
    empty.show();
    ASSERT_TRUE(coreui::WaitForWorkers());
    // The failed download ends quietly: the worker finishes, the document has no pages and no
    // message box was recorded.
    EXPECT_EQ(empty.document()->pageCount(), 0);
    EXPECT_TRUE(answer.texts().isEmpty());
}

} // namespace
} // namespace attachmentstest
