/*
 * Turns amounts into the numbers and texts a receipt needs: rounded values, plain number text,
 * Chinese capitals and the characters of printed digit boxes. Capitals and digit boxes share one
 * path: round to two decimals, format as fixed text, then read that text character by character,
 * so no digit is computed from a binary fraction. An amount too large to round gives them an empty
 * text, whereas RoundAmount hands it back unchanged. Overloads without a decimals or currency
 * argument take it from the session.
 */
#include "core/AmountRules.h"

#include "core/ClientSession.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace core
{

namespace
{

// 2^63 is exact as a double while the largest 64-bit integer is not, so range tests compare
// against this value with a strict less-than.
constexpr double kTwoPow63 = 9223372036854775808.0;

// A number of decimals outside 0 to 6 is treated as 2.
double ScaleFor(int decimals)
{
    static constexpr double scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals >= 0 && decimals <= 6)
        return scales[decimals];
    return 100;
}

QString ToCharsText(double value, std::chars_format format, int precision)
{
    // Large enough for any double in fixed form: up to 309 integer digits, plus sign, point and
    // the few decimals asked for here.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format, precision);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A fixed-point text whose digits are all zero carries no sign ("-0.00" is 0.00).
QString DropSignOfZero(QString text)
{
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c != QLatin1Char('0') && c != QLatin1Char('.')) {
                allZero = false;
                break;
            }
        }
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

constexpr char16_t kCapitalDigits[] = u"零壹贰叁肆伍陆柒捌玖";

// The digit must be '0' to '9', as it indexes the table directly; callers test this first.
QString CapitalDigit(QChar digit)
{
    return QString(QChar(kCapitalDigits[digit.unicode() - '0']));
}

// Units of the integer positions counted from the right (1 = units).
const char16_t *const kIntegerUnits[] = {nullptr, u"元", u"拾", u"佰", u"仟",   u"万", u"拾", u"佰", u"仟",
                                         u"亿",   u"拾", u"佰", u"仟", u"万亿", u"拾", u"佰", u"仟", u"亿亿"};

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The capitals of a "0.00" text, or empty when the text cannot be written.
QString CapitalsOfText(const QString &t)
{
    // The text is parsed strictly, then written digit by digit with its unit. "10050.30" gives 壹万,
    // remembers the two zeros, writes 零伍拾, then 元 and 叁角: 壹万零伍拾元叁角.
    if (t.isEmpty() || t.size() > 30)
        return QString();
    qsizetype pos = 0;
    bool negative = false;
    if (t[pos] == QLatin1Char('-')) {
        negative = true;
        ++pos;
    }
    const qsizetype integerStart = pos;
    // A leading zero must stand alone. In "05" the scan stops after the 0, the rest is neither
    // point nor end, and the text is refused below.
    if (pos < t.size() && t[pos] == QLatin1Char('0')) {
        ++pos;
    } else {
        while (pos < t.size() && IsAsciiDigit(t[pos]))
            ++pos;
    }
    const QString integerDigits = t.mid(integerStart, pos - integerStart);
    if (integerDigits.isEmpty())
        return QString();
    QString fractionDigits;
    if (pos < t.size() && t[pos] == QLatin1Char('.')) {
        ++pos;
        const qsizetype fractionStart = pos;
        while (pos < t.size() && IsAsciiDigit(t[pos]))
            ++pos;
        fractionDigits = t.mid(fractionStart, pos - fractionStart);
        if (fractionDigits.isEmpty())
            return QString();
    }
    if (pos != t.size())
        return QString();

    const QChar jiao = fractionDigits.size() >= 1 ? fractionDigits[0] : QLatin1Char('0');
    const QChar fen = fractionDigits.size() >= 2 ? fractionDigits[1] : QLatin1Char('0');
    const bool noFraction = fractionDigits.isEmpty() || (jiao == QLatin1Char('0') && fen == QLatin1Char('0'));
    const bool integerIsZero = integerDigits == QLatin1String("0");

    QString result;
    if (negative)
        result += QStringLiteral("负");
    const qsizetype n = integerDigits.size();
    // The unit table ends at position 17.
    if (n > 17)
        return QString();
    bool zeroPending = false;
    for (qsizetype index = 0; index < n; ++index) {
        const QChar digit = integerDigits[index];
        const int p = static_cast<int>(n - index);
        // p counts from the right, 1 being the units; g is the place within its group of four.
        // Where g is 0 the position carries a group unit such as 元, 万 or 亿, which may be due even
        // when the digit is zero.
        const int g = (p - 1) % 4;
        if (digit == QLatin1Char('0') && g != 0) {
            zeroPending = true;
        } else if (digit != QLatin1Char('0')) {
            if (zeroPending) {
                result += QStringLiteral("零");
                zeroPending = false;
            }
            result += CapitalDigit(digit) + QString::fromUtf16(kIntegerUnits[p]);
        } else {
            // A zero at the end of a group. 元 is written unless the amount is below one with a
            // fraction (0.05 is just 伍分), and a higher unit only when its group has another digit:
            // 100000000 is 壹亿元整, without 万. Plain 0 becomes 零元整.
            if (integerIsZero && noFraction)
                result += QStringLiteral("零");
            if (!(integerIsZero && !noFraction)) {
                if (p == 1) {
                    result += QStringLiteral("元");
                } else {
                    bool groupHasDigit = false;
                    for (qsizetype left = index - 1; left >= 0 && left >= index - 3; --left) {
                        if (integerDigits[left] != QLatin1Char('0'))
                            groupHasDigit = true;
                    }
                    if (groupHasDigit)
                        result += QString::fromUtf16(kIntegerUnits[p]);
                }
            }
            zeroPending = false;
        }
    }
    if (noFraction) {
        result += QStringLiteral("整");
    } else {
        // A missing jiao before a fen is bridged by 零 only after an integer part: 12.05 ends in
        // 元零伍分.
        if (jiao != QLatin1Char('0'))
            result += CapitalDigit(jiao) + QStringLiteral("角");
        else if (!integerIsZero)
            result += QStringLiteral("零");
        if (fen != QLatin1Char('0'))
            result += CapitalDigit(fen) + QStringLiteral("分");
    }
    return result;
}

// Character at 1-based `index` of t, or empty when outside.
QString CharAt(const QString &t, qsizetype index)
{
    if (index < 1 || index > t.size())
        return QString();
    return QString(t[index - 1]);
}

} // namespace

