#pragma once

#include "coreui/PickListFrame.h"

namespace coreui
{

// The code-and-name pick list of customers, staff and products, whose picked
// row also fills neighbouring fields of the calling window.
class CodeNamePickList : public PickListFrame
{
    Q_OBJECT
  public:
    explicit CodeNamePickList(QWidget *parent = nullptr);

    // Receive a picked customer's linkman, phone and address (none: left alone).
    QPointer<QLineEdit> LinkmanEdit;
    QPointer<QLineEdit> PhoneEdit;
    QPointer<QLineEdit> AddressEdit;
    // The window's department box: restricts the salesman list and receives a
    // picked salesman's department.
    QPointer<PickBox> DepartmentBox;
    // Receives a picked product's price (a number box or a line edit).
    QPointer<QWidget> PriceEdit;

    void clearPick() override;
    void addRecord() override;
    void PickCurrentRow() override;

    bool isStaffList() const;
    bool isProductList() const { return TableName == QLatin1String("aa_goods"); }
    bool isCustomerList() const { return TableName == QLatin1String("aa_company"); }

  protected:
    QString searchCondition(const QString &escapedText) const override;
    QString loadConditionSuffix() const override;
    QString addFactory() const override;

  private:
    void setPrice(double value);
    void copyProduct(int row);
};

// The product fields a picked product copies into a product line.
const QStringList &ProductLineFields();

// Prepares the frame for the box or grid cell that drops it down (controls a
// caller does not have are passed as null) and starts the read.
void PrepareCodeNamePickList(CodeNamePickList *frame, int targetKind, core::MemTable *targetDataSet,
                       ConfiguredGrid *targetGrid, const QString &targetField, PopupPanel *popupPanel,
                       PickBox *popupEdit, QLineEdit *linkmanEdit, QLineEdit *phoneEdit,
                       QLineEdit *addressEdit, PickBox *departmentBox, const QString &table,
                       const QString &keyField, const QString &fieldList, const QString &extraWhere);
void SetCodeNamePickCalcEdit(CodeNamePickList *frame, QWidget *calcEdit);
// A read-only column of the list: the price of the product list as a currency
// column in the price format, every other one as text.
void AddPickColumn(ConfiguredGrid *view, const QString &field, const QString &caption, int width);

} // namespace coreui
