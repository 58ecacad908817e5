#pragma once

#include "attachments/AttachmentRecord.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace attachments {

// Decodes the ranges of a file's Base64 text straight into one buffer the
// size of the file while their replies arrive: no reply, piece or joined text
// is ever held whole. Each range's reply goes through its own RangeReader; the
// characters of "filecontent" are decoded in groups of four into their place,
// the few at a range's ends (groups split between two ranges) are kept and
// decoded by finish(). The rest of a reply (a few bytes) is kept and must be
// the envelope holding the key.
//
// Only plain replies are read this way: "filecontent":" written exactly so,
// Base64 letters only with "=" at the very end of the text. Anything else
// (escapes, line breaks, another layout) leaves the assembly unusable and the
// caller reads the file the ordinary way.
class RangeAssembly
{
public:
    explicit RangeAssembly(qint64 textSize);

    class RangeReader
    {
    public:
        // Takes the next bytes of the reply; false when the reply cannot be
        // read in place (the transfer may stop).
        bool feed(const char *data, qsizetype size);

    private:
        friend class RangeAssembly;
        enum class Phase { Head, Value, Tail, Unusable };
        bool takeValue(const char *data, qsizetype size, qsizetype &used);
        void keepEdge(qint64 position, char c);

        RangeAssembly *m_assembly = nullptr;
        TextRange m_range;
        Phase m_phase = Phase::Head;
        QByteArray m_rest;       // the reply without the value
        qint64 m_position = 0;   // text position of the next value character
        qint64 m_padStart = -1;  // where "=" began, -1 when it has not
        std::array<char, 4> m_group{};
        std::vector<std::pair<qint64, char>> m_edges;
    };

    RangeReader &reader(int range) { return m_readers[size_t(range)]; }

    // After every reply arrived whole: the decoded file, or nothing when a
    // reply was not the plain envelope of its range.
    std::optional<QByteArray> finish();

private:
    qint64 m_textSize;
    QByteArray m_file;
    std::array<RangeReader, kDownloadRangeCount> m_readers;
};

} // namespace attachments
