/*
 * Supplies the report tests with receipt data and file paths without a server. ReceiptFixture
 * fills a one-row header table and a table of product lines, deriving the total, the amount in
 * words and the digit boxes from the same line amounts. After construction, attach hands the
 * report pointers to both tables, so the fixture has to live as long as the report uses them.
 */
#pragma once

#include "report/Report.h"
#include "report/ReportDataSet.h"

#include "core/AmountRules.h"

#include <QDate>
#include <QDir>
#include <QString>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Print data shaped like the server's PR_Print answer: set 0 the bill header,
// set 1 the product lines.
struct ReceiptFixture {
    report::TableDataSet header;
    report::TableDataSet lines;

    // The order of names is a contract with the row built in the constructor, where values are
    // matched by position. The amount box columns come last.
    static QStringList headerFields()
    {
        QStringList f = {"saleid", "单据编号", "收款日期", "客户名称", "联系人", "电话", "地址", "收款方式",
                         "业务员", "部门", "收款人", "会计", "主管", "制单人", "收款事由", "备注", "数量合计",
                         "金额合计", "大写金额", "打印次数"};
        for (const char *c : core::kAmountBoxColumns)
            f << QString::fromLatin1(c);
        return f;
    }
    static QStringList lineFields()
    {
        return {"saleid", "序号", "商品编码", "商品名称", "规格型号", "单位", "数量", "单价", "金额", "备注"};
    }

    // A bill with `lineCount` lines; line i costs (i+1) × 1.5 at quantity 1 unless `amounts` are given.
    explicit ReceiptFixture(int lineCount, QList<double> amounts = {}, int saleId = 1,
                            const QString &customer = QStringLiteral("北京某某科技有限公司"),
                            const QString &billCode = QString())
    {
        lines.setFields(lineFields());
        double total = 0, qty = 0;
        for (int i = 0; i < lineCount; ++i) {
            // Fallback is per line: two lines with amounts {100} cost 100 and 3.
            const double amt = i < amounts.size() ? amounts[i] : (i + 1) * 1.5;
            total += amt;
            qty += 1;
            lines.addRow({saleId, i + 1, QStringLiteral("SP%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                          QStringLiteral("办公用品第%1号").arg(i + 1), QStringLiteral("A%1").arg(i + 1),
                          QStringLiteral("件"), 1.0, amt, amt, QString()});
        }
        // Rounded before it is used, so that the figure, the words and the digit boxes agree.
        total = core::RoundAmount(2, total);
        header.setFields(headerFields());
        // One value for each name in headerFields, in the same order. Without a bill code, sale id
        // 7 gives SK2024000007.
        QVariantList row = {saleId,
                            billCode.isEmpty() ? QStringLiteral("SK2024%1").arg(saleId, 6, 10, QLatin1Char('0'))
                                               : billCode,
                            QDate(2024, 5, 18), customer, QStringLiteral("王五"), QStringLiteral("010-12345678"),
                            QStringLiteral("北京市海淀区"), QStringLiteral("现金"), QStringLiteral("李四"),
                            QStringLiteral("销售部"), QStringLiteral("张三"), QString(), QString(),
                            QStringLiteral("管理员"), QStringLiteral("货款"), QStringLiteral("按期付款"), qty, total,
                            core::AmountToCN(total), 0};
        // One box per digit position, which has to match the number of amount box columns.
        for (int p = 0; p < 14; ++p)
            row << core::AmountDigitWithSign(p, total, QStringLiteral("￥"));
        header.addRow(row);
    }

    void attach(report::Report &r) const
    {
        r.setDataSet(0, &header);
        r.setDataSet(1, &lines);
    }
};

inline QString SamplePath(const QString &name)
{
    return QDir(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/app/Print_bak")).filePath(name);
}

inline QString TestDataPath(const QString &name)
{
    return QDir(QStringLiteral(RECEIPT_TEST_DATA_DIR)).filePath(name);
}
