#include "core/CompoundFileCheck.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace core {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMiniSectorSize = 64;
constexpr quint32 kMiniStreamCutoff = 4096;
constexpr quint32 kHeaderDifatEntries = 109;
constexpr qsizetype kEntrySize = 128;

enum EntryType : quint8 { StorageEntry = 1, StreamEntry = 2, RootEntry = 5 };

class CompoundFile
{
public:
    explicit CompoundFile(QByteArrayView file) : m_file(file) {}

    CompoundFileContent content() const
    {
        return m_encrypted ? CompoundFileContent::EncryptedPackage : CompoundFileContent::Workbook;
    }

    bool check(QString *reason)
    {
        m_reason = reason;
        return readHeader() && readFat() && readDirectory() && readMiniFat() && checkStreams();
    }

    // The bytes FreeXL reads as the workbook stream, once check() passed:
    // false (with *reason) when reading them would take it past its buffers.
    // *found is false when FreeXL finds no such stream (and gives up itself).
    bool freeXlWorkbookStream(QString *reason, QByteArray *stream, qsizetype *end, bool *mini, bool *found);

private:
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_file.data() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_file.data() + at); }
    quint64 u64(qsizetype at) const { return qFromLittleEndian<quint64>(m_file.data() + at); }

    bool fail(const QString &text)
    {
        if (m_reason)
            *m_reason = text;
        return false;
    }

    qsizetype sectorOffset(quint32 sector) const { return (qsizetype(sector) + 1) * m_sectorSize; }
    // The bytes of a sector that lie in the file (the last one may be cut short).
    qsizetype bytesInFile(quint32 sector) const
    {
        return std::min<qsizetype>(m_sectorSize, m_file.size() - sectorOffset(sector));
    }

    bool readHeader()
    {
        if (m_file.size() < 512 || !m_file.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return fail(QStringLiteral("不是复合文档"));
        const quint16 major = u16(26);
        const quint16 shift = u16(30);
        if (u16(28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || u16(32) != 6 ||
            u32(56) != kMiniStreamCutoff)
            return fail(QStringLiteral("复合文档头无效"));
        m_version4 = major == 4;
        m_sectorSize = qsizetype(1) << shift;
        if (m_file.size() <= m_sectorSize)
            return fail(QStringLiteral("复合文档不完整"));
        m_sectorCount = quint32((m_file.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize);
        m_used.assign(m_sectorCount, 0);
        return true;
    }

    // Marks a sector taken by a chain; false for one outside the file or taken before.
    bool take(quint32 sector, std::vector<quint8> &used, quint32 count, const QString &what)
    {
        if (sector >= count)
            return fail(QStringLiteral("%1的扇区 %2 超出文件范围").arg(what).arg(sector));
        if (used[sector])
            return fail(QStringLiteral("%1的扇区链循环或与其他扇区链交叉（扇区 %2）").arg(what).arg(sector));
        used[sector] = 1;
        return true;
    }

    // Walks a chain of the FAT (mini: of the mini FAT), calling `visit` for each sector in order.
    template <typename Visit>
    bool walk(quint32 start, bool mini, const QString &what, Visit visit)
    {
        const std::vector<quint32> &table = mini ? m_miniFat : m_fat;
        std::vector<quint8> &used = mini ? m_miniUsed : m_used;
        const quint32 count = mini ? std::min<quint32>(quint32(table.size()), m_miniSectorCount)
                                   : std::min<quint32>(quint32(table.size()), m_sectorCount);
        for (quint32 sector = start; sector != kEndOfChain; sector = table[sector]) {
            if (!take(sector, used, count, what))
                return false;
            if (!visit(sector))
                return false;
        }
        return true;
    }

    bool readFat()
    {
        const quint32 fatSectors = u32(44);
        if (fatSectors == 0 || fatSectors > m_sectorCount)
            return fail(QStringLiteral("FAT 扇区数无效"));
        std::vector<quint32> fatList;
        for (quint32 i = 0; i < std::min(fatSectors, kHeaderDifatEntries); ++i)
            fatList.push_back(u32(76 + qsizetype(i) * 4));
        // The DIFAT chain lists the rest, each sector ending with the number of the next.
        const quint32 perDifat = quint32(m_sectorSize / 4) - 1;
        quint32 difat = u32(68);
        const QString difatWhat = QStringLiteral("DIFAT");
        while (fatList.size() < fatSectors) {
            if (!take(difat, m_used, m_sectorCount, difatWhat))
                return false;
            if (bytesInFile(difat) < m_sectorSize)
                return fail(QStringLiteral("DIFAT 扇区 %1 不完整").arg(difat));
            const qsizetype at = sectorOffset(difat);
            for (quint32 i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(at + qsizetype(i) * 4));
            difat = u32(at + qsizetype(perDifat) * 4);
        }
        m_fat.reserve(size_t(fatSectors) * size_t(m_sectorSize / 4));
        const QString fatWhat = QStringLiteral("FAT");
        for (const quint32 sector : fatList) {
            if (!take(sector, m_used, m_sectorCount, fatWhat))
                return false;
            if (bytesInFile(sector) < m_sectorSize)
                return fail(QStringLiteral("FAT 扇区 %1 不完整").arg(sector));
            const qsizetype at = sectorOffset(sector);
            for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(u32(at + i * 4));
        }
        return true;
    }

    bool readDirectory()
    {
        if (!m_version4 && u32(40) != 0)
            return fail(QStringLiteral("复合文档头无效"));
        const bool ok = walk(u32(48), false, QStringLiteral("目录"), [this](quint32 sector) {
            if (bytesInFile(sector) < m_sectorSize)
                return fail(QStringLiteral("目录扇区 %1 不完整").arg(sector));
            for (qsizetype at = sectorOffset(sector), end = at + m_sectorSize; at < end; at += kEntrySize)
                m_entries.push_back(at);
            return true;
        });
        if (!ok)
            return false;
        if (m_entries.empty() || m_file.at(m_entries.front() + 66) != char(RootEntry))
            return fail(QStringLiteral("目录无效"));
        // Every entry as the format has it: a known type, and a name of at
        // most 31 characters ending in a NUL that its length counts.
        bool hasWorkbook = false, hasPackage = false;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const qsizetype entry = m_entries[i];
            const quint8 type = quint8(m_file.at(entry + 66));
            const quint16 nameBytes = u16(entry + 64);
            if (type != 0 && type != StorageEntry && type != StreamEntry && type != RootEntry)
                return fail(QStringLiteral("目录项 %1 的类型无效").arg(i));
            if (nameBytes > 64 || nameBytes % 2 != 0 || (type != 0 && (nameBytes < 2 || u16(entry + nameBytes - 2) != 0)))
                return fail(QStringLiteral("目录项 %1 的名称无效").arg(i));
            if (type == StreamEntry) {
                const QString name = entryName(entry);
                hasWorkbook = hasWorkbook || name == QLatin1String("Workbook") || name == QLatin1String("Book");
                hasPackage = hasPackage || name == QLatin1String("EncryptedPackage");
            }
        }
        if (!hasWorkbook && !hasPackage)
            return fail(QStringLiteral("没有工作簿数据流"));
        m_encrypted = !hasWorkbook;
        return true;
    }

    // A stream's size; a version 3 file keeps only the low 32 bits.
    quint64 streamSize(qsizetype entry) const { return m_version4 ? u64(entry + 120) : u32(entry + 120); }

    QString entryName(qsizetype entry) const
    {
        const quint16 bytes = std::min<quint16>(u16(entry + 64), 64);
        const qsizetype units = bytes >= 2 ? bytes / 2 - 1 : 0;
        QString name;
        for (qsizetype i = 0; i < units; ++i)
            name.append(QChar(u16(entry + i * 2)));
        return name;
    }

    bool readMiniFat()
    {
        const QString what = QStringLiteral("迷你 FAT");
        if (!walk(u32(60), false, what, [this](quint32 sector) {
                const qsizetype at = sectorOffset(sector);
                for (qsizetype i = 0; i < bytesInFile(sector) / 4; ++i)
                    m_miniFat.push_back(u32(at + i * 4));
                return true;
            }))
            return false;
        // The mini stream is the root entry's stream: its sectors hold the small streams.
        const qsizetype root = m_entries.front();
        const quint64 size = streamSize(root);
        if (size == 0)
            return true;
        quint64 held = 0;
        if (!walk(u32(root + 116), false, QStringLiteral("迷你流"), [&](quint32 sector) {
                held += quint64(bytesInFile(sector));
                return true;
            }))
            return false;
        if (held < size)
            return fail(QStringLiteral("迷你流短于目录所记长度"));
        m_miniSectorCount = quint32(std::min<quint64>((size + kMiniSectorSize - 1) / kMiniSectorSize, 0xFFFFFFF0u));
        m_miniUsed.assign(m_miniSectorCount, 0);
        return true;
    }

    bool checkStreams()
    {
        for (size_t i = 1; i < m_entries.size(); ++i) {
            const qsizetype entry = m_entries[i];
            if (m_file.at(entry + 66) != char(StreamEntry))
                continue;
            const quint64 size = streamSize(entry);
            if (size == 0)
                continue;
            const QString what = QStringLiteral("数据流“%1”").arg(entryName(entry));
            const bool mini = size < kMiniStreamCutoff;
            quint64 held = 0;
            if (!walk(u32(entry + 116), mini, what, [&](quint32 sector) {
                    held += mini ? kMiniSectorSize : quint64(bytesInFile(sector));
                    return true;
                }))
                return false;
            if (held < size)
                return fail(what + QStringLiteral("短于目录所记长度"));
        }
        return true;
    }

    QByteArrayView m_file;
    QString *m_reason = nullptr;
    bool m_version4 = false;
    bool m_encrypted = false;
    qsizetype m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    quint32 m_miniSectorCount = 0;
    std::vector<quint32> m_fat, m_miniFat;
    std::vector<quint8> m_used, m_miniUsed;
    std::vector<qsizetype> m_entries; // offsets of the directory entries
};

// FreeXL looks for the workbook stream in the directory's first sector
// alone, by name whatever the entry's type: the first one named "Workbook"
// or "Book", with the mini stream of the last one named "Root Entry" before
// it. A stream no larger than the mini stream cutoff (when the header lists
// a mini FAT) is read from the start of the mini stream, as long as the
// stream says; any other one by its own chain, each sector of it read whole.
bool CompoundFile::freeXlWorkbookStream(QString *reason, QByteArray *stream, qsizetype *end, bool *mini,
                                        bool *found)
{
    m_reason = reason;
    const auto nameOf = [this](qsizetype entry) {
        QString name;
        for (qsizetype i = 0; i < qsizetype(u16(entry + 64) / 2); ++i) {
            const quint16 unit = u16(entry + i * 2);
            if (unit == 0)
                break;
            name.append(QChar(unit));
        }
        return name;
    };
    const qsizetype perSector = m_sectorSize / kEntrySize;
    qsizetype root = -1, book = -1;
    for (qsizetype i = 0; i < perSector && i < qsizetype(m_entries.size()); ++i) {
        const QString name = nameOf(m_entries[size_t(i)]);
        if (name == QLatin1String("Root Entry"))
            root = m_entries[size_t(i)];
        if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
            book = m_entries[size_t(i)];
            break;
        }
    }
    *found = book >= 0;
    if (book < 0)
        return true;
    const quint32 size = u32(book + 120);
    const quint32 cutoff = u32(64) > 0 ? u32(56) : 0;
    *mini = size <= cutoff;
    // Follows a chain of the FAT from `start`, at most `limit` sectors; false
    // when it leaves the FAT or loops within it.
    const auto follow = [this](quint32 start, quint64 limit, std::vector<quint32> *sectors) {
        std::vector<quint8> seen(m_fat.size(), 0);
        for (quint32 sector = start; sector != kEndOfChain && sectors->size() < limit;
             sector = m_fat[sector]) {
            if (sector >= m_fat.size() || sector >= m_sectorCount || seen[sector])
                return false;
            seen[sector] = 1;
            sectors->push_back(sector);
        }
        return true;
    };
    const auto sectorsFor = [this](quint32 bytes) {
        return (quint64(bytes) + quint64(m_sectorSize) - 1) / quint64(m_sectorSize);
    };
    const auto append = [this](const std::vector<quint32> &sectors, QByteArray *out) {
        for (const quint32 sector : sectors)
            out->append(m_file.sliced(sectorOffset(sector), bytesInFile(sector)));
    };
    if (*mini) {
        // FreeXL takes the mini stream whole (and gives up unless its chain
        // ends where its size does), then reads the workbook from its start.
        if (root < 0 || size == 0)
            return true;
        const quint32 miniSize = u32(root + 120);
        std::vector<quint32> sectors;
        const quint64 needed = sectorsFor(miniSize);
        if (!follow(u32(root + 116), needed + 1, &sectors) || sectors.size() != needed)
            return true;
        if (miniSize < size)
            return fail(QStringLiteral("迷你流短于工作簿数据流"));
        append(sectors, stream);
        if (stream->size() < qsizetype(miniSize))
            return true; // a sector cut short: FreeXL cannot read it
        *end = qsizetype(size);
        return true;
    }
    // A chain longer than the stream's size makes FreeXL's sector buffer
    // run backwards past its start.
    const quint64 needed = sectorsFor(size);
    std::vector<quint32> sectors;
    if (!follow(u32(book + 116), needed + 1, &sectors))
        return fail(QStringLiteral("工作簿数据流的扇区链无效"));
    if (sectors.size() > needed)
        return fail(QStringLiteral("工作簿数据流的扇区链长于目录所记长度"));
    append(sectors, stream);
    *end = std::min<qsizetype>(qsizetype(size), stream->size());
    return true;
}

