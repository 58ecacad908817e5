#pragma once

#include "coreui/RecordEditor.h"
#include "masterdata/CategoryDropDown.h"
#include "masterdata/MasterDataRules.h"

#include <QMap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace coreui
{
class ActivityIndicator;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace masterdata
{

// "客户资料": the modal editor of one customer of aa_company (eighteen fields,
// the category picked from the customer category tree). Rights: add
// "0100603", modify "0100604". Opened by the customer directory and by the
// customer pick list's add button; a new customer may start in a category.
class CustomerEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit CustomerEditor(QWidget *parent = nullptr);

    // The category of a new customer (0 and empty: none).
    void setDefaultCategory(qint64 id, const QString &name);

    // The box of a column ("name", "tablecode", ... "bank"); null for others.
    QLineEdit *box(const QString &column) const { return m_boxes.value(column); }
    QPlainTextEdit *remarkEdit() const { return m_remark; }
    QCheckBox *stoppedBox() const { return m_stopped; }
    coreui::PickBox *categoryBox() const;
    QTreeWidget *categoryTree() const;
    QLabel *updateLogLabel() const { return m_updateLog; }
    // The typed customer.
    CustomerRecord typedRecord() const;
    // Picks a node of the category tree as double-click or Enter does.
    void pickCategory(QTreeWidgetItem *item);
    void clearCategory();

  Q_SIGNALS:
    void categoriesLoaded();

  protected:
    QString keyColumn() const override { return QStringLiteral("companyid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;
    void showEvent(QShowEvent *event) override;

  private:

    QMap<QString, QLineEdit *> m_boxes;
    QMap<QString, QLabel *> m_labels;
    QPlainTextEdit *m_remark;
    QCheckBox *m_stopped;
    CategoryDropDown *m_category;
    QLabel *m_updateLog;
    QWidget *m_topPanel;
    QWidget *m_pagePanel;
    coreui::ActivityIndicator *m_labelBusy;
    qint64 m_defaultTypeId = 0;
    QString m_defaultTypeName;
    bool m_opened = false;
};

} // namespace masterdata
