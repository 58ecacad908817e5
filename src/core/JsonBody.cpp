/*
 * Builds a JSON object as bytes while pairs are added, so there is no tree to serialise at the
 * end. The add functions first call appendKey, which writes the separator and the key, and then
 * append their value to the same buffer. Texts pass through appendQuoted, so keys and values are
 * escaped alike. The buffer stays open, without its closing brace, and toBytes closes a copy of
 * it.
 */
#include "core/JsonBody.h"

namespace core {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

JsonBody::JsonBody()
{
    m_bytes.reserve(256);
    m_bytes.append('{');
}

void JsonBody::appendQuoted(QByteArray &out, const QString &text)
{
    const qsizetype size = text.size();
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    // Measure first so that a large text (a file's Base64) takes exactly the
    // room it needs, then write straight into the buffer.
    qsizetype length = size + 2;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit < 32 || unit > 127)
            length += 5;
        else if (unit == u'"' || unit == u'\\')
            length += 1;
    }
    const qsizetype start = out.size();
    out.resize(start + length);
    // Taken only after the resize, which may move the buffer.
    char *p = out.data() + start;
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit >= 32 && unit <= 127) {
            if (unit == u'"' || unit == u'\\')
                *p++ = '\\';
            *p++ = static_cast<char>(unit);
        } else {
            *p++ = '\\';
            *p++ = 'u';
            *p++ = kHexDigits[(unit >> 12) & 0xF];
            *p++ = kHexDigits[(unit >> 8) & 0xF];
            *p++ = kHexDigits[(unit >> 4) & 0xF];
            *p++ = kHexDigits[unit & 0xF];
        }
    }
    *p = '"';
}

// A repeated key is not detected and is written twice.
void JsonBody::appendKey(const QString &key)
{
    if (m_count > 0)
        m_bytes.append(',');
    appendQuoted(m_bytes, key);
    m_bytes.append(':');
    ++m_count;
}

JsonBody &JsonBody::addString(const QString &key, const QString &value)
{
    appendKey(key);
    appendQuoted(m_bytes, value);
    return *this;
}

JsonBody &JsonBody::addNumber(const QString &key, qint64 value)
{
    appendKey(key);
    m_bytes.append(QByteArray::number(value));
    return *this;
}

JsonBody &JsonBody::addStringArray(const QString &key, const QStringList &values)
{
    appendKey(key);
    m_bytes.append('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_bytes.append(',');
        appendQuoted(m_bytes, values.at(i));
    }
    m_bytes.append(']');
    return *this;
}

QByteArray JsonBody::toBytes() const
{
    // Working on a copy lets more pairs be added afterwards.
    QByteArray out;
    out.reserve(m_bytes.size() + 1);
    out.append(m_bytes);
    out.append('}');
    return out;
}

} // namespace core
