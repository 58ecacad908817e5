#include "core/WorkbookReader.h"

#include "core/CompoundFileCheck.h"
#include "core/TextHelpers.h"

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
#include <new>

namespace core {

namespace {

const QString kFileError = QStringLiteral("文件错误");
const QString kOutOfMemory = QStringLiteral("内存不足");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// "文件错误：" with the part (or file) and why.
QString FileError(const QString &where, const QString &why)
{
    return kFileError + QStringLiteral("：") + where + QStringLiteral("：") + why;
}

// Runs a step of reading that may run out of memory on a hostile file: the
// failure then is an error like any other.
template <typename Step>
bool Guarded(QString *error, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc &) {
        setError(error, FileError(QStringLiteral("工作簿"), kOutOfMemory));
    } catch (const std::length_error &) {
        setError(error, FileError(QStringLiteral("工作簿"), kOutOfMemory));
    }
    return false;
}

// ---- the shared rules -------------------------------------------------------

// A row number of a reference or row element, 1 to the format's last row, or 0.
int rowNumber(QByteArrayView digits)
{
    if (digits.isEmpty())
        return 0;
    int row = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        row = row * 10 + (c - '0');
        if (row > kWorkbookMaxRows)
            return 0;
    }
    return row;
}

// A cell reference ("A1" to "XFD1048576") as its column and row from 0;
// false for anything else.
bool parseReference(QByteArrayView ref, int *col, int *row)
{
    qsizetype i = 0;
    int column = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref.at(i);
        int letter = 0;
        if (c >= 'A' && c <= 'Z')
            letter = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            letter = c - 'a' + 1;
        else
            break;
        if (i >= 3) // no column has more than three letters
            return false;
        column = column * 26 + letter;
    }
    if (i == 0 || column > kWorkbookMaxColumns)
        return false;
    const int r = rowNumber(ref.sliced(i));
    if (r == 0)
        return false;
    *col = column - 1;
    *row = r - 1;
    return true;
}

// Bytes compared with a literal of known length: no length is counted at run time.
template <size_t N>
bool BytesAre(QByteArrayView bytes, const char (&literal)[N])
{
    return bytes.size() == qsizetype(N - 1) && std::memcmp(bytes.data(), literal, N - 1) == 0;
}

// ---- reading the parts of an .xlsx -----------------------------------------

// One part of an .xlsx read piece by piece as it unpacks, never held whole
// and never sized by what the archive's directory claims: it is refused
// once it unpacks to more than the limits allow, or to more or fewer bytes
// than the directory says.
class PartStream
{
public:
    enum class Opened { Open, Missing, Refused };

    PartStream(zip_t *zip, const QString &name, const WorkbookLimits &limits) : m_zip(zip), m_name(name), m_limits(limits) {}
    ~PartStream()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;

    Opened open(QString *reason)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, m_name.toUtf8().constData(), 0, &st) != 0)
            return Opened::Missing;
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_INDEX)) {
            *reason = QStringLiteral("无法读取");
            return Opened::Refused;
        }
        // An entry the archive keeps encrypted cannot be read without its password.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            *reason = QStringLiteral("受密码保护");
            return Opened::Refused;
        }
        if (st.size > zip_uint64_t(m_limits.maxPartBytes)) {
            *reason = QStringLiteral("内容过大（%1 字节）").arg(st.size);
            return Opened::Refused;
        }
        m_size = qint64(st.size);
        m_packed = qint64(st.comp_size);
        m_file = zip_fopen_index(m_zip, st.index, 0);
        if (!m_file) {
            *reason = QString::fromUtf8(zip_strerror(m_zip));
            return Opened::Refused;
        }
        return Opened::Open;
    }

    // The unpacked size the archive gives for the part (checked as it is read).
    qint64 size() const { return m_size; }

    // The next piece, empty at the end of the part; false when the part is
    // broken. The ratio to the packed bytes counts what was read less the
    // `bounded` bytes that only made output bounded by other caps.
    bool read(QByteArray *piece, qsizetype pieceSize, QString *reason, qint64 bounded = 0)
    {
        piece->resize(pieceSize);
        const zip_int64_t n = zip_fread(m_file, piece->data(), zip_uint64_t(pieceSize));
        if (n < 0) {
            *reason = QStringLiteral("无法解压：") + QString::fromUtf8(zip_file_strerror(m_file));
            return false;
        }
        piece->resize(qsizetype(n));
        m_read += n;
        if (n == 0 && m_read != m_size) {
            *reason = QStringLiteral("内容短于目录所记长度");
            return false;
        }
        if (m_read > m_size) {
            *reason = QStringLiteral("内容长于目录所记长度");
            return false;
        }
        const qint64 counted = m_read - std::clamp<qint64>(bounded, 0, m_read);
        if (counted > m_limits.ratioFreeBytes && counted / std::max<qint64>(m_packed, 1) >= m_limits.maxRatio) {
            *reason = QStringLiteral("压缩比异常（超过 %1 倍）").arg(m_limits.maxRatio);
            return false;
        }
        return true;
    }

