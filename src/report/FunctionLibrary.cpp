/*
 * Fills a table with the functions that template expressions may call, and finds them again by
 * name. The constructor builds the entries through make(), pairing a declaration and argument
 * limits with a lambda that converts its QVariant arguments by the ValueTo helpers before
 * computing. IIF and the five aggregates carry no lambda; the layout engine supplies the aggregate
 * values from its own running totals. Adding and finding both compare names without case, so a
 * name stays unique. Entries are shared and const, so an entry that is replaced lives on for
 * whoever still holds it.
 */
#include "FunctionLibrary.h"

#include "Expression.h"
#include "ValueFormat.h"

#include <cmath>

namespace report {

namespace {

// Name and declaration are read as Latin-1, which is enough for the ASCII texts passed here, while
// category and description come as QString because they hold Chinese. A null call leaves the
// std::function empty, and invoking an empty one throws, so callers have to test it or know the
// function is handled elsewhere.
std::shared_ptr<const FunctionInfo> make(const char *name, const char *declaration, const QString &category,
                                         const QString &description, int minArgs, int maxArgs,
                                         std::function<QVariant(const QVariantList &)> call, bool aggregate = false)
{
    auto f = std::make_shared<FunctionInfo>();
    f->name = QLatin1String(name);
    f->declaration = QLatin1String(declaration);
    f->category = category;
    f->description = description;
    f->minArgs = minArgs;
    f->maxArgs = maxArgs;
    f->call = std::move(call);
    f->aggregate = aggregate;
    return f;
}

// Rounds halves away from zero by scaling, nudging and truncating. The nudge is slightly more than
// 0.5 to make up for binary fractions that fall just short: 1.005 with 2 decimals scales to
// 100.49999999999999, becomes just over 101 and yields 1.01, where a plain 0.5 could miss it.
double roundHalfAway(double v, int decimals)
{
    decimals = std::clamp(decimals, 0, 10);
    const double scale = std::pow(10.0, decimals);
    // Near 9e15 a double has no room left for fractional digits, so there is nothing to round and
    // the scaled sum would only lose precision.
    if (std::fabs(v * scale) > 9e15)
        return v;
    // Truncation goes towards zero, so the sign decides the direction of the nudge: -2.5 with 0
    // decimals becomes -3.000000001 and then -3.
    return v > 0 ? std::trunc(v * scale + 0.500000001) / scale : std::trunc(v * scale - 0.500000001) / scale;
}

} // namespace

FunctionLibrary::FunctionLibrary()
{
    const QString logic = QStringLiteral("逻辑");
    const QString text = QStringLiteral("字符串");
    const QString math = QStringLiteral("数学");
    const QString fmt = QStringLiteral("格式化");
    const QString date = QStringLiteral("日期时间");
    const QString agg = QStringLiteral("汇总");

    // The two numbers after the description are the least and greatest argument count. The lambdas
    // index their list without checking its size, so the minimum must cover every index a lambda
    // uses unconditionally.
    m_functions = {
        make("IIF", "function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant;", logic,
             QStringLiteral("条件成立时返回第二个参数，否则返回第三个参数"), 3, 3, nullptr),
        make("FormatFloat", "function FormatFloat(Fmt: String; Value: Extended): String;", fmt,
             QStringLiteral("按格式（如 0.00、#,##0.00）把数字转为文本"), 2, 2,
             [](const QVariantList &a) { return QVariant(FormatFloat(ValueToText(a[0]), ValueToNumber(a[1]))); }),
        make("FormatDateTime", "function FormatDateTime(Fmt: String; Value: TDateTime): String;", fmt,
             QStringLiteral("按格式（如 yyyy-mm-dd hh:nn:ss）把日期时间转为文本"), 2, 2,
             [](const QVariantList &a) { return QVariant(FormatDateTime(ValueToText(a[0]), ValueToDateTime(a[1]))); }),
        make("DateToStr", "function DateToStr(Value: TDateTime): String;", date,
             QStringLiteral("日期转为文本（yyyy-mm-dd）"), 1, 1,
             [](const QVariantList &a) {
                 return QVariant(FormatDateTime(QStringLiteral("yyyy-mm-dd"), ValueToDateTime(a[0])));
             }),
        make("TimeToStr", "function TimeToStr(Value: TDateTime): String;", date,
             QStringLiteral("时间转为文本（hh:nn:ss）"), 1, 1,
             [](const QVariantList &a) {
                 return QVariant(FormatDateTime(QStringLiteral("hh:nn:ss"), ValueToDateTime(a[0])));
             }),
        make("DateTimeToStr", "function DateTimeToStr(Value: TDateTime): String;", date,
             QStringLiteral("日期时间转为文本"), 1, 1,
             [](const QVariantList &a) { return QVariant(FormatDateTime(QString(), ValueToDateTime(a[0]))); }),
        make("Trim", "function Trim(S: String): String;", text, QStringLiteral("去掉首尾空格"), 1, 1,
             [](const QVariantList &a) { return QVariant(ValueToText(a[0]).trimmed()); }),
        make("UpperCase", "function UpperCase(S: String): String;", text, QStringLiteral("转为大写字母"), 1, 1,
             [](const QVariantList &a) { return QVariant(ValueToText(a[0]).toUpper()); }),
        make("LowerCase", "function LowerCase(S: String): String;", text, QStringLiteral("转为小写字母"), 1, 1,
             [](const QVariantList &a) { return QVariant(ValueToText(a[0]).toLower()); }),
        make("Length", "function Length(S: String): Integer;", text, QStringLiteral("文本的字符数"), 1, 1,
             [](const QVariantList &a) { return QVariant(qlonglong(ValueToText(a[0]).size())); }),
        make("Copy", "function Copy(S: String; Index, Count: Integer): String;", text,
             QStringLiteral("从第 Index 个字符起取 Count 个字符（从 1 数起）"), 3, 3,
             [](const QVariantList &a) {
                 const QString s = ValueToText(a[0]);
                 // Positions count from 1 and a smaller index is raised to 1, without shortening
                 // the count. Copy('ABCDE', 2, 3) takes mid(1, 3), which is BCD; an index past the
                 // end gives an empty text.
                 const qsizetype index = std::max<qsizetype>(1, qsizetype(ValueToNumber(a[1])));
                 // A negative count must become 0 here, because QString::mid reads -1 as
                 // everything up to the end.
                 const qsizetype count = std::max<qsizetype>(0, qsizetype(ValueToNumber(a[2])));
                 return QVariant(s.mid(index - 1, count));
             }),
        make("Pos", "function Pos(SubStr, S: String): Integer;", text,
             QStringLiteral("子串在文本中的位置（从 1 数起，没有时为 0）"), 2, 2,
             [](const QVariantList &a) {
                 // The substring is the first argument and the searched text the second. indexOf
                 // answers -1 when nothing is found, so adding 1 gives both the 1-based position
                 // and the 0 for no match.
                 return QVariant(qlonglong(ValueToText(a[1]).indexOf(ValueToText(a[0])) + 1));
             }),
        make("IntToStr", "function IntToStr(Value: Integer): String;", text, QStringLiteral("整数转为文本"), 1, 1,
             [](const QVariantList &a) { return QVariant(QString::number(qlonglong(std::trunc(ValueToNumber(a[0]))))); }),
        make("FloatToStr", "function FloatToStr(Value: Extended): String;", text, QStringLiteral("数字转为文本"), 1,
             1, [](const QVariantList &a) { return QVariant(GeneralNumberText(ValueToNumber(a[0]))); }),
        make("StrToFloat", "function StrToFloat(S: String): Extended;", math, QStringLiteral("文本转为数字"), 1, 1,
             [](const QVariantList &a) { return QVariant(ValueToNumber(a[0])); }),
        make("StrToInt", "function StrToInt(S: String): Integer;", math, QStringLiteral("文本转为整数"), 1, 1,
             [](const QVariantList &a) { return QVariant(qlonglong(std::trunc(ValueToNumber(a[0])))); }),
        make("Round", "function Round(Value: Extended; Decimals: Integer = 0): Extended;", math,
             QStringLiteral("四舍五入到指定的小数位数"), 1, 2,
             [](const QVariantList &a) {
                 // The second argument is optional, so its presence is tested before it is read;
                 // without it the value is rounded to a whole number.
                 return QVariant(roundHalfAway(ValueToNumber(a[0]), a.size() > 1 ? int(ValueToNumber(a[1])) : 0));
             }),
        make("Abs", "function Abs(Value: Extended): Extended;", math, QStringLiteral("绝对值"), 1, 1,
             [](const QVariantList &a) { return QVariant(std::fabs(ValueToNumber(a[0]))); }),
        make("Int", "function Int(Value: Extended): Extended;", math, QStringLiteral("整数部分"), 1, 1,
             [](const QVariantList &a) { return QVariant(std::trunc(ValueToNumber(a[0]))); }),
        make("Frac", "function Frac(Value: Extended): Extended;", math, QStringLiteral("小数部分"), 1, 1,
             [](const QVariantList &a) {
                 const double v = ValueToNumber(a[0]);
                 // Truncating instead of flooring keeps the sign: -1.25 gives -0.25, and Int plus
                 // Frac add up to the value again.
                 return QVariant(v - std::trunc(v));
             }),
        make("Sum", "function Sum(Expr: Variant; Band: TfrxDataBand = nil): Variant;", agg,
             QStringLiteral("对数据区段各行的表达式求和；不写区段时为本区段所属的数据区段"), 1, 2, nullptr, true),
        make("Count", "function Count(Band: TfrxDataBand = nil): Integer;", agg,
             QStringLiteral("数据区段打印的行数"), 0, 1, nullptr, true),
        make("Avg", "function Avg(Expr: Variant; Band: TfrxDataBand = nil): Variant;", agg,
             QStringLiteral("数据区段各行表达式的平均值"), 1, 2, nullptr, true),
        make("Min", "function Min(Expr: Variant; Band: TfrxDataBand = nil): Variant;", agg,
             QStringLiteral("数据区段各行表达式的最小值"), 1, 2, nullptr, true),
        make("Max", "function Max(Expr: Variant; Band: TfrxDataBand = nil): Variant;", agg,
             QStringLiteral("数据区段各行表达式的最大值"), 1, 2, nullptr, true),
    };
}

// Stores a copy of the given info, so later changes by the caller have no effect. A built-in
// function can be replaced in the same way as a user function.
void FunctionLibrary::addFunction(const FunctionInfo &info)
{
    auto f = std::make_shared<const FunctionInfo>(info);
    for (auto &existing : m_functions) {
        if (existing->name.compare(info.name, Qt::CaseInsensitive) == 0) {
            // The new entry takes the old one's place, which keeps the order of functions()
            // unchanged.
            existing = f;
            return;
        }
    }
    m_functions.append(f);
}

// Searches from the front and returns null for an unknown name.
std::shared_ptr<const FunctionInfo> FunctionLibrary::find(const QString &name) const
{
    for (const auto &f : m_functions)
        if (f->name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

} // namespace report
