#pragma once

#include "bills/ReceiptFrameBase.h"

class QLabel;
class QLineEdit;

namespace bills
{

// The entry frame of a receipt without product lines ("无明细收据开单"): the
// shared header, one product picked from the catalogue, the total the
// operator types and its capitals. The receipt's single detail row is formed
// from the product and the total at save (quantity 1, price = total).
class ReceiptTotalFrame : public ReceiptFrameBase
{
    Q_OBJECT
  public:
    explicit ReceiptTotalFrame(QWidget *parent = nullptr);

    core::MemTable &lines() { return m_lines; }
    // "导出收款信息到粘贴板".
    QString BuildReceiptClipboardText() const;

  public Q_SLOTS:
    // Puts the receipt text on the clipboard.
    void copyReceiptText();
    // "产品历史价格" of the product picked (nothing before one is picked).
    void showPriceHistory();

  Q_SIGNALS:
    // The detail loader has ended (lists filled, rows read, copy done).
    void linesLoaded();

  protected:
    QStringList frameContent() const override;
    bool checkBill(ReceiptSaveInput &input) override;
    core::MemTable &saveLines() override { return m_lines; }
    void startLinesLoader() override;
    // Only the save button keeps a receipt that may not change.
    void lockLines() override {}
    QString printStyleCondition() const override;
    bool withLines() const override { return false; }
    void resetNewBillBoxes() override;
    void showLoadedBoxes(const ReceiptRecord &record) override;
    void copyHeaderBoxes(const ReceiptRecord &record) override;

  private:
    void prepareProductPick();
    void showProductOfCurrentLine();
    // The total box shows the total rounded as the save will store it.
    void showTotalAsSaved();
    void showTotals(double total, const QString &capitals);
    QString productCaption() const;

    core::MemTable m_lines;
    QLabel *m_productLabel = nullptr;
    coreui::PickBox *m_productBox = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLineEdit *m_totalEdit = nullptr;
    QLineEdit *m_capitalsEdit = nullptr;
};

} // namespace bills
