/*
 * Writes the shown columns of a grid to an Excel, text, HTML or XML file. ExportGrid leads the
 * user through the choice of name and format, and WriteGridExport does the writing without any
 * dialog. WriteGridExport first takes an ExportPlan from the grid, then hands it to the writer of
 * the chosen format, so all formats share the same columns and rows. The workbook writers use
 * typed values from cellValue to keep numbers and dates as such, while the other formats write the
 * display text from cellText.
 */
#include "coreui/GridExport.h"

#include "core/MemTable.h"
#include "core/TransText.h"
#include "core/XlsWriter.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

namespace coreui
{

namespace
{

// What one export writes: the shown columns in their on-screen order and the
// rows to write (a grouped grid's group rows among them).
struct ExportPlan {
    // Model column numbers. The position in this list is the column in the file, and the writers
    // keep their per-column lists parallel to it.
    QList<int> columns;
    std::vector<GridRowRef> rows;
    int firstColumn = -1; // where a group's head writes its caption and value
};

ExportPlan planOf(const ConfiguredGrid *grid)
{
    ExportPlan plan;
    const QHeaderView *header = grid->view()->horizontalHeader();
    // Walks the header by visual position, so columns the user has dragged are written where they
    // are seen; the logical index is what the model understands.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            plan.columns.append(logical);
    }
    // With row check boxes only the checked rows are planned, otherwise all that the model offers.
    if (grid->rowCheckBoxes())
        plan.rows = grid->model()->exportRows(grid->selectedRows());
    else
        plan.rows = grid->model()->exportRows();
    plan.firstColumn = plan.columns.isEmpty() ? -1 : plan.columns.first();
    return plan;
}

enum class CellType { Text, Number, Date, DateTime };

// Picks the cell type from the kind of the table field behind the column, not from the single
// values, so a column keeps one type for all its data rows.
CellType cellTypeOf(const ConfiguredGridModel *model, int column)
{
    const core::MemTable *t = model->table();
    // A column without a source field in the table has no field kind to go by and is written as
    // text.
    const int field = model->sourceField(column);
    if (!t || field < 0)
        return CellType::Text;
    const GridColumn &col = model->columns()[column];
    // Must come before the test of the field kind: a combo box over an integer field would
    // otherwise be exported as its stored number instead of its display text.
    if (EditorKind(col.kind) == EditorKind::ImageComboBox || EditorKind(col.kind) == EditorKind::ComboBox)
        return CellType::Text;
    const core::FieldKind k = t->field(field).kind;
    if (core::IsIntegerKind(k) || core::IsFloatKind(k))
        return CellType::Number;
    if (k == core::FieldKind::Date)
        return CellType::Date;
    if (k == core::FieldKind::DateTime || k == core::FieldKind::TimeStamp)
        return CellType::DateTime;
    return CellType::Text;
}

// A group's head writes its caption and value in the first written column.
QString cellText(const ConfiguredGridModel *model, const GridRowRef &row, int column, int firstColumn)
{
    // For a group's head, row.ref is a group reference; for a data row the same member is the
    // table row. The row kind has to be tested before ref is used.
    if (row.kind == GridRowKind::GroupHeader && column == firstColumn)
        return model->groupText(row.ref);
    if (row.kind != GridRowKind::Data)
        return model->rowText(row, column);
    const GridColumn &col = model->columns()[column];
    // A check box column gives the text of its stored value instead of the model's display text,
    // and a null gives an empty cell.
    if (EditorKind(col.kind) == EditorKind::CheckBox) {
        const QVariant v = model->tableValue(row.ref, column);
        return v.isNull() ? QString() : v.toString();
    }
    return model->tableText(row.ref, column);
}

// A data row's value, or a group row's total (a number) or text.
QVariant cellValue(const ConfiguredGridModel *model, const GridRowRef &row, int column, int firstColumn)
{
    if (row.kind == GridRowKind::Data)
        return model->tableValue(row.ref, column);
    // In the first written column the caption of the group takes precedence over whatever rowValue
    // would give there.
    if (row.kind == GridRowKind::GroupHeader && column == firstColumn)
        return cellText(model, row, column, firstColumn);
    return model->rowValue(row, column);
}

// Excel's number formats use the same codes as the configuration.
QString excelNumberFormat(const GridColumn &col)
{
    const QString f = col.displayFormat;
    // Date formats hold neither sign and give no number format; date cells get their own formats
    // in writeXlsx.
    if (f.contains(QLatin1Char('0')) || f.contains(QLatin1Char('#')))
        return f;
    return {};
}

// Builds the workbook in three passes: a format and type for each column, the header in row 0,
// then the planned rows. The formats belong to the workbook and are released with it, so none is
// freed here.
bool writeXlsx(const ConfiguredGrid *grid, const ExportPlan &plan, const QString &path, QString *error)
{
    const ConfiguredGridModel *model = grid->model();
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *workbook = workbook_new(file.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("cannot create ") + path;
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *headerFormat = workbook_add_format(workbook);
    format_set_bold(headerFormat);
    format_set_align(headerFormat, LXW_ALIGN_CENTER);
    lxw_format *dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(workbook);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    QList<lxw_format *> numberFormats;
    QList<CellType> types;
    // Types and number formats are settled once per column and then shared by its cells, rather
    // than making a new format for each cell.
    for (int c : plan.columns) {
        types.append(cellTypeOf(model, c));
        const QString nf = excelNumberFormat(model->columns()[c]);
        lxw_format *fmt = nullptr;
        if (!nf.isEmpty()) {
            fmt = workbook_add_format(workbook);
            format_set_num_format(fmt, nf.toUtf8().constData());
        }
        numberFormats.append(fmt);
    }
    for (int i = 0; i < plan.columns.size(); ++i) {
        const GridColumn &col = model->columns()[plan.columns[i]];
        worksheet_write_string(sheet, 0, lxw_col_t(i), col.caption.toUtf8().constData(), headerFormat);
        // The configured width is divided by 7 to get Excel's character units, with a floor of 6:
        // width 100 gives about 14.3, and anything below 42 gives 6.
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), qMax(6.0, col.width / 7.0), nullptr);
    }
    // Groups become outline levels: a group's head stays visible, its rows and
    // foot one level deeper, hidden under a collapsed head.
    lxw_format *groupFormat = workbook_add_format(workbook);
    format_set_bold(groupFormat);
    // The second flag places the outline symbols above the detail rows, because a group's head
    // precedes its rows here.
    if (model->isGrouped())
        worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    // Row 0 holds the captions, so the data starts at 1.
    lxw_row_t out = 1;
    for (const GridRowRef &row : plan.rows) {
        if (model->isGrouped()) {
            lxw_row_col_options options = {};
            options.hidden = row.hidden ? LXW_TRUE : LXW_FALSE;
            // Excel knows at most seven outline levels; deeper groups share the last one.
            options.level = quint8(qMin(row.level, 7));
            // The kind is tested first so that group() is asked only with a group head's
            // reference.
            options.collapsed = row.kind == GridRowKind::GroupHeader && !model->grouping().group(row.ref).expanded
                                    ? LXW_TRUE
                                    : LXW_FALSE;
            worksheet_set_row_opt(sheet, out, LXW_DEF_ROW_HEIGHT, nullptr, &options);
        }
        for (int i = 0; i < plan.columns.size(); ++i) {
            const int c = plan.columns[i];
            const QVariant v = cellValue(model, row, c, plan.firstColumn);
            // Empty values write no cell at all, which keeps them distinct from 0 or an empty
            // text.
            if (!v.isValid() || v.isNull())
                continue;
            if (row.kind != GridRowKind::Data) {
                // Texts of group rows are bold. An Int total goes without the column's number
                // format, since a count of 3 under "0.00" would read 3.00; other totals use that
                // format.
                if (v.metaType().id() == QMetaType::QString)
                    worksheet_write_string(sheet, out, lxw_col_t(i), v.toString().toUtf8().constData(),
                                           groupFormat);
                else
                    worksheet_write_number(sheet, out, lxw_col_t(i), v.toDouble(),
                                           v.metaType().id() == QMetaType::Int ? nullptr : numberFormats[i]);
                continue;
            }
            switch (types[i]) {
            case CellType::Number:
                worksheet_write_number(sheet, out, lxw_col_t(i), v.toDouble(), numberFormats[i]);
                break;
            case CellType::Date:
            case CellType::DateTime: {
                // A pure date is given midnight as its time, so the cell value is a whole day.
                const QDateTime dt =
                    types[i] == CellType::Date ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                // Seconds are a fraction in this struct, which keeps the milliseconds: 5 s and 250
                // ms become 5.25.
                lxw_datetime when = {dt.date().year(),   dt.date().month(),
                                     dt.date().day(),    dt.time().hour(),
                                     dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                worksheet_write_datetime(sheet, out, lxw_col_t(i), &when,
                                         types[i] == CellType::Date ? dateFormat : dateTimeFormat);
                break;
            }
            case CellType::Text:
                // v only served the test for null; what gets written is the display text, so combo
                // box columns show their texts.
                worksheet_write_string(sheet, out, lxw_col_t(i),
                                       cellText(model, row, c, plan.firstColumn).toUtf8().constData(), nullptr);
                break;
            }
        }
        ++out;
    }
    // Closing is what writes the file, so errors of path or disk show up here. It also frees the
    // workbook with its sheet and formats, none of which may be used afterwards.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

// The plain counterpart of writeXlsx: same plan and same cell types, but no header style, column
// widths, number formats or outline. Rows under a collapsed group are written as ordinary rows.
bool writeXls(const ConfiguredGrid *grid, const ExportPlan &plan, const QString &path, QString *error)
{
    const ConfiguredGridModel *model = grid->model();
    core::XlsWriter xls;
    const int sheet = xls.addSheet(QStringLiteral("Sheet1"));
    QList<CellType> types;
    for (int c : plan.columns)
        types.append(cellTypeOf(model, c));
    for (int i = 0; i < plan.columns.size(); ++i)
        xls.writeText(sheet, 0, i, model->columns()[plan.columns[i]].caption);
    int out = 1;
    for (const GridRowRef &row : plan.rows) {
        // out counts the header too, so at most kMaxRows - 1 planned rows fit. The check stops
        // before save, so no cut-off workbook is written.
        if (out >= core::XlsWriter::kMaxRows) {
            if (error)
                *error = QStringLiteral("too many rows for an .xls workbook");
            return false;
        }
        for (int i = 0; i < plan.columns.size(); ++i) {
            const int c = plan.columns[i];
            const QVariant v = cellValue(model, row, c, plan.firstColumn);
            if (!v.isValid() || v.isNull())
                continue;
            // Here only the value's own type decides, because a group row's text or total need not
            // match the type of the column.
            if (row.kind != GridRowKind::Data) {
                // Group heads and feet: their texts, and their totals as numbers.
                if (v.metaType().id() != QMetaType::QString)
                    xls.writeNumber(sheet, out, i, v.toDouble());
                else
                    xls.writeText(sheet, out, i, cellText(model, row, c, plan.firstColumn));
                continue;
            }
            switch (types[i]) {
            case CellType::Number:
                xls.writeNumber(sheet, out, i, v.toDouble());
                break;
            case CellType::Date:
                xls.writeDateTime(sheet, out, i, QDateTime(v.toDate(), QTime(0, 0)), false);
                break;
            case CellType::DateTime:
                xls.writeDateTime(sheet, out, i, v.toDateTime(), true);
                break;
            case CellType::Text:
                xls.writeText(sheet, out, i, cellText(model, row, c, plan.firstColumn));
                break;
            }
        }
        ++out;
    }
    // Up to here the cells are only collected in the writer; the file is written in this call.
    return xls.save(path, error);
}

QString csvField(const QString &value)
{
    // Quotes only where needed, and doubles the quotes inside: the value a"b is written as "a""b".
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        QString quoted = value;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return value;
}

bool writeTextFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. If opening,
    // writing or committing fails, the chain stops and an existing file keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// The rows and nothing else: no header line, no byte-order mark, the rows
// separated by line breaks with none after the last. A value holding a
// separator, a quote or a line break is quoted so that it stays one value.
QByteArray textExport(const ConfiguredGrid *grid, const ExportPlan &plan)
{
    const ConfiguredGridModel *model = grid->model();
    QStringList lines;
    lines.reserve(plan.rows.size());
    QStringList line;
    for (const GridRowRef &row : plan.rows) {
        // The list is reused for each row and must be emptied first, or a row would carry the
        // cells of those before it.
        line.clear();
        for (int c : plan.columns)
            line.append(csvField(cellText(model, row, c, plan.firstColumn)));
        lines.append(line.join(QLatin1Char(',')));
    }
    // Joining puts the breaks between the lines only, so the last row ends without one. No rows
    // give an empty file.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// Builds the page as one string. The title, the captions and the cell texts are escaped, so a "<"
// in a value is shown and does not open a tag.
QByteArray htmlExport(const ConfiguredGrid *grid, const ExportPlan &plan, const QString &title)
{
    const ConfiguredGridModel *model = grid->model();
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                  title.toHtmlEscaped() +
                  QStringLiteral("</title>\n</head>\n<body>\n<table border=\"1\">\n<tr>");
    for (int c : plan.columns)
        out += QStringLiteral("<th>") + model->columns()[c].caption.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (const GridRowRef &row : plan.rows) {
        out += QStringLiteral("<tr>");
        for (int c : plan.columns)
            out += QStringLiteral("<td>") + cellText(model, row, c, plan.firstColumn).toHtmlEscaped() + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

// Each planned row, group rows included, becomes a row element with one cell per column, empty
// ones too. Field and caption are attributes, so they need not be valid as XML element names; the
// stream writer escapes them and the text.
QByteArray xmlExport(const ConfiguredGrid *grid, const ExportPlan &plan)
{
    const ConfiguredGridModel *model = grid->model();
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rows"));
    for (const GridRowRef &row : plan.rows) {
        xml.writeStartElement(QStringLiteral("row"));
        for (int c : plan.columns) {
            xml.writeStartElement(QStringLiteral("cell"));
            xml.writeAttribute(QStringLiteral("field"), model->columns()[c].field);
            xml.writeAttribute(QStringLiteral("caption"), model->columns()[c].caption);
            xml.writeCharacters(cellText(model, row, c, plan.firstColumn));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Holds the wait cursor for the life of the object. Qt stacks override cursors, so each set needs
// its restore, and the destructor gives it on every way out of the scope.
class WaitCursor
{
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

QString ProposedExportName(QWidget *captionSource, const ConfiguredGrid *grid, const QDateTime &now)
{
    // Builds the window title, the tab caption if there is one, and the time, joined by "_".
    // Without a caption source the name begins with the underscore.
    QString name = captionSource ? captionSource->windowTitle() : QString();
    if (captionSource && grid) {
        // A grid placed directly on a tab page: the page's tab caption too.
        QWidget *page = grid->parentWidget();
        // QTabWidget keeps its pages in an inner QStackedWidget, hence the two steps up from the
        // page. A grid nested deeper in the page does not match, and its name goes without the tab
        // caption.
        auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        // A single "&" in a tab caption marks the shortcut letter and is not part of the visible
        // name, so it is removed.
        if (tabs && tabs->indexOf(page) >= 0)
            name += QLatin1Char('_') + tabs->tabText(tabs->indexOf(page)).remove(QLatin1Char('&'));
    }
    return name + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddhhmmss"));
}

// The plan is taken once, before the format is chosen. A null grid returns false and leaves error
// untouched; callers may pass a null error, as each writer tests it.
bool WriteGridExport(const ConfiguredGrid *grid, const QString &path, GridExportFormat format, QString *error)
{
    if (!grid)
        return false;
    const ExportPlan plan = planOf(grid);
    switch (format) {
    case GridExportFormat::Xlsx:
        return writeXlsx(grid, plan, path, error);
    case GridExportFormat::Xls:
        return writeXls(grid, plan, path, error);
    case GridExportFormat::Text:
        return writeTextFile(path, textExport(grid, plan), error);
    case GridExportFormat::Html:
        // The HTML title is the file name without its folder and last suffix.
        return writeTextFile(path, htmlExport(grid, plan, QFileInfo(path).completeBaseName()), error);
    case GridExportFormat::Xml:
        return writeTextFile(path, xmlExport(grid, plan), error);
    }
    // Reached only with a value outside the enum's named formats.
    return false;
}

// Checks come before any dialog: first that there are rows, then that some are checked where the
// grid has check boxes. Only after a name is chosen and an overwrite confirmed is anything
// written.
void ExportGrid(QWidget *captionSource, ConfiguredGrid *grid)
{
    if (!grid || grid->model()->rowCount() == 0) {
        ShowInfo(core::TransText(QStringLiteral("当前无数据！")));
        return;
    }
    // A grid with check boxes writes its checked rows: with none, a file of
    // the header alone would pass for an export.
    if (grid->rowCheckBoxes() && !RequireCheckedRows(grid))
        return;
    // The order matters: the position of the chosen filter is turned into the format code below,
    // so a new filter has to match the numbering of GridExportFormat.
    const QStringList filters = {QStringLiteral("Excel2007 文件(*.xlsx)"),
                                 QStringLiteral("Excel2003 文件(*.xls)"), QStringLiteral("文本文件(*.txt)"),
                                 QStringLiteral("HTML文件(*.html)"), QStringLiteral("XML文件(*.xml)")};
    int filter = 0;
    const QString chosen =
        AskSaveFileName(captionSource, ProposedExportName(captionSource, grid, QDateTime::currentDateTime()),
                        filters, QStringLiteral("xlsx"), &filter);
    // A name that is empty or only blanks ends the export without a message.
    const QString fileName = chosen.trimmed();
    if (fileName.isEmpty())
        return;
    // No is the default button, so pressing Enter by habit does not replace the existing file.
    if (QFileInfo::exists(fileName) &&
        ShowMessage(captionSource, QMessageBox::Question, core::TransText(QStringLiteral("询问")),
                    core::TransText(QStringLiteral("文件名已存在，是否覆盖？")),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The filter index counts from 0 and the format codes from 1: the first filter gives 1, the
    // fifth 5, and the bounds keep anything else within that range. The chosen filter decides the
    // format, not the suffix of the file name.
    const GridExportFormat format = GridExportFormat(qBound(1, filter + 1, 5));
    bool ok = false;
    {
        // The inner block ends the wait cursor before the result message appears, so the user does
        // not meet the message box with a busy cursor.
        WaitCursor cursor;
        ok = WriteGridExport(grid, fileName, format);
    }
    if (ok)
        ShowInfo(core::TransText(QStringLiteral("导出成功！已保存到本机电脑上：")) + fileName);
    else
        ShowInfo(core::TransText(QStringLiteral("导出失败！")));
}

} // namespace coreui
