#pragma once

#include "coreui/FirstShowDialog.h"
#include "office/OfficeListDialog.h"

class QLabel;

namespace office
{

// "部门目录": every department, name order. Rights: browse "0100202" (the
// ribbon), add "0100203", modify "0100204", delete "0100205", export "0100210".
class DepartmentDirectory : public OfficeListDialog
{
    Q_OBJECT
  public:
    explicit DepartmentDirectory(QWidget *parent = nullptr);

  protected:
    void openEditor(bool existing) override;
};

// "内部公告": every announcement, newest first, with the content of the
// current one; only its author changes or deletes one. Rights: browse
// "0101902" (the ribbon), add "0101903", modify "0101904", delete "0101905",
// export "0101910".
class AnnouncementList : public OfficeListDialog
{
    Q_OBJECT
  public:
    explicit AnnouncementList(QWidget *parent = nullptr);

  protected:
    void openEditor(bool existing) override;
};

// "记事本": the operator's own notes and the others' shared ones, newest
// first; only its author changes or deletes a note. Rights: browse "0101802"
// (the ribbon), add "0101803", modify "0101804", delete "0101805", export
// "0101810".
class Notebook : public OfficeListDialog
{
    Q_OBJECT
  public:
    explicit Notebook(QWidget *parent = nullptr);

  protected:
    QString condition() const override;
    void openEditor(bool existing) override;
};

// "公告信息": one announcement with its statistics line; each opening counts
// one reading.
class AnnouncementReader : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    AnnouncementReader(qint64 id, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QLabel *statisticsLabel() const { return m_statistics; }
    QTextEdit *contentView() const { return m_content; }

  Q_SIGNALS:
    void loaded();
    void counted();

  protected:
    void firstShown() override;

  private:
    qint64 m_id;
    QLabel *m_title;
    QLabel *m_statistics;
    QTextEdit *m_content;
};

// The factories of the office windows (ribbon, pick list, start page).
void RegisterOfficeWindows();

} // namespace office
