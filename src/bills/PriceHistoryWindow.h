#pragma once

#include "core/MemTable.h"
#include "coreui/FirstShowDialog.h"

class QCheckBox;
class QLabel;
class QMenu;

namespace coreui
{
class ConfiguredGrid;
}

namespace bills
{

// The modal window "产品历史价格": the earlier receipt lines of one product,
// newest bill first, for the receipt's customer or for all customers
// ("显示全部客户"). It only reads; the rows come from the report request
// with the grid configuration "历史价格主项".
class PriceHistoryWindow : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit PriceHistoryWindow(QWidget *parent = nullptr);
    ~PriceHistoryWindow() override;

    // Set before the window is shown: the customer chosen on the receipt (0:
    // none), the receipt's lines (the heading names their current line) and
    // the product code of that line.
    void setCustomerId(int id) { m_customerId = id; }
    void setCallerLines(const core::MemTable *lines) { m_callerLines = lines; }
    void setProductCode(const QString &code) { m_productCode = code; }

    // Opens the window modally for the current line of `lines`; nothing for a
    // bill without lines.
    static void Open(QWidget *owner, int customerId, const core::MemTable &lines);

    QCheckBox *allCustomersBox() const { return m_allCustomers; }
    QLabel *headingLabel() const { return m_heading; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    const core::MemTable &rows() const { return m_rows; }
    QMenu *gridMenu() const { return m_gridMenu; }
    // The condition of the last load.
    const QString &condition() const { return m_condition; }
    // True once the first load has ended (whether it found rows or not).
    bool historyLoaded() const { return m_loaded; }

  public Q_SLOTS:
    // "刷新": the rows again with the box as it stands.
    void reloadHistory();
    // "导出".
    void exportRows();

  Q_SIGNALS:
    // A load has ended.
    void historyReloaded();

  protected:
    void firstShown() override;

  private:
    void applyGridCfg();
    void allCustomersToggled();

    int m_customerId = 0;
    const core::MemTable *m_callerLines = nullptr;
    QString m_productCode;
    QString m_condition;
    bool m_loaded = false;
    core::MemTable m_rows;

    QCheckBox *m_allCustomers;
    QLabel *m_heading;
    coreui::ConfiguredGrid *m_grid;
    QMenu *m_gridMenu;
};

} // namespace bills
