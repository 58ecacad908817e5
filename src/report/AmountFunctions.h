#pragma once

namespace report {

class FunctionLibrary;

// Registers the three user functions of the receipts, in this order, with the
// declarations, categories and descriptions the designer lists:
// AmtToCN (amount in capitals), NumToCN (one capital numeral), AmtToNum (one
// amount box).
void AddAmountFunctions(FunctionLibrary &functions);

} // namespace report
