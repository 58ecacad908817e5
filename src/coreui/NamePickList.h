#pragma once

#include "coreui/PickListFrame.h"

namespace coreui
{

// The one-column pick list: the names of a dictionary table or of the
// departments with their mnemonic codes.
class NamePickList : public PickListFrame
{
    Q_OBJECT
  public:
    explicit NamePickList(QWidget *parent = nullptr);

    QString ItemCaption;
    QString ListCaption;

    void clearPick() override;
    void addRecord() override;
    void PickCurrentRow() override;

  protected:
    QString searchCondition(const QString &escapedText) const override;
    QString loadConditionSuffix() const override;
    QString addFactory() const override;
};

// Prepares the frame for the box or grid cell that drops it down and starts
// the read of all usable rows. A grid target passes no box; a box target no
// data set, grid or field.
void PrepareNamePickList(NamePickList *frame, int targetKind, core::MemTable *targetDataSet,
                       ConfiguredGrid *targetGrid, const QString &targetField, PopupPanel *popupPanel,
                       PickBox *popupEdit, const QString &table, const QString &keyField,
                       const QString &fieldList, const QString &extraWhere);

} // namespace coreui
