// The attachment editor against the reference server: files added, uploaded
// with their states, copies with files of their own, edits of existing rows.

#include "attachments/AttachmentEditor.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/CameraWindow.h"
#include "attachments/UploadRowModel.h"

#include "AttachmentServerHelpers.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "support/InProcessServer.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace attachmentstest {
namespace {

using attachments::AttachmentEditor;
using attachments::AttachmentOwner;
using attachments::UploadRowModel;

// The rows of the product the tests attach to (the demo company has pictures of its own).
const std::string kOwnRows = "referbilltype=0 AND refermasterid=1";

// A plain red picture, encoded in memory. The same size gives the same bytes on each call, so a
// test can compare a downloaded file with a fresh pngBytes(w, h) instead of keeping the original.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// googletest builds a new fixture for each test, so each starts with its own server and its own
// folder of files, and no rows are carried from one test to the next.
class AttachmentEditorTest : public ::testing::Test
{
protected:
    // Rows of the account set, read outside the server.
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        return QueryRows(m_server.accountDatabase(), sql);
    }
    // Saving goes on in a worker, so the row states and the database may be read only after
    // WaitForWorkers. A failed ASSERT leaves this helper, not the test that called it.
    void save(AttachmentEditor &editor)
    {
        editor.saveRows();
        ASSERT_TRUE(coreui::WaitForWorkers());
        EXPECT_FALSE(editor.isBusy());
    }
    // The upload state of each row in the model's order: 1 is a row the server holds, 0 a new row
    // that is not sent yet.
    QList<int> states(const AttachmentEditor &editor)
    {
        QList<int> out;
        for (const auto &row : editor.rowModel()->rows())
            out << row.upstatus;
        return out;
    }

    testsupport::InProcessServer m_server;
    testsupport::TempDir m_files;
    // Product 1 with detail 1, the same owner that kOwnRows selects in the database; the two have
    // to be changed together.
    const AttachmentOwner m_product{attachments::ProductOwner, 1, 1};
};