std::optional<double> TryRoundAmount(int decimals, double value)
{
    if (decimals == -1)
        return value;
    const double scale = ScaleFor(decimals);
    const double shifted = value > 0 ? value * scale + 0.500000001 : value * scale - 0.500000001;
    // Truncating a value outside the 64-bit range (or a NaN) is undefined.
    if (!(shifted > -kTwoPow63 && shifted < kTwoPow63))
        return std::nullopt;
    return static_cast<double>(static_cast<std::int64_t>(shifted)) / scale;
}

// A value that cannot be rounded comes back as it is, so a caller has to test the range itself.
double RoundAmount(int decimals, double value)
{
    return TryRoundAmount(decimals, value).value_or(value);
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3". The test for 0 also catches
// negative zero, which would print as "-0".
QString GeneralFloatText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text = ToCharsText(value, std::chars_format::general, 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // "1.5e+20" is written "1.5E20", "1e-07" is written "1E-7".
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QString sign;
        if (exponent.startsWith(QLatin1Char('+'))) {
            exponent.remove(0, 1);
        } else if (exponent.startsWith(QLatin1Char('-'))) {
            sign = QStringLiteral("-");
            exponent.remove(0, 1);
        }
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + sign + exponent;
    }
    return text;
}

// Formats the stored binary value without the half correction of TryRoundAmount, so amounts are
// rounded first where halves matter.
QString FormatAmountPattern(double value)
{
    return DropSignOfZero(ToCharsText(value, std::chars_format::fixed, 2));
}

QString FormatOneDecimal(double value)
{
    return DropSignOfZero(ToCharsText(value, std::chars_format::fixed, 1));
}

QString RoundAmountText(double value, int decimals)
{
    return GeneralFloatText(RoundAmount(decimals, value));
}

QString RoundAmountText(double value)
{
    return RoundAmountText(value, Session().point_amt);
}

QString AmountDigitWithSign(int position, double amount)
{
    return AmountDigitWithSign(position, amount, Session().amtunit);
}

namespace
{

// The "0.00" text the boxes are cut from; empty, as the capitals are, for an
// amount too large to round (its unrounded text would fill the top box with
// hundreds of digits).
QString BoxText(double amount)
{
    const std::optional<double> rounded = TryRoundAmount(2, amount);
    if (!rounded || !std::isfinite(*rounded))
        return QString();
    return FormatAmountPattern(*rounded);
}

} // namespace

// Positions count from the right and step over the point. In "1234.56" position 0 is 6, 1 is 5, 2
// is 4 and 5 is 1; position 6 is empty. Position 9 takes everything that is left over, so large
// amounts lose no digits.
QString AmountDigitAt(int position, double amount)
{
    const QString t = BoxText(amount);
    if (t.isEmpty())
        return QString();
    const qsizetype length = t.size();
    switch (position) {
    case 0:
        return CharAt(t, length);
    case 1:
        return CharAt(t, length - 1);
    case 2:
        return CharAt(t, length - 3);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return length >= position + 2 ? CharAt(t, length - position - 1) : QString();
    case 9:
        return length >= 11 ? t.left(length - 10) : QString();
    default:
        return QString();
    }
}

// The currency sign is put before the digits and so lands in the box left of the first one: with
// "¥12.30" position 3 is 1 and position 4 is ¥. Here the leftover box is 13.
QString AmountDigitWithSign(int position, double amount, const QString &currencySign)
{
    const QString digits = BoxText(amount);
    if (digits.isEmpty())
        return QString();
    const QString t = currencySign + digits;
    const qsizetype length = t.size();
    if (position == 0)
        return CharAt(t, length);
    if (position == 1)
        return CharAt(t, length - 1);
    if (position == 2)
        return CharAt(t, length - 3);
    if (position >= 3 && position <= 12)
        return length >= position + 2 ? CharAt(t, length - position - 1) : QString();
    if (position == 13)
        return length >= 15 ? t.left(length - 14) : QString();
    return QString();
}

// Rounds to two decimals whatever the session's amount decimals are, since the capitals end at 分.
QString AmountToCN(double amount)
{
    const std::optional<double> rounded = TryRoundAmount(2, amount);
    if (!rounded || !std::isfinite(*rounded))
        return QString();
    return CapitalsOfText(FormatAmountPattern(*rounded));
}

// Anything but one digit or a minus, an empty box included, reads as 零.
QString DigitToCN(const QString &text)
{
    if (text.size() == 1 && IsAsciiDigit(text[0]))
        return CapitalDigit(text[0]);
    if (text == QLatin1String("-"))
        return QStringLiteral("负");
    return QStringLiteral("零");
}

double AmountTextValue(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char(','));
    bool ok = false;
    const double value = cleaned.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// An empty result means the amount is accepted. The limit holds for both signs and is itself
// allowed.
QString CheckReceiptAmount(double amount, const QString &label)
{
    if (std::isfinite(amount) && std::fabs(amount) <= kMaxReceiptAmount)
        return QString();
    return label + QStringLiteral("超出范围，不能超过10000000000000（10万亿）！");
}

} // namespace core