private:
    zip_t *m_zip;
    QString m_name;
    const WorkbookLimits &m_limits;
    zip_file_t *m_file = nullptr;
    qint64 m_size = 0, m_packed = 0, m_read = 0;
};

// Reads an XML part as a stream, handing each token to `take` (false from it
// stops the read with its reason). Any error of the XML makes the part
// broken, an unfinished document too.
enum class PartRead { Read, Missing, Failed };
PartRead ReadXmlPart(zip_t *zip, const QString &name, const WorkbookLimits &limits,
                     const std::function<bool(QXmlStreamReader &xml, QString *reason)> &take, QString *error)
{
    PartStream part(zip, name, limits);
    QString reason;
    switch (part.open(&reason)) {
    case PartStream::Opened::Missing:
        return PartRead::Missing;
    case PartStream::Opened::Refused:
        setError(error, FileError(name, reason));
        return PartRead::Failed;
    case PartStream::Opened::Open:
        break;
    }
    QXmlStreamReader xml;
    QByteArray piece;
    bool ended = false;
    for (;;) {
        xml.readNext();
        if (xml.hasError()) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !ended) {
                if (!part.read(&piece, 256 * 1024, &reason)) {
                    setError(error, FileError(name, reason));
                    return PartRead::Failed;
                }
                if (piece.isEmpty())
                    ended = true;
                else
                    xml.addData(piece);
                continue;
            }
            setError(error, FileError(name, QStringLiteral("XML 错误（第 %1 行）：%2")
                                                     .arg(xml.lineNumber())
                                                     .arg(xml.errorString())));
            return PartRead::Failed;
        }
        if (xml.tokenType() == QXmlStreamReader::EndDocument)
            return PartRead::Read;
        if (!take(xml, &reason)) {
            setError(error, FileError(name, reason));
            return PartRead::Failed;
        }
    }
}

// ---- the worksheet part ------------------------------------------------------

// The cells of a worksheet part, read straight from its UTF-8 bytes as they
// come out of the archive. Only the elements a sheet's cells are made of are
// looked at (row, c, v, is with its text, rPh); names are compared without
// their prefix. Text keeps the standard entities and character references
// resolved, CDATA as it is. A closing tag that does not close the open
// element, an unknown entity, a reference outside the sheet's limits, a part
// that ends before its elements are closed, or markup or a cell's text
// longer than any real one makes the part unreadable.
//
// Each byte is looked at a bounded number of times: text is taken as it
// comes, and the search for the end of a tag carries on where the last
// piece left it.
class SheetScanner
{
public:
    // Called at the end of each cell with its row, column, type, style and
    // the bytes of its value and of its inline text; false (with a reason)
    // makes the part unreadable.
    using CellDone = std::function<bool(int row, int col, QByteArrayView type, int style, const QByteArray &value,
                                        const QByteArray &inlineText, QString *reason)>;

    static constexpr qsizetype kLongestMarkup = qsizetype(4) << 20;
    static constexpr qsizetype kLongestCellText = qsizetype(4) << 20;
    static constexpr qsizetype kLongestReference = 16; // "&#x10FFFF;" and the named ones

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
    QString reason() const { return m_reason; }
    // The bytes of the cell elements taken so far, their markup and text.
    qint64 cellBytes() const { return m_cellBytes; }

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

