/*
 * Turns cells arriving in any order into a compact table and makes their texts again on request.
 * The builder's add methods encode a value as one 64-bit slot and pass it to put, which gathers
 * one row at a time; finish stores the last of these, finds the used range, splits off the
 * headings and hands the table to a WorksheetRows. Both sides share Data, where rows start at
 * column A and firstRow and firstColumn shift a caller's indexes into the used range. Data is
 * const once handed over, so copies can share it.
 */
#include "core/WorksheetRows.h"

#include "core/TextHelpers.h"
#include "core/WorkbookReader.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace core
{

namespace
{

// A cell is the bits of its number, or, in the space of the non-finite
// numbers (which no kept cell holds), a tag in the top 16 bits and its
// payload below them.
constexpr int kTagShift = 48;
constexpr quint64 kPayloadMask = (quint64(1) << kTagShift) - 1;
// The negative finite number of largest magnitude has 0xFFEF in its top 16 bits and negative
// infinity 0xFFF0, so among kept cells the test tag < kFirstTag alone tells a number from a tagged
// cell.
constexpr quint64 kFirstTag = 0xFFF1;
constexpr quint64 kEmptyTag = 0xFFF1;
constexpr quint64 kSharedTag = 0xFFF2;
constexpr quint64 kTextTag = 0xFFF3;
constexpr quint64 kDateTag = 0xFFF4;
constexpr quint64 kEmptyCell = kEmptyTag << kTagShift;
// A date keeps its day and its second of the day, as its text rounds them.
constexpr int kSecondBits = 17;
// This day number needs 22 bits; with the 17 bits of the second, a date takes 39 of the 48 payload
// bits.
constexpr double kLastDateSerial = 2958466; // 9999-12-31

// The payload must stay below 2^48: it is joined unmasked, and higher bits would change the tag.
quint64 TaggedCell(quint64 tag, quint64 payload)
{
    return tag << kTagShift | payload;
}

// "A1" for a cell counted from 0.
QString CellName(int row, int column)
{
    // Column letters have no zero digit, hence the c - 1 in each step: column 27 gives c = 28,
    // then B, then c = 1 and A, so row 0 reads "AB1".
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

} // namespace

// A row filled by the builder is empty or ends with a non-empty cell, which finish relies on; a
// row made from a list of texts may end with empty ones.
struct WorksheetRows::Data {
    std::vector<std::vector<quint64>> rows; // each from column A
    qsizetype firstRow = 0;
    qsizetype rowCount = 0;
    qsizetype firstColumn = 0;
    QStringList sharedStrings;
    std::vector<QByteArray> texts; // the distinct texts, UTF-8
    bool date1904 = false;

    // The index counts from firstRow and is not checked, so callers keep it below rowCount.
    const std::vector<quint64> &row(qsizetype index) const { return rows[size_t(firstRow + index)]; }

    QString text(quint64 cell) const
    {
        const quint64 tag = cell >> kTagShift;
        if (tag < kFirstTag) {
            double number;
            std::memcpy(&number, &cell, sizeof number);
            return WorkbookNumberText(number);
        }
        const quint64 payload = cell & kPayloadMask;
        switch (tag) {
        case kSharedTag:
            return sharedStrings.at(qsizetype(payload));
        case kTextTag:
            return QString::fromUtf8(texts[size_t(payload)]);
        case kDateTag: {
            const double days = double(payload >> kSecondBits);
            const double seconds = double(payload & ((quint64(1) << kSecondBits) - 1));
            return WorkbookDateText(days + seconds / 86400.0, date1904);
        }
        default:
            return QString();
        }
    }
};

// An empty Data rather than a null pointer lets size() read d without a test.
WorksheetRows::WorksheetRows() : d(std::make_shared<const Data>()) {}

WorksheetRows::WorksheetRows(const QList<QStringList> &rows)
{
    auto data = std::make_shared<Data>();
    // Maps each text to its place in data->texts, so a repeated text costs one slot and no second
    // copy.
    QHash<QString, quint32> known;
    data->rows.reserve(size_t(rows.size()));
    for (const QStringList &texts : rows) {
        std::vector<quint64> row;
        row.reserve(size_t(texts.size()));
        for (const QString &text : texts) {
            if (text.isEmpty()) {
                row.push_back(kEmptyCell);
                continue;
            }
            auto at = known.constFind(text);
            if (at == known.constEnd()) {
                at = known.insert(text, quint32(data->texts.size()));
                data->texts.push_back(text.toUtf8());
            }
            row.push_back(TaggedCell(kTextTag, *at));
        }
        data->rows.push_back(std::move(row));
    }
    data->rowCount = qsizetype(data->rows.size());
    d = std::move(data);
}

WorksheetRows::WorksheetRows(std::initializer_list<QStringList> rows)
    : WorksheetRows(QList<QStringList>(rows))
{
}

qsizetype WorksheetRows::size() const
{
    return d->rowCount;
}

qsizetype WorksheetRows::rowSize(qsizetype row) const
{
    // An empty row between filled ones has no cells at all: with firstColumn 3 the difference is
    // -3, which must count as 0.
    return std::max<qsizetype>(0, qsizetype(d->row(row).size()) - d->firstColumn);
}

QString WorksheetRows::cell(qsizetype row, qsizetype column) const
{
    const std::vector<quint64> &cells = d->row(row);
    // A column outside the row on either side gives an empty text, but the row itself must exist.
    const qsizetype at = d->firstColumn + column;
    return column >= 0 && at < qsizetype(cells.size()) ? d->text(cells[size_t(at)]) : QString();
}

QStringList WorksheetRows::at(qsizetype row) const
{
    const std::vector<quint64> &cells = d->row(row);
    QStringList texts;
    texts.reserve(rowSize(row));
    for (size_t c = size_t(d->firstColumn); c < cells.size(); ++c)
        texts.append(d->text(cells[c]));
    return texts;
}

QList<QStringList> WorksheetRows::toList() const
{
    QList<QStringList> rows;
    rows.reserve(size());
    for (qsizetype r = 0; r < size(); ++r)
        rows.append(at(r));
    return rows;
}

// ---- the builder ------------------------------------------------------------

struct WorksheetBuilder::Parts {
    qint64 maxCells = 0;
    // Grows with the padding too: a lone cell in column index 9 counts as 10.
    qint64 held = 0; // cells the rows hold, each row from column A
    std::shared_ptr<WorksheetRows::Data> data = std::make_shared<WorksheetRows::Data>();
    // The views stay valid when the vector grows, because moving a QByteArray leaves its bytes
    // where they are on the heap.
    QHash<QByteArrayView, quint32> textIndex; // views of data->texts
    qint64 textBytes = 0;
    // The row cells arrive in, kept apart until another row's cell comes, so
    // that each row is stored once at its own size.
    int currentRow = -1;
    std::vector<quint64> current;
};

WorksheetBuilder::WorksheetBuilder(qint64 maxCells, const QStringList &sharedStrings, bool date1904)
    : m(std::make_unique<Parts>())
{
    m->maxCells = maxCells;
    m->data->sharedStrings = sharedStrings;
    m->data->date1904 = date1904;
}

WorksheetBuilder::~WorksheetBuilder() = default;

// Must run before another row is started and before finish looks at the rows, or the cells in
// current would be missing there.
void WorksheetBuilder::keepCurrentRow()
{
    if (m->currentRow < 0)
        return;
    auto &rows = m->data->rows;
    if (rows.size() <= size_t(m->currentRow))
        rows.resize(size_t(m->currentRow) + 1);
    // Copying rather than moving gives the stored row just the room it needs and leaves the larger
    // buffer of current for the next row.
    rows[size_t(m->currentRow)].assign(m->current.begin(), m->current.end());
    m->current.clear();
    m->currentRow = -1;
}

bool WorksheetBuilder::put(int row, int column, quint64 cell, QString *reason)
{
    if (row != m->currentRow) {
        keepCurrentRow();
        auto &rows = m->data->rows;
        // A row met again (cells out of order) is taken up where it was left.
        if (size_t(row) < rows.size()) {
            m->current.assign(rows[size_t(row)].begin(), rows[size_t(row)].end());
            // Frees the stored copy, since keepCurrentRow writes the whole row back later; its
            // cells stay counted in held.
            std::vector<quint64>().swap(rows[size_t(row)]);
        }
        m->currentRow = row;
    }
    std::vector<quint64> &cells = m->current;
    if (cells.size() <= size_t(column)) {
        // Only the growth is counted: a row of 2 cells that gets column index 4 adds 3. After a
        // refusal held stays above the cap, so later cells that lengthen a row are refused as
        // well.
        m->held += qint64(column) + 1 - qint64(cells.size());
        if (m->held > m->maxCells) {
            *reason = QStringLiteral("单元格过多（超过 %1 个）").arg(m->maxCells);
            return false;
        }
        cells.resize(size_t(column) + 1, kEmptyCell);
    }
    cells[size_t(column)] = cell;
    return true;
}

bool WorksheetBuilder::addNumber(int row, int column, double value, QString *reason)
{
    // Infinities and NaNs must not reach put, as their bits could be read back as a tagged cell.
    if (!std::isfinite(value))
        return true; // shown empty
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return put(row, column, bits, reason);
}

bool WorksheetBuilder::addDate(int row, int column, double serial, QString *reason)
{
    // A serial that is not finite also goes this way and is dropped by addNumber.
    if (!std::isfinite(serial) || serial < 0 || serial > kLastDateSerial)
        return addNumber(row, column, serial, reason); // shown as a number
    // Rounded to the second as the date rule does.
    quint64 days = quint64(std::floor(serial));
    quint64 seconds = quint64(std::llround((serial - double(days)) * 86400.0));
    // Rounding can reach a full day: 45000.999999 gives 86400 seconds, which becomes day 45001 at
    // second 0.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Noon of day 1 is stored as 1 << 17 | 43200, that is 174272, and text() splits it back into 1
    // and 43200.
    return put(row, column, TaggedCell(kDateTag, days << kSecondBits | seconds), reason);
}

bool WorksheetBuilder::addSharedString(int row, int column, qsizetype index, QString *reason)
{
    // An empty shared string is skipped like other empty cells, or a row could end with a cell
    // that shows nothing. The index must be valid, as at() does not accept others.
    if (m->data->sharedStrings.at(index).isEmpty())
        return true;
    return put(row, column, TaggedCell(kSharedTag, quint64(index)), reason);
}

bool WorksheetBuilder::addText(int row, int column, QByteArrayView utf8, QString *reason)
{
    if (utf8.isEmpty())
        return true;
    // Only a text not seen before is checked and stored; a match has the same bytes as one that
    // already passed.
    auto at = m->textIndex.constFind(utf8);
    if (at == m->textIndex.constEnd()) {
        if (!IsUtf8Text(utf8)) {
            *reason = QStringLiteral("单元格 %1 的文字不是有效的 UTF-8").arg(CellName(row, column));
            return false;
        }
        auto &texts = m->data->texts;
        texts.emplace_back(utf8.data(), utf8.size());
        m->textBytes += utf8.size();
        // The key must view the stored copy, because the caller's bytes may be gone after this
        // call.
        at = m->textIndex.insert(QByteArrayView(texts.back()), quint32(texts.size() - 1));
    }
    return put(row, column, TaggedCell(kTextTag, *at), reason);
}

bool WorksheetBuilder::addText(int row, int column, const QString &text, QString *reason)
{
    return addText(row, column, QByteArrayView(text.toUtf8()), reason);
}

qint64 WorksheetBuilder::textBytes() const
{
    return m->textBytes;
}

WorksheetData WorksheetBuilder::finish()
{
    keepCurrentRow();
    // The builder goes on with a fresh Data, which has no shared strings and date1904 false; only
    // maxCells carries over.
    std::shared_ptr<WorksheetRows::Data> data =
        std::exchange(m->data, std::make_shared<WorksheetRows::Data>());
    // The keys point into texts that now belong to the result and may be freed with it.
    m->textIndex.clear();
    m->held = 0;
    m->textBytes = 0;
    auto &rows = data->rows;
    // A kept row ends with a cell that is not empty: rows hold only those
    // and what pads the columns before them.
    qsizetype first = -1, last = -1;
    size_t firstColumn = 0, lastColumn = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<quint64> &cells = rows[r];
        if (cells.empty())
            continue;
        // The search needs no bound, since the last cell of a row that has any is not empty.
        size_t c = 0;
        while (cells[c] == kEmptyCell)
            ++c;
        if (first < 0 || c < firstColumn)
            firstColumn = c;
        if (first < 0 || cells.size() - 1 > lastColumn)
            lastColumn = cells.size() - 1;
        if (first < 0)
            first = qsizetype(r);
        last = qsizetype(r);
    }
    WorksheetData out;
    // Without a single kept cell there are no headings either, and the result has zero rows.
    if (first < 0) {
        out.rows.d = std::make_shared<const WorksheetRows::Data>();
        return out;
    }
    QSet<QString> taken;
    QHash<QString, int> nextNumber; // a repeated heading: the number to try first
    const std::vector<quint64> &raw = rows[size_t(first)];
    for (size_t c = firstColumn; c <= lastColumn; ++c) {
        // The heading row may end before lastColumn; the columns past its end are named like empty
        // headings.
        const QString cell = c < raw.size() ? data->text(raw[c]) : QString();
        QString heading = cell.isEmpty() ? QStringLiteral("F%1").arg(c - firstColumn + 1) : cell;
        // Three headings "A" become "A", "A1" and "A2". Generated F names are tested too, as a
        // real heading may already be called "F2".
        if (taken.contains(heading)) {
            // A reference, so the number reached is remembered and a further repeat does not
            // search from 1 again.
            int &n = nextNumber[heading];
            n = std::max(n, 1);
            while (taken.contains(heading + QString::number(n)))
                ++n;
            heading += QString::number(n);
        }
        taken.insert(heading);
        out.headings.append(heading);
    }
    // The heading row and those above it are no longer needed; none below the last is there.
    for (qsizetype r = 0; r <= first; ++r)
        std::vector<quint64>().swap(rows[size_t(r)]);
    rows.resize(size_t(last) + 1);
    // With headings in row 2 and the last filled row 5, firstRow is 3 and rowCount 3; a sheet of
    // headings alone gets rowCount 0.
    data->firstRow = first + 1;
    data->rowCount = last - first;
    data->firstColumn = qsizetype(firstColumn);
    out.rows.d = std::move(data);
    return out;
}

} // namespace core
