#include "core/SqlText.h"

#include <charconv>
#include <cmath>

namespace core
{

QString EscapeSqlText(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\''), QLatin1String("''"));
    return result;
}

QString SqlLiteral(const QString &text)
{
    return QLatin1Char('\'') + EscapeSqlText(text) + QLatin1Char('\'');
}

QString SqlNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("NULL");
    // Round to 15 significant digits first, so float noise (0.1 + 0.2) does
    // not reach the text, then write the result without an exponent.
    // (to_chars and from_chars ignore the C locale.)
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 15);
    double rounded = value;
    if (written.ec == std::errc())
        std::from_chars(digits, written.ptr, rounded);
    if (rounded == 0)
        return QStringLiteral("0");
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), rounded, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QStringLiteral("NULL");
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace core
