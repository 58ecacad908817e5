#pragma once

#include "printing/StatisticsWindow.h"

namespace printing
{

// "收据明细统计": the receipt lines that match the conditions, one row per
// line, grouped by the statistic type's field with subtotals when "分组小计"
// is ticked.
class DetailStatisticsWindow : public StatisticsWindow
{
    Q_OBJECT
  public:
    explicit DetailStatisticsWindow(QWidget *parent = nullptr);

  protected:
    Request request() const override;
    void rebuildColumns(const core::MemTable &config) override;
};

} // namespace printing
