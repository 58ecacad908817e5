/*
 * Loads the configuration rows of grids and labels, applies them to label captions, and turns
 * values into display text. A load asks the server for the operator's rows first and reads the
 * local factory rows when that gives none. The formatting half works in stages: a row's code
 * becomes a format through DisplayFormatFor, which may consult the session's number settings, and
 * FormatDisplayValue or FormatFloat then writes a value with that format. The loaders keep nothing
 * between calls, as the rows live in the caller's table.
 */
#include "coreui/GridConfig.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/LocalDatabase.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QWidget>
#include <cmath>

namespace coreui
{

namespace
{

// The full-width colon. A label whose caption ends in a plain ":" matches no row.
const QString kColon = QStringLiteral("：");

} // namespace

QString GridCfgWhereText(int opid, const QString &gridName, bool shownOnly)
{
    QString where = QStringLiteral("staffid=") + QString::number(opid) + QStringLiteral(" and gridname='") +
                    gridName + QStringLiteral("'");
    if (shownOnly)
        where += QStringLiteral(" and m_showflag=1");
    return where;
}

QString GridCfgSortText(bool shownOnly)
{
    // Shown rows come first, each part in column order. With only shown rows the flag is the same
    // everywhere and drops out of the sort.
    return shownOnly ? QStringLiteral("m_colno asc") : QStringLiteral("m_showflag desc,m_colno asc");
}

QString LoadGridCfg(core::MemTable &rows, const QString &gridName, bool shownOnly, core::HttpClient *client)
{
    core::HttpClient own;
    core::HttpClient &http = client ? *client : own;
    core::PostGetPackData(rows, http, 0, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"),
                          GridCfgSortText(shownOnly), 1,
                          GridCfgWhereText(core::Session().opid, gridName, shownOnly));
    // A failed read and an empty one are treated alike. With shownOnly, an operator who has hidden
    // every column therefore also gets the factory rows.
    if (rows.isOpen() && rows.rowCount() > 0)
        return QString::fromUtf16(kOwnGridCfg);
    LoadDefaultGridCfg(rows, gridName, shownOnly);
    // Names the source that was tried last, even when the local read gave no rows; the caller must
    // look at the table itself to know.
    return QString::fromUtf16(kDefaultGridCfg);
}

void LoadDefaultGridCfg(core::MemTable &rows, const QString &gridName, bool shownOnly)
{
    // The grid name is bound, not pasted into the statement.
    const QString sql = shownOnly
                            ? QStringLiteral("select * from s_gridcfg where gridname=? and m_showflag=1 "
                                             "order by m_colno asc")
                            : QStringLiteral("select * from s_gridcfg where gridname=? "
                                             "order by m_showflag asc,m_colno asc");
    ReadLocalQuery(LocalDb::GridCfg, sql, {gridName}, rows);
}

void LoadLabelCfg(core::MemTable &rows, const QString &gridName, core::HttpClient *client)
{
    core::HttpClient own;
    core::HttpClient &http = client ? *client : own;
    core::PostGetPackData(rows, http, 0, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"),
                          GridCfgSortText(true), 1, GridCfgWhereText(core::Session().opid, gridName, true));
    if (rows.isOpen() && rows.rowCount() > 0)
        return;
    LoadDefaultLabelCfg(rows, gridName);
}

void LoadDefaultLabelCfg(core::MemTable &rows, const QString &gridName)
{
    // Hidden rows are wanted too, since a row serves here as a caption pair and not as a column on
    // display.
    LoadDefaultGridCfg(rows, gridName, false);
}

QString LabelCaptionFor(const core::MemTable &labels, const QString &caption)
{
    if (!labels.isOpen())
        return {};
    const int sys = labels.fieldIndex(u"d_colcaption");
    const int own = labels.fieldIndex(u"m_colcaption");
    if (sys < 0 || own < 0)
        return {};
    // The first matching row wins. A row with d_colcaption "单据编号" and m_colcaption "编号" turns
    // "单据编号：" into "编号：".
    for (int r = 0; r < labels.rowCount(); ++r)
        if (labels.text(r, sys) + kColon == caption)
            return labels.text(r, own) + kColon;
    return {};
}

// Walks the child widgets recursively and looks up each label by its present text. After a run the
// labels carry the configured captions, so a second run searches for those and no longer for the
// original ones.
void ApplyLabelCaptions(QWidget *container, const core::MemTable &labels)
{
    // A label set that failed to load (closed) relabels nothing.
    if (!container || !labels.isOpen())
        return;
    static const QStringList excluded = {QStringLiteral("LB_UpdateLog"), QStringLiteral("LB_GoodsItem"),
                                         QStringLiteral("LB_BillTitle"), QStringLiteral("LB_RightMsg")};
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            const QString name = label->objectName();
            // isHidden is true only for a label hidden itself, not for one whose window has yet to
            // be shown, so this also works before the window opens.
            if (label->isHidden() || excluded.contains(name) || name.contains(QLatin1String("LB_FixedFlag")))
                continue;
            const QString caption = LabelCaptionFor(labels, label->text());
            if (caption.isEmpty())
                continue; // no row for it: the label keeps its own caption and font
            label->setText(caption);
            QFont f = label->font();
            const int length = int(caption.size());
            // The length includes the colon: up to four characters plus colon stay at 9 points,
            // five plus colon take 7, longer captions 6, so that long captions need less room.
            f.setPointSize(length <= 5 ? 9 : length == 6 ? 7 : 6);
            label->setFont(f);
            continue;
        }
        if (!widget->children().isEmpty())
            ApplyLabelCaptions(widget, labels);
    }
}

