/*
 * Turns a prepared report into one output file: a PDF, a single raster image holding all pages, or
 * a spreadsheet. ExportReport only picks the exporter for the format; each exporter first refuses
 * a report without pages and reports failure as false plus a message. The PDF and image paths both
 * draw through PaintPage, while both spreadsheet paths place values on the grid that
 * BuildSheetLayout computes. PDF and image output goes through QSaveFile and the xlsx through a
 * ".part" file, so the target is replaced only after the new content is written.
 */
#include "ReportExport.h"

#include "GifWriter.h"
#include "PagePainter.h"
#include "SheetLayout.h"
#include "core/XlsWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <xlsxwriter.h>

namespace report {

namespace {

// Returns false so that callers can write `return fail(...)`; a null `error` just drops the
// message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QPageLayout pageLayoutFor(const PreparedPage &page)
{
    const QSizeF s = page.size;
    // QPageLayout swaps the sides of a landscape page itself, so the size must be handed over
    // upright: a 297 x 210 mm page becomes 210 x 297 plus Landscape. ExactMatch keeps Qt from
    // snapping a custom size to a nearby standard one.
    const bool wide = s.width() > s.height();
    const QPageSize size(wide ? QSizeF(s.height(), s.width()) : s, QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// The width is in characters: 19 mm gives 10. The floor of 0.5 keeps a very thin column from
// shrinking to nothing.
double excelColumnWidth(double mm)
{
    // One character of the default font is about 1.9 mm wide.
    return std::max(0.5, mm / 1.9);
}

double pointsOf(double mm)
{
    return mm * 72.0 / 25.4;
}

// CJK fonts give a radical (U+2E80..U+2FDF) and its ideograph one glyph. The
// PDF writer maps each glyph back to the lowest code point that uses it, so
// 角 would come out of a copy or a search as the radical ⻆. This table gives
// every radical the ideograph that shares its glyph.
const QHash<char16_t, char16_t> &radicalIdeographs()
{
    static QHash<char16_t, char16_t> table;
    static std::once_flag once;
    // The table is built on the first call, and concurrent callers wait for it; after that it is
    // only read. An invalid font leaves it empty for the rest of the run, and FixPdfTextLayer then
    // changes nothing.
    std::call_once(once, [] {
        const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(DefaultFontFamily)));
        if (!raw.isValid())
            return;
        QString ideographs;
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)
            ideographs += QChar(c);
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            ideographs += QChar(c);
        // These characters lie in the basic plane without surrogates, so index i in the glyph list
        // belongs to character i of the string.
        const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
        QHash<quint32, char16_t> byGlyph;
        // Going backwards makes the lowest code point win when several ideographs share a glyph,
        // since a later insert overwrites an earlier one. Glyph 0 means the font lacks the
        // character; keeping it would pair unrelated missing characters.
        for (qsizetype i = glyphs.size(); i-- > 0;)
            if (glyphs[i])
                byGlyph.insert(glyphs[i], ideographs.at(i).unicode());
        QString radicals;
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
            radicals += QChar(c);
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        for (qsizetype i = 0; i < radicalGlyphs.size(); ++i) {
            const auto it = byGlyph.constFind(radicalGlyphs[i]);
            if (radicalGlyphs[i] && it != byGlyph.constEnd())
                table.insert(radicals.at(i).unicode(), *it);
        }
    });
    return table;
}

} // namespace

