#include "core/XlsWriter.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace core
{

namespace
{

// BIFF8 record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kBlank = 0x0201;

constexpr int kMaxRecordData = 8224;
// The cell formats, after the 15 style XFs: general, then the date and the
// date-and-time formats (number formats 164 and 165, the first ones a
// workbook may define), written as the .xlsx export writes them.
constexpr quint16 kCellXf = 15;
constexpr quint16 kDateXf = 16;
constexpr quint16 kDateTimeXf = 17;
constexpr quint16 kDateFormat = 164;
constexpr quint16 kDateTimeFormat = 165;

void PutU8(QByteArray &out, quint8 v)
{
    out.append(static_cast<char>(v));
}

void PutU16(QByteArray &out, quint16 v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void PutU32(QByteArray &out, quint32 v)
{
    PutU16(out, static_cast<quint16>(v & 0xFFFF));
    PutU16(out, static_cast<quint16>(v >> 16));
}

void PutDouble(QByteArray &out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, static_cast<quint32>(bits & 0xFFFFFFFFu));
    PutU32(out, static_cast<quint32>(bits >> 32));
}

void SetU32(QByteArray &out, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutRecord(QByteArray &out, quint16 type, const QByteArray &data)
{
    PutU16(out, type);
    PutU16(out, static_cast<quint16>(data.size()));
    out.append(data);
}

bool FitsOneByte(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

void PutChars(QByteArray &out, QStringView text, bool compressed)
{
    for (QChar c : text) {
        if (compressed)
            PutU8(out, static_cast<quint8>(c.unicode()));
        else
            PutU16(out, c.unicode());
    }
}

// A short Unicode string: one-byte length, option byte, characters.
void PutShortString(QByteArray &out, const QString &text)
{
    const bool compressed = FitsOneByte(text);
    PutU8(out, static_cast<quint8>(text.size()));
    PutU8(out, compressed ? 0x00 : 0x01);
    PutChars(out, text, compressed);
}

QByteArray BofData(quint16 kind)
{
    QByteArray d;
    PutU16(d, 0x0600); // BIFF8
    PutU16(d, kind);
    PutU16(d, 0x0DBB); // build
    PutU16(d, 0x07CC); // year
    PutU32(d, 0);
    PutU32(d, 0x06); // lowest version that can read it: BIFF8
    return d;
}

QByteArray FontData()
{
    QByteArray d;
    PutU16(d, 200);    // 10 point, in twentieths
    PutU16(d, 0);      // no italic, strike-out
    PutU16(d, 0x7FFF); // automatic colour
    PutU16(d, 400);    // normal weight
    PutU16(d, 0);      // no super- or subscript
    PutU8(d, 0);       // no underline
    PutU8(d, 0);       // family
    PutU8(d, 134);     // GB2312 character set
    PutU8(d, 0);
    PutShortString(d, QStringLiteral("宋体"));
    return d;
}

// A number format: its index and its code as a Unicode string with a
// two-byte length.
QByteArray FormatData(quint16 index, const QString &code)
{
    QByteArray d;
    PutU16(d, index);
    PutU16(d, static_cast<quint16>(code.size()));
    PutU8(d, 0x00);
    PutChars(d, code, true);
    return d;
}

QByteArray XfData(bool styleXf, quint16 numberFormat = 0)
{
    QByteArray d;
    PutU16(d, 0);                         // font 0
    PutU16(d, numberFormat);              // 0 is "General"
    PutU16(d, styleXf ? 0xFFF5 : 0x0001); // locked; style XF with no parent, or cell XF of style 0
    PutU8(d, 0x20);                       // bottom aligned
    PutU8(d, 0);                          // no rotation
    PutU8(d, 0);                          // no indent
    PutU8(d, styleXf ? 0x00 : (numberFormat != 0 ? 0xFC : 0xF8)); // attributes of its own
    PutU32(d, 0);                         // no borders
    PutU32(d, 0);                         // no pattern
    PutU16(d, 0x20C0);                    // system foreground and background colours
    return d;
}

// Places the shared string table into SST and CONTINUE records. A string's
// header never splits; its characters may, and the continuation then starts
// with a new option byte. Also notes where every eighth string starts, for
// the EXTSST index.
struct SstLayout {
    std::vector<QByteArray> records; // data of SST, then of each CONTINUE
    struct Anchor {
        int record;
        int offset;
    };
    std::vector<Anchor> anchors;
    int bucketSize = 8;
};

SstLayout LayOutSst(const QStringList &strings, quint32 totalReferences)
{
    SstLayout layout;
    layout.bucketSize = std::max(8, static_cast<int>((strings.size() + 127) / 128));
    QByteArray current;
    PutU32(current, totalReferences);
    PutU32(current, static_cast<quint32>(strings.size()));
    const auto flush = [&] {
        layout.records.push_back(current);
        current.clear();
    };
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString &text = strings[i];
        const bool compressed = FitsOneByte(text);
        const int charSize = compressed ? 1 : 2;
        // The header and the first character stay together. A text is also
        // moved to a fresh record when that saves it a split: readers such as
        // FreeXL (our own import among them) lose the table after a text that
        // runs over more than two records.
        const auto splitsFrom = [&](qsizetype room) {
            qsizetype remaining = text.size() - std::max<qsizetype>(0, (room - 3) / charSize);
            if (remaining <= 0)
                return qsizetype(0);
            const qsizetype perRecord = (kMaxRecordData - 1) / charSize;
            return (remaining + perRecord - 1) / perRecord;
        };
        const qsizetype room = kMaxRecordData - current.size();
        if (room < 3 + charSize || (!current.isEmpty() && splitsFrom(room) > splitsFrom(kMaxRecordData)))
            flush();
        if (i % layout.bucketSize == 0)
            layout.anchors.push_back(
                {static_cast<int>(layout.records.size()), static_cast<int>(current.size())});
        PutU16(current, static_cast<quint16>(text.size()));
        PutU8(current, compressed ? 0x00 : 0x01);
        qsizetype written = 0;
        while (written < text.size()) {
            const qsizetype room = (kMaxRecordData - current.size()) / charSize;
            if (room <= 0) {
                flush();
                PutU8(current, compressed ? 0x00 : 0x01);
                continue;
            }
            const qsizetype count = std::min(room, text.size() - written);
            PutChars(current, QStringView(text).mid(written, count), compressed);
            written += count;
        }
    }
    flush();
    return layout;
}

// Compound-file constants.
constexpr int kSectorSize = 512;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
constexpr int kEntriesPerSector = kSectorSize / 4;
// A stream below this size would belong in the mini stream; the workbook is
// padded up to it instead, as spreadsheet writers commonly do.
constexpr int kMiniStreamCutoff = 4096;

QByteArray DirectoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e;
    for (QChar c : name)
        PutU16(e, c.unicode());
    e.append(QByteArray(64 - e.size(), '\0'));
    PutU16(e, static_cast<quint16>((name.size() + 1) * 2));
    PutU8(e, type);
    PutU8(e, 1); // black
    PutU32(e, kNoStream);
    PutU32(e, kNoStream);
    PutU32(e, child);
    e.append(QByteArray(16, '\0')); // class id
    PutU32(e, 0);                   // state bits
    e.append(QByteArray(16, '\0')); // creation and modification times
    PutU32(e, start);
    PutU32(e, size);
    PutU32(e, 0);
    return e;
}

QByteArray CompoundFile(QByteArray stream)
{
    if (stream.size() < kMiniStreamCutoff)
        stream.append(QByteArray(kMiniStreamCutoff - stream.size(), '\0'));
    const quint32 streamSectors = static_cast<quint32>((stream.size() + kSectorSize - 1) / kSectorSize);
    const quint32 directorySectors = 1;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = fatSectors + difatSectors + directorySectors + streamSectors;
        const quint32 neededFat = (total + kEntriesPerSector - 1) / kEntriesPerSector;
        const quint32 neededDifat =
            neededFat > kHeaderDifatEntries
                ? (neededFat - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 firstDifat = fatSectors;
    const quint32 directoryStart = fatSectors + difatSectors;
    const quint32 streamStart = directoryStart + directorySectors;

    QByteArray out;
    out.reserve(static_cast<qsizetype>(kSectorSize) * (1 + streamStart + streamSectors));
    // Header.
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));
    PutU16(out, 0x003E);
    PutU16(out, 0x0003); // version 3: 512-byte sectors
    PutU16(out, 0xFFFE);
    PutU16(out, 9); // sector shift
    PutU16(out, 6); // mini sector shift
    out.append(QByteArray(6, '\0'));
    PutU32(out, 0); // directory sectors (0 in version 3)
    PutU32(out, fatSectors);
    PutU32(out, directoryStart);
    PutU32(out, 0);
    PutU32(out, kMiniStreamCutoff);
    PutU32(out, kEndOfChain); // no mini FAT
    PutU32(out, 0);
    PutU32(out, difatSectors ? firstDifat : kEndOfChain);
    PutU32(out, difatSectors);
    for (quint32 i = 0; i < kHeaderDifatEntries; ++i)
        PutU32(out, i < fatSectors ? i : kFreeSector);

    // FAT.
    QByteArray fat;
    for (quint32 i = 0; i < fatSectors; ++i)
        PutU32(fat, kFatSector);
    for (quint32 i = 0; i < difatSectors; ++i)
        PutU32(fat, kDifatSector);
    PutU32(fat, kEndOfChain); // the directory
    for (quint32 i = 0; i < streamSectors; ++i)
        PutU32(fat, i + 1 < streamSectors ? streamStart + i + 1 : kEndOfChain);
    while (fat.size() < static_cast<qsizetype>(fatSectors) * kSectorSize)
        PutU32(fat, kFreeSector);
    out.append(fat);

    // DIFAT sectors: the FAT sectors beyond the header's 109, 127 a sector,
    // each sector ending with the number of the next.
    quint32 nextFat = kHeaderDifatEntries;
    for (quint32 d = 0; d < difatSectors; ++d) {
        QByteArray sector;
        for (int i = 0; i < kEntriesPerSector - 1; ++i)
            PutU32(sector, nextFat < fatSectors ? nextFat++ : kFreeSector);
        PutU32(sector, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        out.append(sector);
    }

    // Directory: the root, the workbook, two unused entries.
    QByteArray directory;
    directory.append(DirectoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    directory.append(DirectoryEntry(QStringLiteral("Workbook"), 2, kNoStream, streamStart,
                                    static_cast<quint32>(stream.size())));
    while (directory.size() < kSectorSize) {
        QByteArray unused = DirectoryEntry(QString(), 0, kNoStream, 0, 0);
        unused[64] = 0;
        unused[65] = 0;
        directory.append(unused);
    }
    out.append(directory);

    out.append(stream);
    const qsizetype tail = out.size() % kSectorSize;
    if (tail)
        out.append(QByteArray(kSectorSize - tail, '\0'));
    return out;
}

} // namespace

int XlsWriter::addSheet(const QString &name)
{
    QString valid = name;
    for (QChar &c : valid) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    }
    // A tab name may not begin or end with an apostrophe.
    if (valid.startsWith(QLatin1Char('\'')))
        valid[0] = QLatin1Char('_');
    valid = valid.left(kMaxSheetNameLength);
    if (valid.endsWith(QLatin1Char('\'')))
        valid[valid.size() - 1] = QLatin1Char('_');
    if (valid.isEmpty())
        valid = QStringLiteral("Sheet%1").arg(m_sheets.size() + 1);
    const auto taken = [this](const QString &candidate) {
        return std::any_of(m_sheets.begin(), m_sheets.end(), [&](const Sheet &sheet) {
            return sheet.name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    QString unique = valid;
    for (int n = 2; taken(unique); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        unique = valid.left(kMaxSheetNameLength - suffix.size()) + suffix;
    }
    m_sheets.push_back({unique, {}});
    return static_cast<int>(m_sheets.size()) - 1;
}

QString XlsWriter::sheetName(int sheet) const
{
    if (sheet < 0 || sheet >= sheetCount())
        return QString();
    return m_sheets[static_cast<size_t>(sheet)].name;
}

bool XlsWriter::validCell(int sheet, int row, int column) const
{
    return sheet >= 0 && sheet < sheetCount() && row >= 0 && row < kMaxRows && column >= 0 &&
           column < kMaxColumns;
}

int XlsWriter::internString(const QString &text)
{
    const auto found = m_stringIndex.constFind(text);
    if (found != m_stringIndex.constEnd())
        return found.value();
    const int index = static_cast<int>(m_strings.size());
    m_strings.append(text);
    m_stringIndex.insert(text, index);
    return index;
}

bool XlsWriter::writeText(int sheet, int row, int column, const QString &text)
{
    if (!validCell(sheet, row, column))
        return false;
    std::vector<Cell> &cells = m_sheets[static_cast<size_t>(sheet)].cells;
    if (text.isEmpty()) {
        cells.push_back({row, column, Cell::Blank, 0, -1, m_nextOrder++, kCellXf});
        return true;
    }
    const int index = internString(text.left(kMaxTextLength));
    cells.push_back({row, column, Cell::Text, 0, index, m_nextOrder++, kCellXf});
    return true;
}

bool XlsWriter::writeNumber(int sheet, int row, int column, double value)
{
    if (!validCell(sheet, row, column))
        return false;
    m_sheets[static_cast<size_t>(sheet)].cells.push_back(
        {row, column, std::isfinite(value) ? Cell::Number : Cell::Blank, value, -1, m_nextOrder++, kCellXf});
    return true;
}

bool XlsWriter::writeDateTime(int sheet, int row, int column, const QDateTime &when, bool withTime)
{
    if (!validCell(sheet, row, column))
        return false;
    if (!when.isValid())
        return writeText(sheet, row, column, QString());
    // Excel's day numbers start at 1900-01-01 and count a 29 February 1900
    // that never was; a day before 1900 has no number and goes in as text.
    const QDate day = when.date();
    if (day.year() < 1900)
        return writeText(sheet, row, column,
                         when.toString(withTime ? QStringLiteral("yyyy-MM-dd hh:mm:ss") : QStringLiteral("yyyy-MM-dd")));
    const QDate epoch = day < QDate(1900, 3, 1) ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    double serial = static_cast<double>(epoch.daysTo(day));
    if (withTime)
        serial += when.time().msecsSinceStartOfDay() / 86400000.0;
    m_sheets[static_cast<size_t>(sheet)].cells.push_back(
        {row, column, Cell::Number, serial, -1, m_nextOrder++, withTime ? kDateTimeXf : kDateXf});
    return true;
}

QByteArray XlsWriter::workbookStream() const
{
    // Cells of each sheet in row and column order, the last write of a cell winning.
    std::vector<std::vector<Cell>> sheets;
    quint32 textCells = 0;
    for (const Sheet &sheet : m_sheets) {
        std::vector<Cell> cells = sheet.cells;
        std::sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
            if (a.row != b.row)
                return a.row < b.row;
            if (a.column != b.column)
                return a.column < b.column;
            return a.order > b.order;
        });
        cells.erase(
            std::unique(cells.begin(), cells.end(),
                        [](const Cell &a, const Cell &b) { return a.row == b.row && a.column == b.column; }),
            cells.end());
        for (const Cell &cell : cells)
            textCells += cell.kind == Cell::Text ? 1 : 0;
        sheets.push_back(std::move(cells));
    }

    QByteArray globals;
    PutRecord(globals, kBof, BofData(0x0005));
    {
        QByteArray d;
        PutU16(d, 1200); // texts are UTF-16
        PutRecord(globals, kCodePage, d);
    }
    {
        QByteArray d;
        PutU16(d, 0);
        PutU16(d, 0);
        PutU16(d, 0x25BC);
        PutU16(d, 0x1338);
        PutU16(d, 0x0038);
        PutU16(d, 0);      // active sheet
        PutU16(d, 0);      // first visible tab
        PutU16(d, 1);      // selected tabs
        PutU16(d, 0x0258); // tab bar width
        PutRecord(globals, kWindow1, d);
    }
    // Font index 4 does not exist in BIFF, so five records give fonts 0 to 5.
    for (int i = 0; i < 5; ++i)
        PutRecord(globals, kFont, FontData());
    PutRecord(globals, kFormat, FormatData(kDateFormat, QStringLiteral("yyyy-mm-dd")));
    PutRecord(globals, kFormat, FormatData(kDateTimeFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss")));
    for (int i = 0; i < 15; ++i)
        PutRecord(globals, kXf, XfData(true));
    PutRecord(globals, kXf, XfData(false));
    PutRecord(globals, kXf, XfData(false, kDateFormat));
    PutRecord(globals, kXf, XfData(false, kDateTimeFormat));
    {
        QByteArray d;
        PutU16(d, 0x8000); // built-in style of XF 0
        PutU8(d, 0);       // "Normal"
        PutU8(d, 0xFF);
        PutRecord(globals, kStyle, d);
    }
    std::vector<qsizetype> sheetOffsetFields;
    for (const Sheet &sheet : m_sheets) {
        QByteArray d;
        PutU32(d, 0); // patched below
        PutU8(d, 0);  // visible
        PutU8(d, 0);  // worksheet
        PutShortString(d, sheet.name);
        sheetOffsetFields.push_back(globals.size() + 4);
        PutRecord(globals, kBoundSheet, d);
    }
    const SstLayout sst = LayOutSst(m_strings, textCells);
    std::vector<qsizetype> sstRecordStarts;
    for (size_t i = 0; i < sst.records.size(); ++i) {
        sstRecordStarts.push_back(globals.size());
        PutRecord(globals, i == 0 ? kSst : kContinue, sst.records[i]);
    }
    {
        QByteArray d;
        PutU16(d, static_cast<quint16>(sst.bucketSize));
        for (const SstLayout::Anchor &anchor : sst.anchors) {
            const qsizetype recordStart = sstRecordStarts[static_cast<size_t>(anchor.record)];
            PutU32(d, static_cast<quint32>(recordStart + 4 + anchor.offset));
            PutU16(d, static_cast<quint16>(4 + anchor.offset));
            PutU16(d, 0);
        }
        PutRecord(globals, kExtSst, d);
    }
    PutRecord(globals, kEof, QByteArray());

    QByteArray stream = globals;
    for (size_t s = 0; s < sheets.size(); ++s) {
        SetU32(stream, sheetOffsetFields[s], static_cast<quint32>(stream.size()));
        const std::vector<Cell> &cells = sheets[s];
        PutRecord(stream, kBof, BofData(0x0010));
        {
            int lastRow = -1, firstColumn = kMaxColumns, lastColumn = -1;
            for (const Cell &cell : cells) {
                lastRow = std::max(lastRow, cell.row);
                firstColumn = std::min(firstColumn, cell.column);
                lastColumn = std::max(lastColumn, cell.column);
            }
            QByteArray d;
            PutU32(d, cells.empty() ? 0 : static_cast<quint32>(cells.front().row));
            PutU32(d, static_cast<quint32>(lastRow + 1));
            PutU16(d, cells.empty() ? 0 : static_cast<quint16>(firstColumn));
            PutU16(d, static_cast<quint16>(lastColumn + 1));
            PutU16(d, 0);
            PutRecord(stream, kDimensions, d);
        }
        {
            QByteArray d;
            PutU16(d, s == 0 ? 0x06B6 : 0x00B6); // the first sheet selected and shown
            PutU16(d, 0);
            PutU16(d, 0);
            PutU16(d, 0x40);
            PutU16(d, 0);
            PutU16(d, 0);
            PutU16(d, 0);
            PutU32(d, 0);
            PutRecord(stream, kWindow2, d);
        }
        for (const Cell &cell : cells) {
            QByteArray d;
            PutU16(d, static_cast<quint16>(cell.row));
            PutU16(d, static_cast<quint16>(cell.column));
            PutU16(d, cell.xf);
            switch (cell.kind) {
            case Cell::Text:
                PutU32(d, static_cast<quint32>(cell.stringIndex));
                PutRecord(stream, kLabelSst, d);
                break;
            case Cell::Number:
                PutDouble(d, cell.number);
                PutRecord(stream, kNumber, d);
                break;
            case Cell::Blank:
                PutRecord(stream, kBlank, d);
                break;
            }
        }
        PutRecord(stream, kEof, QByteArray());
    }
    return stream;
}

QByteArray XlsWriter::toBytes() const
{
    if (m_sheets.empty()) {
        // A workbook holds at least one sheet.
        XlsWriter withSheet = *this;
        withSheet.addSheet(QString());
        return withSheet.toBytes();
    }
    return CompoundFile(workbookStream());
}

bool XlsWriter::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray XlsCompoundFile(const QByteArray &workbookStream)
{
    return CompoundFile(workbookStream);
}

} // namespace core
