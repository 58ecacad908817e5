#pragma once

#include "masterdata/CategorizedRecordEditor.h"
#include "masterdata/ProductRules.h"

namespace coreui
{
class NamePickList;
class NumberBox;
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
class ProductEditor : public CategorizedRecordEditor
{
    Q_OBJECT
  public:
    explicit ProductEditor(QWidget *parent = nullptr);

    // The drop-down of a dictionary column ("texture_name", ... "color_name").
    coreui::PickBox *dictionaryBox(const QString &column) const { return m_dictionaryBoxes.value(column); }
    coreui::NumberBox *priceBox() const { return m_price; }
    // The typed product.
    ProductRecord typedRecord() const;

  protected:
    void showRecord(const core::MemTable &record) override;
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    SaveJob prepareSave(core::SaveMode mode) override;

  private:
    void prepareDictionary(coreui::PickBox *box);

    QMap<QString, coreui::PickBox *> m_dictionaryBoxes;
    coreui::NumberBox *m_price;
    coreui::PopupPanel *m_namePanel;
    coreui::NamePickList *m_nameList;
};

} // namespace masterdata