TEST_F(AttachmentEditorTest, PickedFilesAreUploadedOnceForTheWindowsOwner)
{
    const QString png = m_files.write(QStringLiteral("Front View.PNG"), pngBytes(300, 200));
    const QString txt = m_files.write(QStringLiteral("notes.txt"), "hello");
    // No stored row has a negative id, so this condition opens the editor empty and the row counts
    // below are those of the picked files alone.
    AttachmentEditor editor(m_product, AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
    editor.show();
    {
        // "gone.png" is never written to disk: three names are picked, but only the two files that
        // exist may become rows.
        coreui::ScopedOpenFilesAnswer files({png, txt, m_files.filePath(QStringLiteral("gone.png"))});
        editor.pickFiles();
    }
    ASSERT_EQ(editor.rowModel()->rowCount(), 2);
    save(editor);
    EXPECT_EQ(states(editor), (QList<int>{1, 1}));
    EXPECT_TRUE(editor.wasSaved());
    // The stored name comes last because it is made for the upload and can't be foretold; the
    // comparisons below cut it off with end() - 1 and check the eight columns before it.
    const auto stored = rows("SELECT referbilltype, refermasterid, referdetailid, username, filetype, filepath, "
                             "showflag, defaultflag, filename FROM aa_picfile WHERE " + kOwnRows + " ORDER BY picfileid");
    ASSERT_EQ(stored.size(), 2u);
    // The type is stored in lower case while the display name keeps its capitals. The picture has
    // showflag and defaultflag set, the text file after it has neither.
    EXPECT_EQ(std::vector<std::string>(stored[0].begin(), stored[0].end() - 1),
              (std::vector<std::string>{"0", "1", "1", "Front View.PNG", ".png", "Front View.PNG", "1", "1"}));
    EXPECT_EQ(std::vector<std::string>(stored[1].begin(), stored[1].end() - 1),
              (std::vector<std::string>{"0", "1", "1", "notes.txt", ".txt", "notes.txt", "0", "0"}));
    // The stored file is the picked one, and its small picture was made.
    core::HttpClient client;
    EXPECT_EQ(core::PostGetPictureFile(client, QString::fromStdString(stored[0][8])), pngBytes(300, 200));
    QImage small;
    ASSERT_TRUE(small.loadFromData(
        core::PostGetPictureFile(client, QStringLiteral("l_") + QString::fromStdString(stored[0][8]))));
    // The small picture is 256 wide with its proportions kept: 200 * 256 / 300 = 170.67, and the
    // fraction is dropped.
    EXPECT_EQ(small.size(), QSize(256, 170));
    // Saving again sends nothing: every row is uploaded.
    save(editor);
    // A row sent a second time would be inserted again and make this 3 or 4.
    EXPECT_EQ(rows("SELECT count(*) FROM aa_picfile WHERE " + kOwnRows)[0][0], "2");
}

// The camera folder keeps a picture until the server holds it: closing the
// editor removes the camera pictures it sent, and nothing else.
TEST_F(AttachmentEditorTest, ClosingRemovesTheSentCameraPicturesOnly)
{
    const QString cameraFolder = attachments::CameraWindow::cameraFolder();
    // Stops the test before it writes or deletes anything if the camera folder is not below the
    // test session's own program folder.
    ASSERT_TRUE(cameraFolder.startsWith(m_server.session()->AppDir));
    ASSERT_TRUE(QDir().mkpath(cameraFolder));
    const auto write = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(40, 30));
        return path;
    };
    // Three files for the two conditions of a removal: the first is in the camera folder and gets
    // sent, the second is in the folder but never picked, the third is sent but lies elsewhere.
    // Only the first meets both.
    const QString sent = write(QDir(cameraFolder).filePath(QStringLiteral("{A}.jpg")));
    const QString kept = write(QDir(cameraFolder).filePath(QStringLiteral("{B}.jpg")));
    const QString disk = m_files.write(QStringLiteral("photo.png"), pngBytes(40, 30));
    {
        AttachmentEditor editor(m_product, AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
        editor.show();
        coreui::ScopedOpenFilesAnswer files({sent, disk});
        editor.pickFiles();
        ASSERT_EQ(editor.rowModel()->rowCount(), 2);
        save(editor);
        EXPECT_EQ(states(editor), (QList<int>{1, 1}));
        EXPECT_TRUE(QFile::exists(sent)); // still open: nothing removed yet
        // Closing is what triggers the removal. The checks come after the block, when the editor
        // is destroyed as well and can hold no file open.
        editor.reject();
    }
    EXPECT_FALSE(QFile::exists(sent));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(disk));

    // By the rows: a sent picture that a pending row still names stays.
    const QString shared = write(QDir(cameraFolder).filePath(QStringLiteral("{C}.jpg")));
    // Two rows share one camera file, as a row and its copy do. State 1 alone would allow the
    // removal, but the row in state 2 still needs the file for its own upload; the third row is
    // sent but names a file outside the camera folder.
    attachments::AttachmentRow uploaded, pending, outside;
    uploaded.filepath = pending.filepath = shared;
    uploaded.upstatus = 1;
    pending.upstatus = 2;
    outside.filepath = disk;
    outside.upstatus = 1;
    attachments::RemoveSentCameraPictures({uploaded, pending, outside});
    EXPECT_TRUE(QFile::exists(shared));
    EXPECT_TRUE(QFile::exists(disk));
    // With the pending row out of the list nothing needs the file any more, and the same uploaded
    // row now lets it go.
    attachments::RemoveSentCameraPictures({uploaded});
    EXPECT_FALSE(QFile::exists(shared));
}

