/*
 * Answers the payload calls without parsing or building a document: Base64 text is decoded and
 * handed to LoadDataSetDocument, which takes empty input as success and meets anything else with a
 * format failure and a closed table, while the writer counts its rows and returns empty documents.
 */
#include "core/DataSetPayload.h"

namespace core {

QByteArray DecodePayloadBase64(QByteArrayView text)
{
    return QByteArray::fromBase64(text.toByteArray());
}

bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, PayloadError *error)
{
    return LoadDataSetDocument(DecodePayloadBase64(base64Text), table, error);
}

bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, QString *error)
{
    // Passing &e picks the PayloadError overload; after a success its message is empty, so the
    // caller's string is cleared.
    PayloadError e;
    const bool ok = LoadDataSetPayload(base64Text, table, &e);
    if (error)
        *error = e.message;
    return ok;
}

bool LoadDataSetDocument(QByteArrayView json, MemTable &table, PayloadError *error)
{
    // Text without one alphabet character decodes to nothing and ends here too, with *error left
    // as it was.
    if (json.isEmpty())
        return true;
    table.close();
    if (error)
        *error = {PayloadInvalidFormat, QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [0]")};
    return false;
}

DataSetPayloadWriter::DataSetPayloadWriter(const QString &tableName) : m_tableName(tableName) {}

void DataSetPayloadWriter::begin(const QList<FieldDef> &fields)
{
    m_fields = fields;
    m_begun = true;
}

void DataSetPayloadWriter::addRow(std::span<const QVariant>)
{
    ++m_rowCount;
}

QByteArray DataSetPayloadWriter::finishDocument()
{
    return {};
}

QByteArray DataSetPayloadWriter::finish()
{
    return finishDocument().toBase64();
}

QByteArray DataSetPayloadWriter::WriteDocument(const MemTable &)
{
    return {};
}

QByteArray DataSetPayloadWriter::WritePayload(const MemTable &table)
{
    return WriteDocument(table).toBase64();
}

void DataSetPayloadWriter::writeValue(int, const QVariant &) {}

void AppendPayloadString(QByteArray &, QStringView) {}

} // namespace core
