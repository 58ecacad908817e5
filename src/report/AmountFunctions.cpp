/*
 * Makes the amount and digit conversions from core callable in report expressions, by wrapping
 * each in a FunctionInfo whose call converts the QVariant arguments and returns the text as a
 * QVariant.
 */
#include "AmountFunctions.h"

#include "Expression.h"
#include "FunctionLibrary.h"
#include "core/AmountRules.h"

#include <cmath>

namespace report {

void AddAmountFunctions(FunctionLibrary &functions)
{
    FunctionInfo amtToCN;
    amtToCN.name = QStringLiteral("AmtToCN");
    amtToCN.declaration = QStringLiteral("function AmtToCN(dAmt: Double): String;");
    amtToCN.category = QStringLiteral("小写金额转大写");
    amtToCN.description = QStringLiteral("小写金额转大写的函数");
    // Equal minimum and maximum fix the argument count. Even so, value(0) yields an invalid
    // QVariant for a missing argument, where at(0) would assert.
    amtToCN.minArgs = amtToCN.maxArgs = 1;
    amtToCN.call = [](const QVariantList &a) { return QVariant(core::AmountToCN(ValueToNumber(a.value(0)))); };
    functions.addFunction(amtToCN);

    FunctionInfo numToCN;
    numToCN.name = QStringLiteral("NumToCN");
    numToCN.declaration = QStringLiteral("function NumToCN(sTmp: String): String;");
    numToCN.category = QStringLiteral("数字转大写");
    numToCN.description = QStringLiteral("数字转大写的函数");
    numToCN.minArgs = numToCN.maxArgs = 1;
    numToCN.call = [](const QVariantList &a) { return QVariant(core::DigitToCN(ValueToText(a.value(0)))); };
    functions.addFunction(numToCN);

    FunctionInfo amtToNum;
    amtToNum.name = QStringLiteral("AmtToNum");
    amtToNum.declaration = QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;");
    amtToNum.category = QStringLiteral("金额转数字");
    amtToNum.description = QStringLiteral("金额转数字的函数");
    amtToNum.minArgs = amtToNum.maxArgs = 2;
    amtToNum.call = [](const QVariantList &a) {
        // The first argument is declared Integer but is read as a double, so its fraction is cut
        // toward zero: 2.9 selects 2 and -0.5 selects 0.
        return QVariant(core::AmountDigitAt(int(std::trunc(ValueToNumber(a.value(0)))), ValueToNumber(a.value(1))));
    };
    functions.addFunction(amtToNum);
}

} // namespace report
