#include "core/DetailChangeSet.h"

#include "core/AmountRules.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/SqlText.h"

#include <QUuid>

#include <charconv>
#include <cmath>

namespace core
{

namespace
{

// Columns sent as null instead of 0 in the rows of a receipt's product lines.
bool ZeroMeansNull(const QString &keyColumn, const QString &column)
{
    if (keyColumn != QLatin1String("saledetailid"))
        return false;
    static const char *const columns[] = {"goodsmodalid",  "pareaid",        "unitid", "storeid",
                                          "packingtypeid", "deliverytypeid", "c_opid", "goodsid"};
    for (const char *name : columns) {
        if (column == QLatin1String(name))
            return true;
    }
    return false;
}

bool IsBlobColumn(const FieldDef &field)
{
    const DataType type = field.effectiveDataType();
    return type == DataType::Blob || (type == DataType::ByteString && field.size > 32767) ||
           IsBlobKind(field.kind);
}

bool IsZero(const FieldDef &field, const QVariant &value)
{
    if (IsIntegerKind(field.kind))
        return value.toLongLong() == 0;
    if (IsFloatKind(field.kind))
        return value.toDouble() == 0;
    return false;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + EscapeSqlText(text) + QLatin1Char('\'');
}

// A decimal or currency value in plain decimal form: the shortest digits that
// read back as the same number, never an exponent.
QString PlainDecimalText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString();
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// "hh:mm:ss" (with ".zzz" when the value has milliseconds). A time beyond one
// day is held as a count of milliseconds; its hours then pass 23.
QString TimeOfDayText(const QVariant &value)
{
    qint64 ms = value.typeId() == QMetaType::QTime ? value.toTime().msecsSinceStartOfDay() : value.toLongLong();
    QString text;
    if (ms < 0) {
        text = QStringLiteral("-");
        ms = -ms;
    }
    const qint64 seconds = ms / 1000;
    text += QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000 != 0)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

// The value piece of one sent column, or a null text when the value has no
// SQL form.
QString ValuePiece(const FieldDef &field, const QVariant &value)
{
    static const QString null = QStringLiteral("null");
    const FieldKind kind = field.kind;
    if (IsTextKind(kind))
        return Quoted(value.toString());
    switch (kind) {
    case FieldKind::TimeStamp:
    case FieldKind::DateTime:
        // The whole moment: a modified row sends every column, so a date alone
        // would reset the stored time to midnight on each edit.
        return Quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case FieldKind::Date:
        return Quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case FieldKind::Boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldKind::Single:
    case FieldKind::Double:
    case FieldKind::Extended: {
        const double number = value.toDouble();
        return std::isfinite(number) ? GeneralFloatText(number) : null;
    }
    case FieldKind::Currency:
    case FieldKind::ShortDecimal:
    case FieldKind::LongDecimal: {
        const double number = value.toDouble();
        return std::isfinite(number) ? PlainDecimalText(number) : null;
    }
    case FieldKind::Time:
        return Quoted(TimeOfDayText(value));
    case FieldKind::Guid: {
        // A text literal; what is no well-formed GUID is sent as null.
        const QUuid uuid(value.toString());
        return uuid.isNull() ? null : Quoted(uuid.toString(QUuid::WithBraces).toUpper());
    }
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex().toUpper()) +
               QLatin1Char('\'');
    case FieldKind::Interval:
        return Quoted(value.toString());
    default:
        if (IsIntegerKind(kind))
            return QString::number(value.toLongLong());
        return Quoted(value.toString());
    }
}

// The sent columns of a row as (name, value piece) pairs, in column order.
// `original` holds a modified row's values before the change (empty for an
// inserted row): a column that was cleared is sent as null, or the server
// would keep the old value.
QList<std::pair<QString, QString>> SentColumns(const MemTable &table, const QVariantList &values,
                                               const QVariantList &original, const QString &keyColumn)
{
    QList<std::pair<QString, QString>> sent;
    for (int col = 1; col < table.fieldCount() && col < values.size(); ++col) {
        const FieldDef &field = table.field(col);
        if (field.name.contains(QLatin1String("by_")) || IsBlobColumn(field))
            continue;
        const QVariant &value = values[col];
        if (!value.isValid()) {
            if (field.kind == FieldKind::TimeStamp || original.value(col).isValid())
                sent.append({field.name, QStringLiteral("null")});
            continue;
        }
        if (ZeroMeansNull(keyColumn, field.name) && IsZero(field, value)) {
            sent.append({field.name, QStringLiteral("null")});
            continue;
        }
        sent.append({field.name, ValuePiece(field, value)});
    }
    return sent;
}

} // namespace