    bool fail(const QString &reason)
    {
        m_broken = true;
        m_reason = reason;
        return false;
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
            if (semi < 0 || semi - amp > kLongestReference)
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
    QByteArray &collected() { return m_inValue ? m_value : m_inline; }

    // Takes text up to `end`; at the end of a piece a reference that may go
    // on in the next one is left for it. Returns where taking stopped.
    qsizetype takeText(const char *data, qsizetype pos, qsizetype end, bool pieceEnd)
    {
        if (!collecting())
            return end; // text between the elements looked at is skipped unread
        QByteArrayView text(data + pos, end - pos);
        if (pieceEnd) {
            const qsizetype amp = text.lastIndexOf('&');
            if (amp >= 0 && text.indexOf(';', amp) < 0) {
                if (text.size() - amp > kLongestReference) {
                    fail(QStringLiteral("无效的字符引用"));
                    return end;
                }
                text = text.first(amp);
            }
        }
        QByteArray &out = collected();
        if (!appendText(out, text)) {
            fail(QStringLiteral("无效的字符引用"));
            return end;
        }
        if (out.size() > kLongestCellText)
            fail(QStringLiteral("单元格内容过长"));
        return pos + text.size();
    }

    void scan(bool atEnd)
    {
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype pos = 0;
        while (pos < size && !m_broken) {
            if (!m_inMarkup) {
                const char *lt = static_cast<const char *>(memchr(data + pos, '<', size_t(size - pos)));
                const qsizetype textEnd = lt ? lt - data : size;
                if (textEnd > pos)
                    pos = takeText(data, pos, textEnd, !lt);
                if (!lt || m_broken)
                    break;
                m_inMarkup = true;
                m_markupScanned = 1;
                m_quote = 0;
                m_depth = 0;
            }
            const qsizetype end = tagEnd(data, size, pos);
            if (end < 0) {
                if (size - pos > kLongestMarkup)
                    fail(QStringLiteral("标记过长"));
                break; // the markup ends in a later piece
            }
            m_inMarkup = false;
            m_tagStart = m_base + pos;
            m_tagEnd = m_base + end + 1;
            if (!takeTag(QByteArrayView(data + pos + 1, end - pos - 1)))
                return;
            pos = end + 1;
        }
        if (m_broken)
            return;
        if (atEnd) {
            if (m_inMarkup || pos < size || !m_openStarts.empty() || !m_sawElement)
                fail(QStringLiteral("内容不完整"));
            m_buffer.clear();
            return;
        }
        // Keep only what is not taken yet: an unfinished tag, or a reference.
        m_buffer.remove(0, pos);
        m_base += pos;
    }

    // The index of the '>' ending the markup that starts at `open`, or -1;
    // the search goes on from where the last call left it.
    qsizetype tagEnd(const char *data, qsizetype size, qsizetype open)
    {
        const QByteArrayView rest(data + open, size - open);
        // Elements, by far the most markup, go straight to their search.
        const bool special = rest.size() >= 2 && (rest.at(1) == '!' || rest.at(1) == '?');
        if (special && rest.size() < 9 && rest.at(1) == '!')
            return -1; // "<!--" or "<![CDATA[" may still come: nothing is searched yet
        const qsizetype from = m_markupScanned;
        m_markupScanned = rest.size();
        if (special) {
            const auto closing = [&](const char *end, qsizetype start) -> qsizetype {
                const qsizetype length = qsizetype(strlen(end));
                const qsizetype e = rest.indexOf(end, std::max(start, from - length + 1));
                return e < 0 ? -1 : open + e + length - 1;
            };
            if (rest.startsWith("<!--"))
                return closing("-->", 4);
            if (rest.startsWith("<![CDATA["))
                return closing("]]>", 9);
            if (rest.startsWith("<?"))
                return closing("?>", 2);
            for (qsizetype i = std::max<qsizetype>(2, from); i < rest.size(); ++i) {
                if (rest.at(i) == '[')
                    ++m_depth;
                else if (rest.at(i) == ']')
                    --m_depth;
                else if (rest.at(i) == '>' && m_depth <= 0)
                    return open + i;
            }
            return -1;
        }
        // A '>' may stand inside a quoted attribute value.
        for (qsizetype i = open + std::max<qsizetype>(1, from); i < size; ++i) {
            const char c = data[i];
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                return i;
            }
        }
        return -1;
    }

    // One piece of markup without its angle brackets.
    bool takeTag(QByteArrayView tag)
    {
        const char first = tag.isEmpty() ? '\0' : tag.front();
        if (first == '?')
            return true;
        if (first == '!' && tag.startsWith("![CDATA[")) {
            if (collecting()) {
                collected().append(tag.sliced(8, tag.size() - 10));
                if (collected().size() > kLongestCellText)
                    return fail(QStringLiteral("单元格内容过长"));
            }
            return true;
        }
        if (first == '!')
            return true; // comments and declarations
        if (first == '/') {
            QByteArrayView name = tag.sliced(1);
            while (!name.isEmpty() && isSpace(name.back()))
                name.chop(1);
            if (m_openStarts.empty() || QByteArrayView(m_openNames).sliced(m_openStarts.back()) != name)
                return fail(QStringLiteral("标记不配对"));
            m_openNames.truncate(m_openStarts.back());
            m_openStarts.pop_back();
            return endElement(localName(name));
        }
        const bool empty = tag.endsWith('/');
        if (empty)
            tag.chop(1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !isSpace(tag.at(nameEnd)))
            ++nameEnd;
        const QByteArrayView name = tag.first(nameEnd);
        if (name.isEmpty())
            return fail(QStringLiteral("标记无效"));
        const QByteArrayView local = localName(name);
        // A relationship may point anywhere: only a worksheet's part is read as one.
        if (!m_sawElement && !BytesAre(local, "worksheet"))
            return fail(QStringLiteral("不是工作表（根元素为 %1）")
                            .arg(QString::fromUtf8(name.first(std::min<qsizetype>(name.size(), 32)))));
        m_sawElement = true;
        if (!startElement(local, tag.sliced(nameEnd)))
            return false;
        if (empty)
            return endElement(local);
        // The open elements' names one after another: no allocation for each.
        m_openStarts.push_back(m_openNames.size());
        m_openNames.append(name);
        return true;
    }

