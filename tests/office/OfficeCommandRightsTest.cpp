// Every command of the department list, the announcement list and the
// notebook against the rights code it needs, on the reference server (the
// administrator's own announcements and note, so the author rule lets him).
#ifdef RECEIPT_OFFICE_WITH_SERVER

#include "shell/Shell2TestEnv.h"
#include "support/CommandRightsTable.h"
#include "support/InProcessServer.h"
#include "support/NothingCheckedTable.h"

#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "office/OfficeWindows.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

using testsupport::CommandRight;

namespace
{

// Opens the department, announcement and note lists and hands their commands to two shared checks,
// one for checked rows and one for rights. OpenList shows a list, waits for its first read,
// insists on at least one row and makes the first row current, so that commands on a record have
// one to work on. The office windows are registered before a list is built. The table entries
// refer to the lists by reference, so the lists must outlive the helper calls.
void OpenList(office::OfficeListDialog &list)
{
    QSignalSpy loaded(&list, &office::OfficeListDialog::loaded);
    list.show();
    ASSERT_TRUE(shell2test::WaitFor(loaded));
    ASSERT_GT(list.table().rowCount(), 0);
    list.grid()->view()->setCurrentIndex(list.grid()->model()->index(0, 0));
}

} // namespace

TEST(OfficeCheckedRows, EveryCommandOverCheckedRowsWantsOne)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    office::RegisterOfficeWindows();
    office::DepartmentDirectory departments;
    OpenList(departments);
    office::AnnouncementList announcements;
    OpenList(announcements);
    office::Notebook notes;
    OpenList(notes);
    // Only delete and export are listed, as these two work on the checked rows. Export is called
    // directly, while delete goes through its button.
    testsupport::ExpectEachCommandWantsCheckedRows({
        {"部门目录 删除", departments.grid()->view(), [&] { departments.deleteButton()->click(); }},
        {"部门目录 导出", departments.grid()->view(), [&] { departments.exportRows(); }},
        {"内部公告 删除", announcements.grid()->view(), [&] { announcements.deleteButton()->click(); }},
        {"内部公告 导出", announcements.grid()->view(), [&] { announcements.exportRows(); }},
        {"记事本 删除", notes.grid()->view(), [&] { notes.deleteButton()->click(); }},
        {"记事本 导出", notes.grid()->view(), [&] { notes.exportRows(); }},
    });
}

TEST(OfficeCommandRights, EachCommandNeedsItsOwnRight)
{
    testsupport::InProcessServer server;
    ASSERT_TRUE(server.started());
    office::RegisterOfficeWindows();
    office::DepartmentDirectory departments;
    OpenList(departments);
    office::AnnouncementList announcements;
    OpenList(announcements);
    office::Notebook notes;
    OpenList(notes);

    // Each entry ties a label, a rights code, the list and command names and the action together.
    // The first five digits of a code are the same throughout one list, 01002 for the departments,
    // and the last two follow the command: 03 add, 04 modify, 05 delete, 10 export. A new command
    // needs its entry here to be checked.
    const QList<CommandRight> table = {
        {"部门目录 新增", "0100203", u"部门目录", u"新增", [&] { departments.addButton()->click(); }},
        {"部门目录 修改", "0100204", u"部门目录", u"修改", [&] { departments.modifyButton()->click(); }},
        {"部门目录 删除", "0100205", u"部门目录", u"删除", [&] { departments.deleteButton()->click(); }},
        {"部门目录 导出", "0100210", u"部门目录", u"导出", [&] { departments.exportRows(); }},
        {"内部公告 新增", "0101903", u"内部公告", u"新增", [&] { announcements.addButton()->click(); }},
        {"内部公告 修改", "0101904", u"内部公告", u"修改", [&] { announcements.modifyButton()->click(); }},
        {"内部公告 删除", "0101905", u"内部公告", u"删除", [&] { announcements.deleteButton()->click(); }},
        {"内部公告 导出", "0101910", u"内部公告", u"导出", [&] { announcements.exportRows(); }},
        {"记事本 新增", "0101803", u"记事本", u"新增", [&] { notes.addButton()->click(); }},
        {"记事本 修改", "0101804", u"记事本", u"修改", [&] { notes.modifyButton()->click(); }},
        {"记事本 删除", "0101805", u"记事本", u"删除", [&] { notes.deleteButton()->click(); }},
        {"记事本 导出", "0101810", u"记事本", u"导出", [&] { notes.exportRows(); }},
    };
    // The three codes ending in 02, one for each list, belong to no command in the table and are
    // therefore passed separately.
    testsupport::ExpectEachCommandNeedsItsRight(
        table, {QStringLiteral("0100202"), QStringLiteral("0101902"), QStringLiteral("0101802")},
        core::kMasterDataMenuPath);
}

#endif