TEST_F(AttachmentEditorTest, ACopyHasItsOwnFileSoDeletingOneKeepsTheOther)
{
    const QString png = m_files.write(QStringLiteral("a.png"), pngBytes(20, 20));
    AttachmentEditor editor(m_product, AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
    editor.show();
    {
        coreui::ScopedOpenFilesAnswer files({png});
        editor.pickFiles();
    }
    // copyCurrentRow works on the grid's current row, so one has to be selected first.
    editor.findChild<QTableView *>(QStringLiteral("attachmentGrid"))->selectRow(0);
    editor.copyCurrentRow();
    ASSERT_EQ(editor.rowModel()->rowCount(), 2);
    save(editor);
    EXPECT_EQ(states(editor), (QList<int>{1, 1}));
    const auto stored = rows("SELECT picfileid, filename FROM aa_picfile WHERE " + kOwnRows + " ORDER BY picfileid");
    ASSERT_EQ(stored.size(), 2u);
    // The rest of the test depends on this: with one shared stored name, deleting the first row's
    // file would take the copy's file with it.
    ASSERT_NE(stored[0][1], stored[1][1]);
    core::HttpClient client;
    // Deletes the first row on the server directly, by its id and stored name, without going
    // through the editor.
    const auto answer = attachments::PostAttachmentFile(
        client, attachments::AttachmentDeleteBody(std::stoll(stored[0][0]), QString::fromStdString(stored[0][1])),
        false);
    EXPECT_TRUE(answer.accepted());
    EXPECT_EQ(core::PostGetPictureFile(client, QString::fromStdString(stored[1][1])), pngBytes(20, 20));
}

TEST_F(AttachmentEditorTest, RowsWithoutFilesStayPendingAndUploadedRowsCannotBeRemoved)
{
    // Answers Yes to each message box and records its text, so a row that survives a delete below
    // was kept by the editor and not by a declined question.
    coreui::ScopedMessageAnswer answer(QMessageBox::Yes);
    AttachmentEditor editor(m_product, AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
    editor.show();
    editor.saveRows();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("请选择图文！")});
    const QString a = m_files.write(QStringLiteral("a.txt"), "a");
    const QString b = m_files.write(QStringLiteral("b.txt"), "b");
    {
        coreui::ScopedOpenFilesAnswer files({a, b});
        editor.pickFiles();
    }
    // The file vanishes between picking and saving. Its row can't be uploaded and stays at 0,
    // while the other row of the same save still reaches 1.
    QFile::remove(b);
    save(editor);
    EXPECT_EQ(states(editor), (QList<int>{1, 0}));
    auto *grid = editor.findChild<QTableView *>(QStringLiteral("attachmentGrid"));
    grid->selectRow(0);
    // The selected row is already uploaded, so the command leaves both rows in place.
    editor.deleteCurrentRow();
    EXPECT_EQ(editor.rowModel()->rowCount(), 2);
    // Clearing drops just the row that was not sent: of the states {1, 0} the 1 remains.
    editor.clearRows();
    ASSERT_EQ(editor.rowModel()->rowCount(), 1);
    EXPECT_EQ(editor.rowModel()->row(0).upstatus, 1);
}

TEST_F(AttachmentEditorTest, EditModeUpdatesTheLoadedRowsWithQuotesKept)
{
    const QString a = m_files.write(QStringLiteral("a.txt"), "a");
    const QString b = m_files.write(QStringLiteral("b.txt"), "b");
    {
        // A first editor stores the two rows and is gone before the second opens, so what the
        // second shows can only come from the server.
        AttachmentEditor add(m_product, AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
        add.show();
        coreui::ScopedOpenFilesAnswer files({a, b});
        add.pickFiles();
        save(add);
    }
    const auto ids = rows("SELECT picfileid FROM aa_picfile WHERE " + kOwnRows + " ORDER BY picfileid");
    ASSERT_EQ(ids.size(), 2u);
    AttachmentEditor editor(m_product, AttachmentEditor::EditMode,
                            QStringLiteral(" picfileid=") + QString::fromStdString(ids[0][0]) +
                                QStringLiteral(" or picfileid=") + QString::fromStdString(ids[1][0]));
    editor.show();
    // In edit mode the rows are fetched by a worker once the window is shown; the model may not
    // hold them before this wait.
    ASSERT_TRUE(coreui::WaitForWorkers());
    EXPECT_FALSE(editor.findChild<QPushButton *>(QStringLiteral("pickFilesButton"))->isVisible());
    UploadRowModel *model = editor.rowModel();
    ASSERT_EQ(model->rowCount(), 2);
    // The edits use the roles a grid uses, EditRole for typed text and CheckStateRole for the
    // tick. The two apostrophes would end an SQL text early if they were not escaped on the way.
    model->setData(model->index(0, UploadRowModel::RemarkColumn), QStringLiteral("O'Neil's"), Qt::EditRole);
    model->setData(model->index(1, UploadRowModel::SecretColumn), Qt::Checked, Qt::CheckStateRole);
    save(editor);
    EXPECT_EQ(states(editor), (QList<int>{1, 1}));
    // Each row has only its own change: the remark arrives with single apostrophes and leaves bm
    // at 0, the tick sets bm to 1 and leaves the remark empty.
    EXPECT_EQ(rows("SELECT remark, bm FROM aa_picfile WHERE " + kOwnRows + " ORDER BY picfileid"),
              (std::vector<std::vector<std::string>>{{"O'Neil's", "0"}, {"", "1"}}));
}

} // namespace
} // namespace attachmentstest
