#include "bills/ReceiptClipboardText.h"

#include "core/AmountRules.h"
#include "core/ClientSession.h"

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
    t += stars + kCrLf + kCrLf;
    t += parts.itemsBlock;
    t += stars + kCrLf + kCrLf;
    t += QStringLiteral("【备注】：") + parts.remark + kCrLf + kCrLf;
    t += stars + kCrLf;
    t += Rule(QLatin1Char('-'));
    return t;
}

QString SingleItemClipboardBlock(const QString &productName, double total)
{
    return QStringLiteral("【收款项目】：") + productName + kCrLf + kCrLf + Rule(QLatin1Char('*')) + kCrLf + kCrLf +
           QStringLiteral("【收款金额】：￥") + core::FormatAmountPattern(total) + kCrLf + kCrLf;
}

} // namespace bills
