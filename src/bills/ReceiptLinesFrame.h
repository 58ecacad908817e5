#pragma once

#include "bills/LineGridFrame.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QToolButton;

namespace coreui
{
class ConfiguredGrid;
}

namespace bills
{

// The entry frame of a receipt with product lines: the shared header, the
// configured grid of lines ("收据查询明细1") with the line amount rule on every
// post, the product-template list of a new bill, and the checks of a bill
// with lines.
class ReceiptLinesFrame : public LineGridFrame
{
    Q_OBJECT
  public:
    explicit ReceiptLinesFrame(QWidget *parent = nullptr);

    // The line grid has been built (the template choice waits for it).
    bool gridReady() const { return m_gridReady; }
    int currentTemplateId() const { return m_currentTemplateId; }
    // Line changes are switched off for a receipt that may not change.
    bool linesLocked() const { return m_linesLocked; }
    // The line menu (also under "其它操作").
    QMenu *linesMenu() const { return m_linesMenu; }
    // The receipt as text for the clipboard.
    QString BuildReceiptClipboardText() const;

  public Q_SLOTS:
    // "添加(&A)": a line without a product, quantity 1, price 0, then the
    // first column's editor.
    void addLine();
    // "删除(&D)": the current line, after the question.
    void deleteLine();
    // "插入一行": a line before the current one, quantity 1, price 0, no product.
    void insertLine();
    // "删除全部行": every line, after the question.
    void deleteAllLines();
    // "表格列配置": the column settings; when saved, the lines loader again.
    void configureColumns();
    // "产品历史价格" of the current line.
    void showPriceHistory();
    // "批量选择产品".
    void pickGoods();
    // "扫描编号条码".
    void scanCodes();
    // "导出明细到文件".
    void exportLines();
    // "导出收款信息到粘贴板".
    void copyReceiptText();

  Q_SIGNALS:
    // The lines loader has ended (grid built, lines read, copy done).
    void linesLoaded();
    // The lines of the chosen product template are in (also after a failure).
    void templateLinesLoaded();

  protected:
    bool checkBill(ReceiptSaveInput &input) override;
    void startLinesLoader() override;
    void lockLines() override;
    void setNewBillControlsVisible(bool visible) override;

  private:
    void applyDetailGridCfg(const GridSetUp &setUp, const Choices &lineRemarks);
    void copyBillLines(const core::MemTable &source);
    void prepareLinePick(const QModelIndex &index, int popupFlag, QWidget *editor);
    void setLinesEditable(bool on);
    void buildLinesMenu();
    void loadTemplateLines();
    void editFirstColumn();

    QToolButton *m_addButton = nullptr;
    QToolButton *m_deleteButton = nullptr;
    QToolButton *m_moreButton = nullptr;
    QLabel *m_templateLabel = nullptr;
    QComboBox *m_templateBox = nullptr;
    QMenu *m_linesMenu = nullptr;
    // The menu items a locked receipt switches off.
    QList<QAction *> m_changeActions;
    bool m_gridReady = false;
    bool m_linesLocked = false;
    int m_currentTemplateId = 0;
};

} // namespace bills
