#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

namespace core {
class MemTable;
}
namespace coreui {
class ActivityIndicator;
class ConfiguredGrid;
} // namespace coreui

namespace shell {

// "系统设置": the account set's switches ("功能设置") and bill numbering rules
// ("编号设置"), saved together in one request. Administrators only.
class SystemSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SystemSettingsDialog(QWidget *owner = nullptr);
    ~SystemSettingsDialog() override;

    int SavedFlag = 0;

    QTabWidget *PageControl1() const { return m_pages; }
    coreui::ConfiguredGrid *cxGrid1() const { return m_grid1; }
    coreui::ConfiguredGrid *cxGrid2() const { return m_grid2; }
    core::MemTable *FDM_Master1() const { return m_switches; }
    core::MemTable *FDM_Master2() const { return m_rules; }
    coreui::ActivityIndicator *AID_Tree() const { return m_indicator; }
    QPushButton *BitBtn4() const { return m_save; }
    QPushButton *BitBtn1() const { return m_exit; }

Q_SIGNALS:
    void switchesLoaded();
    void rulesLoaded();
    void saveFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadAccountSwitches();
    void LoadNumberingRules();
    void SaveSystemSettings();
    bool SwitchBeforePost(core::MemTable &table);
    bool RuleBeforePost(core::MemTable &table);
    void commitEdits();

    QTabWidget *m_pages;
    coreui::ConfiguredGrid *m_grid1;
    coreui::ConfiguredGrid *m_grid2;
    core::MemTable *m_switches;
    core::MemTable *m_rules;
    coreui::ActivityIndicator *m_indicator;
    QPushButton *m_save;
    QPushButton *m_exit;
    bool m_loaded = false;
};

} // namespace shell