// The records of the workbook stream taken as FreeXL takes them, record by
// record, with what it keeps from one record to the next: the BIFF version,
// the record before a CONTINUE, and where it stands in the shared strings.
// A record's bytes lie in a buffer longer than any record, so that reading
// a fixed field past a short record stays within it; a text whose length a
// record gives is copied whole, wherever it ends, and that is what is
// checked here.
class FreeXlRecords
{
public:
    explicit FreeXlRecords(QString *reason) : m_reason(reason) {}

    // The stream's records, framed as FreeXL frames them: from a mini
    // stream, none of 8192 bytes or more; from a stream of its own, none
    // over 8224, a zero type and size ending it, its last record allowed to
    // take the rest of the sector it ends in.
    bool check(QByteArrayView stream, qsizetype end, bool mini)
    {
        qsizetype at = 0;
        bool ended = true; // the records end as a stream does, not on an error FreeXL gives up on
        while (at + 4 <= end) {
            const quint16 type = qFromLittleEndian<quint16>(stream.data() + at);
            const quint16 size = qFromLittleEndian<quint16>(stream.data() + at + 2);
            if (mini && size >= 8192) {
                ended = false;
                break;
            }
            if (!mini && (size > 8224 || (type == 0 && size == 0)))
                break;
            const qsizetype bodyEnd = at + 4 + size;
            if (bodyEnd > (mini ? end : stream.size())) {
                ended = !mini;
                break;
            }
            // Each record is read into the one buffer over what the last ones left there.
            std::memcpy(m_record.data(), stream.data() + at + 4, size);
            m_at = at;
            const Taken taken = take(type, QByteArrayView(m_record).first(size));
            if (taken == Taken::GivesUp) {
                ended = false;
                break;
            }
            if (taken != Taken::Read)
                return refuse(taken, type);
            at = bodyEnd;
        }
        // After the records, FreeXL gives each sheet that had no dimensions
        // those of its cells and one more row and column, and takes cells
        // for the sheet it read last (not necessarily that one).
        if (!ended)
            return true;
        for (Sheet &sheet : m_sheets) {
            if (sheet.dimensioned)
                continue;
            sheet.rows += 1;
            sheet.columns = quint16(sheet.columns + 1);
            if (m_active < 0)
                return true; // FreeXL gives up
            const Taken taken = takeCells(m_sheets[size_t(m_active)]);
            if (taken != Taken::Read)
                return refuse(taken, 0);
            sheet.dimensioned = true;
        }
        return true;
    }

private:
    enum class Taken { Read, GivesUp, Overruns, Protected, TooLarge, TooManyCells, DimensionsTwice, TooManyFormats };

