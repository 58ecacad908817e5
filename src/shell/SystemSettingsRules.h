#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace core {
class MemTable;
}

namespace shell {

// Editing rules of the system settings window.

// The remark that marks an on/off switch (digit one, three hyphens, 是, three
// blanks, digit zero, three hyphens, 否).
QString SwitchRemark();

// The switch rule on posting a row: a switch (by its remark) whose value is
// neither "0" nor "1" becomes "1"; other rows keep the value as typed.
QString ApplySwitchRule(const QString &remark, const QString &value);

// A value that the session load could not read back (a flag that is not 0 or
// 1, a number that is not whole, decimals outside 0 to 6, a separator flag
// outside 0 or 1) is refused: the message to show, or empty when it is fine.
QString ValidateAccountSetting(const QString &cfgkey, const QString &value);

// The choices of the numbering editors.
QStringList CodeTypeChoices();   // "年", "年月", "月年", "年月日", "月日年", "自定义"
QStringList SeparatorChoices();  // "", "-", "."
QStringList StartNoChoices();    // "01" .. "00000001"

// Values outside the lists become "自定义" and "0001".
QString NormalizeCodeType(const QString &codetype);
QString NormalizeStartNo(const QString &startno);

// The example number of a rule for `today`.
QString BillNumberExample(const QString &billmark, const QString &separator, const QString &codetype,
                          const QString &startno, bool dateSeparator, const QDate &today);

// A check-box cell of the rules: true, or a text or number that says so.
bool RuleFlagSet(const QVariant &value);

// The example of one numbering row as its values stand, codetype and startno
// read as the rule reads them.
QString RuleRowExample(const core::MemTable &rules, int row, const QDate &today);

// Fills the example of every row, so the window shows them from the start,
// and keeps the table unchanged: the examples are never sent as edits.
void FillRuleExamples(core::MemTable &rules, const QDate &today);

} // namespace shell
