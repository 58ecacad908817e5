// The picture viewer against the reference server: four ranges joined into
// the original file, navigation, rotation, export by right, and a window
// closed while its transfers run.

#include "AttachmentServerHelpers.h"

#include "attachments/PictureViewer.h"
#include "attachments/RangedDownload.h"

#include "core/ClientSession.h"

#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "support/InProcessServer.h"
#include "support/RecordingHttpServer.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

namespace attachmentstest {
namespace {

using attachments::AttachmentRow;
using attachments::PictureViewer;

// Covers the download that fetches a file as four ranges of its Base64 text, and the viewer that
// shows the result. Files are uploaded to an in-process server and must come back as the same
// bytes, or in the viewer as a picture of the right size. Loading runs on workers, so the tests
// wait for these and then let the event loop deliver results before they look at the viewer. One
// test routes the client through a relay that damages chosen replies; the last closes the viewer
// in mid-transfer and waits until no transfer is left.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// A picture of random pixels: its PNG does not compress, so each range of its
// Base64 text is long and holds every kind of letter.
QByteArray NoisyPngBytes(int w, int h)
{
    // The fixed seed gives the same picture on each run. The OR in the loop sets the top byte of
    // each pixel to 0xFF, the value Format_RGB32 expects there.
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator generator(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, generator.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before save(), which then fills the byte array through
    // it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(RangedDownload, TheFourRangesJoinToTheOriginalFile)
{
    testsupport::InProcessServer server;
    // The small sizes cover the padding and texts too short to split well: 1 byte gives 4
    // characters ending in "==", 2 bytes give 4 ending in "=", and 5 bytes give 8. The large one,
    // 300001, leaves a remainder of 1 after division by 3 and gives 400004 characters.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(300001)}) {
        const QByteArray bytes = randomBytes(size);
        const AttachmentRow row = UploadAttachment(bytes, QStringLiteral("data.bin"));
        ASSERT_GT(row.picfileid, 0);
        // Progress comes on each range's own thread.
        std::mutex rangesMutex;
        std::set<int> ranges;
        attachments::RangedDownloadCallbacks callbacks;
        // The callback captures the set and the mutex by reference, so both must outlive the
        // download. The set is read without the lock only after RunRangedDownload has returned.
        callbacks.progress = [&](int range, qint64) {
            const std::lock_guard<std::mutex> lock(rangesMutex);
            ranges.insert(range);
        };
        const auto result = attachments::RunRangedDownload(row.filename, std::make_shared<std::atomic<bool>>(false),
                                                           callbacks);
        EXPECT_EQ(result.textSize, bytes.toBase64().size()) << size;
        // An empty file counts as not complete, although its text size and its bytes both match.
        EXPECT_EQ(result.complete, size > 0) << size;
        EXPECT_EQ(result.bytes, bytes) << size;
        // A text of a few characters need not bring progress from each range, so that is required
        // of the large file only.
        if (size > 1000) {
            EXPECT_EQ(ranges, (std::set<int>{0, 1, 2, 3})) << size;
        }
    }
    // A file the server does not have: no length, nothing decoded.
    const auto none = attachments::RunRangedDownload(attachments::NewStoredFileName(QStringLiteral(".png")),
                                                     std::make_shared<std::atomic<bool>>(false), {});
    EXPECT_EQ(none.textSize, 0);
    EXPECT_FALSE(none.complete);
}

class PictureViewerTest : public ::testing::Test
{
protected:
    // Finished workers may have left results queued for the window's thread. The event loop has to
    // run after the wait and before the check, or the viewer might still look busy.
    void waitIdle(PictureViewer &viewer)
    {
        ASSERT_TRUE(coreui::WaitForWorkers());
        QCoreApplication::processEvents();
        EXPECT_TRUE(viewer.isIdle());
    }
    // The flags come in the order first, previous, next, last, so {false, false, true, true} means
    // the first of several pictures.
    std::vector<bool> navigation(PictureViewer &viewer)
    {
        std::vector<bool> out;
        for (const char *name : {"firstButton", "previousButton", "nextButton", "lastButton"})
            out.push_back(viewer.findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled());
        return out;
    }

    testsupport::InProcessServer m_server;
};

TEST_F(PictureViewerTest, PagesThroughThePicturesOnlyWithButtonsByPosition)
{
    QList<AttachmentRow> rows;
    // Picture i is 20 + i pixels wide, so the width of the shown image tells which one it is.
    for (int i = 0; i < 5; ++i)
        rows << UploadAttachment(PngBytes(20 + i, 10), QStringLiteral("p%1.png").arg(i));
    AttachmentRow document = UploadAttachment("text", QStringLiteral("notes.txt"));
    AttachmentRow psd = UploadAttachment("not really", QStringLiteral("layers.PSD"));
    // After both inserts the list is p0, p1, notes.txt, p2, layers.PSD, p3, p4. Index 3 is
    // therefore p2, the third picture once the text file is left out, with a width of 22.
    rows.insert(2, document);
    rows.insert(4, psd);
    PictureViewer viewer(attachments::ProductOwner, rows, rows.at(3).picfileid); // the third picture
    viewer.show();
    waitIdle(viewer);
    EXPECT_EQ(viewer.pictureCount(), 6); // five pictures and the .PSD file
    EXPECT_EQ(viewer.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("总张数：6"));
    EXPECT_EQ(viewer.findChild<QLabel *>(QStringLiteral("positionLabel"))->text(), QStringLiteral("当前张：3"));
    EXPECT_EQ(viewer.shownImage().width(), 22);
    EXPECT_EQ(navigation(viewer), (std::vector<bool>{true, true, true, true}));
    viewer.showFirst();
    waitIdle(viewer);
    EXPECT_EQ(navigation(viewer), (std::vector<bool>{false, false, true, true}));
    // Left on the first picture does nothing.
    QTest::keyClick(&viewer, Qt::Key_Left);
    waitIdle(viewer);
    EXPECT_EQ(viewer.pictureNo(), 1);
    QTest::keyClick(&viewer, Qt::Key_Right);
    waitIdle(viewer);
    EXPECT_EQ(viewer.pictureNo(), 2);
    viewer.showNext(); // the .PSD file is no picture Qt reads: "加载失败", nothing shown
    waitIdle(viewer);
    EXPECT_EQ(viewer.pictureNo(), 3);
    // From place 3 this step reaches the .PSD file at place 4. It keeps its place in the count
    // though it has no image to show.
    viewer.showNext();
    waitIdle(viewer);
    EXPECT_EQ(viewer.pictureNo(), 4);
    EXPECT_TRUE(viewer.shownImage().isNull());
    viewer.showLast();
    waitIdle(viewer);
    EXPECT_EQ(navigation(viewer), (std::vector<bool>{true, true, false, false}));
    // The last picture is p4, 24 pixels wide.
    EXPECT_EQ(viewer.shownImage().width(), 24);

    // The text file is left out, so the one picture is both first and last and none of the four
    // buttons is enabled.
    PictureViewer single(attachments::ProductOwner, {rows.at(0), document}, rows.at(0).picfileid);
    single.show();
    waitIdle(single);
    EXPECT_EQ(navigation(single), (std::vector<bool>{false, false, false, false}));
}

TEST_F(PictureViewerTest, RotatesTheShownPictureAndExportsItByRight)
{
    const AttachmentRow row = UploadAttachment(PngBytes(30, 10), QStringLiteral("wide.png"));
    PictureViewer viewer(attachments::ProductOwner, {row}, row.picfileid);
    viewer.show();
    waitIdle(viewer);
    const QImage original = viewer.shownImage();
    ASSERT_EQ(original.size(), QSize(30, 10));
    QTest::keyClick(&viewer, Qt::Key_Up);
    EXPECT_EQ(viewer.shownImage().size(), QSize(10, 30));
    // A turn to the left takes the top left pixel to the bottom left, (0, 29) in an image 10 wide
    // and 30 high. A turn to the right would take it to (9, 0), so the size alone would not tell
    // the two apart.
    EXPECT_EQ(viewer.shownImage().pixel(0, 29), qRgb(1, 2, 3)); // turned left
    QTest::keyClick(&viewer, Qt::Key_Down);
    EXPECT_EQ(viewer.shownImage(), original);

    testsupport::TempDir out;
    const QString target = out.filePath(QStringLiteral("out.png"));
    coreui::ScopedSaveFileAnswer save(target, 0);
    coreui::ScopedMessageAnswer answer;
    // The operator changes while the viewer is already open, so the right has to be looked up at
    // the export itself and not when the window is built.
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0100410"));
    viewer.exportPicture();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->产品图文中添加【导出】权限！")});
    EXPECT_FALSE(QFile::exists(target));
    m_server.loginAs(2, QStringLiteral("张三"), QString(), QStringLiteral("0101010"));
    // Turned before the export, so the size of the written file shows that the picture goes out as
    // displayed, 10 x 30, and not as stored.
    QTest::keyClick(&viewer, Qt::Key_Up);
    viewer.exportPicture();
    EXPECT_EQ(QImage(target).size(), QSize(10, 30));
}

// Whether the view says "加载失败" in place of a picture.
bool ShowsLoadFailure(const PictureViewer &viewer)
{
    const auto *view = viewer.findChild<QGraphicsView *>();
    // Without a view or a scene there is no text to be seen, so the answer is no.
    if (!view || !view->scene())
        return false;
    // The text item may be in the scene but hidden, so its words alone are not enough; it must be
    // visible too.
    for (const QGraphicsItem *item : view->scene()->items())
        if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item))
            if (text->isVisible() && text->toPlainText() == QStringLiteral("加载失败"))
                return true;
    return false;
}

// Each of the four ranges in turn fails or comes back short through a relay
// in front of the server: the viewer says "加载失败" and shows no picture,
// never a picture decoded from a broken text. So it is on both ways of
// reading the replies: read in place as they arrive, and, for replies laid
// out otherwise (slashes escaped, lines broken), fetched again and read whole;
// there the range fails only on that second fetch.
TEST_F(PictureViewerTest, ARangeThatFailsOrComesBackShortShowsLoadFailure)
{
    const QByteArray png = NoisyPngBytes(60, 40);
    const AttachmentRow row = UploadAttachment(png, QStringLiteral("cut.png"));
    ASSERT_GT(row.picfileid, 0);
    // The ranges cover the Base64 text, not the bytes of the file, so they are worked out from the
    // encoded size, as in the download.
    const auto ranges = attachments::SplitDownloadRanges(png.toBase64().size());
    // The relay knows a range by its start position. With equal starts, one cut would hit two
    // ranges.
    ASSERT_GT(ranges[1].start, ranges[0].start);
    for (const auto &range : ranges) // every range has a slash to escape
        ASSERT_TRUE(png.toBase64().mid(range.start, range.end - range.start).contains('/'));

    enum class Cut { None, ServerError, DroppedConnection, Refused, Short };
    enum class Layout { Plain, EscapedSlashes, BrokenLines };
    // Shared between the test and the relay's handler and touched only under the mutex. A start of
    // -1 matches no request, so no range is cut until a case sets one.
    struct Current
    {
        Layout layout = Layout::Plain;
        Cut cut = Cut::None;
        qint64 start = -1;
        int fetches = 0; // requests for the cut range so far
    };
    // The handler holds its own shared pointers, so the state and its lock last as long as the
    // handler does.
    auto current = std::make_shared<Current>();
    auto guard = std::make_shared<std::mutex>();
    testsupport::RecordingHttpServer relay;
    // The port of the real server is read here, before the session is pointed at the relay further
    // down. The other way round, the relay would forward to itself.
    testsupport::RelayTo(relay, QUrl(core::Session().BaseUrl).port(),
                         [current, guard](const testsupport::RecordedRequest &request, testsupport::ScriptedReply &reply) {
                             if (request.Path.find("AA_GetFile_Thread") == std::string::npos)
                                 return;
                             // Exceptions are off for this parse: a body that is not JSON gives a
                             // discarded value, which fails the is_object() test, and the reply
                             // passes unchanged.
                             const auto body = nlohmann::json::parse(request.Body, nullptr, false);
                             // Only requests for a piece of the text are changed. A missing
                             // startpos reads as null, which is no number, so such a request
                             // passes as well.
                             if (!body.is_object() || body.value("getflag", std::string()) != "1" ||
                                 !body["startpos"].is_number())
                                 return;
                             const std::lock_guard<std::mutex> lock(*guard);
                             const Layout layout = current->layout;
                             if (layout == Layout::EscapedSlashes) {
                                 // In JSON "\/" and "/" mean the same character. The content stays
                                 // equal while the bytes on the wire differ, which is what reading
                                 // in place can't take.
                                 std::string escaped;
                                 for (const char c : reply.Body) {
                                     if (c == '/')
                                         escaped += '\\';
                                     escaped += c;
                                 }
                                 reply.Body = escaped;
                             } else if (layout == Layout::BrokenLines) {
                                 // An indent of 1 makes dump() put each member on a line of its
                                 // own, again without changing any value.
                                 reply.Body = nlohmann::json::parse(reply.Body).dump(1);
                             }
                             // The layout above applies to the replies of all ranges; the cut
                             // below only to the range whose start was chosen.
                             if (body["startpos"].get<qint64>() != current->start)
                                 return;
                             // Replies laid out otherwise fail on the fetch that reads them whole.
                             if (++current->fetches == 1 && layout != Layout::Plain)
                                 return;
                             // In the plain layout the first fetch of the range gets here. In the
                             // other two it is the second, as the first has just been let through.
                             switch (current->cut) {
                             case Cut::None:
                                 break;
                             case Cut::ServerError:
                                 reply = testsupport::ScriptedReply::Raw("", 500);
                                 break;
                             case Cut::DroppedConnection:
                                 // The body is left intact and the connection closes before all of
                                 // it is sent, unlike the HTTP error, which has an empty body.
                                 reply.CloseEarly = true;
                                 break;
                             case Cut::Refused:
                                 reply = testsupport::ScriptedReply::Envelope({{"msg", "读取失败"}});
                                 break;
                             // One character less makes the text length no longer a multiple of 4
                             // once the ranges are joined. The reply is still well-formed JSON
                             // without any error message, so only the length of the text gives it
                             // away. dump() writes slashes bare, so in the escaped layout this
                             // second reply goes out with plain slashes.
                             case Cut::Short: {
                                 auto answer = nlohmann::json::parse(reply.Body);
                                 auto &result = answer.begin().value()[0];
                                 std::string text = result["filecontent"].get<std::string>();
                                 text.pop_back();
                                 result["filecontent"] = text;
                                 reply.Body = layout == Layout::BrokenLines ? answer.dump(1) : answer.dump();
                                 break;
                             }
                             }
                         });
    // The upload above still went straight to the server; from here on the session's requests pass
    // through the relay.
    QUrl base(core::Session().BaseUrl);
    base.setPort(relay.port());
    core::Session().BaseUrl = base.toString();

    // The state is replaced as a whole before the viewer exists, because showing it starts the
    // requests. This also sets the fetch count back to 0 for each case.
    const auto open = [&](Layout layout, Cut cut, int range) {
        {
            const std::lock_guard<std::mutex> lock(*guard);
            *current = Current{layout, cut, ranges[size_t(range)].start, 0};
        }
        auto viewer = std::make_unique<PictureViewer>(attachments::ProductOwner, QList<AttachmentRow>{row}, row.picfileid);
        viewer->show();
        waitIdle(*viewer);
        return viewer;
    };
    const auto fetches = [&]() {
        const std::lock_guard<std::mutex> lock(*guard);
        return current->fetches;
    };
    struct LayoutCase {
        Layout layout;
        const char *what;
    };
    const LayoutCase layouts[] = {{Layout::Plain, "plain replies"},
                                  {Layout::EscapedSlashes, "replies with escaped slashes"},
                                  {Layout::BrokenLines, "replies with broken lines"}};
    struct Case
    {
        Cut cut;
        const char *what;
    };
    const Case cases[] = {{Cut::ServerError, "answered with an HTTP error"},
                          {Cut::DroppedConnection, "dropped mid-reply"},
                          {Cut::Refused, "refused with a message"},
                          {Cut::Short, "one character short"}};
    for (const LayoutCase &l : layouts) {
        SCOPED_TRACE(l.what);
        // Through the relay untouched, the picture comes whole: once read in
        // place, otherwise read again whole.
        {
            // Nothing is cut here, so the range number only selects whose fetches are counted: 1
            // for a plain reply, 2 where the reply has to be read again.
            const auto viewer = open(l.layout, Cut::None, 0);
            EXPECT_EQ(viewer->shownImage().size(), QSize(60, 40));
            EXPECT_FALSE(ShowsLoadFailure(*viewer));
            EXPECT_EQ(fetches(), l.layout == Layout::Plain ? 1 : 2);
        }
        for (const Case &c : cases) {
            // Three layouts, four kinds of failure and four ranges make 48 viewers, each opened
            // and idle before it is checked.
            for (int range = 0; range < int(ranges.size()); ++range) {
                SCOPED_TRACE(std::string(c.what) + ", range " + std::to_string(range));
                const auto viewer = open(l.layout, c.cut, range);
                EXPECT_TRUE(viewer->shownImage().isNull());
                EXPECT_TRUE(ShowsLoadFailure(*viewer));
                // The count proves that the first reply was given up for its layout and that the
                // failure met the second fetch. Without it, a viewer that gave up at once would
                // pass too.
                if (l.layout != Layout::Plain) {
                    EXPECT_EQ(fetches(), 2); // the failure came on the second way
                }
                // A broken text would not show as a picture either: the
                // download itself gives nothing.
                {
                    // The viewer left the count at 2 in the other layouts. From there the cut
                    // would hit the first fetch of the download below, so the count starts again
                    // at 0 and the download takes the same course.
                    const std::lock_guard<std::mutex> lock(*guard);
                    current->fetches = 0;
                }
                const auto result = attachments::RunRangedDownload(
                    row.filename, std::make_shared<std::atomic<bool>>(false), {});
                EXPECT_FALSE(result.complete);
                EXPECT_TRUE(result.bytes.isEmpty());
            }
        }
    }
}

TEST(PictureViewerClosing, ClosingMidTransferStopsAllFourTransfers)
{
    // Four ranges of about 200 KB at 20 KB/s each: far from done when closed.
    testsupport::InProcessServer slow([](server::ServerOptions &o) { o.replyBytesPerSecond = 20 * 1024; });
    const AttachmentRow row = UploadAttachment(randomBytes(600 * 1024), QStringLiteral("big.png"));
    ASSERT_GT(row.picfileid, 0);
    // Created with new so that the test can destroy it at a chosen moment, while the transfers
    // still run.
    auto *viewer = new PictureViewer(attachments::ProductOwner, {row}, row.picfileid);
    viewer->show();
    auto *bar = viewer->findChild<QProgressBar *>(QStringLiteral("downloadProgress"));
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop, without which no progress would reach the bar. Both conditions
    // are needed: data has arrived and all four transfers are under way. After 60 seconds the loop
    // gives up and the assertions below report it.
    while ((bar->value() <= 0 || attachments::RunningRangeTransfers() < 4) && waited.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_GT(bar->value(), 0);
    ASSERT_EQ(attachments::RunningRangeTransfers(), 4);
    // The progress bar was found as a child of the viewer, so it goes with it and must not be read
    // after the delete.
    viewer->close();
    delete viewer;
    // Progress already queued for the freed window finds nothing to touch.
    QTest::qWait(50);
    // The transfers run on workers that outlive the window, so they are counted only after these
    // have ended, with 30 seconds as the limit.
    ASSERT_TRUE(coreui::WaitForWorkers(30000));
    EXPECT_EQ(attachments::RunningRangeTransfers(), 0);
}

} // namespace
} // namespace attachmentstest
