#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace printing
{

// The seventeen condition rows of the statistics windows, in the order their
// pieces join the where text.
enum class ConditionRow {
    BillDate,    // 开单日期
    AuditDate,   // 审核时间
    VoidDate,    // 作废时间
    BillCode,    // 单据编号
    Maker,       // 开单人
    Customer,    // 客户名称
    BillState,   // 单据状态
    Linkman,     // 联系人
    Phone,       // 联系电话
    Address,     // 地址
    Salesman,    // 业务员
    Department,  // 业务部门
    PaymentType, // 收款方式
    Remark,      // 备注
    ProductCode, // 产品编号
    ProductName, // 产品名称
    LineRemark,  // 说明
};
inline constexpr int kConditionRowCount = 17;

// The choices of "单据状态", in list order.
enum class BillStateChoice { All = 0, Pending = 1, Approved = 2, Voided = 3 };

// What the operator set on the condition panel: per row its tick and its
// value (two dates for the date rows, the state choice, a text for the rest).
struct StatisticsConditions {
    struct Row {
        bool ticked = false;
        QDate from;
        QDate to;
        QString text;
    };
    std::array<Row, kConditionRowCount> rows;
    BillStateChoice state = BillStateChoice::Approved;

    Row &operator[](ConditionRow row) { return rows[std::size_t(row)]; }
    const Row &operator[](ConditionRow row) const { return rows[std::size_t(row)]; }

    // The panel as a window opens it: the three date rows from the first of
    // today's month to today, "开单日期" ticked; "单据状态" ticked on
    // "已审核", since the first load filters by it.
    static StatisticsConditions initial(const QDate &today);
};

bool IsDateRow(ConditionRow row);
// The label of a row ("开单日期：").
QString ConditionCaption(ConditionRow row);

// The where text of the conditions: "1=1", then the piece of each ticked row
// with a value, in row order. Texts are used as typed, quotes doubled; "%" and
// "_" stay wildcards of the LIKE rows.
QString StatisticsWhereText(const StatisticsConditions &conditions);

// The statistic types of the detail window: caption and the grid field the
// rows are grouped by (nine types).
struct DetailStatisticType {
    QString caption;
    QString groupField;
};
const QList<DetailStatisticType> &DetailStatisticTypes();

// The statistic types of the summary window: caption and the SQL expression
// the server groups by (ten types).
struct SummaryStatisticType {
    QString caption;
    QString groupColumn;
};
const QList<SummaryStatisticType> &SummaryStatisticTypes();

// The captions of a list of statistic types, in order.
template <typename Type> QStringList TypeCaptions(const QList<Type> &types)
{
    QStringList captions;
    for (const Type &t : types)
        captions << t.caption;
    return captions;
}

// The grouping texts of a summary request.
struct SummaryRequestTexts {
    QString select; // condition2
    QString group;  // condition3
    QString sort;
};
// For type `type` (0..9), with or without the split by year and month.
SummaryRequestTexts SummaryRequestFor(int type, bool byMonth);
// The caption above the summary grid: the type, and "【按年月分组小计】" when split.
QString SummaryCaptionFor(int type, bool byMonth);

// The sort of a detail request.
inline constexpr auto kDetailSort = "b.billcode,a.tablecode asc";

} // namespace printing
