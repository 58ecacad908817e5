/*
 * Decides what the operator may do and see, and turns filter words and date texts into normalised
 * text. Right checks split the granted text into whole codes and let an administrator profile pass
 * at once. The overloads without rights read them from the session on each call, then run the same
 * checks. Date texts go through one strict parser that moves a shared position forward piece by
 * piece and accepts a text only when all of it has been read.
 */
#include "core/Rights.h"

#include "core/ClientSession.h"
#include "core/TransText.h"

#include <QTime>

namespace core
{

// Nothing is put between path and caption, so the path brings its own trailing "->". A caller
// whose path already ends in the module name passes an empty caption.
QString MissingRightMessage(const QString &menuPath, const QString &moduleCaption,
                            const QString &actionCaption)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + menuPath +
           moduleCaption + QStringLiteral("中添加【") + actionCaption + QStringLiteral("】权限！");
}

QString ProductPicturesDeniedMessage()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                          "产品图文中添加【浏览】权限！");
}

QString StaffPicturesDeniedMessage()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                          "员工图文中添加【浏览】权限！");
}

QString AdministratorOnlyMessage()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
}

bool IsAdministrator(const QString &rightName)
{
    return rightName.contains(QStringView(kAdministratorRightName));
}

// Collects letters and digits into a piece and hands it to take() at each other character.
// "0100402,qvxsoft" gives two codes; "01004020101002" is 14 digits and gives "0100402" and
// "0101002". A digit run of another length, or one with letters in it, stays one piece and so
// matches no seven-digit code.
QSet<QString> GrantedCodes(const QString &rightDetail)
{
    QSet<QString> codes;
    QString piece;
    auto take = [&codes, &piece] {
        if (piece.isEmpty())
            return;
        bool digits = true;
        // as_const keeps the loop from detaching the captured, non-const string.
        for (const QChar c : std::as_const(piece))
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits && piece.size() > 7 && piece.size() % 7 == 0) {
            for (qsizetype i = 0; i < piece.size(); i += 7)
                codes.insert(piece.mid(i, 7));
        } else {
            codes.insert(piece);
        }
        piece.clear();
    };
    for (const QChar c : rightDetail) {
        if (c.isLetterOrNumber())
            piece += c;
        else
            take();
    }
    // The last piece has no separator after it, so it is taken here.
    take();
    return codes;
}

bool HasRight(const OperatorRights &rights, const QString &code)
{
    if (IsAdministrator(rights.rightName))
        return true;
    // An empty code names no right.
    return !code.isEmpty() && GrantedCodes(rights.rightDetail).contains(code);
}

// HasRight is true for an administrator whatever the code, so administrators are excluded
// explicitly; otherwise they would be held to their own department too. With prefix "a." and
// department 5 the piece is "a.departmentid=5".
QString DepartmentCondition(const OperatorRights &rights, const QString &prefix)
{
    if (HasRight(rights, QString::fromUtf16(kOwnDepartmentRight)) && !IsAdministrator(rights.rightName)) {
        if (rights.departmentId != 0)
            return prefix + QStringLiteral("departmentid=") + QString::number(rights.departmentId);
    }
    return QString();
}

OperatorRights SessionRights()
{
    const ClientSession &session = Session();
    return {session.rightname, session.rightdetail, session.departmentid};
}

bool HasRight(const QString &code)
{
    return HasRight(SessionRights(), code);
}

QString DepartmentCondition(const QString &prefix)
{
    return DepartmentCondition(SessionRights(), prefix);
}

// The word is compared with the translated form of each entry, so it has to come in the session's
// language. 昨日 on billdate gives "datediff(day,billdate,getdate())=1". A word that matches no
// entry gives "1=1", which filters nothing yet still fits into a where text. The column name goes
// in unquoted, so it must never come from typed text.
QString QuickFilterCondition(const QString &word, const QString &dateColumn)
{
    struct Filter {
        const char16_t *word;
        const char *unit; // a datediff unit, or nullptr for a fixed condition
        int offset;
        const char *fixed;
    };
    static const Filter filters[] = {
        {u"今日", "day", 0, nullptr},           {u"昨日", "day", 1, nullptr},
        {u"本周", "week", 0, nullptr},          {u"上周", "week", 1, nullptr},
        {u"本月", "month", 0, nullptr},         {u"上月", "month", 1, nullptr},
        {u"今年", "year", 0, nullptr},          {u"去年", "year", 1, nullptr},
        {u"待审核", nullptr, 0, "billstate=0"}, {u"已审核", nullptr, 0, "billstate=1"},
        {u"已作废", nullptr, 0, "billstate=2"}, {u"待发货", nullptr, 0, "sndstatus=0"},
        {u"已发货", nullptr, 0, "sndstatus=1"},
    };
    for (const Filter &filter : filters) {
        if (word != TransText(QString::fromUtf16(filter.word)))
            continue;
        if (!filter.unit)
            return QLatin1String(filter.fixed);
        return QStringLiteral("datediff(") + QLatin1String(filter.unit) + QLatin1Char(',') + dateColumn +
               QStringLiteral(",getdate())=") + QString::number(filter.offset);
    }
    return QStringLiteral("1=1");
}