    static int number(QByteArrayView text, bool *ok)
    {
        return QByteArray::fromRawData(text.data(), text.size()).toInt(ok);
    }

    bool startElement(QByteArrayView name, QByteArrayView attributes)
    {
        if (BytesAre(name, "c")) {
            m_cellStart = m_tagStart;
            bool hasRef = false;
            const QByteArrayView ref = attribute(attributes, "r", &hasRef);
            if (hasRef) {
                if (!parseReference(ref, &m_col, &m_row))
                    return fail(QStringLiteral("单元格引用无效或超出范围：%1")
                                    .arg(QString::fromUtf8(ref.first(std::min<qsizetype>(ref.size(), 32)))));
            } else {
                if (m_col + 1 >= kWorkbookMaxColumns)
                    return fail(QStringLiteral("单元格超出第 %1 列").arg(kWorkbookMaxColumns));
                ++m_col;
            }
            const QByteArrayView type = attribute(attributes, "t");
            m_type.resize(type.size()); // the buffers keep their room from cell to cell
            if (!type.isEmpty())
                std::memcpy(m_type.data(), type.data(), size_t(type.size()));
            bool hasStyle = false;
            const QByteArrayView style = attribute(attributes, "s", &hasStyle);
            bool ok = false;
            m_style = hasStyle ? number(style, &ok) : -1;
            if (hasStyle && !ok)
                m_style = 0;
            m_value.resize(0);
            m_inline.resize(0);
        } else if (BytesAre(name, "v")) {
            m_inValue = true;
        } else if (BytesAre(name, "row")) {
            bool hasRow = false;
            const QByteArrayView r = attribute(attributes, "r", &hasRow);
            if (hasRow) {
                const int row = rowNumber(r);
                if (row == 0)
                    return fail(QStringLiteral("行号无效或超出范围：%1")
                                    .arg(QString::fromUtf8(r.first(std::min<qsizetype>(r.size(), 32)))));
                m_row = row - 1;
            } else {
                if (m_row + 1 >= kWorkbookMaxRows)
                    return fail(QStringLiteral("行超出第 %1 行").arg(kWorkbookMaxRows));
                ++m_row;
            }
            m_col = -1;
        } else if (BytesAre(name, "is")) {
            m_inInline = true;
        } else if (BytesAre(name, "rPh")) {
            m_inPhonetic = true;
        }
        return true;
    }

    bool endElement(QByteArrayView name)
    {
        if (BytesAre(name, "v")) {
            m_inValue = false;
        } else if (BytesAre(name, "c")) {
            QString reason;
            if (m_row >= 0 && m_col >= 0 && !m_done(m_row, m_col, m_type, m_style, m_value, m_inline, &reason))
                return fail(reason);
            m_cellBytes += m_tagEnd - m_cellStart;
        } else if (BytesAre(name, "is")) {
            m_inInline = false;
        } else if (BytesAre(name, "rPh")) {
            m_inPhonetic = false;
        }
        return true;
    }

    CellDone m_done;
    QByteArray m_buffer;
    QByteArray m_openNames;
    std::vector<qsizetype> m_openStarts;
    bool m_broken = false;
    QString m_reason;
    bool m_sawElement = false;
    // Where in the part the buffer starts, and the markup taken last lies.
    qint64 m_base = 0, m_tagStart = 0, m_tagEnd = 0;
    qint64 m_cellStart = 0, m_cellBytes = 0;
    // The markup begun at the start of the buffer, when the last piece ended inside it.
    bool m_inMarkup = false;
    qsizetype m_markupScanned = 0;
    char m_quote = 0;
    int m_depth = 0;
    int m_row = -1, m_col = -1, m_style = -1;
    QByteArray m_type, m_value, m_inline;
    bool m_inValue = false, m_inInline = false, m_inPhonetic = false;
};

// ---- the shared strings in their plain form ----------------------------------

