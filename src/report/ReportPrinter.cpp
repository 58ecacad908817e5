#include "ReportPrinter.h"

#include "PagePainter.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

namespace {

QPageLayout layoutFor(const QSizeF &size)
{
    const bool wide = size.width() > size.height();
    const QPageSize pageSize(wide ? QSizeF(size.height(), size.width()) : size, QPageSize::Millimeter, QString(),
                             QPageSize::ExactMatch);
    QPageLayout layout(pageSize, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
    // The template's margins are in its layout already: the whole sheet is ours.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

} // namespace

void SetupPrinter(QPrinter &printer, const PageSetup &page)
{
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        QPrinterInfo info;
        if (!page.printer.isEmpty())
            info = QPrinterInfo::printerInfo(page.printer);
        if (info.isNull())
            info = QPrinterInfo::defaultPrinter();
        if (!info.isNull())
            printer.setPrinterName(info.printerName());
    }
    printer.setPageLayout(layoutFor(QSizeF(page.pageWidth(), page.pageHeight())));
    printer.setFullPage(true);
    printer.setCopyCount(std::max(1, page.copies));
}

bool PaintToPrinter(const PreparedReport &report, QPrinter &printer, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有可打印的页");
        return false;
    }
    printer.setPageLayout(layoutFor(report.pages.first().size));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机“%1”不能打印").arg(printer.printerName());
        return false;
    }
    for (int i = 0; i < report.pages.size(); ++i) {
        const PreparedPage &page = report.pages.at(i);
        if (i > 0) {
            if (page.size != report.pages.at(i - 1).size)
                printer.setPageLayout(layoutFor(page.size));
            printer.newPage();
        }
        PaintPage(painter, page, printer.resolution(), printer.resolution());
    }
    painter.end();
    return true;
}

bool PrintReport(const PreparedReport &report, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer, report.page);
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) {
        if (error)
            *error = QStringLiteral("没有可用的打印机");
        return false;
    }
    return PaintToPrinter(report, printer, error);
}

bool ShowPreview(const PreparedReport &report, QWidget *parent, const QString &title)
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer, report.page);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *p) { PaintToPrinter(report, *p, nullptr); });
    // The dialog accepts only after it printed; closing it rejects.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace report
