#pragma once

#include "printing/StatisticsWindow.h"

namespace printing
{

// "收据汇总统计": the receipt lines totalled on the server by the statistic
// type's column, split by year and month with subtotals when "按年月分组小计"
// is ticked.
class SummaryStatisticsWindow : public StatisticsWindow
{
    Q_OBJECT
  public:
    explicit SummaryStatisticsWindow(QWidget *parent = nullptr);

  protected:
    Request request() const override;
    void rebuildColumns(const core::MemTable &config) override;
};

} // namespace printing
