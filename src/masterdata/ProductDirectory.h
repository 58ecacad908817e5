#pragma once

#include "masterdata/CategorizedDirectory.h"
#include "masterdata/ProductRules.h"

class QPushButton;

namespace masterdata
{

// "产品目录": the paged product list over v_aa_goodslist beside the product
// category tree, with each product's small picture; add and change through
// the product editor; delete and the batch updates (category, texture,
// origin, unit, brand, colour, stop flag) over the checked rows; the
// product's pictures ("图文管理") and its operation log. Rights: browse
// "0100902" (the ribbon), add "0100903", modify "0100904", delete "0100905",
// export "0100910".
class ProductDirectory : public CategorizedDirectory
{
    Q_OBJECT
  public:
    explicit ProductDirectory(QWidget *parent = nullptr);

    QPushButton *picturesButton() const { return m_pictures; }

    // The batch update of one kind after its picker: the chosen value (a
    // dictionary or category id, or the flag) and its name.
    void updateChecked(ProductPatchKind kind, qint64 value, const QString &name);
    // The pickers, then the update.
    void pickPatch(ProductPatchKind kind);

  protected:
    std::unique_ptr<CategorizedRecordEditor> createEditor() override;

  private:
    void openPictures();
    void openOperationLog();

    QPushButton *m_pictures;
};

} // namespace masterdata
