/*
 * Checks the expression language of the report module from source text to printed text. A parse
 * needs the function library of a Report but no context, so names and argument counts are settled
 * before any data exists. Evaluation then asks an ExprContext for fields, variables and
 * aggregates, here a stub with fixed answers, and ValueToText turns the result into the string
 * compared. Later tests cover refused input, nesting depth, text with embedded expressions and the
 * listing of the user functions.
 */
#include "ReceiptFixture.h"
#include "report/Expression.h"
#include "report/FunctionLibrary.h"
#include "report/Report.h"
#include "report/ValueFormat.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace report;

namespace {

// A context with one data set row and fixed variables.
class FixedContext : public ExprContext
{
public:
    // The data set name matches in any letter case, the field name only exactly. An unknown data
    // set, an unknown field and the deliberately empty field all give an invalid QVariant, which
    // the table expects to print as an empty string.
    QVariant fieldValue(const ExprNode &n) override
    {
        if (n.name.compare(QLatin1String("frxDBDataset1"), Qt::CaseInsensitive) != 0)
            return QVariant();
        if (n.field == QStringLiteral("单据编号"))
            return QStringLiteral("SK001");
        if (n.field == QStringLiteral("金额"))
            return 123.45;
        if (n.field == QStringLiteral("数量"))
            return 3;
        if (n.field == QStringLiteral("收款日期"))
            return QDate(2024, 5, 18);
        if (n.field == QStringLiteral("空"))
            return QVariant();
        return QVariant();
    }
    // Lower-casing and dropping '#' make Page and Page# the same variable, both 2. For an unknown
    // name the result is false and *v stays untouched.
    bool variableValue(const QString &name, QVariant *v) override
    {
        QString n = name.toLower();
        n.remove(u'#');
        if (n == u"page")
            *v = 2;
        else if (n == u"totalpages")
            *v = 5;
        else if (n == u"line")
            *v = 7;
        else if (n == u"date")
            *v = QDate(2024, 1, 2);
        else if (n == u"time")
            *v = QTime(8, 9, 10);
        else
            return false;
        return true;
    }
    // The answer is 42 whatever the node asks for, so the Sum and Count cases prove that
    // aggregates are routed to the context, not that anything is added up.
    QVariant aggregateValue(const ExprNode &) override { return 42.0; }
};

struct Case {
    const char *expression;
    const char *expected;
};

// GoogleTest finds this overload through the namespace of Case and shows the expression in its
// messages instead of the bytes of the struct.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.expression;
}

class ExpressionTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(ExpressionTable, EvaluatesToText)
{
    Report report; // its library carries the amount functions
    const Case c = GetParam();
    QString error;
    const Expression e = Expression::parse(QString::fromUtf8(c.expression), report.functions(), &error);
    // Stops here on a failed parse, so an invalid expression is never evaluated.
    ASSERT_TRUE(e.isValid()) << c.expression << ": " << error.toStdString();
    FixedContext ctx;
    EXPECT_EQ(ValueToText(e.evaluate(ctx)).toStdString(), std::string(c.expected)) << c.expression;
}

