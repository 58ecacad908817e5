#pragma once

#include <QString>

namespace core
{

// The two forms in which a value enters an SQL-text piece that a request
// carries (insert value lists, update texts, change sets).

// The quoting rule for every typed text placed into an SQL-text piece: each
// single quote doubled. The caller puts the result between single quotes.
QString EscapeSqlText(const QString &text);

// A text as a string literal: a single quote, the text with every single
// quote doubled, a single quote.
QString SqlLiteral(const QString &text);

// A number in its shortest decimal form with at most 15 significant digits,
// "." as decimal point whatever the locale, never an exponent, and 0 for -0.
// A value that is not finite has no SQL form and is written as NULL.
QString SqlNumber(double value);

} // namespace core
