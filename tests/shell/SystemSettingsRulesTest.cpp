/*
 * Checks the rule functions behind the settings dialog with tables of inputs and expected results,
 * without a window or a server. They cover building an example bill number, falling back to
 * defaults for unknown kinds and start numbers, turning typed switch values into posted ones, and
 * refusing values for certain keys. Each table row stands alone, so rows can be added in any
 * order.
 */
#include "shell/SystemSettingsRules.h"

#include <gtest/gtest.h>

using namespace shell;

TEST(SystemSettingsRules, BillNumberExamples)
{
    // A fixed day keeps the expected texts constant. Its month and day are both below ten, so a
    // lost leading zero would show up.
    const QDate day(2023, 9, 1);
    struct Case {
        const char *mark, *sep, *codetype, *startno;
        bool dateSep;
        const char *example;
    };
    // The separator always stands between mark, date and start number, while dateSep decides
    // whether it also splits the date. With "年月" and ".", true gives SK.2023.09.01, where the
    // final 01 is the start number, and false gives SK.202309.01. The order of the characters in
    // the kind sets the order of the date parts, and a custom kind has no date at all.
    const Case cases[] = {
        {"SK", "-", "年月日", "0001", false, "SK-20230901-0001"},
        {"SK", "-", "年月日", "0001", true, "SK-2023-09-01-0001"},
        {"SK", "", "年月日", "0001", true, "SK202309010001"},
        {"SK", "", "年月日", "0001", false, "SK202309010001"},
        {"SK", "-", "年", "001", true, "SK-2023-001"},
        {"SK", ".", "年月", "01", true, "SK.2023.09.01"},
        {"SK", ".", "年月", "01", false, "SK.202309.01"},
        {"SK", "-", "月年", "0001", true, "SK-09-2023-0001"},
        {"SK", "-", "月日年", "00001", true, "SK-09-01-2023-00001"},
        {"SK", "-", "月日年", "00001", false, "SK-09012023-00001"},
        {"SK", "-", "自定义", "0001", true, "SK-0001"},
        {"SK", "-", "按天", "0001", true, "SK-0001"},      // unknown kind: custom
        {"SK", "-", "年月日", "1", false, "SK-20230901-0001"}, // unknown start: 0001
        {"", "", "自定义", "00000001", false, "00000001"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BillNumberExample(QString::fromUtf8(c.mark), QString::fromUtf8(c.sep), QString::fromUtf8(c.codetype),
                                    QString::fromUtf8(c.startno), c.dateSep, day),
                  QString::fromUtf8(c.example))
            << c.codetype << " " << c.startno;
    }
    EXPECT_EQ(NormalizeCodeType(QStringLiteral("年月日")), QStringLiteral("年月日"));
    EXPECT_EQ(NormalizeCodeType(QStringLiteral("abc")), QStringLiteral("自定义"));
    EXPECT_EQ(NormalizeStartNo(QStringLiteral("001")), QStringLiteral("001"));
    // "1" isn't padded to a width of its own; it isn't a known start number, so the default 0001
    // replaces it, whereas "001" above is known and stays.
    EXPECT_EQ(NormalizeStartNo(QStringLiteral("1")), QStringLiteral("0001"));
}

TEST(SystemSettingsRules, SwitchRule)
{
    // The three blanks between the two choices matter: the remark with a single blank further down
    // isn't taken as a switch.
    const QString sw = QStringLiteral("1---是   0---否");
    struct Case {
        QString remark, typed, posted;
    };
    // For a switch, exactly "0" posts 0 and the other inputs here post 1, including empty text and
    // " 0", so the input isn't trimmed first. With a different remark the typed text passes
    // through unchanged.
    const Case cases[] = {
        {sw, QStringLiteral("yes"), QStringLiteral("1")}, {sw, QStringLiteral("2"), QStringLiteral("1")},
        {sw, QStringLiteral("0"), QStringLiteral("0")},   {sw, QStringLiteral("1"), QStringLiteral("1")},
        {sw, QString(), QStringLiteral("1")},             {sw, QStringLiteral(" 0"), QStringLiteral("1")},
        {QStringLiteral("1---是 0---否"), QStringLiteral("yes"), QStringLiteral("yes")},
        {QStringLiteral("小数位数"), QStringLiteral("3"), QStringLiteral("3")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplySwitchRule(c.remark, c.typed), c.posted) << c.typed.toStdString();
}

TEST(SystemSettingsRules, ValuesTheSessionLoadCannotReadAreRefused)
{
    struct Case {
        const char *key, *value;
        bool ok;
    };
    // The rule depends on the key. printpreview takes 0 or 1, point_amt accepts 0 and 6 but not 7,
    // and printpicflag takes a whole number such as 12. softname, amtunit and pagesize_p show keys
    // whose text isn't restricted in this way, even when empty or not numeric.
    const Case cases[] = {
        {"printpreview", "0", true}, {"printpreview", "1", true}, {"printpreview", "2", false},
        {"amtminus", "yes", false},  {"amtminus", "", false},     {"point_amt", "0", true},
        {"point_amt", "6", true},    {"point_amt", "7", false},   {"point_qty", "-1", false},
        {"point_price", "2.5", false}, {"comma_amt", "1", true},  {"comma_qty", "3", false},
        {"printpicflag", "12", true}, {"printpicflag", "x", false}, {"softname", "任何文字", true},
        {"amtunit", "", true},       {"pagesize_p", "abc", true},
    };
    // The function returns an error text, so an empty result means the value is accepted.
    for (const Case &c : cases)
        EXPECT_EQ(ValidateAccountSetting(QString::fromLatin1(c.key), QString::fromUtf8(c.value)).isEmpty(), c.ok)
            << c.key << "=" << c.value;
}
