#pragma once

#include "coreui/RecordEditor.h"
#include "office/OfficeRules.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace office
{

// A date-time box that may be empty: its lowest value shows as nothing.
// "清空" empties it, "当前" sets the current time.
class OptionalDateTimeBox : public QWidget
{
    Q_OBJECT
  public:
    explicit OptionalDateTimeBox(QWidget *parent = nullptr);
    // An invalid QDateTime when empty.
    QDateTime value() const;
    void setValue(const QDateTime &when);
    QDateTimeEdit *edit() const { return m_edit; }

  private:
    QDateTimeEdit *m_edit;
};

// "公告资料": the editor of one announcement (oa_callboard): title, start and
// end of validity, content with its character count. Rights: add "0101903",
// modify "0101904".
class AnnouncementEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit AnnouncementEditor(QWidget *parent = nullptr);

    QLineEdit *titleBox() const { return m_title; }
    OptionalDateTimeBox *startBox() const { return m_start; }
    OptionalDateTimeBox *endBox() const { return m_end; }
    QTextEdit *contentBox() const { return m_content; }
    QLabel *charCountLabel() const { return m_count; }
    Announcement typedRecord() const;

  protected:
    QString keyColumn() const override { return QStringLiteral("callboardid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QLineEdit *m_title;
    OptionalDateTimeBox *m_start;
    OptionalDateTimeBox *m_end;
    QTextEdit *m_content;
    QLabel *m_count;
    QLabel *m_updateLog;
};

} // namespace office
