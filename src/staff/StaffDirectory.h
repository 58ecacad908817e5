#pragma once

#include "coreui/PagedDirectory.h"

#include <QStringList>

#include <functional>

namespace core
{
class HttpClient;
}

namespace staff
{

// "员工目录": the paged staff list over v_aa_stafflist beside the department
// tree, with the states 全部/在职/离职; add and change through the staff
// editor; delete over the checked rows; and on the current row the password
// reset (administrators), the rights copy to other operators ("0102403"),
// the staff member's attachments. Rights: browse "0100302" (the ribbon), add
// "0100303", modify "0100304", delete "0100305", export "0100310".
class StaffDirectory : public coreui::PagedDirectory
{
    Q_OBJECT
  public:
    explicit StaffDirectory(QWidget *parent = nullptr);

    // The grid menu's commands on the current row.
    void resetPassword();
    void copyRights();
    void openAttachments();
    // The copy once its targets are chosen (the picker's ticked ids).
    void copyRightsTo(qint64 sourceId, const QList<qint64> &targets);

  Q_SIGNALS:
    // The reset or the copy has ended with this text shown.
    void commandFinished(const QString &shown);

  protected:
    void addRecord() override;
    void modifyRecord() override;
    void deleteRecords() override;

  private:
    bool allowed(const QString &right, const QString &action);
    // The staff id of the grid's current row (0 for none).
    qint64 currentStaffId();
    // Runs a request in a worker under the wait text, then shows its refusal,
    // or `done` when it returned no text, and sends commandFinished.
    void runCommand(const QString &waitText, const QString &done,
                    const std::function<QString(core::HttpClient &client)> &request);
};

} // namespace staff
