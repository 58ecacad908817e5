/*
 * Holds the value rules of the settings window: what a switch may contain, which numbering choices
 * exist, and how an example bill number is put together. The functions work on plain texts, apart
 * from RuleRowExample and FillRuleExamples, which read the fields of a table row and pass them on
 * to BillNumberExample. Values outside the numbering lists are replaced by a default, whereas an
 * invalid account setting is reported with a message.
 */
#include "SystemSettingsRules.h"

#include "core/MemTable.h"

#include "core/TransText.h"

#include <QRegularExpression>

namespace shell {

namespace {

enum class SettingKind { Bool, Int, Decimals, Comma, Text };

// Keys are compared exactly, case included. A key that is not listed becomes Text, which
// ValidateAccountSetting accepts with any value, so a new flag or number has to be added here to
// be checked.
SettingKind KindOf(const QString &key)
{
    static const QStringList bools = {QStringLiteral("printpreview"),   QStringLiteral("useaccountname"),
                                      QStringLiteral("amtminus"),       QStringLiteral("printfixed"),
                                      QStringLiteral("repeatprint"),    QStringLiteral("lower2upper"),
                                      QStringLiteral("editbillcode"),   QStringLiteral("editbilldate"),
                                      QStringLiteral("defaultprint"),   QStringLiteral("showmuserdef"),
                                      QStringLiteral("autosave_billboxdata"),
                                      QStringLiteral("input_companyname")};
    if (bools.contains(key))
        return SettingKind::Bool;
    if (key == QStringLiteral("printpicflag"))
        return SettingKind::Int;
    if (key == QStringLiteral("point_qty") || key == QStringLiteral("point_price") ||
        key == QStringLiteral("point_amt"))
        return SettingKind::Decimals;
    if (key == QStringLiteral("comma_qty") || key == QStringLiteral("comma_price") ||
        key == QStringLiteral("comma_amt"))
        return SettingKind::Comma;
    return SettingKind::Text;
}

// Accepts blanks around the number and a sign, so " +4 " gives 4, while "" and "4.0" fail the
// pattern. The pattern does not limit the length: "99999999999" matches but overflows int, and
// toInt reports that. `out` is written only on success.
bool WholeNumber(const QString &value, int *out)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!digits.match(value).hasMatch())
        return false;
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (ok && out)
        *out = n;
    return ok;
}

} // namespace

// Compared character by character with the remark in the table, so the blanks count. It is not
// passed through TransText, since a translated text would no longer match.
QString SwitchRemark() { return QStringLiteral("1---是   0---否"); }

QString ApplySwitchRule(const QString &remark, const QString &value)
{
    if (remark == SwitchRemark() && value != QStringLiteral("0") && value != QStringLiteral("1"))
        return QStringLiteral("1");
    return value;
}

// Flags must be exactly "0" or "1", without blanks, whereas numbers may have blanks around them.
// For decimals, "6" passes and "7", "-1" and "" are refused; n is compared only after WholeNumber
// has set it.
QString ValidateAccountSetting(const QString &cfgkey, const QString &value)
{
    int n = 0;
    switch (KindOf(cfgkey)) {
    case SettingKind::Bool:
    case SettingKind::Comma:
        if (value != QStringLiteral("0") && value != QStringLiteral("1"))
            return core::TransText(QStringLiteral("该项的值只能是 0 或 1，请重新输入！"));
        return {};
    case SettingKind::Int:
        if (!WholeNumber(value, &n))
            return core::TransText(QStringLiteral("该项的值必须是整数，请重新输入！"));
        return {};
    case SettingKind::Decimals:
        if (!WholeNumber(value, &n) || n < 0 || n > 6)
            return core::TransText(QStringLiteral("小数位数只能是 0 到 6 的整数，请重新输入！"));
        return {};
    case SettingKind::Text:
        break;
    }
    return {};
}

QStringList CodeTypeChoices()
{
    return {QStringLiteral("年"), QStringLiteral("年月"), QStringLiteral("月年"),
            QStringLiteral("年月日"), QStringLiteral("月日年"), QStringLiteral("自定义")};
}

