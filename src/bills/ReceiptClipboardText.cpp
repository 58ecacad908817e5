#include "bills/ReceiptClipboardText.h"

#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/SqlText.h"
#include "coreui/MessageBoxes.h"

#include <QClipboard>
#include <QGuiApplication>

namespace bills
{

namespace
{

const QString kCrLf = QStringLiteral("\r\n");

QString Rule(QChar c)
{
    return QString(50, c);
}

} // namespace

QString ReceiptClipboardText(const ReceiptClipboardParts &parts)
{
    const core::ClientSession &s = core::Session();
    const QString stars = Rule(QLatin1Char('*'));
    QString t;
    t += Rule(QLatin1Char('-')) + kCrLf;
    t += stars + kCrLf;
    t += QStringLiteral("【收款单位】:") + s.reg_name + kCrLf;
    t += QStringLiteral("【收款人姓名】:") + parts.payeeName + kCrLf;
    t += QStringLiteral("【收款人电话】:") + s.reg_tel + kCrLf;
    t += QStringLiteral("【收款人地址】:") + s.reg_adr + kCrLf;
    t += stars + kCrLf;
    t += QStringLiteral("【付款单位】：") + parts.customerName + kCrLf;
    t += QStringLiteral("【付款人姓名】：") + parts.linkman + kCrLf;
    t += QStringLiteral("【付款人电话】：") + parts.phone + kCrLf;
    t += QStringLiteral("【付款人地址】：") + parts.address + kCrLf;
    t += stars + kCrLf;
    t += parts.itemsBlock;
    t += stars + kCrLf + kCrLf;
    t += QStringLiteral("【备注】：") + parts.remark + kCrLf + kCrLf;
    t += stars + kCrLf;
    t += Rule(QLatin1Char('-'));
    return t;
}

QString ReceiptClipboardText(const ReceiptHeader &header, const QString &itemsBlock)
{
    ReceiptClipboardParts parts;
    parts.payeeName = header.payee;
    parts.customerName = header.customerName;
    parts.linkman = header.linkman;
    parts.phone = header.phone;
    parts.address = header.address;
    parts.remark = header.remark;
    parts.itemsBlock = itemsBlock;
    return ReceiptClipboardText(parts);
}

void PutReceiptTextOnClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    coreui::ShowInfo(QStringLiteral("导出成功！"));
}

QString SingleItemClipboardBlock(const QString &productName, double total)
{
    return kCrLf + QStringLiteral("【收款项目】：") + productName + kCrLf + kCrLf + Rule(QLatin1Char('*')) + kCrLf + kCrLf +
           QStringLiteral("【收款金额】：￥") + core::FormatAmountPattern(total) + kCrLf + kCrLf;
}

QString LinesClipboardBlock(const core::MemTable &lines)
{
    QString t = QStringLiteral("【收款明细】：") + kCrLf + QStringLiteral("{") + kCrLf;
    double total = 0;
    if (lines.isOpen()) {
        const int name = lines.fieldIndex(u"name"), model = lines.fieldIndex(u"goodsmodal");
        const int qty = lines.fieldIndex(u"qty"), unit = lines.fieldIndex(u"unit_name");
        const int amt = lines.fieldIndex(u"amt");
        auto text = [&lines](int row, int col) { return col < 0 ? QString() : lines.text(row, col); };
        for (int r = 0; r < lines.rowCount(); ++r) {
            const double amount = amt < 0 ? 0.0 : lines.number(r, amt);
            total += amount;
            // The quantity as stored: its shortest decimal form.
            const QString quantity = qty < 0 || lines.isNull(r, qty) ? QString() : core::SqlNumber(lines.number(r, qty));
            t += QString(6, QLatin1Char(' ')) + QLatin1Char('#') + QString::number(r + 1) + QStringLiteral("、") +
                 text(r, name) + QLatin1Char(' ') + text(r, model) + QLatin1Char(' ') + QStringLiteral("X ") +
                 quantity + text(r, unit) + QLatin1Char(' ') + QStringLiteral("￥") +
                 core::FormatAmountPattern(amount) + QLatin1Char(';') + kCrLf;
        }
    }
    t += QStringLiteral("}") + kCrLf;
    t += Rule(QLatin1Char('*')) + kCrLf + kCrLf;
    t += QStringLiteral("【收款金额】：￥") + core::FormatAmountPattern(total) + kCrLf + kCrLf;
    return t;
}

} // namespace bills
