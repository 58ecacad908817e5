#pragma once

#include "bills/LineGridFrame.h"

class QComboBox;
class QLabel;
class QProgressBar;

namespace coreui
{
class ConfiguredGrid;
}

namespace bills
{

// The receipt part of the batch window: the shared header without number,
// customer or print (every bill takes its customer from the checked list and
// its number from the server), the product template whose lines become the
// shared lines, the line grid ("收据查询明细1") that neither inserts nor
// deletes rows, and the progress of a running batch.
class BatchReceiptFrame : public LineGridFrame
{
    Q_OBJECT
  public:
    explicit BatchReceiptFrame(QWidget *parent = nullptr);

    QComboBox *templateBox() const { return m_templateBox; }
    int currentTemplateId() const { return m_currentTemplateId; }
    bool gridReady() const { return m_gridReady; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *batchSaveButton() const { return saveButton(); }

    // The line part of the batch checks (pending edit posted, lines present,
    // no line without product code, amount limit, sign of the total); false
    // after showing the refusal.
    bool checkBatchLines(double &totalQty, double &totalAmt);
    // The progress of a running batch; hidden again at its end.
    void showProgress(int done, int total);
    void hideProgress();

  public Q_SLOTS:
    // Reads the chosen template's lines in place of the present ones.
    void loadTemplateLines();

  Q_SIGNALS:
    // "保存(&S)" was pressed: the window runs the batch.
    void saveRequested();
    // A new batch starts (opening, "新单"): the window empties its customer list.
    void newBatchStarted();
    // The template's lines are in the grid.
    void linesLoaded();

  protected:
    bool checkBill(ReceiptSaveInput &input) override;
    void startLinesLoader() override;
    void lockLines() override {}

  private:
    void applyDetailGridCfg(const GridSetUp &setUp);
    // The chosen template's lines; at the batch's start what they are then
    // counts as unchanged.
    void readTemplateLines(bool batchStart);

    QComboBox *m_templateBox = nullptr;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    bool m_gridReady = false;
    int m_currentTemplateId = 0;
};

} // namespace bills
