/*
 * Puts the lines of a product template into a receipt in two steps: both tables are read first,
 * then merged into the receipt's lines. A table that is not open stands for a failed read, and
 * this is how a failure reaches the merging step without an error value.
 */
#include "bills/ReceiptTemplateLines.h"

#include "bills/ReceiptFrameBase.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

namespace bills
{

void ReadTemplateLines(int templateId, core::MemTable &lines, core::MemTable &templateLines)
{
    core::HttpClient client;
    core::PostGetPackData(lines, client, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                          QStringLiteral("tablecode asc"), 1, QStringLiteral("saleid=0"));
    core::HttpClient templateClient;
    core::PostGetPackData(templateLines, templateClient, 0, QStringLiteral("aa_chargemodaldetail a"),
                          QStringLiteral("*"), QStringLiteral("tablecode asc"), 1,
                          QStringLiteral("chargemodalid=%1").arg(templateId));
}

void AppendTemplateLines(core::MemTable &lines, const core::MemTable &templateLines)
{
    if (!lines.isOpen() || !templateLines.isOpen())
        return;
    // The template's own keys have no column of the same name in a receipt
    // line; saleid and saledetailid are the new receipt's.
    for (int row = 0; row < templateLines.rowCount(); ++row)
        CopyLineRow(lines, templateLines, row);
    lines.first();
}

void ReplaceWithTemplateLines(core::MemTable &lines, core::MemTable &emptyLines, const core::MemTable &templateLines)
{
    if (emptyLines.isOpen()) {
        lines.takeOver(emptyLines);
    } else {
        // Row 0 goes until none is left. The loop also ends when selecting or removing a row
        // fails, so a refused removal cannot keep it running.
        while (lines.rowCount() > 0 && lines.setCurrentRow(0) && lines.remove()) {
        }
    }
    AppendTemplateLines(lines, templateLines);
}

} // namespace bills
