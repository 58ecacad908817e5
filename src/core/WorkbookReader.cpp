#include "core/WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

const QString kFileError = QStringLiteral("文件错误");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ---- the shared rules -------------------------------------------------------

int columnOfReference(QStringView ref)
{
    int col = 0;
    for (const QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            col = col * 26 + (c.unicode() - 'a' + 1);
        else
            break;
    }
    return col - 1;
}

int rowOfReference(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row - 1 : -1;
}

// ---- .xlsx ------------------------------------------------------------------

class XlsxReader : public WorkbookReader
{
public:
    ~XlsxReader() override
    {
        if (m_zip)
            zip_discard(m_zip);
    }

    bool load(const QString &path, QString *error)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            setError(error, kFileError);
            return false;
        }
        QByteArray workbook, rels;
        if (!entry("xl/workbook.xml", &workbook) || !entry("xl/_rels/workbook.xml.rels", &rels)) {
            setError(error, kFileError);
            return false;
        }
        QHash<QString, QString> targets; // relation id -> part of a worksheet
        QString sharedStrings = QStringLiteral("xl/sharedStrings.xml"), styles = QStringLiteral("xl/styles.xml");
        {
            QXmlStreamReader xml(rels);
            while (xml.readNextStartElement() || !xml.atEnd()) {
                if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                    const auto a = xml.attributes();
                    const QString type = a.value(QLatin1String("Type")).toString();
                    const QString target = partName(a.value(QLatin1String("Target")).toString());
                    if (type.endsWith(QLatin1String("/worksheet")))
                        targets.insert(a.value(QLatin1String("Id")).toString(), target);
                    else if (type.endsWith(QLatin1String("/sharedStrings")))
                        sharedStrings = target;
                    else if (type.endsWith(QLatin1String("/styles")))
                        styles = target;
                }
                if (xml.hasError())
                    break;
            }
        }
        {
            QXmlStreamReader xml(workbook);
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("workbookPr")) {
                    const QString v = xml.attributes().value(QLatin1String("date1904")).toString();
                    m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (xml.name() == QLatin1String("sheet")) {
                    const auto a = xml.attributes();
                    QString id;
                    for (const QXmlStreamAttribute &attr : a)
                        if (attr.name() == QLatin1String("id"))
                            id = attr.value().toString();
                    // Chart sheets and other parts are no worksheets.
                    if (targets.contains(id)) {
                        m_names << a.value(QLatin1String("name")).toString();
                        m_parts << targets.value(id);
                    }
                }
            }
            if (xml.hasError()) {
                setError(error, kFileError);
                return false;
            }
        }
        loadSharedStrings(sharedStrings);
        loadStyles(styles);
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool readSheet(int index, WorksheetData *out, QString *error) override
    {
        if (index < 0 || index >= m_parts.size()) {
            setError(error, kFileError);
            return false;
        }
        zip_file_t *file = zip_fopen(m_zip, m_parts.at(index).toUtf8().constData(), 0);
        if (!file) {
            setError(error, kFileError);
            return false;
        }
        QList<QStringList> cells;
        QXmlStreamReader xml;
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        int row = -1, col = -1, style = -1;
        QString type, value, inlineText;
        bool inValue = false, inInline = false, inPhonetic = false;
        const auto feed = [&] {
            const zip_int64_t n = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
            if (n > 0)
                xml.addData(QByteArray(chunk.constData(), qsizetype(n)));
            return n > 0;
        };
        bool more = feed();
        for (;;) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
                    more = feed();
                    continue;
                }
                break;
            }
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::StartElement) {
                const auto name = xml.name();
                if (name == QLatin1String("row")) {
                    const int r = xml.attributes().value(QLatin1String("r")).toInt() - 1;
                    row = r >= 0 ? r : row + 1;
                    col = -1;
                } else if (name == QLatin1String("c")) {
                    const auto a = xml.attributes();
                    const auto ref = a.value(QLatin1String("r"));
                    col = ref.isEmpty() ? col + 1 : columnOfReference(ref);
                    if (!ref.isEmpty() && rowOfReference(ref) >= 0)
                        row = rowOfReference(ref);
                    type = a.value(QLatin1String("t")).toString();
                    style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
                    value.clear();
                    inlineText.clear();
                } else if (name == QLatin1String("v")) {
                    inValue = true;
                } else if (name == QLatin1String("is")) {
                    inInline = true;
                } else if (name == QLatin1String("rPh")) {
                    inPhonetic = true;
                }
            } else if (token == QXmlStreamReader::Characters) {
                if (inValue)
                    value += xml.text();
                else if (inInline && !inPhonetic)
                    inlineText += xml.text();
            } else if (token == QXmlStreamReader::EndElement) {
                const auto name = xml.name();
                if (name == QLatin1String("v")) {
                    inValue = false;
                } else if (name == QLatin1String("is")) {
                    inInline = false;
                } else if (name == QLatin1String("rPh")) {
                    inPhonetic = false;
                } else if (name == QLatin1String("c") && row >= 0 && col >= 0) {
                    const QString text = cellText(type, value, inlineText, style);
                    if (!text.isEmpty()) {
                        while (cells.size() <= row)
                            cells.append(QStringList());
                        QStringList &r = cells[row];
                        while (r.size() <= col)
                            r.append(QString());
                        r[col] = text;
                    }
                }
            }
        }
        const bool failed = xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError;
        zip_fclose(file);
        if (failed) {
            setError(error, kFileError);
            return false;
        }
        *out = ShapeWorksheet(std::move(cells));
        return true;
    }

