/*
 * Declares the settings dialog: two grids over two tables, a busy indicator for the rules load,
 * and signals for the end of each load and of a save. The loaders start from firstShown(), and the
 * grids' rows pass through the before-post methods before a save collects them.
 */
#pragma once

#include "coreui/FirstShowDialog.h"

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
class SystemSettingsDialog : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    explicit SystemSettingsDialog(QWidget *owner = nullptr);
    ~SystemSettingsDialog() override;

    // Stays 0 until the server answers a save with an empty text; leaving by the exit button does
    // not change it.
    int SavedFlag = 0;

    QTabWidget *pages() const { return m_pages; }
    coreui::ConfiguredGrid *switchGrid() const { return m_switchGrid; }
    coreui::ConfiguredGrid *ruleGrid() const { return m_ruleGrid; }
    core::MemTable *switches() const { return m_switches; }
    core::MemTable *rules() const { return m_rules; }
    coreui::ActivityIndicator *busyIndicator() const { return m_indicator; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *exitButton() const { return m_exit; }

Q_SIGNALS:
    void switchesLoaded();
    void rulesLoaded();
    // Carries the empty text on success, otherwise the message that is shown next. It is not
    // emitted when an invalid switch stops the save.
    void saveFinished(const QString &result);

protected:
    void firstShown() override;

private:
    void LoadAccountSwitches();
    void LoadNumberingRules();
    void SaveSystemSettings();
    bool SwitchBeforePost(core::MemTable &table);
    bool RuleBeforePost(core::MemTable &table);
    void commitEdits();

    QTabWidget *m_pages;
    coreui::ConfiguredGrid *m_switchGrid;
    coreui::ConfiguredGrid *m_ruleGrid;
    // Owned by the dialog and deleted in its destructor, unlike the widgets, which Qt deletes
    // through their parent.
    core::MemTable *m_switches;
    core::MemTable *m_rules;
    coreui::ActivityIndicator *m_indicator;
    QPushButton *m_save;
    QPushButton *m_exit;
};

} // namespace shell