// Shared strings as writers of plain strings put them: after the XML
// declaration, <sst ...> holding <si><t>text</t></si> (the text element may
// keep its spaces with xml:space="preserve"), white space between, the text
// with the five named entities at most, UTF-8 throughout. Reading them
// needs no XML reader. False for anything else (rich text, phonetic runs,
// character references, comments, a declaration of entities, line ends to
// normalise, what XML forbids) and for strings past maxBytes: the caller
// then reads the part with the XML reader, which reads what it may hold and
// says what is wrong.
bool ReadPlainSharedStrings(QByteArrayView xml, qint64 maxBytes, QStringList *strings)
{
    if (!IsUtf8Text(xml))
        return false;
    const qsizetype n = xml.size();
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < n && (xml[at] == ' ' || xml[at] == '\t' || xml[at] == '\r' || xml[at] == '\n'))
            ++at;
    };
    const auto take = [&](QByteArrayView literal) {
        if (!xml.sliced(at).startsWith(literal))
            return false;
        at += literal.size();
        return true;
    };
    if (xml.startsWith("\xEF\xBB\xBF"))
        at = 3;
    if (take("<?xml ")) {
        const qsizetype end = xml.indexOf("?>", at);
        if (end < 0)
            return false;
        // UTF-8 is the one encoding read here.
        const QByteArray declaration = xml.sliced(at, end - at).toByteArray().toLower();
        if (declaration.contains("encoding") && !declaration.contains("\"utf-8\"") &&
            !declaration.contains("'utf-8'"))
            return false;
        at = end + 2;
    }
    skipSpace();
    if (!take("<sst") || at >= n || !(xml[at] == ' ' || xml[at] == '>'))
        return false;
    // To the end of its start tag; a '>' may stand in a quoted value.
    char quote = 0;
    for (; at < n; ++at) {
        const char c = xml[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<' || c == '&') {
            return false;
        } else if (c == '>') {
            break;
        }
    }
    if (at >= n || xml[at - 1] == '/')
        return false;
    ++at;
    qint64 held = 0; // what the strings take, by the XML reader's measure
    QByteArray text;
    for (;;) {
        skipSpace();
        if (take("</sst>")) {
            skipSpace();
            return at == n;
        }
        if (!take("<si><t>") && !take("<si><t xml:space=\"preserve\">"))
            return false;
        const qsizetype end = xml.indexOf('<', at);
        if (end < 0)
            return false;
        text.resize(0);
        qsizetype from = at;
        for (qsizetype i = at; i < end; ++i) {
            const uchar c = uchar(xml[i]);
            const bool forbidden = c < 0x20 && c != '\t' && c != '\n';
            if (forbidden || (c == '>' && i - at >= 2 && xml[i - 1] == ']' && xml[i - 2] == ']'))
                return false;
            if (c != '&')
                continue;
            text.append(xml.sliced(from, i - from));
            const QByteArrayView entity = xml.sliced(i, std::min<qsizetype>(6, end - i));
            qsizetype length = 0;
            if (entity.startsWith("&amp;")) {
                text.append('&');
                length = 5;
            } else if (entity.startsWith("&lt;")) {
                text.append('<');
                length = 4;
            } else if (entity.startsWith("&gt;")) {
                text.append('>');
                length = 4;
            } else if (entity.startsWith("&quot;")) {
                text.append('"');
                length = 6;
            } else if (entity.startsWith("&apos;")) {
                text.append('\'');
                length = 6;
            } else {
                return false;
            }
            i += length - 1;
            from = i + 1;
        }
        text.append(xml.sliced(from, end - from));
        at = end;
        if (!take("</t></si>"))
            return false;
        const QString string = QString::fromUtf8(text);
        held += qint64(sizeof(QString)) + 32 + string.size() * 2;
        if (held > maxBytes)
            return false;
        strings->append(string);
    }
}

// ---- .xlsx ------------------------------------------------------------------

