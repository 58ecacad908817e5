#pragma once

#include <QStringList>
#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace core
{
class MemTable;
}
namespace coreui
{
class ConfiguredGrid;
}

namespace printing
{

class StatisticsConditionPanel;

// What the two statistics windows share: the condition panel with "全勾",
// "全清", the statistic type, the grouping switch and "统计"; the caption of the
// last load above the grid; the grid laid out by its configuration; the loads
// of the grid configuration, the rows (RE_Report) and the label set, each in a
// worker; export under its right. A window states its grid, its request and
// its layout rules.
class StatisticsWindow : public QWidget
{
    Q_OBJECT
  public:
    ~StatisticsWindow() override;

    StatisticsConditionPanel *conditionPanel() const { return m_panel; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable *rows() const { return m_rows; }
    QLabel *messageLabel() const { return m_message; }
    QCheckBox *groupSwitch() const { return m_switch; }
    int statisticType() const;
    void setStatisticType(int type);
    // The where text the loads send (condition1).
    QString whereText() const { return m_where; }

    // "统计": the where text from the panel, then the grid configuration and
    // the rows again.
    void runStatistics();
    // The grid configuration loaded and the grid rebuilt, then the rows.
    void reloadGrid();
    // "刷新": the rows alone, with the current statistic type and switch.
    void reloadRows();
    // "导出", under the window's export right.
    void exportRows();

  Q_SIGNALS:
    void gridRebuilt();
    void rowsLoaded();
    void labelsLoaded();

  protected:
    struct Setup {
        QString caption;
        QString objectName;
        QString gridName;
        QStringList typeCaptions;
        QString switchCaption;
        bool switchOn = false;
        bool groupCommands = false; // "收拢" and "展开" in the grid menu
        QString exportRight;        // the right "导出" needs
    };
    explicit StatisticsWindow(const Setup &setup, QWidget *parent = nullptr);

    // What one load sends and shows, read on the UI thread as it starts.
    struct Request {
        int reportflag = 0;
        QString condition2;
        QString condition3;
        QString sort;
        QString caption; // shown above the grid
    };
    virtual Request request() const = 0;
    // Builds the grid's columns from the configuration rows (UI thread).
    virtual void rebuildColumns(const core::MemTable &config) = 0;

    void showEvent(QShowEvent *event) override;

  private:
    void loadLabels();

    Setup m_setup;
    StatisticsConditionPanel *m_panel;
    QButtonGroup *m_types;
    QCheckBox *m_switch;
    QLabel *m_message;
    coreui::ConfiguredGrid *m_grid;
    core::MemTable *m_rows;
    QString m_where;
    bool m_shown = false;
};

} // namespace printing