void SetPanelCheckBoxes(QWidget *panel, bool checked)
{
    if (!panel)
        return;
    // Only boxes whose state really changes emit toggled; disabled boxes keep their state.
    for (QObject *child : panel->children())
        if (auto *box = qobject_cast<QCheckBox *>(child); box && box->isEnabled())
            box->setChecked(checked);
}

SummaryKind SummaryKindOf(int code)
{
    // The codes follow the order of the enum, but a switch rather than a cast makes an unknown
    // code None instead of an invalid value.
    switch (code) {
    case 0:
        return SummaryKind::Average;
    case 1:
        return SummaryKind::Count;
    case 2:
        return SummaryKind::Max;
    case 3:
        return SummaryKind::Min;
    case 5:
        return SummaryKind::Sum;
    default:
        return SummaryKind::None;
    }
}

SummaryPosition SummaryPositionOf(int code)
{
    return code == 1 ? SummaryPosition::GroupFooter : SummaryPosition::Footer;
}

QString NumberDisplayFormat(int kind, int thousandsSwitch, int decimals)
{
    if (kind < 0 || kind > 2)
        return {};
    const bool comma = thousandsSwitch == 1;
    // Decimals 0 to 4 give a fixed number of places: switch 1 and 2 decimals make "#,##0.00". Any
    // other setting falls through to the formats below with optional places, up to ten for prices
    // and four for the rest.
    if (decimals >= 0 && decimals <= 4) {
        QString f = comma ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (decimals > 0)
            f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
        return f;
    }
    if (kind == 1)
        return comma ? QStringLiteral("#,##.##########") : QStringLiteral("#.##########");
    return comma ? QStringLiteral("#,##.####") : QStringLiteral("#.####");
}

QString NumberDisplayFormat(int kind)
{
    // The settings are read on each call, but a format already stored in a column does not follow
    // a later change of them.
    const auto &s = core::Session();
    switch (kind) {
    case 0:
        return NumberDisplayFormat(0, s.comma_qty, s.point_qty);
    case 1:
        return NumberDisplayFormat(1, s.comma_price, s.point_price);
    case 2:
        return NumberDisplayFormat(2, s.comma_amt, s.point_amt);
    default:
        return {};
    }
}

QString DisplayFormatFor(const QString &code)
{
    // These three codes act as keys for quantity, price and amount, not as formats: "#.##" may
    // well come out as "#,##0.000" if the session asks for three decimals.
    if (code == QLatin1String("#.##"))
        return NumberDisplayFormat(0);
    if (code == QLatin1String("#.##########"))
        return NumberDisplayFormat(1);
    if (code == QLatin1String("#.####"))
        return NumberDisplayFormat(2);
    if (code == QLatin1String("#.#"))
        return QStringLiteral("#,##0");
    // These codes select the empty format, with which numbers are written plainly to 15
    // significant digits.
    static const QStringList empty = {QStringLiteral("#.###"),    QStringLiteral("%"),
                                      QStringLiteral("#.#####"),  QStringLiteral("‰"),
                                      QStringLiteral("#.######"), QStringLiteral("x")};
    if (empty.contains(code))
        return {};
    // Any other code, a date format for instance, is used as it stands.
    return code;
}

QString FormatNumberPart(int part, int kind, double value)
{
    QString text = FormatFloat(NumberDisplayFormat(kind), value);
    if (text.isEmpty() && !std::isfinite(value))
        text = QString::number(value, 'g', 15);
    // Splits the finished text, so rounding and separators are already settled and the two parts
    // joined give the whole number again: "1,234.50" yields "1,234" and ".50".
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (part == 0)
        return point < 0 ? text : text.left(point);
    return point < 0 ? QString() : text.mid(point);
}

