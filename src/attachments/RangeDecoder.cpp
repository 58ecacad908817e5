#include "attachments/RangeDecoder.h"

#include "core/ServerRequest.h"

#include <map>

namespace attachments {

namespace {

constexpr std::array<signed char, 256> Base64Values()
{
    std::array<signed char, 256> values{};
    for (auto &v : values)
        v = -1;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return values;
}
constexpr std::array<signed char, 256> kValues = Base64Values();

constexpr char kKey[] = "\"filecontent\":\"";
constexpr qsizetype kKeyLength = sizeof(kKey) - 1;
// The parts of a reply around its value are a few dozen bytes; more means a
// layout this reader does not take.
constexpr qsizetype kLargestRest = 64 * 1024;

// The bytes of `count` (2 to 4) Base64 characters: as many whole bytes as
// their bits make.
void decodeGroup(const char *chars, int count, char *out)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = (bits << 6) | quint32(i < count ? kValues[static_cast<unsigned char>(chars[i])] : 0);
    const int bytes = count * 6 / 8;
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((bits >> (16 - 8 * i)) & 0xFF);
}

// The size of the bytes of `characters` Base64 letters.
qint64 decodedSize(qint64 characters)
{
    return characters / 4 * 3 + (characters % 4) * 6 / 8;
}

} // namespace

RangeAssembly::RangeAssembly(qint64 textSize) : m_textSize(std::max<qint64>(0, textSize))
{
    m_file = QByteArray(static_cast<qsizetype>(decodedSize(m_textSize)), Qt::Uninitialized);
    const auto ranges = SplitDownloadRanges(m_textSize);
    for (int i = 0; i < kDownloadRangeCount; ++i) {
        RangeReader &r = m_readers[size_t(i)];
        r.m_assembly = this;
        r.m_range = ranges[size_t(i)];
        r.m_position = r.m_range.start;
    }
}

bool RangeAssembly::RangeReader::feed(const char *data, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        switch (m_phase) {
        case Phase::Head: {
            const qsizetype before = m_rest.size();
            m_rest.append(data + i, size - i);
            const qsizetype key = m_rest.indexOf(QByteArrayView(kKey, kKeyLength), std::max<qsizetype>(0, before - kKeyLength));
            if (key < 0) {
                if (m_rest.size() > kLargestRest) {
                    m_phase = Phase::Unusable;
                    return false;
                }
                return true;
            }
            const qsizetype valueStart = key + kKeyLength;
            i += valueStart - before;
            m_rest.truncate(valueStart);
            m_phase = Phase::Value;
            break;
        }
        case Phase::Value: {
            qsizetype used = 0;
            if (!takeValue(data + i, size - i, used)) {
                m_phase = Phase::Unusable;
                return false;
            }
            i += used;
            break;
        }
        case Phase::Tail:
            m_rest.append(data + i, size - i);
            if (m_rest.size() > kLargestRest) {
                m_phase = Phase::Unusable;
                return false;
            }
            return true;
        case Phase::Unusable:
            return false;
        }
    }
    return true;
}

void RangeAssembly::RangeReader::keepEdge(qint64 position, char c)
{
    m_edges.emplace_back(position, c);
}

bool RangeAssembly::RangeReader::takeValue(const char *data, qsizetype size, qsizetype &used)
{
    char *file = m_assembly->m_file.data();
    const qint64 start = m_range.start;
    const qint64 end = m_range.end;
    for (qsizetype k = 0; k < size; ++k) {
        const char c = data[k];
        const qint64 p = m_position;
        const qint64 group = p & ~qint64(3);
        const bool groupInside = group >= start && group + 4 <= end;
        if (kValues[static_cast<unsigned char>(c)] >= 0) {
            // A letter after "=", or past the range: not a plain text of the range.
            if (m_padStart >= 0 || p >= end)
                return false;
            if (groupInside) {
                m_group[size_t(p & 3)] = c;
                if ((p & 3) == 3)
                    decodeGroup(m_group.data(), 4, file + group / 4 * 3);
            } else {
                keepEdge(p, c);
            }
            ++m_position;
        } else if (c == '=') {
            if (p >= end)
                return false;
            if (m_padStart < 0) {
                m_padStart = p;
                // The letters of the group begun so far go with the ends.
                if (groupInside)
                    for (qint64 j = group; j < p; ++j)
                        keepEdge(j, m_group[size_t(j & 3)]);
            }
            ++m_position;
        } else if (c == '"') {
            used = k;
            m_phase = Phase::Tail;
            return true;
        } else {
            return false; // an escape, a line break, anything else
        }
    }
    used = size;
    return true;
}

std::optional<QByteArray> RangeAssembly::finish()
{
    // Where the letters end: the first "=" of the text.
    qint64 letters = m_textSize;
    for (const RangeReader &r : m_readers) {
        if (r.m_phase != RangeReader::Phase::Tail || r.m_position != r.m_range.end)
            return std::nullopt;
        if (r.m_padStart >= 0)
            letters = std::min(letters, r.m_padStart);
        // What is left of the reply must be the envelope that holds the value.
        const core::ServerReply rest = core::ParseReplyEnvelope(r.m_rest);
        if (!rest.Ok || !rest.Result.contains("filecontent"))
            return std::nullopt;
    }
    // Every letter lies before the first "=".
    for (const RangeReader &r : m_readers) {
        const qint64 lettersEnd = r.m_padStart >= 0 ? r.m_padStart : r.m_range.end;
        if (lettersEnd > letters && lettersEnd != r.m_range.start)
            return std::nullopt;
    }
    // The groups split between ranges, or cut by the end of the letters.
    std::map<qint64, std::pair<std::array<char, 4>, int>> groups;
    for (const RangeReader &r : m_readers) {
        for (const auto &[position, c] : r.m_edges) {
            auto &[chars, count] = groups[position / 4];
            chars[size_t(position % 4)] = c;
            ++count;
        }
    }
    char *file = m_file.data();
    for (const auto &[group, entry] : groups) {
        const int expected = static_cast<int>(std::min<qint64>(4, letters - group * 4));
        if (entry.second != expected)
            return std::nullopt;
        decodeGroup(entry.first.data(), expected, file + group * 3);
    }
    m_file.truncate(static_cast<qsizetype>(decodedSize(letters)));
    return std::move(m_file);
}

} // namespace attachments
