#pragma once

#include "coreui/RecordEditor.h"
#include "staff/StaffRequests.h"

#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace coreui
{
class ActivityIndicator;
class NamePickList;
class NullableDateEdit;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace staff
{

class RightsGrid;

// "员工资料": the modal editor of one staff member of aa_staff (21 fields, 8
// role and log-in flags, the department picked from the department list) and
// of his rights (the tab "权限设置", shown only to holders of "0102403").
// One save sends the staff row and the rights changes in one AA_EditMulit.
// Rights: add "0100303", modify "0100304". Opened by the staff directory and
// by the staff pick list's add button.
class StaffEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit StaffEditor(QWidget *parent = nullptr);

    // Before showing: an existing staff member (the opener's current row) or a new one.
    void openExisting(bool existing);
    // The department of a new staff member (0 and empty: none).
    void setDefaultDepartment(qint64 id, const QString &name);

    QLineEdit *box(const QString &column) const { return m_boxes.value(column); }
    coreui::NullableDateEdit *dateBox(const QString &column) const { return m_dates.value(column); }
    QCheckBox *flagBox(const QString &column) const { return m_flags.value(column); }
    QComboBox *sexBox() const { return m_sex; }
    QComboBox *educationBox() const { return m_education; }
    QPlainTextEdit *remarkEdit() const { return m_remark; }
    coreui::PickBox *departmentBox() const { return m_department; }
    QTabWidget *pages() const { return m_pages; }
    RightsGrid *rightsGrid() const { return m_rightsGrid; }
    QLabel *rightsMessage() const { return m_rightsMessage; }
    // The rights tab is offered (the operator holds "0102403").
    bool rightsTabShown() const;
    // The rights read on opening are in the grid (or their read failed).
    bool rightsReady() const { return m_rightsReady; }
    bool rightsLoadFailed() const { return m_rightsFailed; }
    core::MemTable &rightsTable() { return m_rights; }

    StaffRecord typedRecord() const;
    // Leaving the identity-card box: its birth date, when it holds one, into the birth date box.
    void takeBirthDateFromIdCard();

  Q_SIGNALS:
    void rightsLoaded();

  protected:
    QString keyColumn() const override { return QStringLiteral("staffid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;
    void firstShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void loadRights(qint64 staffId);
    void rightsFailed();
    void clearRights();

    QMap<QString, QLineEdit *> m_boxes;
    QMap<QString, QLabel *> m_labels;
    QMap<QString, coreui::NullableDateEdit *> m_dates;
    QMap<QString, QCheckBox *> m_flags;
    QComboBox *m_sex;
    QComboBox *m_education;
    QPlainTextEdit *m_remark;
    coreui::PickBox *m_department;
    coreui::PopupPanel *m_departmentPanel;
    coreui::NamePickList *m_departmentList;
    QTabWidget *m_pages;
    QWidget *m_topPanel;
    QWidget *m_basicPage;
    QWidget *m_rightsPage;
    RightsGrid *m_rightsGrid;
    QLabel *m_rightsMessage;
    QLabel *m_updateLog;
    coreui::ActivityIndicator *m_rightsBusy;
    coreui::ActivityIndicator *m_labelBusy;
    core::MemTable m_rights;
    qint64 m_defaultDepartmentId = 0;
    QString m_defaultDepartmentName;
    bool m_rightsReady = false;
    bool m_rightsFailed = false;
};

} // namespace staff
