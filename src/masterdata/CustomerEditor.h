#pragma once

#include "masterdata/CategorizedRecordEditor.h"
#include "masterdata/MasterDataRules.h"

namespace masterdata
{

// "客户资料": the modal editor of one customer of aa_company (eighteen fields,
// the category picked from the customer category tree). Rights: add
// "0100603", modify "0100604". Opened by the customer directory and by the
// customer pick list's add button; a new customer may start in a category.
class CustomerEditor : public CategorizedRecordEditor
{
    Q_OBJECT
  public:
    explicit CustomerEditor(QWidget *parent = nullptr);

    // The typed customer.
    CustomerRecord typedRecord() const;

  protected:
    void showRecord(const core::MemTable &record) override;
    SaveJob prepareSave(core::SaveMode mode) override;
};

} // namespace masterdata
