#pragma once

#include "coreui/RecordEditor.h"
#include "office/OfficeRules.h"

#include <QMap>

class QCheckBox;
class QLineEdit;

namespace office
{

// "部门资料": the modal editor of one department of aa_department. Rights:
// add "0100203", modify "0100204". Opened by the department directory and by
// the department pick list's add button.
class DepartmentEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit DepartmentEditor(QWidget *parent = nullptr);

    QLineEdit *box(const QString &column) const { return m_boxes.value(column); }
    QCheckBox *stoppedBox() const { return m_stopped; }
    Department typedRecord() const;

  protected:
    QString keyColumn() const override { return QStringLiteral("departmentid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;

  private:
    QMap<QString, QLineEdit *> m_boxes;
    QCheckBox *m_stopped;
};

} // namespace office