    bool refuse(Taken taken, quint16 type)
    {
        if (taken == Taken::Protected) {
            // What follows is encrypted: FreeXL would take it as records all the same.
            *m_reason = QStringLiteral("受密码保护");
        } else if (taken == Taken::TooManyFormats) {
            // FreeXL keeps 8192 of them, yet looks a cell's format up among all it counted.
            *m_reason = QStringLiteral("单元格格式过多（超过 %1 个）").arg(kMostFormats);
        } else if (taken == Taken::DimensionsTwice) {
            // FreeXL would take the sheet's cells anew and never free the first ones.
            *m_reason = QStringLiteral("工作簿数据流第 %1 字节处：工作表的尺寸记录重复").arg(m_at);
        } else if (taken == Taken::TooManyCells) {
            *m_reason = QStringLiteral("工作簿的单元格过多（超过 %1 MB）").arg(kMostCellBytes / (1024 * 1024));
        } else if (taken == Taken::TooLarge) {
            // FreeXL would give up half-way, then free the cells it took for a
            // sheet as if the sheet had its new, larger dimensions.
            const Sheet &sheet = m_sheets[size_t(m_active)];
            *m_reason =
                QStringLiteral("工作表的行列数过多（%1 行 × %2 列）").arg(sheet.rows).arg(sheet.columns);
        } else {
            *m_reason = QStringLiteral("工作簿数据流第 %1 字节处的记录（类型 0x%2）所记的文字超出记录")
                            .arg(m_at)
                            .arg(type, 4, 16, QLatin1Char('0'));
        }
        return false;
    }

