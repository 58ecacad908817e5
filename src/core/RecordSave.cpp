/*
 * Serves record editors: it picks the save mode, builds the SQL pieces of inserts and updates, and
 * brings the saved row back into a list. SetList keeps a compared value only when it differs from
 * the original, so an untouched record gives an empty text unless a fixed piece was added. After a
 * save, afterSave tells whether the list should append, change or reload, and TableTarget has a
 * method for each of these.
 */
#include "core/RecordSave.h"

#include <QDateTime>
#include <QLocale>

#include "core/MemTable.h"
#include "core/SqlText.h"
#include "core/TransText.h"

namespace core
{

SaveResult WriteResult(const QString &msg)
{
    return msg.isEmpty() ? SaveResult::saved() : SaveResult::failed(msg);
}

SaveMode EditorState::modeFor(SaveButton button) const
{
    if (button == SaveButton::SaveAndNew)
        return SaveMode::SaveAndNew;
    return m_existing ? SaveMode::UpdateAndClose : SaveMode::InsertAndClose;
}

EditorState::After EditorState::afterSave(SaveMode mode, const SaveResult &result, bool readBack)
{
    After after;
    // A failed save asks nothing of the list and leaves the editor's state alone, so another try
    // uses the same mode.
    if (!result.ok())
        return after;
    // With no row read back there is nothing to copy into the list, so it has to be read again.
    if (!readBack)
        after.list = ListEffect::Reload;
    else
        after.list = inserts(mode) ? ListEffect::AppendRow : ListEffect::ChangeCurrentRow;
    if (mode == SaveMode::SaveAndNew) {
        // The next record is a new one, whatever the editor was opened on.
        after.startNew = true;
        // modeFor looks at this flag: left set, the next plain save would update the old record
        // instead of inserting the new one.
        m_existing = false;
        m_recordId = 0;
    } else {
        after.close = true;
    }
    return after;
}

QString SqlString(const QString &text)
{
    // Takes raw text: text escaped beforehand would be escaped twice.
    return QLatin1Char('\'') + EscapeSqlText(text) + QLatin1Char('\'');
}

QString DecimalText(double value)
{
    // The fewest digits that read back as the same double, without an exponent: 0.1 stays 0.1 and
    // 1e-7 becomes 0.0000001.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// The value goes in as it stands, so text must already be quoted and escaped; column and value are
// added together to keep both lists in step.
InsertLists &InsertLists::add(const QString &column, const QString &sqlValue)
{
    m_columns << column;
    m_values << sqlValue;
    return *this;
}

InsertLists &InsertLists::addTextIfAny(const QString &column, const QString &text)
{
    if (!text.isEmpty())
        addText(column, text);
    return *this;
}

// Adds a column without a value, so the lists no longer match by position: with a, then this one,
// then b, b is the third column but the second value. The finished statement has to supply the
// missing value in that place.
InsertLists &InsertLists::addServerFilled(const QString &column)
{
    m_columns << column;
    return *this;
}

SetList &SetList::text(const QString &column, const QString &typed, const QString &original)
{
    // The comparison is exact, so a changed letter case or a trailing space counts as a change;
    // null and empty text are equal.
    if (typed != original) {
        m_pieces << column + QLatin1Char('=') + SqlString(typed);
        m_changed << column;
    }
    return *this;
}

SetList &SetList::flag(const QString &column, bool typed, bool original)
{
    if (typed != original) {
        m_pieces << column + (typed ? QStringLiteral("=1") : QStringLiteral("=0"));
        m_changed << column;
    }
    return *this;
}

SetList &SetList::number(const QString &column, double typed, double original)
{
    if (typed != original) {
        m_pieces << column + QLatin1Char('=') + DecimalText(typed);
        m_changed << column;
    }
    return *this;
}

SetList &SetList::id(const QString &column, qint64 typed, qint64 original)
{
    if (typed != original) {
        // An id of 0 means no reference: going from 7 to 0 writes column=NULL, not 0.
        m_pieces << column + QLatin1Char('=') +
                        (typed == 0 ? QStringLiteral("NULL") : QString::number(typed));
        m_changed << column;
    }
    return *this;
}

SetList &SetList::always(const QString &piece)
{
    // Not recorded in m_changed, which lists only columns whose value differs from the original.
    m_pieces << piece;
    return *this;
}

QString SetList::text() const
{
    return m_pieces.join(QLatin1Char(','));
}

QString CurrentText(const MemTable &table, const QString &column)
{
    const int col = table.fieldIndex(column);
    if (col < 0 || table.currentRow() < 0 || table.isNull(table.currentRow(), col))
        return {};
    return table.text(table.currentRow(), col);
}

QString UpdateLogText(const MemTable &record, const QString &operatorColumn)
{
    QString when;
    const int col = record.fieldIndex(QStringLiteral("updatetime"));
    if (col >= 0 && record.currentRow() >= 0 && !record.isNull(record.currentRow(), col)) {
        const QVariant value = record.value(record.currentRow(), col);
        QDateTime stamp = value.toDateTime();
        // A date held as text is read by ParseDateTimeText in place of the variant's own
        // conversion. If that fails, the stamp is cleared so that the text is shown as it stands.
        if (value.metaType().id() == QMetaType::QString && !ParseDateTimeText(value.toString(), &stamp))
            stamp = QDateTime();
        when = stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : value.toString();
    }
    const QString who = CurrentText(record, operatorColumn);
    if (who.isEmpty() && when.isEmpty())
        return {};
    return who + TransText(QStringLiteral("最后更新于")) + when;
}

qint64 CurrentInteger(const MemTable &table, const QString &column)
{
    const int col = table.fieldIndex(column);
    if (col < 0 || table.currentRow() < 0 || table.isNull(table.currentRow(), col))
        return 0;
    return table.integer(table.currentRow(), col);
}

bool CurrentFlag(const MemTable &table, const QString &column)
{
    return CurrentInteger(table, column) != 0;
}

// Columns are matched by name, so their order may differ between the tables. The callers open the
// target row before this and post it afterwards.
void CopySavedRow(const MemTable &saved, MemTable &target)
{
    if (saved.currentRow() < 0)
        return;
    for (int col = 0; col < target.fieldCount(); ++col) {
        const int from = saved.fieldIndex(target.field(col).name);
        if (from < 0)
            break;
        // The list's own small picture stays: the row read back never carries one.
        const QString &name = target.field(col).name;
        if (name == QLatin1String("picfile") || name == QLatin1String("by_filename"))
            continue;
        target.setValue(col, saved.value(saved.currentRow(), from));
    }
}

QVariant TableTarget::currentValue(const QString &column) const
{
    // A null table gives column -1, so the next test returns before the pointer is used.
    const int col = m_table ? m_table->fieldIndex(column) : -1;
    if (col < 0 || m_table->currentRow() < 0)
        return {};
    return m_table->value(m_table->currentRow(), col);
}

bool TableTarget::hasCurrentRow() const
{
    return m_table && m_table->isOpen() && m_table->currentRow() >= 0;
}

RowOrder RowOrderOf(const QString &sortText)
{
    // Only the first sort column counts: "billdate desc, id" gives billdate, descending. A missing
    // second word means ascending, and empty text gives an empty column.
    const QStringList words = sortText.section(QLatin1Char(','), 0, 0).simplified().split(QLatin1Char(' '));
    RowOrder order;
    order.column = words.value(0);
    order.descending = words.value(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
    return order;
}

namespace
{
// Where a row with this key goes among the table's rows in the order: before
// the first row that the order puts after it; the row count for the end.
int OrderedPosition(const MemTable &table, const RowOrder &order, const QVariant &key)
{
    const int col = order.column.isEmpty() ? -1 : table.fieldIndex(order.column);
    if (col < 0 || key.isNull())
        return table.rowCount();
    bool numeric = false;
    const double number = key.toDouble(&numeric);
    for (int row = 0; row < table.rowCount(); ++row) {
        // A null cell cannot be ordered against the key, so the search passes over it.
        if (table.isNull(row, col))
            continue;
        int compared;
        bool rowNumeric = false;
        const double other = table.value(row, col).toDouble(&rowNumeric);
        // Numbers are compared as numbers where both sides convert, because as text "10" would
        // come before "9".
        if (numeric && rowNumeric)
            compared = number < other ? -1 : (number > other ? 1 : 0);
        else
            compared = key.toString().compare(table.text(row, col));
        // The strict comparison puts a row after those with an equal key: in ascending 10, 20, 20,
        // 30, a key of 20 gives row 3.
        if (order.descending ? compared > 0 : compared < 0)
            return row;
    }
    return table.rowCount();
}
} // namespace

void TableTarget::appendRow(const MemTable &saved)
{
    if (!m_table || !m_table->isOpen())
        return;
    const int keyCol = m_order.column.isEmpty() ? -1 : saved.fieldIndex(m_order.column);
    const int at = keyCol >= 0 && saved.currentRow() >= 0
                       ? OrderedPosition(*m_table, m_order, saved.value(saved.currentRow(), keyCol))
                       : m_table->rowCount();
    // The current row marks where the new one is inserted; if it cannot be set, the row goes to
    // the end.
    if (at < m_table->rowCount() && m_table->setCurrentRow(at))
        m_table->insert();
    else
        m_table->append();
    CopySavedRow(saved, *m_table);
    // A refused post is cancelled so that the half-filled row does not stay open in the list.
    if (!m_table->post())
        m_table->cancel();
}

void TableTarget::changeCurrentRow(const MemTable &saved)
{
    // The row must enter edit before values are copied; if it cannot, the list stays as it is.
    if (!m_table || !m_table->edit())
        return;
    CopySavedRow(saved, *m_table);
    if (!m_table->post())
        m_table->cancel();
}

void TableTarget::reload()
{
    // The callback is optional; without one a reload does nothing.
    if (m_reload)
        m_reload();
}

QVariantMap RowAsMap(const MemTable &table)
{
    QVariantMap map;
    const int row = table.currentRow();
    if (row < 0)
        return map;
    // Keyed by column name, so of two columns with the same name the later one's value remains.
    for (int col = 0; col < table.fieldCount(); ++col)
        map.insert(table.field(col).name, table.value(row, col));
    return map;
}

void CollectedRecords::appendRow(const MemTable &saved)
{
    const QVariantMap map = RowAsMap(saved);
    // With no current row in `saved` the map is empty, and no blank record is collected.
    if (!map.isEmpty())
        m_records << map;
}

} // namespace core