// Rewrites the radicals in the ToUnicode maps of a PDF to their ideographs.
// Each code keeps its four hex digits, so no offset of the file changes.
void FixPdfTextLayer(QByteArray &pdf)
{
    const QHash<char16_t, char16_t> &table = radicalIdeographs();
    if (table.isEmpty())
        return;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = pdf.indexOf("/CMapName /Adobe-Identity-UCS", pos);
        if (start < 0)
            break;
        const qsizetype end = pdf.indexOf("endcmap", start);
        if (end < 0)
            break;
        // Looks for six-byte tokens, '<' at i and '>' at i + 5, with four hex digits between. When
        // the font shares the glyph, <2EC6> becomes <89D2>.
        for (qsizetype i = start; i + 5 < end; ++i) {
            if (pdf[i] != '<' || pdf[i + 5] != '>')
                continue;
            bool ok = false;
            const uint code = QByteArray::fromRawData(pdf.constData() + i + 1, 4).toUInt(&ok, 16);
            if (!ok || code < 0x2E80 || code > 0x2FDF)
                continue;
            const auto it = table.constFind(char16_t(code));
            if (it == table.constEnd())
                continue;
            // Padding to four digits keeps the replacement the same length, so `end` also stays
            // valid while the loop runs.
            const QByteArray hex = QByteArray::number(uint(*it), 16).toUpper().rightJustified(4, '0');
            pdf.replace(i + 1, 4, hex);
        }
        // The search resumes behind this map, because a PDF can hold one for each embedded font.
        pos = end;
    }
}

// The index must follow the order of this table: 1 gives ".pdf" and 7 gives ".xlsx". Anything
// outside 0..7 gives a null string.
QString ExportExtension(int formatIndex)
{
    static const char *const ext[] = {".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx"};
    if (formatIndex < 0 || formatIndex > 7)
        return QString();
    return QLatin1String(ext[formatIndex]);
}

bool ExportReport(const PreparedReport &report, ExportFormat format, const QString &path, QString *error)
{
    switch (format) {
    case ExportFormat::Pdf: return ExportPdf(report, path, error);
    case ExportFormat::Xls: return ExportXls(report, path, error);
    case ExportFormat::Xlsx: return ExportXlsx(report, path, error);
    case ExportFormat::Jpg:
    case ExportFormat::Png:
    case ExportFormat::Bmp:
    case ExportFormat::Gif:
    case ExportFormat::Tif: return ExportImage(report, format, path, error);
    }
    // Reached only by a value outside the cases above, for example one cast from an integer.
    return fail(error, QStringLiteral("导出类型未知"));
}

bool ExportPdf(const PreparedReport &report, const QString &path, QString *error, const QString &title)
{
    if (report.pages.isEmpty())
        return fail(error, QStringLiteral("报表没有可导出的页"));
    // The PDF is built in memory so that its text layer can be corrected before anything reaches
    // the disk. The inner scope ends the painter, writer and buffer before `bytes` is used again.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setCreator(QStringLiteral("QVX"));
        writer.setTitle(title);
        writer.setResolution(1200);
        // The first page starts with painter.begin, so its layout must be set before that. Later
        // pages need their layout set before newPage for the same reason, and i = 0 must not call
        // newPage or a blank page would come first.
        writer.setPageLayout(pageLayoutFor(report.pages.first()));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(error, QStringLiteral("不能生成 PDF 文件“%1”").arg(path));
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(pageLayoutFor(report.pages.at(i)));
                writer.newPage();
            }
            PaintPage(painter, report.pages.at(i), writer.resolution(), writer.resolution());
        }
        painter.end();
    }
    FixPdfTextLayer(bytes);
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. Without a successful commit, QSaveFile
    // drops its temporary file and an existing target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("不能写入文件“%1”：%2").arg(path, file.errorString()));
    return true;
}

// Stacks the pages from top to bottom, left-aligned, on white. The first pass measures: the widest
// page sets the width and the pixel heights add up. The second pass advances by the same
// PagePixelSize heights, so pages meet without gaps or overlap.
QImage RenderStacked(const PreparedReport &report, double dpi)
{
    int width = 0, height = 0;
    for (const PreparedPage &page : report.pages) {
        const QSize s = PagePixelSize(page, dpi);
        width = std::max(width, s.width());
        height += s.height();
    }
    // The minimum of 1 keeps the size valid for an empty report. If the image cannot be allocated
    // it is null, which ExportImage checks for.
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    // QImage stores dots per metre: 300 dpi becomes 11811.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    int y = 0;
    for (const PreparedPage &page : report.pages) {
        // Save and restore keep the translations from adding up from page to page.
        p.save();
        p.translate(0, y);
        PaintPage(p, page, dpi, dpi);
        p.restore();
        y += PagePixelSize(page, dpi).height();
    }
    p.end();
    return img;
}