bool DetailChangeSet::CollectDeltaLists(MemTable &table, const QString &keyColumn)
{
    m_insertList.clear();
    m_updateList.clear();
    m_deleteList.clear();
    m_insertCount = 0;
    m_updateCount = 0;
    m_deleteCount = 0;
    if (!table.isOpen())
        return true;
    // A row still being edited is part of the save, even when it is the only
    // change: posted first, so a new line typed last is not dropped.
    bool complete = true;
    const MemTable::EditState state = table.state();
    if (state == MemTable::EditState::Edit || state == MemTable::EditState::Insert)
        complete = table.post();
    if (!table.hasChanges())
        return complete;

    const int keyIndex = table.fieldIndex(keyColumn);
    if (keyIndex < 0)
        return false;
    const QString zeroCondition = keyColumn + QStringLiteral("=0");
    for (const MemTable::ChangedRow &change : table.changes()) {
        const QString idCondition =
            keyColumn + QLatin1Char('=') + QString::number(change.values.value(keyIndex).toLongLong());
        switch (change.state) {
        case MemTable::RowState::Inserted: {
            QStringList names, pieces;
            for (const auto &[name, piece] : SentColumns(table, change.values, {}, keyColumn)) {
                names.append(name);
                pieces.append(piece);
            }
            m_insertList << names.join(QLatin1Char(',')) << pieces.join(QLatin1Char(',')) << zeroCondition
                         << QString() << keyColumn;
            ++m_insertCount;
            break;
        }
        case MemTable::RowState::Modified: {
            QStringList assignments;
            for (const auto &[name, piece] : SentColumns(table, change.values, change.original, keyColumn))
                assignments.append(name + QLatin1Char('=') + piece);
            m_updateList << assignments.join(QLatin1Char(',')) << idCondition << zeroCondition << idCondition;
            ++m_updateCount;
            break;
        }
        case MemTable::RowState::Deleted:
            m_deleteList << idCondition;
            ++m_deleteCount;
            break;
        case MemTable::RowState::Unchanged:
            break;
        }
    }
    return complete;
}

bool DetailChangeSet::AddDeltaToJson(MemTable &table, JsonBody &body, int detailNo,
                                     const QString &serverTable, const QString &keyColumn)
{
    const bool complete = CollectDeltaLists(table, keyColumn);
    const QString i = QString::number(detailNo);
    body.addString(QStringLiteral("detailtbname") + i, serverTable);
    body.addNumber(QStringLiteral("insertcnt") + i, m_insertCount);
    for (qsizetype at = 0; at + 5 <= m_insertList.size(); at += 5)
        body.addStringArray(QStringLiteral("insertdata") + QString::number(m_insertDataNo++),
                            m_insertList.mid(at, 5));
    body.addNumber(QStringLiteral("editcnt") + i, m_updateCount);
    for (qsizetype at = 0; at + 4 <= m_updateList.size(); at += 4)
        body.addStringArray(QStringLiteral("editdata") + QString::number(m_editDataNo++),
                            m_updateList.mid(at, 4));
    body.addNumber(QStringLiteral("delcnt") + i, m_deleteCount);
    for (const QString &condition : m_deleteList)
        body.addStringArray(QStringLiteral("deldata") + QString::number(m_delDataNo++), {condition});
    return complete;
}

void DetailChangeSet::ResetDeltaCounters()
{
    m_insertDataNo = 0;
    m_editDataNo = 0;
    m_delDataNo = 0;
    m_insertList.clear();
    m_updateList.clear();
    m_deleteList.clear();
}

QString FindEmptyDetailRow(const QString &label, const MemTable &table, const QString &column)
{
    const int col = table.fieldIndex(column);
    if (col < 0)
        return QString();
    for (int row = 0; row < table.rowCount(); ++row) {
        const QVariant value = table.value(row, col);
        if (!value.isValid() || (IsTextKind(table.field(col).kind) && value.toString().isEmpty()))
            return label + QStringLiteral("：第(") + QString::number(row + 1) +
                   QStringLiteral(")行为空，请删除！");
    }
    return QString();
}

QString DropLastChar(const QString &text)
{
    QString result = text;
    if (result.size() >= 2 && result.back().isLowSurrogate() && result[result.size() - 2].isHighSurrogate())
        result.chop(2);
    else
        result.chop(1);
    return result;
}

} // namespace core