    // A sheet as FreeXL keeps it: where its records start, the rows and
    // columns it takes cells for, and whether it has them yet.
    struct Sheet
    {
        quint32 offset = 0;
        quint32 rows = 0;
        quint16 columns = 0;
        bool dimensioned = false;
    };

    // FreeXL takes cells of 16 bytes for every row and column of a sheet, or
    // refuses more than 256 MB of them. It takes them for all sheets when it
    // opens the file, and anew for the sheet it read last for each sheet
    // without dimensions, never freeing the last ones: what it takes in all
    // is bounded here.
    Taken takeCells(const Sheet &sheet)
    {
        const double bytes = 16.0 * double(sheet.rows) * double(sheet.columns);
        if (bytes > 256.0 * 1024.0 * 1024.0)
            return Taken::TooLarge;
        m_cellBytes += bytes;
        return m_cellBytes > double(kMostCellBytes) ? Taken::TooManyCells : Taken::Read;
    }

    enum : quint16 {
        Bof = 0x0809,
        Eof = 0x000A,
        FilePass = 0x002F,
        Continue = 0x003C,
        Sst = 0x00FC,
        Label = 0x0204,
        Format = 0x041E,
        BoundSheet = 0x0085,
        Dimension = 0x0200,
        Number = 0x0203,
        BoolErr = 0x0205,
        Rk = 0x027E,
        MulRk = 0x00BD,
        LabelSst = 0x00FD,
        Xf = 0x00E0,
    };
    enum class Version { Unknown, Biff5, Biff8 };

