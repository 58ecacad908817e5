#pragma once

#include "masterdata/CategorizedDirectory.h"

namespace masterdata
{

// "客户目录": the paged customer list over v_aa_companylist beside the customer
// category tree; add and change through the customer editor; delete and the
// two batch updates (category, stop flag) over the checked rows. Rights:
// browse "0100602" (the ribbon), add "0100603", modify "0100604", delete
// "0100605", export "0100610".
class CustomerDirectory : public CategorizedDirectory
{
    Q_OBJECT
  public:
    explicit CustomerDirectory(QWidget *parent = nullptr);

    // The batch updates after their pickers (the value of the stop flag, or a
    // category id with its name; 0 and "" for none).
    void updateStopFlag(int value, const QString &text);
    void updateCategory(qint64 id, const QString &name);
    // The pickers, then the updates.
    void pickStopFlag();
    void pickCategory();

  protected:
    void columnsBuilt() override;
    std::unique_ptr<CategorizedRecordEditor> createEditor() override;

  private:
    void runPatch(int kind, const QString &column, qint64 value, const QString &showColumn, const QString &showText);
};

} // namespace masterdata
