#pragma once

#include "coreui/RecordEditor.h"
#include "masterdata/CategoryDropDown.h"
#include "masterdata/ProductRules.h"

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
class NamePickList;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace masterdata
{

// "产品资料": the modal editor of one product of aa_goods: the texts, the
// category from the product category tree, texture, origin, unit, brand and
// colour picked from their dictionaries (kept as names), the price, the stop
// flag. Rights: add "0100903", modify "0100904". Opened by the product
// directory, the product pick list's add button and the goods picker; a new
// product may start in a category.
class ProductEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    explicit ProductEditor(QWidget *parent = nullptr);

    // The category of a new product (0 and empty: none).
    void setDefaultCategory(qint64 id, const QString &name);

    // The box of a text column ("name", "tablecode", ... "suserdef6"); null for others.
    QLineEdit *box(const QString &column) const { return m_boxes.value(column); }
    // The drop-down of a dictionary column ("texture_name", ... "color_name").
    coreui::PickBox *dictionaryBox(const QString &column) const { return m_dictionaryBoxes.value(column); }
    QLineEdit *priceBox() const { return m_price; }
    QPlainTextEdit *remarkEdit() const { return m_remark; }
    QCheckBox *stoppedBox() const { return m_stopped; }
    CategoryDropDown *category() const { return m_category; }
    QLabel *updateLogLabel() const { return m_updateLog; }
    // The typed product.
    ProductRecord typedRecord() const;

  Q_SIGNALS:
    void categoriesLoaded();

  protected:
    QString keyColumn() const override { return QStringLiteral("goodsid"); }
    LoadJob prepareLoad(qint64 id) const override;
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;
    void showEvent(QShowEvent *event) override;

  private:
    void prepareDictionary(coreui::PickBox *box);

    QMap<QString, QLineEdit *> m_boxes;
    QMap<QString, coreui::PickBox *> m_dictionaryBoxes;
    QMap<QString, QLabel *> m_labels;
    QLineEdit *m_price;
    QPlainTextEdit *m_remark;
    QCheckBox *m_stopped;
    CategoryDropDown *m_category;
    coreui::PopupPanel *m_namePanel;
    coreui::NamePickList *m_nameList;
    QLabel *m_updateLog;
    QWidget *m_topPanel;
    QWidget *m_pagePanel;
    coreui::ActivityIndicator *m_labelBusy;
    qint64 m_defaultTypeId = 0;
    QString m_defaultTypeName;
    bool m_opened = false;
};

} // namespace masterdata
