/*
 * Gives receipt frames with product lines a grid over one table, m_lines, and the checks made on
 * it. A derived frame has to call addLinesGrid() before runLinesLoader() or saveLinesView(), as
 * both use the grid without a null test. ReadGridSetUp() touches no member, so a loader body can
 * call it on the worker. Post a pending line before checkLineTotals() to have it counted.
 */
#include "bills/LineGridFrame.h"

#include "core/ClientSession.h"
#include "core/ReceiptLineRule.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridConfig.h"
#include "coreui/WorkerShape.h"

#include <QVBoxLayout>

namespace bills
{

LineGridFrame::LineGridFrame(QWidget *parent) : ReceiptFrameBase(parent)
{
    m_lineArea = new QWidget(this);
    m_lineAreaLayout = new QVBoxLayout(m_lineArea);
    m_lineAreaLayout->setContentsMargins(0, 0, 0, 0);
}

LineGridFrame::~LineGridFrame()
{
    // The grid's model listens to the table: let it go first.
    if (m_grid)
        m_grid->setTable(nullptr);
}

LineGridFrame::GridSetUp LineGridFrame::ReadGridSetUp(bool withTemplates)
{
    GridSetUp setUp;
    coreui::LoadGridCfg(setUp.config, QStringLiteral("收据查询明细1"), true);
    setUp.header = ReadHeaderChoices();
    if (withTemplates)
        setUp.templates = ReadChoices(QStringLiteral("aa_chargemodal a"), QStringLiteral("name,chargemodalid"),
                                      QStringLiteral("useflag=0 "));
    return setUp;
}

coreui::ConfiguredGrid *LineGridFrame::addLinesGrid()
{
    m_grid = MakeLinesGrid(m_lineArea, &m_lines);
    m_lineAreaLayout->addWidget(m_grid, 1);
    return m_grid;
}

void LineGridFrame::runLinesLoader(std::function<void()> atEnd,
                                   std::function<void(coreui::WorkerContext &context)> body)
{
    QPointer<LineGridFrame> self = this;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitGridCfgText;
    options.grid = m_grid->view();
    // Skipped when the frame was destroyed during the load, so `atEnd` may use the frame freely.
    options.afterOff = [self, atEnd = std::move(atEnd)](QWidget *) {
        if (self)
            atEnd();
    };
    coreui::RunWindowWorker(this, options, std::move(body));
}

void LineGridFrame::postPendingLine()
{
    // In other states no edit is open and post() is not called.
    if (m_lines.state() == core::MemTable::EditState::Edit || m_lines.state() == core::MemTable::EditState::Insert)
        m_lines.post();
}

// Both outputs are written only on success; after a refusal they keep the caller's values.
bool LineGridFrame::checkLineTotals(double &totalQty, double &totalAmt)
{
    const core::BillTotals totals = core::SumBillLines(m_lines);
    const QString tooLarge = core::CheckBillAmounts(m_lines, totals.amt);
    if (!tooLarge.isEmpty()) {
        showMessage(tooLarge);
        return false;
    }
    // Lines of 100 and -150 total -50 and are refused unless amtminus is set; a total of 0 passes.
    if (totals.amt < 0 && !core::Session().amtminus) {
        showMessage(QStringLiteral("总金额不能为负数！"));
        return false;
    }
    totalQty = totals.qty;
    totalAmt = totals.amt;
    return true;
}

QAbstractItemView *LineGridFrame::saveLinesView() const
{
    return m_grid->view();
}

QString LineGridFrame::printStyleCondition() const
{
    // The styles of bills with lines; a batch is not printed, its list stays hidden.
    return QStringLiteral("flag1=0 and flag2=0");
}

} // namespace bills