private:
    static QString partName(const QString &target)
    {
        return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    }

    bool entry(const char *name, QByteArray *out)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        zip_file_t *file = zip_fopen(m_zip, name, 0);
        if (!file)
            return false;
        out->resize(qsizetype(st.size));
        const zip_int64_t n = zip_fread(file, out->data(), st.size);
        zip_fclose(file);
        return n == zip_int64_t(st.size);
    }

    void loadSharedStrings(const QString &part)
    {
        QByteArray bytes;
        if (!entry(part.toUtf8().constData(), &bytes))
            return;
        QXmlStreamReader xml(bytes);
        QString current;
        bool inItem = false, inText = false, inPhonetic = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("si")) {
                    inItem = true;
                    current.clear();
                } else if (xml.name() == QLatin1String("t")) {
                    inText = true;
                } else if (xml.name() == QLatin1String("rPh")) {
                    inPhonetic = true;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("si")) {
                    m_strings.append(current);
                    inItem = false;
                } else if (xml.name() == QLatin1String("t")) {
                    inText = false;
                } else if (xml.name() == QLatin1String("rPh")) {
                    inPhonetic = false;
                }
            } else if (token == QXmlStreamReader::Characters && inItem && inText && !inPhonetic) {
                current += xml.text();
            }
        }
    }

    void loadStyles(const QString &part)
    {
        QByteArray bytes;
        if (!entry(part.toUtf8().constData(), &bytes))
            return;
        QXmlStreamReader xml(bytes);
        QHash<int, QString> customFormats;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const auto a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt")) {
                    customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                         a.value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    const bool builtInDate = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
                    m_dateStyles.append(builtInDate || (customFormats.contains(id) && IsDateFormatCode(customFormats.value(id))));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    QString cellText(const QString &type, const QString &value, const QString &inlineText, int style) const
    {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            return ok && i >= 0 && i < m_strings.size() ? m_strings.at(i) : QString();
        }
        if (type == QLatin1String("inlineStr"))
            return inlineText;
        if (type == QLatin1String("str"))
            return value;
        if (type == QLatin1String("b"))
            return value.trimmed() == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
        if (type == QLatin1String("e"))
            return QString();
        if (type == QLatin1String("d")) {
            const QDateTime when = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            if (!when.isValid())
                return value;
            return when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("yyyy-MM-dd"))
                                              : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        if (value.isEmpty())
            return QString();
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            return value;
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style))
            return WorkbookDateText(number, m_date1904);
        return WorkbookNumberText(number);
    }

    zip_t *m_zip = nullptr;
    QStringList m_names;
    QStringList m_parts;
    QStringList m_strings;
    QList<bool> m_dateStyles;
    bool m_date1904 = false;
};

// ---- .xls -------------------------------------------------------------------

