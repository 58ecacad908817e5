/*
 * Supplies the staff list with its settings, its editor and the commands of its grid menu. The
 * base class pages and shows the list; the overrides here check the operator's right, then open
 * StaffEditor or delete the checked rows. The password reset and the rights copy first fix the
 * staff id of the current row, ask for confirmation and then go through runCommand, which sends
 * the request in a worker and reports its outcome. Commands on one person call currentStaffId
 * before they read other columns, because that call also brings the table to the grid's row.
 */
#include "staff/StaffDirectory.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/RecordSave.h"
#include "core/Rights.h"
#include "core/RightsCatalogue.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"
#include "staff/StaffEditor.h"
#include "staff/StaffPicker.h"
#include "staff/StaffRequests.h"

#include <QAction>
#include <QMenu>
#include <memory>

namespace staff
{

namespace
{
// The list is read from a view, while deleteRecords names the table aa_staff; both use staffid as
// the key.
coreui::DirectorySettings staffSettings()
{
    coreui::DirectorySettings s;
    s.caption = QStringLiteral("员工目录");
    s.gridName = QStringLiteral("员工目录主项");
    s.listView = QStringLiteral("v_aa_stafflist a");
    s.keyColumn = QStringLiteral("staffid");
    s.sort = QStringLiteral("staffid asc");
    s.categoryTable = QStringLiteral("aa_department");
    s.categoryKey = QStringLiteral("departmentid");
    s.departmentTree = true;
    s.treeCaption = QStringLiteral("部门");
    s.inUseCaption = QStringLiteral("在职");
    s.stoppedCaption = QStringLiteral("离职");
    s.searchModes = StaffSearchModes();
    s.exportRight = QStringLiteral("0100310");
    s.moduleCaption = QStringLiteral("员工目录");
    return s;
}

QAction *menuAction(QObject *owner, const char *name, const QString &text)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}
} // namespace

StaffDirectory::StaffDirectory(QWidget *parent) : coreui::PagedDirectory(staffSettings(), parent)
{
    setObjectName(QStringLiteral("staffDirectory"));
    QAction *copy = menuAction(this, "copyRightsAction", QStringLiteral("复制权限"));
    QAction *pictures = menuAction(this, "attachmentsAction", QStringLiteral("图文管理"));
    QAction *reset = menuAction(this, "resetPasswordAction", QStringLiteral("重置密码"));
    connect(copy, &QAction::triggered, this, &StaffDirectory::copyRights);
    connect(pictures, &QAction::triggered, this, &StaffDirectory::openAttachments);
    connect(reset, &QAction::triggered, this, &StaffDirectory::resetPassword);
    for (QAction *a : {copy, pictures, reset})
        addGridMenuAction(a);
}

bool StaffDirectory::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, QStringLiteral("员工目录"), action);
}

// The table has a current row of its own. It is set to the grid's row before the id is read, and
// the callers' later reads of captions and names depend on that too.
qint64 StaffDirectory::currentStaffId()
{
    if (table().isEmpty())
        return 0;
    coreui::TakeGridCurrentRow(grid(), table());
    return core::CurrentInteger(table(), QStringLiteral("staffid"));
}

void StaffDirectory::addRecord()
{
    if (!allowed(QStringLiteral("0100303"), QStringLiteral("新增")))
        return;
    StaffEditor editor(this);
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.openExisting(false);
    const coreui::NODEDATA node = selectedCategory();
    // Without a positive id in the department tree the new record starts with no department. The
    // default has to be set before exec, because clearForNew copies it into the form.
    if (node.id > 0)
        editor.setDefaultDepartment(node.id, node.name);
    editor.exec();
}

void StaffDirectory::modifyRecord()
{
    // The right is tested first, so an operator without it gets the refusal and the grid is not
    // consulted. A zero id ends the command silently.
    if (!allowed(QStringLiteral("0100304"), QStringLiteral("修改")) || currentStaffId() == 0)
        return;
    StaffEditor editor(this);
    // Both locals outlive the dialog's run, since exec returns only when the editor is closed.
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.openExisting(true);
    editor.exec();
}

