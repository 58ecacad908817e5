#pragma once

#include <QString>

#include <array>
#include <optional>

namespace core
{

// The amount-box columns of receipt master and detail rows, by box position:
// 0 is 分 (hundredths), 13 is 仟亿 and everything further left.
inline constexpr std::array<const char *, 14> kAmountBoxColumns = {
    "f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1", "yy1", "sy1", "by1", "qy1"};

// Half away from zero at `decimals` places (0..6; -1 leaves the value alone,
// any other count means 2), with a bias of 0.500000001 so that decimal
// fractions stored slightly low (1.005, 2.675) still round up.
// A value whose scaled form does not fit a 64-bit integer is returned as it is.
double RoundAmount(int decimals, double value);
// The same, but empty where the value was too large to round.
std::optional<double> TryRoundAmount(int decimals, double value);

// The general decimal form: at most 15 significant digits, no trailing zeros,
// "." as decimal point whatever the locale (12.5, 0.1, 1E20, 1E-7).
QString GeneralFloatText(double value);
// The pattern "0.00": one integer digit at least, two decimals, leading "-".
QString FormatAmountPattern(double value);
// The pattern "0.0" (the client version in addresses and names).
QString FormatOneDecimal(double value);

// The value rounded to `decimals` and written in the general form; the line
// amount of a receipt is this text read back as a number.
QString RoundAmountText(double value, int decimals);
// The same with the account set's amount decimals (point_amt).
QString RoundAmountText(double value);

// The text of amount box `position` (0..9; 9 holds everything left of the
// millions digit), without currency sign. Empty outside the range, and in
// every box for an amount too large to round (as AmountToCN is).
QString AmountDigitAt(int position, double amount);
// The same over currencySign + the "0.00" text, positions 0..13 (13 holds the
// rest). The box left of the highest digit gets the "-" of a negative amount,
// then the currency sign.
QString AmountDigitWithSign(int position, double amount, const QString &currencySign);
// The same with the account set's currency sign (amtunit).
QString AmountDigitWithSign(int position, double amount);

// The amount in Chinese capitals (壹仟零壹元整); empty when it cannot be
// written (more than 17 integer digits, or too large to round).
QString AmountToCN(double amount);
// A typed amount as a number: thousands separators dropped, 0 when the text
// is not a finite number.
double AmountTextValue(const QString &text);
// No receipt line or total is this large: beyond it the boxes and capitals
// could not all be filled, so the receipt windows refuse the amount.
inline constexpr double kMaxReceiptAmount = 1e13;
// Empty when the amount (a line amount or a total) may stand on a receipt;
// otherwise the message that refuses it, starting with `label` ("金额",
// "合计金额"): beyond kMaxReceiptAmount either way, or not a number.
QString CheckReceiptAmount(double amount, const QString &label = QStringLiteral("金额"));

// One capital numeral: "0".."9" give 零..玖, "-" gives 负, anything else 零.
QString DigitToCN(const QString &text);

} // namespace core