    static quint16 u16(QByteArrayView r, qsizetype at) { return qFromLittleEndian<quint16>(r.data() + at); }
    static quint32 u32(QByteArrayView r, qsizetype at) { return qFromLittleEndian<quint32>(r.data() + at); }

    // A text's option byte and the fields it announces, at `at`: where the
    // characters start and the bytes of rich text and phonetic data after
    // them; false when they run past the record.
    static bool textOptions(QByteArrayView r, qsizetype at, qsizetype *start, bool *wide, quint32 *extra)
    {
        if (at + 1 > r.size())
            return false;
        const quint8 options = quint8(r.at(at));
        *wide = options & 0x01;
        qsizetype length = 1;
        quint32 runs = 0, phonetic = 0;
        if (options & 0x08) {
            if (at + length + 2 > r.size())
                return false;
            runs = u16(r, at + length);
            length += 2;
        }
        if (options & 0x04) {
            if (at + length + 4 > r.size())
                return false;
            phonetic = u32(r, at + length);
            length += 4;
        }
        *start = at + length;
        *extra = phonetic + runs * 4; // as FreeXL adds them, modulo 2^32
        return true;
    }

    // A text of `characters` at `at` (its option byte first) lies within the record.
    static bool textFits(QByteArrayView r, qsizetype at, quint32 characters)
    {
        qsizetype start = 0;
        bool wide = false;
        quint32 extra = 0;
        return textOptions(r, at, &start, &wide, &extra) &&
               start + qsizetype(characters) * (wide ? 2 : 1) <= r.size();
    }

