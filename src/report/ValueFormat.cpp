/*
 * Formats numbers and dates by pattern, scanning the patterns by hand. FormatFloat splits its
 * pattern at semicolons into positive, negative and zero sections, picks one by the rounded value
 * and has formatSection build the digits without a sign. FormatDateTime walks its pattern once,
 * replacing runs of letters with date parts and copying the rest. ValueToDateTime turns a variant
 * into the QDateTime that FormatDateTime takes; what it cannot read becomes an invalid one, which
 * prints as an empty string.
 */
#include "ValueFormat.h"

#include <QLocale>
#include <cmath>

namespace report {

namespace {

// Splits at semicolons outside quotes and keeps the quotes, because formatSection still needs them
// to tell text from placeholders. The result has at least one section, and a trailing semicolon
// adds an empty one: "0;-0;" gives three.
QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            sections << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    sections << cur;
    return sections;
}

// Text outside quotes, with the quotes removed.
QString literalText(const QString &s)
{
    QString out;
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// The sign of the value is ignored here; the caller or the section's own text supplies it. In
// "¥#,##0.00元" the span is "#,##0.00", with "¥" before it and "元" after it.
QString formatSection(const QString &section, double value)
{
    // Find the numeric span: first to last placeholder outside quotes.
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // A comma counts once the span has begun, so one in the leading text stays text. A point
        // may open the span, as in ".00".
        if (c == u'0' || c == u'#' || ((c == u'.' || c == u',') && first >= 0)) {
            if (first < 0)
                first = i;
            last = i;
        } else if (c == u'.' && first < 0) {
            first = last = i;
        }
    }
    // A section without placeholders prints its text alone, without the value.
    if (first < 0)
        return literalText(section);
    const QString prefix = literalText(section.left(first));
    const QString suffix = literalText(section.mid(last + 1));
    const QString span = section.mid(first, last - first + 1);

    const int dot = span.indexOf(u'.');
    const QString intPat = dot < 0 ? span : span.left(dot);
    const QString fracPat = dot < 0 ? QString() : span.mid(dot + 1);
    const bool thousands = intPat.contains(u',');
    const int minInt = int(intPat.count(u'0'));
    const int minFrac = int(fracPat.count(u'0'));
    // Fifteen places are about what a double can carry.
    const int maxFrac = std::min<int>(int(fracPat.count(u'0') + fracPat.count(u'#')), 15);

    const double a = std::fabs(value);
    QString digits;
    const double scale = std::pow(10.0, maxFrac);
    // Below this limit the scaled value still has exact whole numbers in a double, so it can be
    // rounded by truncation. Larger values go to QString::number directly.
    if (a * scale < 9e15) {
        // Rounds halves up, with a small surplus for values stored just under the half: 1.005
        // times 100 is 100.49999999999999, which becomes 101 and prints as 1.01.
        const double rounded = std::trunc(a * scale + 0.500000001) / scale;
        digits = QString::number(rounded, 'f', maxFrac);
    } else {
        digits = QString::number(a, 'f', maxFrac);
    }
    QString intDigits = digits, fracDigits;
    const int d = digits.indexOf(u'.');
    if (d >= 0) {
        intDigits = digits.left(d);
        fracDigits = digits.mid(d + 1);
    }
    // Drops zeros that "#" placeholders made optional: 1.5 under "0.##" goes from "1.50" to "1.5".
    while (fracDigits.size() > minFrac && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    // Without a "0" before the point, a lone zero disappears: 0.5 under "#.##" prints ".5".
    if (intDigits == u"0" && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    // Grouping follows the padding, so padded zeros are grouped too: 12 under "0,000" prints
    // "0,012". A comma goes wherever the digits left are a multiple of three: 1234567 gets them
    // before 2 and 5.
    if (thousands && intDigits.size() > 3) {
        QString grouped;
        const int n = int(intDigits.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += u',';
            grouped += intDigits.at(i);
        }
        intDigits = grouped;
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += u'.' + fracDigits;
    return prefix + number + suffix;
}

} // namespace

QString FormatFloat(const QString &pattern, double value)
{
    // Values that are not finite print as nothing.
    if (std::isnan(value) || std::isinf(value))
        return QString();
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList sections = splitSections(pattern);
    // Decide the section on the value as it will print (rounded), as the pattern shows it.
    const QString first = sections.value(0);
    const int dot = first.indexOf(u'.');
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < first.size() && (first.at(i) == u'0' || first.at(i) == u'#'); ++i)
            ++decimals;
    const double scale = std::pow(10.0, std::min(decimals, 15));
    // Uses the same rounding as formatSection, so that both agree on what prints as zero. With two
    // decimals -0.004 gives 0.900000001 and is zero, while -0.005 reaches 1.000000001 and prints
    // as -0.01.
    const bool isZero = std::fabs(value) * scale + 0.500000001 < 1.0;
    // An empty third section makes zeros print as nothing.
    if (isZero && sections.size() >= 3)
        return formatSection(sections.at(2), 0);
    if (value < 0 && !isZero) {
        // A negative section brings its own sign: -5 under "0.00;(0.00)" prints "(5.00)". If it is
        // absent or empty, the first section is used with a minus before its leading text.
        if (sections.size() >= 2 && !sections.at(1).isEmpty())
            return formatSection(sections.at(1), value);
        return u'-' + formatSection(sections.at(0), value);
    }
    // Also takes zeros when there is no third section, so -0.004 under "0.00" prints "0.00"
    // without a minus.
    return formatSection(sections.at(0), value);
}

QString FormatDateTime(const QString &pattern, const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    // A time of exactly midnight is taken as a plain date.
    if (pattern.isEmpty())
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                         : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString out;
    const QDate date = dt.date();
    const QTime time = dt.time();
    // Decides what "m" means: minutes after an hour, otherwise the month. Separators and quoted
    // text leave it unchanged, so "hh:mm" gives minutes and "yyyy-mm" the month.
    bool lastWasHour = false;
    int i = 0;
    const int n = int(pattern.size());
    // Counts equal letters from the current position, ignoring case, without moving on. The
    // argument must be lower case.
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && pattern.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = int(pattern.indexOf(c, i + 1));
            // An unclosed quote takes the rest of the pattern as text.
            const int stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lc == u'y') {
            const int k = run(u'y');
            out += k <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                          : QString::number(date.year());
            i += k;
            lastWasHour = false;
        } else if (lc == u'm') {
            const int k = run(u'm');
            // Three or more letters name the month even after an hour. The names come from the C
            // locale, so they are English on any system.
            if (lastWasHour && k <= 2) {
                out += k == 2 ? QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'))
                              : QString::number(time.minute());
            } else if (k >= 4) {
                out += QLocale::c().monthName(date.month());
            } else if (k == 3) {
                out += QLocale::c().monthName(date.month(), QLocale::ShortFormat);
            } else {
                out += k == 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'))
                              : QString::number(date.month());
            }
            i += k;
            lastWasHour = false;
        } else if (lc == u'd') {
            const int k = run(u'd');
            if (k >= 4)
                out += QLocale::c().dayName(date.dayOfWeek());
            else if (k == 3)
                out += QLocale::c().dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += k == 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'))
                              : QString::number(date.day());
            i += k;
            lastWasHour = false;
        } else if (lc == u'h') {
            const int k = run(u'h');
            // Hours follow the 24-hour clock; 14 stays 14.
            out += k >= 2 ? QStringLiteral("%1").arg(time.hour(), 2, 10, QLatin1Char('0')) : QString::number(time.hour());
            i += k;
            lastWasHour = true;
        } else if (lc == u'n') {
            const int k = run(u'n');
            out += k >= 2 ? QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'))
                          : QString::number(time.minute());
            i += k;
            lastWasHour = false;
        } else if (lc == u's') {
            const int k = run(u's');
            out += k >= 2 ? QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0'))
                          : QString::number(time.second());
            i += k;
            lastWasHour = false;
        } else if (lc == u'z') {
            const int k = run(u'z');
            out += k >= 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) : QString::number(time.msec());
            i += k;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Typed dates and times are converted directly; other values go through their text form.
QDateTime ValueToDateTime(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: return value.toDateTime();
    case QMetaType::QDate: return value.toDate().startOfDay();
    // A time alone needs some day to form a QDateTime, and this one shows if the pattern asks for
    // a date.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), value.toTime());
    default: break;
    }
    QString s = value.toString().trimmed();
    if (s.isEmpty())
        return QDateTime();
    // One separator style lets four formats cover the variants: "2026/3/5" becomes "2026-3-5". The
    // text must match a format in full, so trailing characters make it invalid.
    s.replace(u'/', u'-');
    s.replace(u'T', u' ');
    for (const char *fmt : {"yyyy-M-d H:m:s.zzz", "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

} // namespace report
