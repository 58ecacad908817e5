#pragma once

#include "coreui/FirstShowDialog.h"
#include <QStringList>

class QPushButton;

namespace core {
class MemTable;
}
namespace coreui {
class ConfiguredGrid;
}

namespace shell {

// "表格列配置": the operator's column settings of one grid, saved as his own
// rows on the server, restored to the defaults, or copied to other operators.
class GridColumnSettingsDialog : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    explicit GridColumnSettingsDialog(QWidget *owner = nullptr);
    ~GridColumnSettingsDialog() override;

    QString GridName;
    QString ConfigSource;
    int SavedFlag = 0;
    int SourceOperatorId = 0;
    QStringList TargetStaffIds;

    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable *rows() const { return m_rows; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *exitButton() const { return m_exit; }

    // The factory name of the staff picker ("选择其他操作员"), registered by the staff area.
    static constexpr auto StaffPickerFactory = "staff.staffSelect";

Q_SIGNALS:
    void loadFinished();
    void actionFinished(const QString &result);

protected:
    void firstShown() override;

private:
    void LoadColumnSettings();
    void SaveColumnSettings();
    void RestoreDefaultColumns();
    void CopyColumnSettings();
    void commitEdit();

    coreui::ConfiguredGrid *m_grid;
    core::MemTable *m_rows;
    QPushButton *m_restore;
    QPushButton *m_copy;
    QPushButton *m_save;
    QPushButton *m_exit;
};

} // namespace shell
