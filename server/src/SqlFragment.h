#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

// The SQL-text pieces a client sends (column lists, where texts, sorts, value
// and set lists) are written in the dialect of the original server. A piece is
// tokenised here: anything that is not a plain token of an expression (a
// statement separator, a comment, a quoted identifier, a parameter) is refused,
// and the dialect's own forms are rewritten to what the SQLite connection
// provides (see SqlFunctions). Tables, columns and functions are then checked
// by the connection's authorizer when the statement is prepared.
struct SqlToken
{
    enum Kind { Identifier, Number, String, Operator } kind;
    std::string text; // identifiers lower-cased; strings without their quotes
};

class SqlFragment
{
public:
    // Throws MethodError when the text holds something outside the grammar.
    static std::vector<SqlToken> tokenize(const std::string &text);

    // The translated SQLite text of an expression piece (where, value list,
    // set list, sort). Empty input gives empty output.
    static std::string translate(const std::string &text);

    // A column list of a read: "*", "top N *", "a.col,b.col", expressions
    // with "as" names. The leading "top N" is taken out and returned as limit.
    // The items given a name with "as" are also kept one by one, translated,
    // under that name (lower case): a sort may name them.
    struct NamedField
    {
        std::string name;
        std::string sql;
    };
    struct Fields
    {
        std::string sql;
        std::optional<long long> limit;
        std::vector<NamedField> named;
    };
    static Fields translateFields(const std::string &text);

    // The named items of a column list that a translated sort names as a
    // plain word (not a table's column "x.name", not a function), as a
    // column list in the order of the fields; empty when the sort names none.
    static std::string fieldsNamedBy(const Fields &fields, const std::string &sort);

    // "table" or "table alias": both plain identifiers. Returns false when the
    // text is anything else.
    static bool parseTableName(const std::string &text, std::string &table, std::string &alias);

    // A plain list of column names ("name,namecode,useflag").
    static std::optional<std::vector<std::string>> parseColumnList(const std::string &text);

    // Splits a translated list on the commas outside parentheses.
    static std::vector<std::string> splitTopLevel(const std::string &text);

    // True for a plain identifier (letters, digits, underscore; not a digit first).
    static bool isIdentifier(const std::string &text);

    // An SQL string literal of a text: quotes doubled.
    static std::string quote(const std::string &text);
};

} // namespace server
