#pragma once

#include "bills/ReceiptRecord.h"

#include <QString>

namespace core
{
class MemTable;
}

namespace bills
{

// What "导出收款信息到粘贴板" puts on the clipboard: the payee and payer
// blocks, the items block of the frame, the remark, framed by rules.
struct ReceiptClipboardParts
{
    QString payeeName;    // the payee box
    QString customerName; // the customer box
    QString linkman;
    QString phone;
    QString address;
    QString itemsBlock; // the lines between the payer block and the remark
    QString remark;
};

// The text (CR LF line ends, none after the last rule); the company's name,
// telephone and address come from the session.
QString ReceiptClipboardText(const ReceiptClipboardParts &parts);

// The same text from the header as the frame shows it and its items block.
QString ReceiptClipboardText(const ReceiptHeader &header, const QString &itemsBlock);
// "导出收款信息到粘贴板": the text on the clipboard, then "导出成功！".
void PutReceiptTextOnClipboard(const QString &text);

// The items block of a receipt without lines: the product, a rule, the total.
QString SingleItemClipboardBlock(const QString &productName, double total);

// The items block of a receipt with lines: each shown line numbered from 1
// ("#n、name model X qty unit ￥amt;"), then a rule and the sum of the amounts.
QString LinesClipboardBlock(const core::MemTable &lines);

} // namespace bills
