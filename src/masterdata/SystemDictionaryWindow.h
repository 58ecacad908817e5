#pragma once

#include "core/DictionaryCategories.h"
#include "core/MemTable.h"

#include "coreui/FirstShowDialog.h"

class QPushButton;
class QTreeWidget;

namespace coreui
{
class ConfiguredGrid;
}

namespace masterdata
{

// "系统字典": the thirteen dictionary categories in a tree, the entries of the
// chosen one in a grid with check-box rows; add and change through the entry
// editor, delete the checked entries (a batch), export. Rights: browse
// "0100102" (the ribbon), add "0100103", modify "0100104", delete "0100105",
// export "0100110".
class SystemDictionaryWindow : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit SystemDictionaryWindow(QWidget *parent = nullptr);
    ~SystemDictionaryWindow() override;

    QTreeWidget *categoryTree() const { return m_tree; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable &entries() { return m_entries; }
    const core::DictionaryCategory &category() const { return m_category; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *modifyButton() const { return m_modifyButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }

    void selectCategory();
    void loadEntries();
    void addEntry();
    void modifyEntry();
    void deleteEntries();
    void exportEntries();

  Q_SIGNALS:
    void entriesLoaded();
    void deleteFinished(const QString &failures);

  protected:
    void firstShown() override;

  private:
    void openEditor(bool existing);
    bool allowed(const QString &right, const QString &action);

    core::DictionaryCategory m_category;
    core::MemTable m_entries;
    QTreeWidget *m_tree;
    coreui::ConfiguredGrid *m_grid;
    QPushButton *m_addButton;
    QPushButton *m_modifyButton;
    QPushButton *m_deleteButton;
};

} // namespace masterdata
