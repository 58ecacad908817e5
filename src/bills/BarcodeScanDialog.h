#pragma once

#include "core/MemTable.h"

#include <QDialog>
#include <QPointer>

#include <QAbstractItemView>
class QLineEdit;
class QPushButton;

namespace bills
{

// The modal dialog "扫描编号条码": a scanner (or the operator) types a product
// code or barcode and Enter; the first product in use with that code or
// barcode is added to the caller's bill lines (one more on the line of the
// same product, else a new line at the end). It stays open for the next scan.
class BarcodeScanDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit BarcodeScanDialog(QWidget *parent = nullptr);

    // The bill's line grid (held still while a lookup runs) and its lines.
    void setCallerGrid(QAbstractItemView *grid) { m_callerGrid = grid; }
    void setCallerLines(core::MemTable *lines) { m_callerLines = lines; }

    QLineEdit *codeBox() const { return m_codeBox; }
    QLineEdit *quantityBox() const { return m_quantityBox; }

  public Q_SLOTS:
    // Enter in the code or quantity box: looks the code up and adds it.
    void scanCode();

  Q_SIGNALS:
    // A scan has ended with this result ("" added, else the message shown).
    void scanFinished(const QString &result);

  private:
    void resetScanBox(bool success);

    QPointer<QAbstractItemView> m_callerGrid;
    core::MemTable *m_callerLines = nullptr;
    QLineEdit *m_codeBox;
    QLineEdit *m_quantityBox;
};

} // namespace bills
