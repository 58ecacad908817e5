#pragma once

#include "core/MemTable.h"
#include "coreui/FirstShowDialog.h"

class QPushButton;
class QTreeWidget;

namespace coreui
{
class ActivityIndicator;
class ConfiguredGrid;
} // namespace coreui

namespace masterdata
{

// "产品模板": the names of the product templates in use in a tree, the lines
// of the chosen one in the configured grid "产品模板明细1", and "编辑模板明细"
// that opens the line editor. Rights: browse "0102502" (the ribbon), edit the
// lines "0102503", export "0102510".
class ProductTemplatesWindow : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit ProductTemplatesWindow(QWidget *parent = nullptr);
    ~ProductTemplatesWindow() override;

    QTreeWidget *templateTree() const { return m_tree; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable &lines() { return m_lines; }
    QPushButton *editButton() const { return m_editButton; }
    // The where text of the last lines read.
    const QString &lineCondition() const { return m_lineCondition; }

    void loadTemplateNames();
    void loadTemplateLines();
    void editTemplateLines();
    void exportLines();

  Q_SIGNALS:
    void linesLoaded();

  protected:
    void firstShown() override;

  private:
    core::MemTable m_lines;
    QString m_lineCondition;
    QTreeWidget *m_tree;
    coreui::ActivityIndicator *m_treeBusy;
    coreui::ConfiguredGrid *m_grid;
    QPushButton *m_editButton;
};

} // namespace masterdata
