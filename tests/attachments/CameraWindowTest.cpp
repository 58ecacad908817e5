// The camera window with a camera that yields pictures: the limit of 100, the
// strip order after drops, the saved names, and no camera at all.

#include "FakeCameraSource.h"

#include "attachments/CameraSource.h"
#include "attachments/CameraWindow.h"

#include "core/ClientSession.h"
#include "coreui/MessageBoxes.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace attachmentstest {
namespace {

class CameraWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session->AppDir = m_dir.path();
        attachments::CameraSource::setFactory([this] { return std::make_unique<FakeCameraSource>(m_devices); });
    }
    void TearDown() override { attachments::CameraSource::setFactory({}); }

    testsupport::ScopedSession m_session;
    testsupport::TempDir m_dir;
    int m_devices = 1;
};

TEST_F(CameraWindowTest, AtMostOneHundredSnapshots)
{
    attachments::CameraWindow window;
    coreui::ScopedMessageAnswer answer;
    window.findChild<QPushButton *>(QStringLiteral("startButton"))->setChecked(true);
    for (int i = 0; i < 100; ++i)
        window.takeSnapshot();
    EXPECT_EQ(window.snapshotCount(), 100);
    EXPECT_TRUE(answer.texts().isEmpty());
    window.takeSnapshot();
    EXPECT_EQ(window.snapshotCount(), 100);
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("不能超过100张图像！")});
}

TEST_F(CameraWindowTest, DropsThenSavesInStripOrderUnderNewNames)
{
    attachments::CameraWindow window;
    window.findChild<QPushButton *>(QStringLiteral("startButton"))->setChecked(true);
    for (int i = 0; i < 4; ++i)
        window.takeSnapshot(); // widths 40, 41, 42, 43
    auto *strip = window.findChild<QListWidget *>(QStringLiteral("snapshotStrip"));
    EXPECT_EQ(strip->item(0)->text(), QStringLiteral("40 x 30 x 32"));
    strip->setCurrentRow(1);
    window.dropSelectedSnapshot();
    window.saveSnapshots();
    ASSERT_TRUE(window.wasSaved());
    const QStringList files = window.capturedFiles();
    ASSERT_EQ(files.size(), 3);
    const int widths[] = {40, 42, 43};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(files.at(i)).absolutePath(), QDir(m_dir.path()).filePath(QStringLiteral("MyCamera")));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}\\.jpg$"))
                        .match(QFileInfo(files.at(i)).fileName()).hasMatch());
        EXPECT_EQ(QImage(files.at(i)).width(), widths[i]) << i;
    }
    // A second run writes new files beside the first ones.
    attachments::CameraWindow again;
    again.findChild<QPushButton *>(QStringLiteral("startButton"))->setChecked(true);
    again.takeSnapshot();
    again.saveSnapshots();
    ASSERT_EQ(again.capturedFiles().size(), 1);
    EXPECT_FALSE(files.contains(again.capturedFiles().front()));
    EXPECT_EQ(QDir(QDir(m_dir.path()).filePath(QStringLiteral("MyCamera"))).entryList(QDir::Files).size(), 4);
}

TEST_F(CameraWindowTest, EmptyStripsAndMissingCamerasAreToldAndNothingIsTaken)
{
    m_devices = 0;
    attachments::CameraWindow window;
    coreui::ScopedMessageAnswer answer;
    auto *start = window.findChild<QPushButton *>(QStringLiteral("startButton"));
    start->setChecked(true);
    EXPECT_FALSE(start->isChecked());
    window.takeSnapshot();
    window.dropSelectedSnapshot();
    EXPECT_EQ(window.snapshotCount(), 0);
    window.saveSnapshots();
    EXPECT_FALSE(window.wasSaved());
    EXPECT_EQ(answer.texts(), (QStringList{QStringLiteral("未找到摄像头！"), QStringLiteral("当前无图像！")}));
}

// The system's own camera source on this machine, which may have no camera
// and lack video elements of the media backend: made, asked for its cameras,
// started on one that is not there and dropped, it writes nothing to the
// error output (the camera window makes one each time it opens).
TEST(SystemCameraSourceTest, OpeningWithoutACameraWritesNoWarnings)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    FILE *capture = std::fopen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), 2);
    {
        attachments::SystemCameraSource source;
        const int devices = int(source.deviceNames().size());
        EXPECT_FALSE(source.start(devices, QSize(640, 480)));
        EXPECT_FALSE(source.isRunning());
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    const QByteArray written = testsupport::TempDir::read(path);
    EXPECT_FALSE(written.contains("CRITICAL")) << written.toStdString();
}

} // namespace
} // namespace attachmentstest