    Taken take(quint16 type, QByteArrayView r)
    {
        if (type == Continue)
            return m_previous == Sst ? sharedStrings(r) : Taken::Read;
        m_previous = type;
        if (m_bof == -1) { // the first record: a BOF of BIFF5 or BIFF8
            if (type != Bof || r.size() < 2)
                return Taken::GivesUp;
            const quint16 version = u16(r, 0);
            if (version != 0x0500 && version != 0x0600)
                return Taken::GivesUp;
            m_version = version == 0x0600 ? Version::Biff8 : Version::Biff5;
            m_bof = 1;
            return Taken::Read;
        }
        if (m_bof == 0) { // after an EOF, the next substream's BOF: the sheet whose records start here
            if (type != Bof)
                return Taken::GivesUp;
            m_bof = 1;
            m_active = -1;
            for (size_t i = 0; i < m_sheets.size(); ++i) {
                if (m_sheets[i].offset == quint32(m_at)) {
                    m_active = int(i);
                    break;
                }
            }
            return Taken::Read;
        }
        // The fields at fixed places are read from the buffer whatever the record's size.
        const QByteArrayView buffer(m_record);
        switch (type) {
        case Xf:
            return ++m_formats > kMostFormats ? Taken::TooManyFormats : Taken::Read;
        case BoundSheet:
            if (buffer.at(6) == 0)
                return Taken::GivesUp; // a sheet without a name
            m_sheets.push_back({u32(buffer, 0), 0, 0, false});
            return Taken::Read;
        case Dimension:
            if (m_active >= 0) {
                Sheet &sheet = m_sheets[size_t(m_active)];
                if (sheet.dimensioned)
                    return Taken::DimensionsTwice;
                sheet.rows = m_version == Version::Biff8 ? u32(buffer, 4) : u16(buffer, 2);
                sheet.columns = m_version == Version::Biff8 ? u16(buffer, 10) : u16(buffer, 6);
                const Taken taken = takeCells(sheet);
                if (taken != Taken::Read)
                    return taken;
                sheet.dimensioned = true;
            }
            return Taken::Read;
        case Number:
        case BoolErr:
        case Rk:
        case MulRk:
            undeclaredCell(buffer);
            return Taken::Read;
        case LabelSst:
            if (m_version == Version::Biff8)
                undeclaredCell(buffer);
            return Taken::Read;
        case Eof:
            m_bof = 0;
            return Taken::Read;
        case FilePass:
            return Taken::Protected;
        case Sst:
            return sharedStrings(r);
        case Label: // row, column, format, length, then the text
            undeclaredCell(buffer);
            if (r.size() < 8)
                return Taken::Overruns;
            if (m_version == Version::Biff5)
                return 8 + qsizetype(u16(r, 6)) <= r.size() ? Taken::Read : Taken::Overruns;
            return textFits(r, 8, u16(r, 6)) ? Taken::Read : Taken::Overruns;
        case Format: // BIFF8: index, length, then the text; BIFF5's length is a byte
            if (m_version != Version::Biff8)
                return Taken::Read;
            if (r.size() < 4)
                return Taken::Overruns;
            return textFits(r, 4, u16(r, 2)) ? Taken::Read : Taken::Overruns;
        default:
            return Taken::Read;
        }
    }

    // A cell of a sheet without dimensions widens them to take it.
    void undeclaredCell(QByteArrayView buffer)
    {
        if (m_active < 0 || m_sheets[size_t(m_active)].dimensioned)
            return;
        Sheet &sheet = m_sheets[size_t(m_active)];
        sheet.rows = std::max<quint32>(sheet.rows, u16(buffer, 0));
        sheet.columns = std::max<quint16>(sheet.columns, u16(buffer, 2));
    }

