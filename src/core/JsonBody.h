#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace core {

// The JSON object of a request body, its pairs in the order they are added.
// It is serialised as pure ASCII: '"' and '\' are escaped with a backslash and
// every character below code 32 or above code 127 is written as \u and four
// hexadecimal digits (each UTF-16 unit on its own), so the bytes are the same
// whatever code page a peer reads them in.
class JsonBody
{
public:
    JsonBody();

    // A string pair; an empty text is an empty JSON string, never null.
    JsonBody &addString(const QString &key, const QString &value);
    // A number pair, written as a JSON integer.
    JsonBody &addNumber(const QString &key, qint64 value);
    // An array of strings (the SQL-text pieces of a change set).
    JsonBody &addStringArray(const QString &key, const QStringList &values);

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // The serialised object: "{" pairs "}".
    QByteArray toBytes() const;

    // Appends the escaped, quoted form of a text to the output.
    static void appendQuoted(QByteArray &out, const QString &text);

private:
    void appendKey(const QString &key);

    QByteArray m_bytes; // "{" followed by the pairs so far, no closing brace
    int m_count = 0;
};

} // namespace core
