#pragma once

#include "bills/ReceiptFrameBase.h"

class QVBoxLayout;

namespace coreui
{
class WorkerContext;
}

namespace bills
{

// A receipt entry frame whose product lines stand in the configured line
// grid ("收据查询明细1"): the lines, the line area the frame lays out above
// the header (no margins, top to bottom), the grid over the lines in that
// area, and the save and print style of a bill with lines.
class LineGridFrame : public ReceiptFrameBase
{
    Q_OBJECT
  public:
    ~LineGridFrame() override;

    core::MemTable &lines() { return m_lines; }
    const core::MemTable &lines() const { return m_lines; }
    // Null until addLinesGrid().
    coreui::ConfiguredGrid *grid() const { return m_grid; }

  protected:
    // What the lines loader reads off the UI thread: the grid configuration,
    // the header's choice lists and, when asked for, the product templates.
    struct GridSetUp {
        core::MemTable config;
        HeaderChoices header;
        Choices templates;
    };
    // Any thread.
    static GridSetUp ReadGridSetUp(bool withTemplates);

    explicit LineGridFrame(QWidget *parent);

    QWidget *lineArea() const { return m_lineArea; }
    QVBoxLayout *lineAreaLayout() const { return m_lineAreaLayout; }
    // The grid over the lines, next in the line area, taking its free height.
    coreui::ConfiguredGrid *addLinesGrid();
    // Runs the lines loader `body` in the frame's worker under the wait text
    // of a grid configuration, the grid holding its painting; `atEnd` follows
    // on the UI thread, also after a failure, while the frame is open.
    void runLinesLoader(std::function<void()> atEnd, std::function<void(coreui::WorkerContext &context)> body);

    // Posts a line still being edited or inserted.
    void postPendingLine();
    // The checks of the lines' amounts (each line's limit, the total's sign
    // unless the account set allows negative amounts), then their totals;
    // false after showing the refusal.
    bool checkLineTotals(double &totalQty, double &totalAmt);

    core::MemTable &saveLines() override { return m_lines; }
    QAbstractItemView *saveLinesView() const override;
    QString printStyleCondition() const override;
    bool withLines() const override { return true; }

  private:
    core::MemTable m_lines;
    QWidget *m_lineArea;
    QVBoxLayout *m_lineAreaLayout;
    coreui::ConfiguredGrid *m_grid = nullptr;
};

} // namespace bills