// The empty choice joins the parts of a number directly.
QStringList SeparatorChoices() { return {QString(), QStringLiteral("-"), QStringLiteral(".")}; }

QStringList StartNoChoices()
{
    return {QStringLiteral("01"),     QStringLiteral("001"),     QStringLiteral("0001"), QStringLiteral("00001"),
            QStringLiteral("000001"), QStringLiteral("0000001"), QStringLiteral("00000001")};
}

// The list contains "自定义" itself, so normalizing a value twice gives the same result. The same
// holds for "0001" in NormalizeStartNo.
QString NormalizeCodeType(const QString &codetype)
{
    return CodeTypeChoices().contains(codetype) ? codetype : QStringLiteral("自定义");
}

QString NormalizeStartNo(const QString &startno)
{
    return StartNoChoices().contains(startno) ? startno : QStringLiteral("0001");
}

// `separator` stands between mark, date and start number in any case; dateSeparator only decides
// whether it also divides the date. With mark "XS", separator "-", "年月", start "001" and a day in
// March 2024, the result is "XS-2024-03-001" with the flag and "XS-202403-001" without it.
QString BillNumberExample(const QString &billmark, const QString &separator, const QString &codetype,
                          const QString &startno, bool dateSeparator, const QDate &today)
{
    const QString type = NormalizeCodeType(codetype);
    const QString start = NormalizeStartNo(startno);
    const QString s = dateSeparator ? separator : QString();
    const QString yyyy = today.toString(QStringLiteral("yyyy"));
    const QString mm = today.toString(QStringLiteral("MM"));
    const QString dd = today.toString(QStringLiteral("dd"));
    QString datePart;
    if (type == QStringLiteral("年"))
        datePart = yyyy;
    else if (type == QStringLiteral("年月"))
        datePart = yyyy + s + mm;
    else if (type == QStringLiteral("月年"))
        datePart = mm + s + yyyy;
    else if (type == QStringLiteral("年月日"))
        datePart = yyyy + s + mm + s + dd;
    else if (type == QStringLiteral("月日年"))
        datePart = mm + s + dd + s + yyyy;
    // "自定义" matches no branch above, so the date and its second separator drop out: "XS-001".
    if (datePart.isEmpty())
        return billmark + separator + start;
    return billmark + separator + datePart + separator + start;
}

// Null counts as not set. Texts count when they read "true" in any case or as a whole number other
// than 0, so "1" and "-1" are set; "yes" is not, because toInt gives 0 for it.
bool RuleFlagSet(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
}

QString RuleRowExample(const core::MemTable &rules, int row, const QDate &today)
{
    auto text = [&](const char16_t *name) {
        const int col = rules.fieldIndex(QStringView(name));
        return col >= 0 ? rules.text(row, col) : QString();
    };
    const int dateSep = rules.fieldIndex(u"dateseparator");
    const bool withSeparator = dateSep >= 0 && RuleFlagSet(rules.value(row, dateSep));
    return BillNumberExample(text(u"billmark"), text(u"separator"), NormalizeCodeType(text(u"codetype")),
                             NormalizeStartNo(text(u"startno")), withSeparator, today);
}

// Does nothing on a closed table or one without an example column. A row that cannot be made
// current or put into edit state is skipped and keeps the example it had.
void FillRuleExamples(core::MemTable &rules, const QDate &today)
{
    if (!rules.isOpen() || rules.fieldIndex(u"example") < 0)
        return;
    for (int row = 0; row < rules.rowCount(); ++row) {
        if (!rules.setCurrentRow(row) || !rules.edit())
            continue;
        rules.setFieldValue(u"example", RuleRowExample(rules, row, today));
        rules.post();
    }
    // Must follow the last post: it accepts the filled examples as the unchanged state, so they do
    // not count as edits for the next save.
    rules.acceptChanges();
    // The loop leaves a later row current, so the first one is selected again.
    if (rules.rowCount() > 0)
        rules.setCurrentRow(0);
}

} // namespace shell
