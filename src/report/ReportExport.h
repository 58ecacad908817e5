#pragma once

#include "PreparedReport.h"

#include <QString>

namespace report {

// The export formats by the index the print-image export uses.
enum class ExportFormat { Jpg = 0, Pdf = 1, Png = 2, Bmp = 3, Gif = 4, Tif = 5, Xls = 6, Xlsx = 7 };

// ".jpg", ".pdf", ... for a format; empty for an index outside 0..7.
QString ExportExtension(int formatIndex);

// Image exports render every page at this resolution and stack the pages in one
// image; many pages are drawn at a lower one so the image stays writable.
inline constexpr double ExportImageDpi = 150;

// Writes the prepared pages without any dialog; an existing file is replaced
// (through a temporary file, so a failed export leaves the old file alone).
bool ExportReport(const PreparedReport &report, ExportFormat format, const QString &path, QString *error);

bool ExportPdf(const PreparedReport &report, const QString &path, QString *error, const QString &title = QString());
bool ExportImage(const PreparedReport &report, ExportFormat format, const QString &path, QString *error);
bool ExportXlsx(const PreparedReport &report, const QString &path, QString *error);
bool ExportXls(const PreparedReport &report, const QString &path, QString *error);

// The text layer of a PDF that the report drew: the ideographs that the
// writer's Unicode maps name by a radical of the same glyph (户 as ⼾) are
// named by themselves again, so that a search or a copy finds the text.
// The file keeps its length and offsets.
void FixPdfTextLayer(QByteArray &pdf);

// All pages in one image, one under the other.
QImage RenderStacked(const PreparedReport &report, double dpi);

} // namespace report