    // The shared strings: the SST record, then its CONTINUE records (and any
    // SST after the first, which FreeXL takes as one more CONTINUE).
    Taken sharedStrings(QByteArrayView r)
    {
        const qsizetype n = r.size();
        qint64 p = 0; // may run far past the record, as FreeXL's pointer does
        if (!m_sstStarted) {
            if (n < 8)
                return Taken::Overruns;
            m_sstCount = u32(r, 4);
            if (m_sstCount > 1024 * 1024)
                return Taken::GivesUp;
            m_sstStarted = true;
            p = 8;
        } else if (m_pendingLength > 0) {
            // The rest of a text split at the last record's end, after an option byte.
            if (n < 1)
                return Taken::Overruns;
            const bool wide = quint8(r.at(0)) & 0x01;
            const qint64 rest = qint64(m_pendingLength) - qint64(m_pendingDone);
            if (!wide && 1 + rest > n)
                return Taken::GivesUp; // FreeXL checks this one itself
            if (wide && 1 + rest * 2 > n)
                return Taken::Overruns;
            p = 1 + rest * (wide ? 2 : 1) + m_pendingSkip;
            // FreeXL keeps what ran past the record where the next text does
            // not look, and starts the next text here.
            m_pendingLength = 0;
            m_pendingDone = 0;
            m_pendingSkip = 0;
            m_nextSkip = 0;
            ++m_sstIndex;
        }
        for (; m_sstIndex < m_sstCount; ++m_sstIndex) {
            // FreeXL compares the distance from the record's start in 32 bits:
            // one that wraps below the record's size is read from, far past it.
            if (quint32(p) >= quint32(n))
                return Taken::Read;
            if (p >= n)
                return Taken::Overruns;
            p += m_nextSkip;
            if (p + 2 > n)
                return Taken::Overruns;
            const quint16 length = u16(r, qsizetype(p));
            qsizetype start = 0;
            bool wide = false;
            quint32 extra = 0;
            if (!textOptions(r, qsizetype(p) + 2, &start, &wide, &extra))
                return Taken::Overruns;
            p = start;
            const qint64 required = qint64(length) * (wide ? 2 : 1);
            const qint64 available = n - p;
            m_nextSkip = 0;
            if (required > available) { // continued in the next record
                m_pendingLength = length;
                m_pendingDone = quint32(wide ? available / 2 : available);
                m_pendingSkip = extra;
                return Taken::Read;
            }
            if (length == 0)
                return Taken::GivesUp;
            p += required + extra;
            m_nextSkip = p >= n ? quint32(p - n) : 0;
        }
        return Taken::Read;
    }

    QString *m_reason;
    QByteArray m_record = QByteArray(8224, '\0');
    qsizetype m_at = 0; // where the record being taken starts in the stream
    std::vector<Sheet> m_sheets;
    int m_active = -1;
    static constexpr int kMostFormats = 8192;
    static constexpr qint64 kMostCellBytes = qint64(512) << 20;
    double m_cellBytes = 0;
    int m_formats = 0;
    quint16 m_previous = 0;
    int m_bof = -1;
    Version m_version = Version::Unknown;
    bool m_sstStarted = false;
    quint32 m_sstCount = 0, m_sstIndex = 0;
    quint32 m_pendingLength = 0, m_pendingDone = 0, m_pendingSkip = 0;
    quint32 m_nextSkip = 0;
};

// The workbook records of a file whose structure `compound` found sound.
bool CheckRecordsOf(CompoundFile &compound, QString *reason)
{
    QByteArray stream;
    qsizetype end = 0;
    bool mini = false, found = false;
    if (!compound.freeXlWorkbookStream(reason, &stream, &end, &mini, &found))
        return false;
    if (!found)
        return true;
    FreeXlRecords records(reason);
    return records.check(stream, end, mini);
}

} // namespace

bool CheckWorkbookRecords(QByteArrayView file, QString *reason)
{
    QString ignored;
    QString *why = reason ? reason : &ignored;
    CompoundFile compound(file);
    return compound.check(why) && CheckRecordsOf(compound, why);
}

bool CheckCompoundFile(QByteArrayView file, QString *reason, CompoundFileContent *content, QString *recordsReason)
{
    CompoundFile compound(file);
    if (!compound.check(reason))
        return false;
    if (recordsReason && compound.content() == CompoundFileContent::Workbook && !CheckRecordsOf(compound, recordsReason))
        return false;
    if (content)
        *content = compound.content();
    return true;
}

} // namespace core
