#pragma once

#include "core/MemTable.h"
#include "coreui/FirstShowDialog.h"

class QLabel;
class QPushButton;

namespace coreui
{
class CodeNamePickList;
class ConfiguredGrid;
class NamePickList;
class PopupPanel;
} // namespace coreui

namespace masterdata
{

// "编辑模板明细": the lines of one product template (products with quantity,
// price, amount and note) edited in the configured grid "产品模板明细1" and
// saved with all their changes in one AA_EditMulit request. The template's
// name is a dictionary entry and is not edited here.
class TemplateLineEditor : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    TemplateLineEditor(qint64 templateId, const QString &templateName, QWidget *parent = nullptr);
    ~TemplateLineEditor() override;

    bool saved() const { return m_saved; }
    core::MemTable &lines() { return m_lines; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    QPushButton *saveButton() const { return m_saveButton; }

    void appendLine();
    void insertLine();
    void deleteLine();
    void deleteAllLines();
    // "批量选择收费项目": the goods picker adds the chosen products as lines.
    void pickGoods();
    void saveLines();

  Q_SIGNALS:
    void linesLoaded();
    void saveFinished(const QString &result);

  protected:
    void firstShown() override;

  private:
    void loadEditor();
    void loadLines();
    void newLine(bool insert);
    void dropDown(const QModelIndex &index, int popupFlag, QWidget *editor);

    qint64 m_templateId;
    QString m_templateName;
    bool m_saved = false;
    core::MemTable m_lines;
    coreui::ConfiguredGrid *m_grid;
    coreui::PopupPanel *m_namePanel;
    coreui::PopupPanel *m_codePanel;
    coreui::NamePickList *m_unitList;
    coreui::CodeNamePickList *m_productList;
    QPushButton *m_saveButton;
};

} // namespace masterdata
