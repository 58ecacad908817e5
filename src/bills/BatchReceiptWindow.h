#pragma once

#include "bills/BatchReceiptSave.h"
#include "core/MemTable.h"
#include "coreui/UnsavedWork.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace coreui
{
class ActivityIndicator;
class ConfiguredGrid;
} // namespace coreui

namespace bills
{

class BatchReceiptFrame;

// The child window "批量收据开单": one receipt with the shared header and lines
// for every customer checked in the list. Left to right: the "快速搜索" strip
// that opens the customer category tree, the checkable customer list
// ("批量收据主项1", read by category), and the receipt frame. The save runs
// in a worker over a snapshot of the checked customers, the header and the
// lines; each saved customer is unchecked at once, so a second save after
// refusals sends only the customers still checked.
class BatchReceiptWindow : public QWidget, public coreui::UnsavedWork
{
    Q_OBJECT
  public:
    explicit BatchReceiptWindow(QWidget *parent = nullptr);
    ~BatchReceiptWindow() override;

    // The receipt windows' close question, asked when the header or the
    // lines changed.
    bool hasUnsavedWork() override;
    bool mayDropUnsavedWork() override;

    BatchReceiptFrame *frame() const { return m_frame; }
    coreui::ConfiguredGrid *customerGrid() const { return m_customerGrid; }
    core::MemTable &customers() { return m_customers; }
    QTreeWidget *categoryTree() const { return m_tree; }
    QWidget *categoryPanel() const { return m_categoryPanel; }
    QToolButton *searchStripButton() const { return m_stripButton; }
    QMenu *customerMenu() const { return m_customerMenu; }
    // The where text of the last customer read.
    const QString &customerCondition() const { return m_customerCondition; }
    bool batchRunning() const { return m_running; }

    // What sends one customer's receipt in the batch's worker: SaveBatchReceipt.
    // A sender may throw; the batch then ends early and says who was not reached.
    using ReceiptSender = std::function<QString(core::HttpClient &client, const BatchReceipt &batch,
                                                const BatchCustomer &customer, core::MemTable &lines)>;
    void setReceiptSender(ReceiptSender sender) { m_sendReceipt = std::move(sender); }

  public Q_SLOTS:
    // "快速搜索": opens or closes the category panel.
    void toggleCategoryPanel();
    // The category tree again ("刷新" of its menu).
    void loadCustomerCategories();
    // The customers of the base condition and the selected category (F5).
    void loadCustomerList();
    // "表格列配置" of the customer list.
    void configureCustomerGrid();
    // "保存(&S)": right, question, checks, then the batch.
    void saveBatch();

  Q_SIGNALS:
    void categoriesLoaded();
    void customersLoaded();
    // The batch has ended (after its report).
    void batchFinished();

  protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Esc, "退出(&C)" and the tab's close button: asks before a changed
    // header or changed lines are dropped.
    void closeEvent(QCloseEvent *event) override;

  private:
    void startNewBatch();
    void setUpCustomerGrid();
    void categoryClicked();
    void runBatch(const BatchReceipt &batch, const QList<BatchCustomer> &customers);
    void uncheckCustomer(qint64 companyId);

    core::MemTable m_customers;
    QString m_baseCondition = QStringLiteral(" a.companyid<0");
    QString m_customerCondition;
    bool m_started = false;
    bool m_running = false;
    ReceiptSender m_sendReceipt = SaveBatchReceipt;

    QToolButton *m_stripButton = nullptr;
    QWidget *m_categoryPanel = nullptr;
    QTreeWidget *m_tree = nullptr;
    coreui::ActivityIndicator *m_treeBusy = nullptr;
    QWidget *m_customerPanel = nullptr;
    coreui::ConfiguredGrid *m_customerGrid = nullptr;
    coreui::ActivityIndicator *m_customerBusy = nullptr;
    QMenu *m_customerMenu = nullptr;
    BatchReceiptFrame *m_frame = nullptr;
};

} // namespace bills