bool ExportImage(const PreparedReport &report, ExportFormat format, const QString &path, QString *error)
{
    if (report.pages.isEmpty())
        return fail(error, QStringLiteral("报表没有可导出的页"));
    // All pages go into one image. JPEG and GIF cannot be taller than 65535
    // pixels, and the image must stay a sane size in memory: many pages are
    // drawn at a lower resolution instead of failing.
    double heightIn = 0, widthIn = 0;
    for (const PreparedPage &page : report.pages) {
        heightIn += page.size.height() / 25.4;
        widthIn = std::max(widthIn, page.size.width() / 25.4);
    }
    double dpi = ExportImageDpi;
    // A hundred pages of 297 mm are about 1169 inches tall, which limits the resolution to about
    // 55.6 dpi. Stopping at 65000 leaves room for the rounding of each page's height.
    dpi = std::min(dpi, 65000.0 / std::max(heightIn, 0.01));
    // Caps the pixels at 256 MiB with 4 bytes each, about 67 million. Pixels grow with the square
    // of the dpi, hence the root. Ten pages of 210 x 297 mm give about 263 dpi here, so this limit
    // takes hold before the height limit does.
    dpi = std::min(dpi, std::sqrt(256.0 * 1024 * 1024 / 4 / std::max(heightIn * widthIn, 0.0001)));
    const QImage img = RenderStacked(report, dpi);
    if (img.isNull())
        return fail(error, QStringLiteral("报表页数过多，不能导出为一张图片"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("不能写入文件“%1”：%2").arg(path, file.errorString()));
    // Qt's image writer has no GIF support, so this format has its own encoder, which receives
    // `error` directly. A return before commit leaves the target untouched.
    if (format == ExportFormat::Gif) {
        if (!WriteGif(img, &file, error))
            return false;
    } else {
        const char *fmt = format == ExportFormat::Jpg   ? "jpeg"
                          : format == ExportFormat::Png ? "png"
                          : format == ExportFormat::Bmp ? "bmp"
                                                        : "tiff";
        QImageWriter writer(&file, fmt);
        if (format == ExportFormat::Jpg)
            writer.setQuality(100);
        if (!writer.write(img))
            return fail(error, QStringLiteral("不能写入图片“%1”：%2").arg(path, writer.errorString()));
    }
    if (!file.commit())
        return fail(error, QStringLiteral("不能写入文件“%1”：%2").arg(path, file.errorString()));
    return true;
}

bool ExportXlsx(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pages.isEmpty())
        return fail(error, QStringLiteral("报表没有可导出的页"));
    const SheetLayout layout = BuildSheetLayout(report);
    // libxlsxwriter writes by path: write beside the target, then rename over it.
    const QString temp = path + QStringLiteral(".part");
    // Clears what an interrupted export may have left behind.
    QFile::remove(temp);
    lxw_workbook *wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb)
        return fail(error, QStringLiteral("不能写入文件“%1”").arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
    for (int c = 0; c < layout.columnWidths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), excelColumnWidth(layout.columnWidths[c]), nullptr);
    // An xlsx sheet ends at 1048576 rows.
    for (int r = 0; r < layout.rowHeights.size() && r < 1048576; ++r)
        worksheet_set_row(ws, lxw_row_t(r), pointsOf(layout.rowHeights[r]), nullptr);

    // Cells with the same look share one format, so the workbook holds one per combination rather
    // than one per cell. The workbook owns these pointers. Text cells use -1 for decimals, which
    // keeps them apart from numbers with 0 decimals.
    std::map<std::tuple<bool, int, int, bool, int>, lxw_format *> formats;
    auto formatFor = [&](const SheetCell &c) {
        const int decimals = c.value.isValid() ? std::min(c.decimals, 10) : -1;
        const auto key = std::make_tuple(c.bold, int(c.hAlign), int(c.vAlign), c.border, decimals);
        auto it = formats.find(key);
        if (it != formats.end())
            return it->second;
        lxw_format *f = workbook_add_format(wb);
        if (c.bold)
            format_set_bold(f);
        format_set_align(f, c.hAlign == HAlign::Center  ? LXW_ALIGN_CENTER
                            : c.hAlign == HAlign::Right ? LXW_ALIGN_RIGHT
                                                        : LXW_ALIGN_LEFT);
        format_set_align(f, c.vAlign == VAlign::Center   ? LXW_ALIGN_VERTICAL_CENTER
                            : c.vAlign == VAlign::Bottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                         : LXW_ALIGN_VERTICAL_TOP);
        format_set_text_wrap(f);
        if (c.border)
            format_set_border(f, LXW_BORDER_THIN);
        if (decimals >= 0) {
            // 2 decimals give "0.00" and 0 gives "0".
            const QByteArray pattern = decimals ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            format_set_num_format(f, pattern.constData());
        }
        formats.emplace(key, f);
        return f;
    };
    for (const SheetCell &c : layout.cells) {
        lxw_format *f = formatFor(c);
        const QByteArray text = c.text.toUtf8();
        // The library refuses to merge a single cell, hence the test. The last row and column are
        // inclusive: row 4 with a span of 3 covers 4 to 6. The merge writes an empty string, so
        // the real value must be written after it, into the top-left cell.
        if (c.rowSpan > 1 || c.columnSpan > 1) {
            worksheet_merge_range(ws, lxw_row_t(c.row), lxw_col_t(c.column), lxw_row_t(c.row + c.rowSpan - 1),
                                  lxw_col_t(c.column + c.columnSpan - 1), "", f);
        }
        if (c.value.isValid())
            worksheet_write_number(ws, lxw_row_t(c.row), lxw_col_t(c.column), c.value.toDouble(), f);
        else
            worksheet_write_string(ws, lxw_row_t(c.row), lxw_col_t(c.column), text.constData(), f);
    }
    std::vector<lxw_row_t> breaks;
    for (int r : layout.pageBreakRows)
        breaks.push_back(lxw_row_t(r));
    if (!breaks.empty()) {
        // The library reads the array up to a 0, so the terminator is required and a break row of
        // 0 would end the list early.
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
    // Closing assembles the file, so write errors surface here. It also frees the workbook with
    // its sheet and formats, which must not be used afterwards.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("不能写入文件“%1”：%2").arg(path, QString::fromLatin1(lxw_strerror(rc))));
    }
    // QFile::rename does not overwrite, so the old file has to go first. If it cannot be removed,
    // the rename fails and the temporary file is deleted.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("不能写入文件“%1”").arg(path));
    }
    return true;
}

// Carries over only the values and their positions; the widths, merges and styles of the layout
// are not passed on. Cells with a valid value become numbers and the rest text, as in ExportXlsx.
bool ExportXls(const PreparedReport &report, const QString &path, QString *error)
{
    if (report.pages.isEmpty())
        return fail(error, QStringLiteral("报表没有可导出的页"));
    const SheetLayout layout = BuildSheetLayout(report);
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("Sheet1"));
    for (const SheetCell &c : layout.cells) {
        if (c.value.isValid())
            writer.writeNumber(sheet, c.row, c.column, c.value.toDouble());
        else
            writer.writeText(sheet, c.row, c.column, c.text);
    }
    return writer.save(path, error);
}

} // namespace report