void StaffDirectory::deleteRecords()
{
    // The tests run from left to right and stop at the first that fails, so the operator is asked
    // to check rows only with the right and a filled list.
    if (!allowed(QStringLiteral("0100305"), QStringLiteral("删除")) || table().isEmpty() ||
        !coreui::RequireCheckedRows(grid()))
        return;
    if (!coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(grid()->selectedRows().size())))
        return;
    deleteCheckedRows(QStringLiteral("aa_staff"));
}

void StaffDirectory::resetPassword()
{
    // Depends on the session's administrator role, not on a right code as the other changes do.
    if (!core::IsAdministrator(core::Session().rightname)) {
        coreui::ShowInfo(core::AdministratorOnlyMessage());
        return;
    }
    const qint64 id = currentStaffId();
    if (id == 0 || !coreui::ShowDiscardQuestion(QStringLiteral("是否确定重置") + coreui::CurrentRecordCaption(table()) +
                                                 QStringLiteral("的登陆密码为空？")))
        return;
    // The id is captured by value, so the request needs neither the grid nor the table while it
    // runs, and a change of row meanwhile cannot redirect it.
    runCommand(core::Session().WaitSaveText, QStringLiteral("重置密码成功！"), [id](core::HttpClient &client) {
        return core::PostLoginPwd(client, 1, QString(), QString(), int(id));
    });
}

void StaffDirectory::copyRights()
{
    const QString right = QStringLiteral("0102403");
    if (!core::HasRight(right)) {
        coreui::ShowInfo(core::RightRefusalMessage(right));
        return;
    }
    const qint64 source = currentStaffId();
    if (source == 0)
        return;
    if (!coreui::ShowDiscardQuestion(QStringLiteral("是否确定将") + coreui::CurrentRecordCaption(table()) +
                                     QStringLiteral("的权限明细复制到其他操作员？\r\n"
                                                    "提示：复制后，其他操作员的原有权限明细将被删除！")))
        return;
    StaffPicker picker(StaffPickMode::CopyTargets, this);
    // The source is kept out of the targets, since a copy replaces the rights its targets had.
    picker.setExcludedStaffId(source);
    picker.exec();
    if (picker.confirmed())
        copyRightsTo(source, picker.checkedIds());
}

void StaffDirectory::copyRightsTo(qint64 sourceId, const QList<qint64> &targets)
{
    // With no targets nothing is sent, and commandFinished is not emitted either.
    if (targets.isEmpty())
        return;
    QStringList ids;
    for (qint64 id : targets)
        ids << QString::number(id);
    runCommand(QStringLiteral("正在复制数据，请稍候......"), QStringLiteral("复制成功！"),
               [sourceId, ids](core::HttpClient &client) { return PostRightCopy(client, sourceId, ids); });
}

void StaffDirectory::runCommand(const QString &waitText, const QString &done,
                                const std::function<QString(core::HttpClient &client)> &request)
{
    // Shared between the worker, which writes it, and afterOff, which reads it once the worker has
    // ended; both run after this method's own locals may be gone.
    auto result = std::make_shared<QString>();
    QPointer<StaffDirectory> self(this);
    coreui::WorkerOptions options;
    options.waitText = waitText;
    options.afterOff = [self, result, done](QWidget *) {
        const QString shown = result->isEmpty() ? done : *result;
        coreui::ShowInfo(shown);
        // Tested after the message has been shown, because the window may have been destroyed
        // during the request or while the message was open.
        if (self)
            Q_EMIT self->commandFinished(shown);
    };
    coreui::RunWindowWorker(this, options, [result, request](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = request(client);
    });
}

void StaffDirectory::openAttachments()
{
    const qint64 id = currentStaffId();
    if (id == 0)
        return;
    coreui::OpenPicFiles(1, int(id), int(id), this,
                         core::CurrentText(table(), QStringLiteral("tablecode")) + QLatin1Char(' ') +
                             core::CurrentText(table(), QStringLiteral("name")));
}

} // namespace staff