class XlsReader : public WorkbookReader
{
public:
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool load(const QString &path, QString *error)
    {
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            setError(error, kFileError);
            return false;
        }
        unsigned int info = 0;
        // A protected workbook cannot be read: refused as a whole.
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) != FREEXL_OK || info == FREEXL_BIFF_OBFUSCATED) {
            setError(error, kFileError);
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            setError(error, kFileError);
            return false;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
                break;
            m_names << QString::fromUtf8(name ? name : "");
        }
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool readSheet(int index, WorksheetData *out, QString *error) override
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (index < 0 || index >= m_names.size() ||
            freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
            setError(error, kFileError);
            return false;
        }
        QList<QStringList> cells;
        cells.reserve(qsizetype(rows));
        for (unsigned int r = 0; r < rows; ++r) {
            QStringList row;
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                QString text;
                if (freexl_get_cell_value(m_handle, r, c, &value) == FREEXL_OK) {
                    switch (value.type) {
                    case FREEXL_CELL_INT: text = QString::number(value.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: text = WorkbookNumberText(value.value.double_value); break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        text = QString::fromUtf8(value.value.text_value ? value.value.text_value : "");
                        break;
                    default: break;
                    }
                }
                row.append(text);
            }
            cells.append(row);
        }
        *out = ShapeWorksheet(std::move(cells));
        return true;
    }

private:
    const void *m_handle = nullptr;
    QStringList m_names;
};

} // namespace

std::unique_ptr<WorkbookReader> WorkbookReader::open(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, kFileError);
        return nullptr;
    }
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith("PK\x03\x04")) {
        auto reader = std::make_unique<XlsxReader>();
        if (reader->load(path, error))
            return reader;
    } else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        auto reader = std::make_unique<XlsReader>();
        if (reader->load(path, error))
            return reader;
    } else {
        setError(error, kFileError);
    }
    return nullptr;
}

bool WorkbookReader::readSheet(const QString &name, WorksheetData *out, QString *error)
{
    const int index = int(sheetNames().indexOf(name));
    if (index < 0) {
        setError(error, kFileError);
        return false;
    }
    return readSheet(index, out, error);
}

QString WorkbookNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15)
        return QString::number(value, 'G', 15);
    // Digits before the point (negative: zeros after it) decide how many decimals make 15 significant digits.
    const int integerDigits = int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(15 - integerDigits, 0, 340);
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString WorkbookDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return WorkbookNumberText(serial);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was.
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds == 0)
        return day;
    return day + QLatin1Char(' ') + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
}

bool IsDateFormatCode(const QString &code)
{
    bool quoted = false, bracket = false, escaped = false;
    for (const QChar c : code) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char(']')) {
            bracket = false;
        } else if (!bracket) {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') || l == QLatin1Char('h') ||
                l == QLatin1Char('s'))
                return true;
        }
    }
    return false;
}

WorksheetData ShapeWorksheet(QList<QStringList> cells)
{
    WorksheetData out;
    qsizetype first = -1, last = -1;
    int firstCol = -1, lastCol = -1;
    for (qsizetype r = 0; r < cells.size(); ++r) {
        const QStringList &row = cells.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row.at(c).isEmpty())
                continue;
            if (first < 0)
                first = r;
            last = r;
            if (firstCol < 0 || c < firstCol)
                firstCol = int(c);
            if (c > lastCol)
                lastCol = int(c);
        }
    }
    if (first < 0)
        return out;
    // Rows are cut to the used columns in place: a large sheet is never held twice.
    const qsizetype width = lastCol - firstCol + 1;
    for (qsizetype r = first; r <= last; ++r) {
        QStringList &row = cells[r];
        if (firstCol > 0)
            row.remove(0, std::min<qsizetype>(firstCol, row.size()));
        row.resize(width);
    }
    QSet<QString> taken;
    const QStringList &raw = cells.at(first);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString heading = raw.at(i).isEmpty() ? QStringLiteral("F%1").arg(i + 1) : raw.at(i);
        if (taken.contains(heading)) {
            int n = 1;
            while (taken.contains(heading + QString::number(n)))
                ++n;
            heading += QString::number(n);
        }
        taken.insert(heading);
        out.headings.append(heading);
    }
    out.rows = cells.mid(first + 1, last - first);
    return out;
}

} // namespace core