class XlsxReader : public WorkbookReader
{
public:
    explicit XlsxReader(const WorkbookLimits &limits) : m_limits(limits) {}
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
            zip_error_t why;
            zip_error_init_with_code(&why, code);
            setError(error, FileError(QStringLiteral("压缩包"), QString::fromUtf8(zip_error_strerror(&why))));
            zip_error_fini(&why);
            return false;
        }
        QHash<QString, QString> targets; // relation id -> part of a worksheet
        QSet<QString> ids;                // every relation id
        QString sharedStrings = QStringLiteral("xl/sharedStrings.xml"), styles = QStringLiteral("xl/styles.xml");
        const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
        const PartRead rels = ReadXmlPart(
            m_zip, relsPart, m_limits,
            [&](QXmlStreamReader &xml, QString *) {
                if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                    const auto a = xml.attributes();
                    const QString type = a.value(QLatin1String("Type")).toString();
                    const QString target = partName(a.value(QLatin1String("Target")).toString());
                    ids.insert(a.value(QLatin1String("Id")).toString());
                    if (type.endsWith(QLatin1String("/worksheet")))
                        targets.insert(a.value(QLatin1String("Id")).toString(), target);
                    else if (type.endsWith(QLatin1String("/sharedStrings")))
                        sharedStrings = target;
                    else if (type.endsWith(QLatin1String("/styles")))
                        styles = target;
                }
                return true;
            },
            error);
        if (rels == PartRead::Missing)
            setError(error, FileError(relsPart, QStringLiteral("缺少该部件")));
        if (rels != PartRead::Read)
            return false;
        const QString workbookPart = QStringLiteral("xl/workbook.xml");
        const PartRead workbook = ReadXmlPart(
            m_zip, workbookPart, m_limits,
            [&](QXmlStreamReader &xml, QString *reason) {
                if (!xml.isStartElement())
                    return true;
                if (xml.name() == QLatin1String("workbookPr")) {
                    const QString v = xml.attributes().value(QLatin1String("date1904")).toString();
                    m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (xml.name() == QLatin1String("sheet")) {
                    const auto a = xml.attributes();
                    QString id;
                    for (const QXmlStreamAttribute &attr : a)
                        if (attr.name() == QLatin1String("id"))
                            id = attr.value().toString();
                    // A sheet must be found among the relationships; chart
                    // sheets and other parts are no worksheets.
                    if (!ids.contains(id)) {
                        *reason = QStringLiteral("工作表“%1”的关系“%2”不存在")
                                      .arg(a.value(QLatin1String("name")).toString(), id.left(32));
                        return false;
                    }
                    if (targets.contains(id)) {
                        m_names << a.value(QLatin1String("name")).toString();
                        m_parts << targets.value(id);
                    }
                }
                return true;
            },
            error);
        if (workbook == PartRead::Missing)
            setError(error, FileError(workbookPart, QStringLiteral("缺少该部件")));
        if (workbook != PartRead::Read)
            return false;
        // A workbook without shared strings or styles has none.
        return loadSharedStrings(sharedStrings, error) != PartRead::Failed &&
               loadStyles(styles, error) != PartRead::Failed;
    }

    QStringList sheetNames() const override { return m_names; }

    bool readSheet(int index, WorksheetData *out, QString *error) override
    {
        if (index < 0 || index >= m_parts.size()) {
            setError(error, kFileError);
            return false;
        }
        return Guarded(error, [&] { return readPart(m_parts.at(index), out, error); });
    }

