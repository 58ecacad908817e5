// Every command of the staff directory against the rights code it needs, on
// the reference server. The attachment list and the column settings are other
// programs' windows: stand-ins registered under their names show that the
// command got as far as opening them.
#ifdef RECEIPT_STAFF_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"
#include "support/NothingCheckedTable.h"

#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/PagedDirectory.h"
#include "staff/StaffDirectory.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

using testsupport::CommandRight;

namespace
{

// A modal stand-in for a window of another program, registered while it lives.
class StandInWindow
{
  public:
    // The name is kept so that the destructor can remove the same registration.
    explicit StandInWindow(const char *name) : m_name(QString::fromLatin1(name))
    {
        // The dialog is modal: exec blocks inside the command until something closes the window,
        // so an open dialog is the sign that the command got this far.
        coreui::FactoryRegistry::add(m_name, [](const QVariantMap &, QWidget *parent) {
            QDialog dialog(parent);
            dialog.exec();
            return QVariant(false);
        });
    }
    ~StandInWindow() { coreui::FactoryRegistry::remove(m_name); }
    // A copy would take the registration away when it ends, while the first object still counts on
    // it.
    StandInWindow(const StandInWindow &) = delete;
    StandInWindow &operator=(const StandInWindow &) = delete;

  private:
    QString m_name;
};

// Looks through the actions of the window and its children at any depth and compares the whole
// text. The first match wins, and null means there is none.
QAction *MenuAction(QWidget &window, const QString &text)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(StaffCheckedRows, EveryCommandOverCheckedRowsWantsOne)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    staff::StaffDirectory staffList;
    // The spy is set up before show, so a page that loads at once is not missed.
    QSignalSpy loaded(&staffList, &coreui::PagedDirectory::pageLoaded);
    staffList.show();
    ASSERT_TRUE(shell2test::WaitFor(loaded));
    QTableView *list = staffList.grid()->view();
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"员工目录 删除", list, [&] { staffList.deleteButton()->click(); }},
        {"员工目录 导出数据", list, [&] { MenuAction(staffList, QStringLiteral("导出数据"))->trigger(); }},
    });
}

TEST(StaffCommandRights, EachCommandNeedsItsOwnRight)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    StandInWindow attachments(coreui::factory::AttachmentList);
    StandInWindow columns(coreui::factory::GridColumnSettings);
    staff::StaffDirectory staffList;
    {
        QSignalSpy loaded(&staffList, &coreui::PagedDirectory::pageLoaded);
        staffList.show();
        ASSERT_TRUE(shell2test::WaitFor(loaded));
        // The model has a first row to make current only after the page has loaded, so this
        // follows the wait.
        staffList.grid()->view()->setCurrentIndex(staffList.grid()->model()->index(0, 0));
    }
    QAction *columnSettings = MenuAction(staffList, QStringLiteral("表格列配置"));
    // Asserted here because the table below triggers the action without another check.
    ASSERT_TRUE(columnSettings);

    // A command may need a right outside the directory's own module 3: copying rights needs
    // 0102403, module 24 with action 3. Such rows name their own menu path, while the others use
    // the one given to the call below. Resetting the password has no code, as it needs no right.
    const QList<CommandRight> table = {
        {"员工目录 新增", "0100303", u"员工目录", u"新增", [&] { staffList.addButton()->click(); }},
        {"员工目录 修改", "0100304", u"员工目录", u"修改", [&] { staffList.modifyButton()->click(); }},
        {"员工目录 删除", "0100305", u"员工目录", u"删除", [&] { staffList.deleteButton()->click(); }},
        {"员工目录 导出数据", "0100310", u"员工目录", u"导出", [&] { staffList.exportRows(); }},
        {"员工目录 复制权限", "0102403", u"权限设置", u"新增", [&] { staffList.copyRights(); },
         core::kStaffMenuPath},
        {"员工目录 图文管理", "0100402", u"员工图文", u"浏览", [&] { staffList.openAttachments(); },
         core::kStaffMenuPath},
        {"员工目录 表格列配置", "0102203", u"表格列配置", u"新增", [&] { columnSettings->trigger(); },
         core::kStaffMenuPath},
        {"员工目录 重置密码", nullptr, nullptr, nullptr, [&] { staffList.resetPassword(); }},
    };
    testsupport::ExpectEachCommandNeedsItsRight(table, {QStringLiteral("0100302")}, core::kMasterDataMenuPath);
}

#endif
