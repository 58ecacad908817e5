#pragma once

#include "core/MemTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <span>

namespace core
{

// The failure codes of the payload reader. Their texts read
// "[FireDAC][Stan]-<code>. <message>".
enum PayloadErrorCode {
    PayloadInvalidFormat = 719,      // "Invalid JSON storage format. Position [%d]"
    PayloadCannotReadObject = 712,   // "Cannot read [%s] object"
    PayloadClassNotRegistered = 715, // "Class [%s] is not registered"
};

struct PayloadError {
    int code = 0;    // 0: no failure
    QString message; // the full text, code included
};

// Decodes Base64 text, skipping every character outside the alphabet (line breaks,
// "=" padding).
QByteArray DecodePayloadBase64(QByteArrayView text);

// Loads the `datacontent` text of a reply (Base64 of a data-set document) into the
// table. No decoded bytes: returns true and leaves the table as it is (closed, as
// the callers close it before their request). Otherwise the table gets the
// document's columns and rows, replacing what it had, open on its first row with
// an empty change log (rows the document marks as changed load as pending
// changes). On failure returns false, fills the error and leaves the table closed.
// One streaming pass, no document tree: the Base64 text is decoded into a window of
// 1 MiB that moves on as the rows are read, so the decoded document is never held
// whole. The reader keeps no state between loads: loads into different tables may
// run on different threads at once. Texts keep every character: standard four-byte
// UTF-8 is read as well as the storage form's three-byte halves.
bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, PayloadError *error = nullptr);
bool LoadDataSetPayload(QByteArrayView base64Text, MemTable &table, QString *error);
// The same for the decoded document (UTF-8 JSON, optionally with a byte-order
// mark). An empty document returns true and leaves the table alone.
bool LoadDataSetDocument(QByteArrayView json, MemTable &table, PayloadError *error = nullptr);

// Writes a data-set document of one table: the keys of the storage form in their
// order, every value at its default left out, no white space, version 16. Usable
// without a memory table (the server writes its query results with it):
//
//   DataSetPayloadWriter w("T");
//   w.begin(fields);
//   w.addRow({id, name, amount});   // invalid or null QVariant: null
//   QByteArray datacontent = w.finish();
//
// Values are taken by the column kind: numbers from numeric QVariants or their
// text, dates and times from QDate/QTime/QDateTime (or ISO text), bytes from
// QByteArray, texts from anything QVariant turns into a string.
class DataSetPayloadWriter
{
  public:
    explicit DataSetPayloadWriter(const QString &tableName = QString());

    void begin(const QList<FieldDef> &fields);
    void addRow(std::span<const QVariant> values);
    void addRow(const QVariantList &values)
    {
        addRow(std::span<const QVariant>(values.data(), values.size()));
    }
    // The document bytes (UTF-8 JSON); the writer can begin again afterwards.
    QByteArray finishDocument();
    // The document as Base64 text, the form of `datacontent`.
    QByteArray finish();
    // The document bytes written so far, and taking them out (a long document
    // written in pieces); finishDocument() then returns the rest.
    qsizetype pendingBytes() const { return m_out.size(); }
    QByteArray takeWritten();

    int rowCount() const { return m_rowCount; }

    // A memory table's shown rows with their present values, written as unchanged rows.
    static QByteArray WriteDocument(const MemTable &table);
    static QByteArray WritePayload(const MemTable &table);

  private:
    void writeValue(int col, const QVariant &value);

    QString m_tableName;
    QList<FieldDef> m_fields;
    std::vector<int> m_valueOrder; // columns in the order of a value object
    QByteArray m_out;
    int m_rowCount = 0;
    bool m_begun = false;
};

// Appends a JSON string (quotes included) with the storage form's escapes.
void AppendPayloadString(QByteArray &out, QStringView text);

namespace detail
{
// Base64 text that arrives in pieces, read on another thread than the one it
// arrives on.
class Base64Pieces
{
  public:
    virtual ~Base64Pieces() = default;
    // The next piece, waiting until it is there; empty at the end of the text.
    // A piece stays valid until the next call.
    virtual QByteArrayView next() = 0;
    // How many characters may still follow the pieces given so far, at most.
    virtual std::size_t remainingBound() const = 0;
};

// LoadDataSetPayload of text that arrives in pieces, read as it comes through
// a window of `windowSize` bytes. A token longer than the window grows it
// (the text cannot be read twice), so that the result and any failure are
// those of reading the whole document.
bool LoadDataSetPayloadPieces(Base64Pieces &pieces, MemTable &table, PayloadError *error,
                              std::size_t windowSize);

// LoadDataSetPayload with a chosen window for the decoded bytes (tests use tiny
// ones). `streamed` tells whether the windowed read finished on its own; when it
// failed, the whole document was decoded and read again for the result.
bool LoadDataSetPayloadWindowed(QByteArrayView base64Text, MemTable &table, PayloadError *error,
                                std::size_t windowSize, bool *streamed);
} // namespace detail

} // namespace core
