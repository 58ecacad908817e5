#pragma once

#include "core/MemTable.h"
#include "coreui/GridColumn.h"

#include "coreui/FirstShowDialog.h"

#include <functional>

class QPushButton;
class QTextEdit;

namespace coreui
{
class ConfiguredGrid;
}

namespace office
{

// What one office list shows and may do.
struct OfficeListSettings {
    QString caption;       // "部门目录"
    QString table;         // the table written ("aa_department")
    QString view;          // the view read ("v_oa_note")
    QString key;           // "departmentid"
    QString sort;          // "name asc"
    QList<coreui::GridColumn> columns;
    QString moduleCaption; // the module in the missing-right messages
    QString addRight, modifyRight, deleteRight, exportRight;
    // Author rule: only rows whose "opid" is the operator's are changed or
    // deleted (a refusal text for each); empty: no rule.
    QString notOwnModify, notOwnDelete;
    bool contentPane = false; // the "content" of the current row below the grid
    QString contentCaption;   // its page's caption
};

// The modal list of the office windows (departments, announcements, notes):
// every row read at once in a worker, a grid with check-box rows, "新增",
// "修改" (and double-click), "删除" of the checked rows (one request each, the
// refusals listed in the failed-records notice), "刷新" (F5) and "导出数据".
// A concrete list opens its editor.
class OfficeListDialog : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    ~OfficeListDialog() override;

    core::MemTable &table() { return m_table; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *modifyButton() const { return m_modify; }
    QPushButton *deleteButton() const { return m_delete; }
    QTextEdit *contentView() const { return m_content; }
    // The order of the read ("callboardid desc"); a new row takes its place in it.
    QString sortText() const { return m_settings.sort; }

    void reload();
    void addRecord();
    void modifyRecord();
    void deleteRecords();
    void exportRows();
    // Shows an editor of this list modally (editorOpening first).
    void runEditor(QDialog *editor);

  Q_SIGNALS:
    void loaded();
    void batchFinished(const QString &failures);
    // The editor is about to open (tests fill it in).
    void editorOpening(QDialog *editor);

  protected:
    OfficeListDialog(const OfficeListSettings &settings, QWidget *parent);
    // The where text of the read ("" for all rows).
    virtual QString condition() const { return {}; }
    // Opens the editor on a new record or on the current row.
    virtual void openEditor(bool existing) = 0;
    void firstShown() override;

  private:
    bool allowed(const QString &right, const QString &action);
    bool currentRowIsOwn();
    void showContent();

    OfficeListSettings m_settings;
    core::MemTable m_table;
    coreui::ConfiguredGrid *m_grid;
    QPushButton *m_add;
    QPushButton *m_modify;
    QPushButton *m_delete;
    QTextEdit *m_content = nullptr;
};

// A grid column of an office list.
coreui::GridColumn OfficeColumn(const char16_t *field, const char16_t *caption, int width, bool check = false);

} // namespace office