namespace
{

// Reads a run of 1..maxDigits decimal digits starting at *pos.
bool ReadNumber(QStringView text, qsizetype *pos, int maxDigits, int *value, int *digits = nullptr)
{
    int count = 0;
    int result = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number; the limit of 128 keeps ASCII only. The callers ask for at most 4 digits, so the
    // result cannot overflow.
    while (*pos < text.size() && count < maxDigits && text[*pos].isDigit() && text[*pos].unicode() < 128) {
        result = result * 10 + (text[*pos].unicode() - '0');
        ++*pos;
        ++count;
    }
    // Without a digit the position and the outputs stay as they were.
    if (count == 0)
        return false;
    *value = result;
    if (digits)
        *digits = count;
    return true;
}

bool ReadDate(QStringView text, qsizetype *pos, QDate *date)
{
    int year = 0, month = 0, day = 0, yearDigits = 0;
    if (!ReadNumber(text, pos, 4, &year, &yearDigits))
        return false;
    if (*pos >= text.size() || text[*pos] != QLatin1Char('-'))
        return false;
    ++*pos;
    if (!ReadNumber(text, pos, 2, &month))
        return false;
    if (*pos >= text.size() || text[*pos] != QLatin1Char('-'))
        return false;
    ++*pos;
    if (!ReadNumber(text, pos, 2, &day))
        return false;
    // The number of digits typed decides, not the value: "0024" stays the year 24. In 2024, "30"
    // becomes 2030, while "99" first becomes 2099, lies past 2074 and drops to 1999.
    if (yearDigits <= 2) {
        // A two-digit year falls in the 100 years around today, the usual
        // window of a date typed short.
        const int thisYear = QDate::currentDate().year();
        year += thisYear / 100 * 100;
        if (year < thisYear - 50)
            year += 100;
        else if (year > thisYear + 50)
            year -= 100;
    }
    if (year < 1 || !QDate::isValid(year, month, day))
        return false;
    *date = QDate(year, month, day);
    return true;
}

// Reads hour and minute, then optional seconds, then an optional fraction that is allowed only
// after seconds. A colon or point with no digit after it fails.
bool ReadTime(QStringView text, qsizetype *pos, QTime *time)
{
    int hour = 0, minute = 0, second = 0, msec = 0, msecDigits = 0;
    if (!ReadNumber(text, pos, 2, &hour))
        return false;
    if (*pos >= text.size() || text[*pos] != QLatin1Char(':'))
        return false;
    ++*pos;
    if (!ReadNumber(text, pos, 2, &minute))
        return false;
    if (*pos < text.size() && text[*pos] == QLatin1Char(':')) {
        ++*pos;
        if (!ReadNumber(text, pos, 2, &second))
            return false;
        if (*pos < text.size() && text[*pos] == QLatin1Char('.')) {
            ++*pos;
            if (!ReadNumber(text, pos, 3, &msec, &msecDigits))
                return false;
            // Scales a short fraction to milliseconds: ".5" has one digit, is multiplied by ten
            // twice and gives 500.
            while (msecDigits++ < 3)
                msec *= 10;
        }
    }
    if (!QTime::isValid(hour, minute, second, msec))
        return false;
    *time = QTime(hour, minute, second, msec);
    return true;
}

} // namespace

// Writes the result only on success, so a caller's value survives a text that does not parse.
bool ParseSessionDateTime(const QString &text, QDateTime *result)
{
    const QStringView view = QStringView(text).trimmed();
    if (view.isEmpty())
        return false;
    qsizetype pos = 0;
    QDate date;
    QTime time(0, 0);
    // A text with a time but no date reads as that time on the zero day of
    // the date-time scale, 1899-12-30.
    const bool timeOnly = view.indexOf(QLatin1Char('-')) < 0 && view.indexOf(QLatin1Char(':')) >= 0;
    if (timeOnly) {
        date = QDate(1899, 12, 30);
        if (!ReadTime(view, &pos, &time))
            return false;
    } else {
        if (!ReadDate(view, &pos, &date))
            return false;
        if (pos < view.size()) {
            if (view[pos] != QLatin1Char(' '))
                return false;
            while (pos < view.size() && view[pos] == QLatin1Char(' '))
                ++pos;
            if (!ReadTime(view, &pos, &time))
                return false;
        }
    }
    // Anything left over refuses the whole text, such as a fourth fraction digit, which ReadTime
    // leaves unread.
    if (pos != view.size())
        return false;
    // Kept in UTC so that a time inside a daylight-saving gap still reads.
    *result = QDateTime(date, time, Qt::UTC);
    return true;
}

// Today is a parameter so that the outcome depends on the arguments alone; the shorter overload
// passes the current date. An unreadable value falls back to today for kind 2 only.
QString FormatDateText(int kind, const QString &value, const QDate &today)
{
    const bool dateOnly = kind == 0 || kind == 2 || kind == 3;
    QDateTime dateTime;
    if (ParseSessionDateTime(value, &dateTime))
        return dateTime.toString(dateOnly ? QStringLiteral("yyyy-MM-dd")
                                          : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (kind == 2)
        return today.toString(QStringLiteral("yyyy-MM-dd"));
    return QString();
}

QString FormatDateText(int kind, const QString &value)
{
    return FormatDateText(kind, value, QDate::currentDate());
}

// The limit itself passes: 51200 is allowed, 51201 is not.
bool IsSizeAllowed(qint64 sizeInKilobytes)
{
    return sizeInKilobytes <= 51200;
}

} // namespace core
