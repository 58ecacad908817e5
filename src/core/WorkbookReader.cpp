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
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace core {

namespace {

const QString kFileError = QStringLiteral("文件错误");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ---- the shared rules -------------------------------------------------------

int columnOfReference(QByteArrayView ref)
{
    int col = 0;
    for (const char c : ref) {
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
    }
    return col - 1;
}

int rowOfReference(QByteArrayView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ((ref.at(i) >= 'A' && ref.at(i) <= 'Z') || (ref.at(i) >= 'a' && ref.at(i) <= 'z')))
        ++i;
    bool ok = false;
    const int row = QByteArray::fromRawData(ref.data() + i, ref.size() - i).toInt(&ok);
    return ok ? row - 1 : -1;
}

// ---- the worksheet part ------------------------------------------------------

// The cells of a worksheet part, read straight from its UTF-8 bytes as they
// come out of the archive. Only the elements a sheet's cells are made of are
// looked at (row, c, v, is with its text, rPh); names are compared without
// their prefix. Text keeps the standard entities and character references
// resolved, CDATA as it is. A closing tag that does not close the open
// element, or an unknown entity, makes the part unreadable; a part that ends
// early keeps the cells read so far.
class SheetScanner
{
public:
    // Called at the end of each cell with its row, column, type, style and
    // the bytes of its value and of its inline text.
    using CellDone = std::function<void(int row, int col, QByteArrayView type, int style, const QByteArray &value,
                                        const QByteArray &inlineText)>;

    explicit SheetScanner(CellDone done) : m_done(std::move(done)) {}

    // Takes the next piece of the part; false once the part is found broken.
    bool feed(const char *data, qsizetype size)
    {
        if (m_broken)
            return false;
        m_buffer.append(data, size);
        scan(false);
        return !m_broken;
    }
    // The part has ended.
    bool finish()
    {
        if (!m_broken)
            scan(true);
        return !m_broken;
    }

private:
    static QByteArrayView localName(QByteArrayView name)
    {
        const qsizetype colon = name.indexOf(':');
        return colon < 0 ? name : name.sliced(colon + 1);
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static void appendCodePoint(QByteArray &out, char32_t cp)
    {
        const char32_t one[1] = {cp};
        out.append(QString::fromUcs4(one, 1).toUtf8());
    }

    // Appends text with its references resolved; false for an unknown one.
    static bool appendText(QByteArray &out, QByteArrayView text)
    {
        qsizetype at = 0;
        for (;;) {
            const qsizetype amp = text.indexOf('&', at);
            if (amp < 0) {
                out.append(text.sliced(at));
                return true;
            }
            out.append(text.sliced(at, amp - at));
            const qsizetype semi = text.indexOf(';', amp);
            if (semi < 0)
                return false;
            const QByteArrayView ref = text.sliced(amp + 1, semi - amp - 1);
            if (ref == "amp")
                out.append('&');
            else if (ref == "lt")
                out.append('<');
            else if (ref == "gt")
                out.append('>');
            else if (ref == "quot")
                out.append('"');
            else if (ref == "apos")
                out.append('\'');
            else if (ref.startsWith('#')) {
                bool ok = false;
                const uint cp = ref.size() > 1 && (ref.at(1) == 'x')
                                    ? QByteArray(ref.sliced(2).data(), ref.size() - 2).toUInt(&ok, 16)
                                    : QByteArray(ref.sliced(1).data(), ref.size() - 1).toUInt(&ok, 10);
                if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return false;
                if (cp < 0x80)
                    out.append(char(cp));
                else
                    appendCodePoint(out, char32_t(cp));
            } else {
                return false;
            }
            at = semi + 1;
        }
    }

    // The value of an attribute of a start tag's text (after its name); an
    // empty view when it is not there.
    static QByteArrayView attribute(QByteArrayView tag, QByteArrayView name, bool *present = nullptr)
    {
        qsizetype at = 0;
        while (at < tag.size()) {
            while (at < tag.size() && isSpace(tag.at(at)))
                ++at;
            const qsizetype nameStart = at;
            while (at < tag.size() && tag.at(at) != '=' && !isSpace(tag.at(at)))
                ++at;
            const QByteArrayView attrName = tag.sliced(nameStart, at - nameStart);
            while (at < tag.size() && tag.at(at) != '=')
                ++at;
            ++at;
            while (at < tag.size() && isSpace(tag.at(at)))
                ++at;
            if (at >= tag.size())
                break;
            const char quote = tag.at(at);
            const qsizetype valueStart = at + 1;
            const qsizetype valueEnd = tag.indexOf(quote, valueStart);
            if (valueEnd < 0)
                break;
            if (attrName == name) {
                if (present)
                    *present = true;
                return tag.sliced(valueStart, valueEnd - valueStart);
            }
            at = valueEnd + 1;
        }
        if (present)
            *present = false;
        return {};
    }

    bool collecting() const { return m_inValue || (m_inInline && !m_inPhonetic); }

    void scan(bool atEnd)
    {
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype pos = m_pos;
        while (pos < size) {
            const char *lt = static_cast<const char *>(memchr(data + pos, '<', size_t(size - pos)));
            if (!lt) {
                // Text runs on into the next piece: it is taken when its end is there.
                break;
            }
            const qsizetype open = lt - data;
            if (open > pos && collecting() &&
                !appendText(m_inValue ? m_value : m_inline, QByteArrayView(data + pos, open - pos))) {
                m_broken = true;
                return;
            }
            pos = open;
            const qsizetype end = tagEnd(data, size, open);
            if (end < 0)
                break; // the tag ends in the next piece
            if (!takeTag(QByteArrayView(data + open + 1, end - open - 1))) {
                m_broken = true;
                return;
            }
            pos = end + 1;
        }
        if (atEnd) {
            m_buffer.clear();
            m_pos = 0;
            return;
        }
        // Keep only what is not taken yet.
        if (pos > 0) {
            m_buffer.remove(0, pos);
            pos = 0;
        }
        m_pos = pos;
    }

    // The index of the '>' ending the markup that starts at `open`, or -1.
    qsizetype tagEnd(const char *data, qsizetype size, qsizetype open)
    {
        const QByteArrayView rest(data + open, size - open);
        if (rest.startsWith("<!--")) {
            const qsizetype e = rest.indexOf("-->", 4);
            return e < 0 ? -1 : open + e + 2;
        }
        if (rest.startsWith("<![CDATA[")) {
            const qsizetype e = rest.indexOf("]]>", 9);
            return e < 0 ? -1 : open + e + 2;
        }
        if (rest.startsWith("<?")) {
            const qsizetype e = rest.indexOf("?>", 2);
            return e < 0 ? -1 : open + e + 1;
        }
        if (rest.startsWith("<!")) {
            int depth = 0;
            for (qsizetype i = 2; i < rest.size(); ++i) {
                if (rest.at(i) == '[')
                    ++depth;
                else if (rest.at(i) == ']')
                    --depth;
                else if (rest.at(i) == '>' && depth <= 0)
                    return open + i;
            }
            return -1;
        }
        // A '>' may stand inside a quoted attribute value.
        char quote = 0;
        for (qsizetype i = open + 1; i < size; ++i) {
            const char c = data[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
        return -1;
    }

    // One piece of markup without its angle brackets.
    bool takeTag(QByteArrayView tag)
    {
        if (tag.startsWith("!--") || tag.startsWith('?') )
            return true;
        if (tag.startsWith("![CDATA[")) {
            if (collecting())
                (m_inValue ? m_value : m_inline).append(tag.sliced(8, tag.size() - 10));
            return true;
        }
        if (tag.startsWith('!'))
            return true;
        if (tag.startsWith('/')) {
            QByteArrayView name = tag.sliced(1);
            while (!name.isEmpty() && isSpace(name.back()))
                name.chop(1);
            if (m_open.isEmpty() || m_open.back() != name)
                return false;
            m_open.removeLast();
            endElement(localName(name));
            return true;
        }
        const bool empty = tag.endsWith('/');
        if (empty)
            tag.chop(1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag.at(nameEnd)))
            ++nameEnd;
        const QByteArrayView name = tag.first(nameEnd);
        if (name.isEmpty())
            return false;
        const QByteArrayView local = localName(name);
        startElement(local, tag.sliced(nameEnd));
        if (empty)
            endElement(local);
        else
            m_open.append(QByteArray(name.data(), name.size()));
        return true;
    }

    static int number(QByteArrayView text, bool *ok)
    {
        return QByteArray::fromRawData(text.data(), text.size()).toInt(ok);
    }

    void startElement(QByteArrayView name, QByteArrayView attributes)
    {
        if (name == "c") {
            const QByteArrayView ref = attribute(attributes, "r");
            m_col = ref.isEmpty() ? m_col + 1 : columnOfReference(ref);
            if (!ref.isEmpty()) {
                const int r = rowOfReference(ref);
                if (r >= 0)
                    m_row = r;
            }
            m_type = attribute(attributes, "t").toByteArray();
            bool hasStyle = false;
            const QByteArrayView style = attribute(attributes, "s", &hasStyle);
            bool ok = false;
            m_style = hasStyle ? number(style, &ok) : -1;
            if (hasStyle && !ok)
                m_style = 0;
            m_value.clear();
            m_inline.clear();
        } else if (name == "v") {
            m_inValue = true;
        } else if (name == "row") {
            bool ok = false;
            const int r = number(attribute(attributes, "r"), &ok) - 1;
            m_row = ok && r >= 0 ? r : m_row + 1;
            m_col = -1;
        } else if (name == "is") {
            m_inInline = true;
        } else if (name == "rPh") {
            m_inPhonetic = true;
        }
    }

    void endElement(QByteArrayView name)
    {
        if (name == "v") {
            m_inValue = false;
        } else if (name == "c") {
            if (m_row >= 0 && m_col >= 0)
                m_done(m_row, m_col, m_type, m_style, m_value, m_inline);
        } else if (name == "is") {
            m_inInline = false;
        } else if (name == "rPh") {
            m_inPhonetic = false;
        }
    }

    CellDone m_done;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QList<QByteArray> m_open;
    bool m_broken = false;
    int m_row = -1, m_col = -1, m_style = -1;
    QByteArray m_type, m_value, m_inline;
    bool m_inValue = false, m_inInline = false, m_inPhonetic = false;
};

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
        int widest = 0;
        SheetScanner scanner([&](int row, int col, QByteArrayView type, int style, const QByteArray &value,
                                 const QByteArray &inlineText) {
            const QString text = cellText(type, value, inlineText, style);
            if (text.isEmpty())
                return;
            while (cells.size() <= row)
                cells.append(QStringList());
            QStringList &r = cells[row];
            // A row takes the width of the widest so far at once rather than
            // growing by doubling: most rows of a sheet are that wide.
            widest = std::max(widest, col + 1);
            if (r.isEmpty())
                r.reserve(widest);
            while (r.size() <= col)
                r.append(QString());
            r[col] = text;
        });
        // The part is read in pieces and never held whole.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        bool readable = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
            if (n <= 0)
                break;
            if (!scanner.feed(chunk.constData(), qsizetype(n))) {
                readable = false;
                break;
            }
        }
        readable = readable && scanner.finish();
        zip_fclose(file);
        if (!readable) {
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

    QString cellText(QByteArrayView type, const QByteArray &value, const QByteArray &inlineText, int style) const
    {
        if (type == "s") {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            return ok && i >= 0 && i < m_strings.size() ? m_strings.at(i) : QString();
        }
        if (type == "inlineStr")
            return QString::fromUtf8(inlineText);
        if (type == "str")
            return QString::fromUtf8(value);
        if (type == "b")
            return value.trimmed() == "1" ? QStringLiteral("True") : QStringLiteral("False");
        if (type == "e")
            return QString();
        if (type == "d") {
            const QDateTime when = QDateTime::fromString(QString::fromUtf8(value).trimmed(), Qt::ISODate);
            if (!when.isValid())
                return QString::fromUtf8(value);
            return when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("yyyy-MM-dd"))
                                              : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        if (value.isEmpty())
            return QString();
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            return QString::fromUtf8(value);
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style)) {
            // The same dates come back again and again: their texts are shared.
            auto known = m_dateTexts.constFind(number);
            if (known != m_dateTexts.constEnd())
                return *known;
            const QString text = WorkbookDateText(number, m_date1904);
            if (m_dateTexts.size() < kDateTextsKept)
                m_dateTexts.insert(number, text);
            return text;
        }
        return WorkbookNumberText(number);
    }

    static constexpr qsizetype kDateTextsKept = 1 << 16;
    mutable QHash<double, QString> m_dateTexts;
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
    // Whole numbers below 1e15 are exact.
    if (value == std::trunc(value))
        return QString::number(qint64(value));
    // Digits before the point (negative: zeros after it) decide how many decimals make 15 significant digits.
    const int integerDigits = int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(15 - integerDigits, 0, 340);
    // The shortest text that reads back as the value is what rounding to
    // those decimals gives when it has at most 15 significant digits and no
    // more decimals: the value lies far nearer to it than to any other text
    // of that many decimals. Only other values take the long way.
    char shortest[64];
    const auto [end, failed] = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    if (failed == std::errc()) {
        int significant = 0, fraction = -1;
        bool leading = true;
        for (const char *c = shortest; c != end; ++c) {
            if (*c == '.') {
                fraction = 0;
                continue;
            }
            if (*c == '-')
                continue;
            if (fraction >= 0)
                ++fraction;
            if (leading && *c == '0')
                continue;
            leading = false;
            ++significant;
        }
        if (significant <= 15 && fraction <= decimals)
            return QString::fromLatin1(shortest, end - shortest);
    }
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