// Reads the digit limits from the format, rounds the value to a whole count of its last decimal
// place, and edits that count as a string of digits. For "#,##0.00" and 1234.5 the count is
// 123450, split into "1234" and "50" and written as "1,234.50".
QString FormatFloat(const QString &format, double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Only the first section of a format with ";" is used; negative values get a minus sign rather
    // than a section of their own.
    QString fmt = format.section(QLatin1Char(';'), 0, 0);
    if (fmt.isEmpty())
        return QString::number(value, 'g', 15);
    // Literal text around the digit placeholders is kept as it stands.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') ||
            c == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A format without any placeholder is pure literal text and is returned without the value.
    if (first < 0)
        return fmt;
    const QString prefix = fmt.left(first);
    const QString suffix = fmt.mid(last + 1);
    // Everything between the first and the last placeholder counts as the number pattern; other
    // characters inside it are not written.
    const QString body = fmt.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString left = point < 0 ? body : body.left(point);
    const QString right = point < 0 ? QString() : body.mid(point + 1);
    const bool thousands = left.contains(QLatin1Char(','));
    // Only "0" left of the point sets a minimum of digits. "#" there has no effect, as the integer
    // part is never cut short.
    const int minInt = int(left.count(QLatin1Char('0')));
    const int maxDec = int(right.count(QLatin1Char('0')) + right.count(QLatin1Char('#')));
    int minDec = 0;
    // Required places are the zeros before the first "#": "0.0#" needs one place and allows two.
    for (QChar c : right) {
        if (c == QLatin1Char('0'))
            ++minDec;
        else if (c == QLatin1Char('#'))
            break;
    }

    const bool negative = value < 0;
    // The excess over 0.5 makes up for binary fractions just below a half: 1.005 * 100 is stored
    // slightly under 100.5 and still has to become 101, thus 1.01. Rounding works on the absolute
    // value, so negative numbers mirror positive ones.
    const double scaled = std::floor(std::fabs(value) * std::pow(10.0, maxDec) + 0.500000001);
    QString digits = QString::number(scaled, 'f', 0);
    // Pads so that at least one digit is left for the integer part: 0.05 with two places gives
    // "5", which becomes "005" and splits into "0" and "05".
    if (digits.size() <= maxDec)
        digits = QString(maxDec + 1 - digits.size(), QLatin1Char('0')) + digits;
    QString intPart = digits.left(digits.size() - maxDec);
    QString fracPart = digits.right(maxDec);
    while (fracPart.size() > minDec && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // Leading zeros down to the shown minimum ("#.##" writes 0.5 as ".5").
    while (intPart.size() > minInt && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    // Several zeros pad the number: "000" writes 5 as "005".
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (thousands && intPart.size() > 3) {
        // Inserts from the right, so positions further left stay valid: 1234567 becomes "1234,567"
        // and then "1,234,567".
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    // The sign depends on the rounded value, so -0.001 with "0.00" is written "0.00" and not
    // "-0.00".
    const bool zero = scaled == 0;
    QString result = (negative && !zero) ? QStringLiteral("-") : QString();
    result += intPart;
    if (!fracPart.isEmpty())
        result += QLatin1Char('.') + fracPart;
    // Zero under a format of "#" alone, such as "#.##", leaves no digits, and only the literal
    // text around them remains.
    if (result.isEmpty() || result == QLatin1String("-"))
        return prefix + suffix;
    return prefix + result + suffix;
}

QString FormatDisplayValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime) {
        if (format.isEmpty())
            return type == QMetaType::QDate ? value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                   : type == QMetaType::QDateTime
                       ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                       : value.toTime().toString(QStringLiteral("hh:mm:ss"));
        // The configuration writes minutes as "nn" and months as "mm".
        QString qt = format;
        // The minutes are parked under a marker first, because turning "nn" straight into "mm"
        // would let the next step make months of them. "yyyy-mm-dd hh:nn:ss" becomes "yyyy-MM-dd
        // hh:mm:ss".
        qt.replace(QLatin1String("nn"), QLatin1String("\x01\x01"));
        qt.replace(QLatin1String("mm"), QLatin1String("MM"));
        qt.replace(QLatin1String("\x01\x01"), QLatin1String("mm"));
        if (type == QMetaType::QDate)
            return value.toDate().toString(qt);
        if (type == QMetaType::QTime)
            return value.toTime().toString(qt);
        return value.toDateTime().toString(qt);
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Integers go through toString and keep every digit, while a double holds whole numbers
        // exactly only up to 2^53.
        if (format.isEmpty())
            return type == QMetaType::Double || type == QMetaType::Float
                       ? QString::number(value.toDouble(), 'g', 15)
                       : value.toString();
        // A format without "0" or "#", such as a date format on a number column, is ignored for
        // numbers.
        if (format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#')))
            return FormatFloat(format, value.toDouble());
        return value.toString();
    default:
        return value.toString();
    }
}

} // namespace coreui
