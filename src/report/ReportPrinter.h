#pragma once

#include "PreparedReport.h"

#include <QString>

class QPrinter;
class QWidget;

namespace report {

// Sets the printer up for the template's page: its printer when that one is
// installed (else the default printer), paper size in mm (custom receipt
// sizes too), orientation, copies, and the full page as the drawing area.
void SetupPrinter(QPrinter &printer, const PageSetup &page);

// Paints the prepared pages on a printer that is already set up.
bool PaintToPrinter(const PreparedReport &report, QPrinter &printer, QString *error);

// Prints the prepared pages without any dialog.
bool PrintReport(const PreparedReport &report, QString *error);

// The preview window over the prepared pages (modal); printing from it uses
// the same painting. True when the pages were printed from it, false when it
// was closed without printing.
bool ShowPreview(const PreparedReport &report, QWidget *parent, const QString &title = QString());

} // namespace report