private:
    bool readPart(const QString &name, WorksheetData *out, QString *error)
    {
        PartStream part(m_zip, name, m_limits);
        QString reason;
        switch (part.open(&reason)) {
        case PartStream::Opened::Missing:
            setError(error, FileError(name, QStringLiteral("缺少该部件")));
            return false;
        case PartStream::Opened::Refused:
            setError(error, FileError(name, reason));
            return false;
        case PartStream::Opened::Open:
            break;
        }
        WorksheetBuilder cells(m_limits.maxCells, m_strings, m_date1904);
        SheetScanner scanner([&](int row, int col, QByteArrayView type, int style, const QByteArray &value,
                                 const QByteArray &inlineText, QString *why) {
            return addCell(cells, row, col, type, style, value, inlineText, why);
        });
        // The part is read in pieces and never held whole. Cells are bounded
        // by the cap, and so is what their markup makes; the texts kept are not.
        QByteArray piece;
        bool readable = true;
        for (;;) {
            if (!part.read(&piece, 1 << 20, &reason, scanner.cellBytes() - cells.textBytes())) {
                readable = false;
                break;
            }
            if (piece.isEmpty())
                break;
            if (!scanner.feed(piece.constData(), piece.size())) {
                reason = scanner.reason();
                readable = false;
                break;
            }
        }
        if (readable && !scanner.finish()) {
            reason = scanner.reason();
            readable = false;
        }
        if (!readable) {
            setError(error, FileError(name, reason));
            return false;
        }
        *out = cells.finish();
        return true;
    }

    static QString partName(const QString &target)
    {
        return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    }

    // Small shared strings in their plain form are read straight from their
    // bytes; any other form, and any fault, by the XML reader.
    PartRead loadSharedStrings(const QString &part, QString *error)
    {
        PartStream stream(m_zip, part, m_limits);
        QString reason;
        switch (stream.open(&reason)) {
        case PartStream::Opened::Missing:
            return PartRead::Missing;
        case PartStream::Opened::Refused:
            setError(error, FileError(part, reason));
            return PartRead::Failed;
        case PartStream::Opened::Open:
            break;
        }
        if (stream.size() <= kPlainStringsBytes) {
            QByteArray bytes, piece;
            bytes.reserve(stream.size());
            for (;;) {
                if (!stream.read(&piece, 1 << 20, &reason)) {
                    setError(error, FileError(part, reason));
                    return PartRead::Failed;
                }
                if (piece.isEmpty())
                    break;
                bytes.append(piece);
            }
            if (ReadPlainSharedStrings(bytes, m_limits.maxSharedStringBytes, &m_strings))
                return PartRead::Read;
            m_strings.clear();
        }
        return readSharedStrings(part, error);
    }

    PartRead readSharedStrings(const QString &part, QString *error)
    {
        QString current;
        bool inItem = false, inText = false, inPhonetic = false;
        qint64 held = 0; // what the strings take, by a rough measure
        return ReadXmlPart(
            m_zip, part, m_limits,
            [&](QXmlStreamReader &xml, QString *reason) {
                const auto token = xml.tokenType();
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
                        held += qint64(sizeof(QString)) + 32 + current.size() * 2;
                        if (held > m_limits.maxSharedStringBytes) {
                            *reason = QStringLiteral("共享字符串过多");
                            return false;
                        }
                        m_strings.append(current);
                        inItem = false;
                    } else if (xml.name() == QLatin1String("t")) {
                        inText = false;
                    } else if (xml.name() == QLatin1String("rPh")) {
                        inPhonetic = false;
                    }
                } else if (token == QXmlStreamReader::Characters && inItem && inText && !inPhonetic) {
                    current += xml.text();
                    if (current.size() * 2 > m_limits.maxSharedStringBytes) {
                        *reason = QStringLiteral("共享字符串过长");
                        return false;
                    }
                }
                return true;
            },
            error);
    }

    PartRead loadStyles(const QString &part, QString *error)
    {
        QHash<int, QString> customFormats;
        bool inCellXfs = false;
        return ReadXmlPart(
            m_zip, part, m_limits,
            [&](QXmlStreamReader &xml, QString *reason) {
                if (xml.isStartElement()) {
                    const auto a = xml.attributes();
                    if (xml.name() == QLatin1String("numFmt")) {
                        customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                             a.value(QLatin1String("formatCode")).toString());
                        if (customFormats.size() > kMostNumberFormats) {
                            *reason = QStringLiteral("数字格式过多");
                            return false;
                        }
                    } else if (xml.name() == QLatin1String("cellXfs")) {
                        inCellXfs = true;
                    } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                        const int id = a.value(QLatin1String("numFmtId")).toInt();
                        const bool builtInDate = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
                        m_dateStyles.append(builtInDate ||
                                            (customFormats.contains(id) && IsDateFormatCode(customFormats.value(id))));
                    }
                } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = false;
                }
                return true;
            },
            error);
    }

    // A cell's value into the sheet by its type and style.
    bool addCell(WorksheetBuilder &cells, int row, int col, QByteArrayView type, int style, const QByteArray &value,
                 const QByteArray &inlineText, QString *reason) const
    {
        if (type.isEmpty() || BytesAre(type, "n"))
            return addNumberCell(cells, row, col, style, value, reason);
        if (BytesAre(type, "s")) {
            qsizetype i = -1;
            const auto [stop, failed] = std::from_chars(value.constBegin(), value.constEnd(), i);
            if (failed != std::errc() || stop != value.constEnd()) {
                bool ok = false;
                i = value.trimmed().toInt(&ok);
                if (!ok)
                    i = -1;
            }
            if (i < 0 || i >= m_strings.size()) {
                *reason = QStringLiteral("共享字符串 %1 不存在").arg(QString::fromUtf8(value.left(32)));
                return false;
            }
            return cells.addSharedString(row, col, i, reason);
        }
        if (BytesAre(type, "inlineStr"))
            return cells.addText(row, col, QByteArrayView(inlineText), reason);
        if (BytesAre(type, "str"))
            return cells.addText(row, col, QByteArrayView(value), reason);
        if (BytesAre(type, "b"))
            return cells.addText(row, col, QByteArrayView(value.trimmed() == "1" ? "True" : "False"), reason);
        if (BytesAre(type, "e"))
            return true;
        if (BytesAre(type, "d")) {
            const QDateTime when = QDateTime::fromString(QString::fromUtf8(value).trimmed(), Qt::ISODate);
            if (!when.isValid())
                return cells.addText(row, col, QByteArrayView(value), reason);
            return cells.addText(row, col,
                                 when.time() == QTime(0, 0) ? when.date().toString(QStringLiteral("yyyy-MM-dd"))
                                                            : when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                 reason);
        }
        // Any other type is read as a number.
        return addNumberCell(cells, row, col, style, value, reason);
    }

    // A number, a date when its style shows one; a value that is no number is its text.
    bool addNumberCell(WorksheetBuilder &cells, int row, int col, int style, const QByteArray &value,
                       QString *reason) const
    {
        if (value.isEmpty())
            return true;
        double number = 0;
        if (!parseNumber(value, &number))
            return cells.addText(row, col, QByteArrayView(value), reason);
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style))
            return cells.addDate(row, col, number, reason);
        return cells.addNumber(row, col, number, reason);
    }

    // A number value: the plain form straight from its bytes, anything else
    // (spaces, a sign, what overflows) the way Qt reads it.
    static bool parseNumber(const QByteArray &value, double *number)
    {
        const char *begin = value.constData();
        const char *end = begin + value.size();
        const auto [stop, failed] = std::from_chars(begin, end, *number);
        if (failed == std::errc() && stop == end && std::isfinite(*number))
            return true;
        bool ok = false;
        *number = value.trimmed().toDouble(&ok);
        return ok;
    }

    static constexpr qsizetype kMostNumberFormats = 1 << 16;
    static constexpr qint64 kPlainStringsBytes = qint64(64) << 20;
    WorkbookLimits m_limits;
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
    explicit XlsReader(const WorkbookLimits &limits) : m_limits(limits) {}
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool load(const QString &path, QString *error)
    {
        // FreeXL follows the compound file's sector chains as they stand: they
        // are checked first, so that a looping or cut chain is an error rather
        // than a workbook read in part.
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                setError(error, FileError(QStringLiteral("工作簿"), file.errorString()));
                return false;
            }
            const qint64 size = file.size();
            const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
            QByteArray read;
            if (!mapped)
                read = file.readAll();
            const QByteArrayView bytes = mapped ? QByteArrayView(mapped, size) : QByteArrayView(read);
            // FreeXL copies each text as long as its record says it is: the
            // workbook's records are checked with the structure.
            QString reason, recordsReason;
            CompoundFileContent content = CompoundFileContent::Workbook;
            if (!CheckCompoundFile(bytes, &reason, &content, &recordsReason)) {
                setError(error, recordsReason.isEmpty() ? FileError(QStringLiteral("复合文档"), reason)
                                                        : FileError(QStringLiteral("工作簿"), recordsReason));
                return false;
            }
            // An .xlsx saved with a password is an encrypted package in a compound file.
            if (content == CompoundFileContent::EncryptedPackage) {
                setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("受密码保护")));
                return false;
            }
        }
        // FreeXL may give up on records it cannot take (a sheet name that is
        // no text, say) and still say it opened the file, with no handle.
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("无法读取")));
            return false;
        }
        if (!m_handle) {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("内容无效，无法读取")));
            return false;
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) != FREEXL_OK) {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("内容无效，无法读取")));
            return false;
        }
        // A protected workbook cannot be read: refused as a whole.
        if (info == FREEXL_BIFF_OBFUSCATED) {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("受密码保护")));
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("无法读取工作表")));
            return false;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
                setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("无法读取工作表名称")));
                return false;
            }
            m_names << QString::fromUtf8(name ? name : "");
        }
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool readSheet(int index, WorksheetData *out, QString *error) override
    {
        return Guarded(error, [&] { return readWorksheet(index, out, error); });
    }