// Some rules the pairs fix: AmtToNum counts digits from the right of the amount in hundredths, so
// 1234.5 gives 0, 5 and 4 for flags 0, 1 and 2, while flag 9 returns all that is left, 12345.
// Halves round away from zero in decimal terms: 2.675 becomes 2.68 although its binary value lies
// just below the half. In a date format mm is the month, but after hh it is the minute. Copy and
// Pos count characters from 1. Cases are named by index because test names cannot hold the
// expressions themselves.
INSTANTIATE_TEST_SUITE_P(
    Values, ExpressionTable,
    ::testing::Values(
        // literals and arithmetic
        Case{"1 + 2 * 3", "7"}, Case{"(1 + 2) * 3", "9"}, Case{"7 / 2", "3.5"}, Case{"7 div 2", "3"},
        Case{"7 mod 3", "1"}, Case{"-2 + 5", "3"}, Case{"1.5 * 2", "3"}, Case{"1 / 0", ""},
        Case{"'收款' + '收据'", "收款收据"}, Case{"'It''s'", "It's"}, Case{"'No.' + 5", "No.5"},
        // comparison and logic
        Case{"3 > 2", "True"}, Case{"3 <> 3", "False"}, Case{"'a' = 'a'", "True"}, Case{"2 <= 2 and 1 < 0", "False"},
        Case{"not (1 = 2) or False", "True"}, Case{"'10' = 10", "True"},
        // fields, in both spellings
        Case{"frxDBDataset1.\"单据编号\"", "SK001"}, Case{"<frxDBDataset1.\"单据编号\">", "SK001"},
        Case{"frxDBDataset1.\"金额\" * 2", "246.9"}, Case{"frxDBDataset1.\"数量\" + 1", "4"},
        Case{"frxDBDataset1.\"空\"", ""}, Case{"frxDBDataset2.\"金额\"", ""},
        // the user functions of the receipts
        Case{"AmtToCN(123.45)", "壹佰贰拾叁元肆角伍分"}, Case{"AmtToCN(frxDBDataset1.\"金额\")", "壹佰贰拾叁元肆角伍分"},
        Case{"amttocn(0)", "零元整"}, Case{"AmtToCN(100.05)", "壹佰元零伍分"}, Case{"NumToCN('-')", "负"},
        Case{"NumToCN('7')", "柒"}, Case{"NumToCN('12')", "零"}, Case{"AmtToNum(2, 1234.5)", "4"},
        Case{"AmtToNum(0, 1234.5)", "0"}, Case{"AmtToNum(1, 1234.5)", "5"}, Case{"AmtToNum(9, 123456789012.34)", "12345"},
        // formats and text functions
        Case{"FormatFloat('0.00', 2.675)", "2.68"}, Case{"FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
        Case{"FormatFloat('0.##', 3)", "3"}, Case{"FormatFloat('0.##', 3.14159)", "3.14"},
        Case{"FormatFloat('0.00;(0.00)', -5)", "(5.00)"}, Case{"FormatFloat('0.00', -1.005)", "-1.01"},
        Case{"FormatDateTime('yyyy-mm-dd', frxDBDataset1.\"收款日期\")", "2024-05-18"},
        Case{"FormatDateTime('yyyy年m月d日', frxDBDataset1.\"收款日期\")", "2024年5月18日"},
        Case{"FormatDateTime('hh:nn:ss', '2024-05-18 13:04:05')", "13:04:05"},
        Case{"FormatDateTime('hh:mm', '2024-05-18 13:04:05')", "13:04"},
        Case{"Trim('  a b  ')", "a b"}, Case{"Copy('收款收据', 3, 2)", "收据"}, Case{"Length('收据')", "2"},
        Case{"UpperCase('abc')", "ABC"}, Case{"Pos('据', '收款收据')", "4"}, Case{"Round(2.5)", "3"},
        Case{"Round(-2.345, 2)", "-2.35"}, Case{"IntToStr(12.9)", "12"},
        // IIF evaluates only the branch it takes
        Case{"IIF(frxDBDataset1.\"金额\" > 100, '大额', '小额')", "大额"}, Case{"IIF(False, 1 / 0, 'ok')", "ok"},
        // aggregates and variables
        Case{"Sum(frxDBDataset1.\"金额\")", "42"}, Case{"Count()", "42"},
        Case{"'第' + Page + '页 共' + TotalPages + '页'", "第2页 共5页"}, Case{"Line", "7"}, Case{"Page#", "2"},
        Case{"Date", "2024-01-02"}, Case{"Time", "08:09:10"}),
    [](const ::testing::TestParamInfo<Case> &info) { return "Expression" + std::to_string(info.index); });

TEST(Expression, RefusesWhatItDoesNotKnow)
{
    Report report;
    const char *bad[] = {"Foo(1)", "UnknownVar", "1 +", "(1", "'open", "AmtToCN()", "AmtToNum(1)", "frxDBDataset1.",
                         "1 ; 2", "a$b"};
    for (const char *text : bad) {
        // Declared inside the loop, so a message from an earlier text cannot satisfy the check for
        // this one.
        QString error;
        const Expression e = Expression::parse(QString::fromUtf8(text), report.functions(), &error);
        EXPECT_FALSE(e.isValid()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(Expression, DeepNestingFailsCleanly)
{
    Report report;
    QString error;
    // The parentheses balance, so depth is the sole reason to refuse this. The parser has to
    // report an error instead of exhausting the stack.
    const QString deep = QString(5000, QChar(u'(')) + QStringLiteral("1") + QString(5000, QChar(u')'));
    EXPECT_FALSE(Expression::parse(deep, report.functions(), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
    // A chain of signs nests without any parenthesis, so the depth limit must cover unary
    // operators too.
    const QString negations = QString(5000, QChar(u'-')) + QStringLiteral("1");
    EXPECT_FALSE(Expression::parse(negations, report.functions(), &error).isValid());
    // Guards the other side: the limit must lie above 50 levels, or ordinary expressions would be
    // refused.
    const QString fine = QString(50, QChar(u'(')) + QStringLiteral("1") + QString(50, QChar(u')'));
    EXPECT_TRUE(Expression::parse(fine, report.functions(), &error).isValid()) << error.toStdString();
}

TEST(TextTemplate, SplitsLiteralsAndExpressions)
{
    Report report;
    QString error;
    // Five parts result: "No.", the field, a single space, the IIF and " [". The brackets inside
    // the quoted '[x]' do not end the expression, and the last bracket, which is never closed,
    // stays literal text without an error.
    const TextTemplate t = TextTemplate::parse(QStringLiteral("No.[frxDBDataset1.\"单据编号\"] [IIF(1 > 0, '[x]', 'y')] ["),
                                               report.functions(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(t.parts().size(), 5u);
    EXPECT_EQ(t.parts()[0].literal, QStringLiteral("No."));
    EXPECT_TRUE(t.parts()[1].expr.isValid());
    EXPECT_TRUE(t.parts()[3].expr.isValid());
    EXPECT_EQ(t.parts()[4].literal, QStringLiteral(" ["));

    // Here the bracket is closed but its content does not parse, which is an error. The message
    // was empty until now, so it can come only from this call.
    TextTemplate::parse(QStringLiteral("[Bad(]"), report.functions(), &error);
    EXPECT_FALSE(error.isEmpty());
}

TEST(UserFunctions, ListedWithDeclarationCategoryAndDescription)
{
    Report report;
    struct Expected {
        const char *name, *declaration, *category, *description;
    } const expected[] = {
        {"AmtToCN", "function AmtToCN(dAmt: Double): String;", "小写金额转大写", "小写金额转大写的函数"},
        {"NumToCN", "function NumToCN(sTmp: String): String;", "数字转大写", "数字转大写的函数"},
        {"AmtToNum", "function AmtToNum(iFlag: Integer,dMoney: Double): String;", "金额转数字", "金额转数字的函数"},
    };
    for (const auto &e : expected) {
        // The lookup uses the upper-cased name, such as AMTTOCN, while the declaration must keep
        // its mixed case and exact spacing.
        const auto f = report.functions().find(QString::fromUtf8(e.name).toUpper());
        ASSERT_TRUE(f) << e.name;
        EXPECT_EQ(f->declaration, QString::fromUtf8(e.declaration));
        EXPECT_EQ(f->category, QString::fromUtf8(e.category));
        EXPECT_EQ(f->description, QString::fromUtf8(e.description));
    }
}

} // namespace
