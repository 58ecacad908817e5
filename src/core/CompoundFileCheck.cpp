#include "core/CompoundFileCheck.h"

#include <QtEndian>

#include <algorithm>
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

} // namespace

bool CheckCompoundFile(QByteArrayView file, QString *reason, CompoundFileContent *content)
{
    CompoundFile compound(file);
    if (!compound.check(reason))
        return false;
    if (content)
        *content = compound.content();
    return true;
}

} // namespace core