private:
    bool readWorksheet(int index, WorksheetData *out, QString *error)
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (index < 0 || index >= m_names.size() ||
            freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
            setError(error, FileError(QStringLiteral("工作表"), QStringLiteral("无法读取")));
            return false;
        }
        WorksheetBuilder cells(m_limits.maxCells);
        QString reason;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(m_handle, r, c, &value) != FREEXL_OK)
                    continue;
                bool kept = true;
                switch (value.type) {
                case FREEXL_CELL_INT: kept = cells.addNumber(int(r), c, value.value.int_value, &reason); break;
                case FREEXL_CELL_DOUBLE: kept = cells.addNumber(int(r), c, value.value.double_value, &reason); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value)
                        kept = cells.addText(int(r), c, QByteArrayView(value.value.text_value), &reason);
                    break;
                default: break;
                }
                if (!kept) {
                    setError(error, FileError(QStringLiteral("工作表"), reason));
                    return false;
                }
            }
        }
        *out = cells.finish();
        return true;
    }

    WorkbookLimits m_limits;
    const void *m_handle = nullptr;
    QStringList m_names;
};

} // namespace

std::unique_ptr<WorkbookReader> WorkbookReader::open(const QString &path, QString *error, const WorkbookLimits &limits)
{
    std::unique_ptr<WorkbookReader> opened;
    Guarded(error, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, FileError(QStringLiteral("工作簿"), file.errorString()));
            return false;
        }
        const QByteArray head = file.read(8);
        file.close();
        if (head.startsWith("PK\x03\x04")) {
            auto reader = std::make_unique<XlsxReader>(limits);
            if (!reader->load(path, error))
                return false;
            opened = std::move(reader);
        } else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
            auto reader = std::make_unique<XlsReader>(limits);
            if (!reader->load(path, error))
                return false;
            opened = std::move(reader);
        } else {
            setError(error, FileError(QStringLiteral("工作簿"), QStringLiteral("不是 Excel 工作簿")));
            return false;
        }
        return true;
    });
    return opened;
}

bool WorkbookReader::readSheet(const QString &name, WorksheetData *out, QString *error)
{
    const int index = int(sheetNames().indexOf(name));
    if (index < 0) {
        setError(error, FileError(QStringLiteral("工作表"), QStringLiteral("没有工作表“%1”").arg(name)));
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

} // namespace core
