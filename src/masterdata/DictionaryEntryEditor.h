#pragma once

#include "core/DictionaryCategories.h"
#include "coreui/RecordEditor.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace masterdata
{

// The modal editor of one dictionary entry (name, mnemonic code, default and
// stop flags) of any of the thirteen categories. Rights: add "0100103",
// modify "0100104". Opened by the system dictionary and by the one-column
// pick list's add button.
class DictionaryEntryEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    DictionaryEntryEditor(const core::DictionaryCategory &category, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *codeEdit() const { return m_codeEdit; }
    QCheckBox *defaultBox() const { return m_defaultBox; }
    QCheckBox *stoppedBox() const { return m_stoppedBox; }

  protected:
    QString keyColumn() const override { return m_category.key; }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;

  private:
    core::DictionaryCategory m_category;
    QLineEdit *m_nameEdit;
    QLineEdit *m_codeEdit;
    QCheckBox *m_defaultBox;
    QCheckBox *m_stoppedBox;
};

} // namespace masterdata
