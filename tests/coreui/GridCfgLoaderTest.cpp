/*
 * Runs the grid and label configuration loads against a local HTTP server with scripted replies.
 * Each load is started, WaitForWorkers lets it finish, and only then are the widgets checked. A
 * configuration from the server wins; without one the grid takes its columns from the copied
 * cltgridcfg.db. The shared wait window has to exist around all the loads.
 */
#include "TestTables.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/HandOff.h"
#include "coreui/WaitPopup.h"
#include "support/RecordingHttpServer.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

using namespace coreui;
using namespace coreuitest;

TEST(GridCfgLoader, BuildsTheOperatorsColumnsOrTheFactoryOnesInAWorker)
{
    const core::ClientSession saved = core::Session();
    testsupport::TempDir dir;
    QFile::copy(QStringLiteral(RECEIPT_APP_DIR "/cltgridcfg.db"), dir.filePath("cltgridcfg.db"));
    testsupport::RecordingHttpServer server;
    auto &s = core::Session();
    s.AppDir = dir.path();
    s.BaseUrl = server.baseUrl();
    s.opid = 4;
    CreateSharedWaitWindow();

    core::MemTable own;
    FillConfig(own, {{"billcode", "编号", 90}, {"kh_name", "购货单位", 160}});
    server.enqueue(testsupport::ScriptedReply::Envelope(
        {{"datacontent", core::DataSetPayloadWriter::WritePayload(own).toStdString()},
         {"datapage", "1"},
         {"datacount", "2"}}));

    QWidget window;
    ConfiguredGrid grid(&window);
    window.show();
    QString result;
    StartGridCfgLoad(&window, &grid, "收据查询主项", [&](const QString &r) {
        result = r;
        // The window must be enabled again by the time the callback runs, not just after it.
        EXPECT_TRUE(window.isEnabled());
    });
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(result, "自定义配置");
    ASSERT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "购货单位");
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(SharedWaitPopup()->isVisible());

    // Nothing on the server: the factory rows.
    StartGridCfgLoad(&window, &grid, "收据查询主项", [&](const QString &r) { result = r; });
    ASSERT_TRUE(WaitForWorkers());
    // More than five columns also proves that the two from the first load were replaced.
    EXPECT_EQ(result, "默认配置");
    EXPECT_GT(grid.model()->columnCount(), 5);

    // Labels of a window: relabelled, indicator off at the end.
    QWidget panel(&window);
    QLabel label("单据编号：", &panel);
    ActivityIndicator busy(&window);
    // The last value matches the label's text without its colon, and the second is the new text,
    // so "单据编号：" becomes "编号：" with the colon kept.
    FillConfig(own, {{"billcode", "编号", 90, 0, "", 1, 0, 4, 1, "单据编号"}});
    server.enqueue(testsupport::ScriptedReply::Envelope(
        {{"datacontent", core::DataSetPayloadWriter::WritePayload(own).toStdString()},
         {"datapage", "1"},
         {"datacount", "1"}}));
    // Drops the grid loads' requests, so lastRequest() below can only be the label load's. Its
    // condition carries the opid set above as staffid=4.
    server.clearRequests();
    StartLabelCfgLoad(&window, {&panel}, "收据查询主项", &busy);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(busy.isHidden());
    EXPECT_EQ(label.text(), "编号：");
    EXPECT_EQ(nlohmann::ordered_json::parse(server.lastRequest().Body)["condition"],
              "staffid=4 and gridname='收据查询主项' and m_showflag=1");
    DestroySharedWaitWindow();
    core::Session() = saved;
}
