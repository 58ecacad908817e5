#include "ReportPrinter.h"

#include "PagePainter.h"
#include "ReportExport.h"

#include <QFile>
#include <QApplication>
#include <QComboBox>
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

// The page set-up that the preview and its print dialog open lists only the
// standard paper sizes for a file printer (and a queue's own sizes), so a
// receipt's paper of its own (210 × 140 mm) showed as the first entry,
// Letter. While the preview is open, every such list that shows up gets the
// printer's paper as an entry of its own and shows it.
class PaperChoiceFix : public QObject
{
public:
    explicit PaperChoiceFix(QPrinter &printer) : m_printer(printer) { qApp->installEventFilter(this); }
    ~PaperChoiceFix() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("pageSizeCombo"))
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                showPaper(combo);
        return QObject::eventFilter(watched, event);
    }

private:
    void showPaper(QComboBox *combo)
    {
        const QPageLayout layout = m_printer.pageLayout();
        const QVariant paper = QVariant::fromValue(layout.pageSize());
        int index = combo->findData(paper);
        if (index < 0) {
            const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
            combo->addItem(QStringLiteral("%1 × %2 mm").arg(mm.width(), 0, 'f', 0).arg(mm.height(), 0, 'f', 0), paper);
            index = combo->count() - 1;
        }
        if (combo->currentIndex() != index)
            combo->setCurrentIndex(index);
    }

    QPrinter &m_printer;
};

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
    // Printed to a PDF file ("打印到文件"): its text layer as the export writes it.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QFile file(printer.outputFileName());
        if (file.open(QIODevice::ReadWrite)) {
            QByteArray pdf = file.readAll();
            FixPdfTextLayer(pdf);
            file.seek(0);
            file.write(pdf);
        }
    }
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
    const PaperChoiceFix paperChoice(printer);
    // The dialog accepts only after it printed; closing it rejects.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace report
