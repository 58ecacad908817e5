#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace core
{

// The mnemonic initials of a text given as GB2312/GBK bytes: Chinese
// characters become the upper-case initial of their Mandarin reading ("[" for
// the radicals without one), everything else stays as it is.
QString GetPinyinInitials(const QByteArray &gbkBytes);
// The mnemonic code stored beside a name (namecode): the name in GBK, then
// its initials. An empty name gives an empty code.
QString MakeNameCode(const QString &name);
// "yyyy-mm-dd" of the birth date in a 15- or 18-character identity-card
// number; empty for any other length or an impossible date.
QString BirthDateFromIdCard(const QString &number);

// Text to GBK (code page 936) and back. A character GBK cannot hold becomes
// "?"; bytes that are no GBK character become U+FFFD.
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);

// Whether bytes are UTF-8 as XML allows it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool IsUtf8Text(QByteArrayView bytes);

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace core
