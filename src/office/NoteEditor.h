#pragma once

#include "coreui/RecordEditor.h"
#include "office/OfficeRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace office
{

// The editor of one note of the notebook (oa_note): title, content with its
// character count, and "私有" (checked: only the author reads it). Rights:
// add "0101803", modify "0101804".
class NoteEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit NoteEditor(QWidget *parent = nullptr);

    QLineEdit *titleBox() const { return m_title; }
    QTextEdit *contentBox() const { return m_content; }
    QCheckBox *privateBox() const { return m_private; }
    QLabel *charCountLabel() const { return m_count; }
    Note typedRecord() const;

  protected:
    QString keyColumn() const override { return QStringLiteral("noteid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;

  private:
    QLineEdit *m_title;
    QTextEdit *m_content;
    QCheckBox *m_private;
    QLabel *m_count;
    QLabel *m_updateLog;
};

// The content box's character counter: "字符数：" + the count.
void ShowCharCount(QLabel *label, const QTextEdit *content);

} // namespace office
