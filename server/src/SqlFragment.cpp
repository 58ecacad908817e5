/*
 * Reads pieces of SQL written in another dialect and writes them back as SQLite text. Text to be
 * translated first becomes tokens, and whatever the tokenizer does not know is refused by throwing
 * MethodError, so the renderer works on a small, known set of forms. Field lists are also cut into
 * their named items, which a sort expression can later be matched against. The column-list and
 * splitting helpers work on the raw characters instead and do not throw a refusal.
 */
#include "SqlFragment.h"
#include "AsciiText.h"

#include "MethodError.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace server {

namespace {

// The parameter is unsigned because isalpha and isalnum are undefined for negative char values.
bool isIdentStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool isIdentChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Does not return, which is why the callers have no return or break after it.
[[noreturn]] void refuse(const std::string &why)
{
    throw MethodError("SQL条件不合法：" + why);
}

bool isOp(const SqlToken &t, const char *text) { return t.kind == SqlToken::Operator && t.text == text; }
// The text must be given in lower case, as tokenize folds identifiers.
bool isIdent(const SqlToken &t, const char *text) { return t.kind == SqlToken::Identifier && t.text == text; }

// Writes the tokens back as SQLite text, rewriting the dialect's forms.
std::string render(const std::vector<SqlToken> &tokens, size_t from = 0, size_t to = std::string::npos)
{
    std::string out;
    // Puts a blank before a piece unless it is glued or follows "(" or ".": the tokens of "f(x,1)"
    // come out as "f (x, 1)". The blank matters between two minus signs: "- -" stays two
    // operators, where "--" would start a comment.
    auto emit = [&out](const std::string &piece, bool glue = false) {
        if (!glue && !out.empty() && out.back() != '(' && out.back() != '.')
            out += ' ';
        out += piece;
    };
    // Clamps the default npos to the end of the tokens.
    to = std::min(to, tokens.size());
    for (size_t i = from; i < to; ++i) {
        const SqlToken &t = tokens[i];
        switch (t.kind) {
        case SqlToken::String:
            emit(SqlFragment::quote(t.text));
            break;
        case SqlToken::Number:
            emit(t.text);
            break;
        case SqlToken::Operator:
            if (t.text == "." || t.text == ")" || t.text == ",")
                emit(t.text, true);
            else
                emit(t.text);
            break;
        case SqlToken::Identifier: {
            // Looks ahead to the end of tokens, not to the bound. This holds because
            // translateFields cuts at commas outside parentheses, so a call is not split. A name
            // without "(" is no call, so a column called len keeps its name.
            const bool call = i + 1 < tokens.size() && isOp(tokens[i + 1], "(");
            if (call && (t.text == "datediff" || t.text == "dateadd") && i + 3 < tokens.size() &&
                tokens[i + 2].kind == SqlToken::Identifier && isOp(tokens[i + 3], ",")) {
                // datediff(month, a, b): the unit is a bare word in the dialect.
                emit(t.text + "(" + SqlFragment::quote(tokens[i + 2].text) + ",");
                // Stops on the comma, which is already written, and the loop steps past it. The
                // rest follows as ordinary tokens: datediff(month, a, b) becomes datediff('month',
                // a, b).
                i += 3;
            } else if (call && t.text == "convert" && i + 3 < tokens.size() &&
                       tokens[i + 2].kind == SqlToken::Identifier) {
                // convert(nvarchar(20), x, 23): the type with its optional length.
                std::string length = "0";
                // j looks for the comma after the type. In convert(nvarchar(20), x, 23) it skips
                // "(20)" and the call becomes convert_sql('nvarchar',20, x, 23); convert(int, x)
                // keeps length 0. A type with two numbers, such as decimal(10,2), does not fit the
                // pattern and is refused.
                size_t j = i + 3;
                if (isOp(tokens[j], "(") && j + 2 < tokens.size() && tokens[j + 1].kind == SqlToken::Number &&
                    isOp(tokens[j + 2], ")")) {
                    length = tokens[j + 1].text;
                    j += 3;
                }
                if (j >= tokens.size() || !isOp(tokens[j], ","))
                    refuse("convert");
                emit("convert_sql(" + SqlFragment::quote(tokens[i + 2].text) + "," + length + ",");
                i = j;
            } else if (call && t.text == "isnull") {
                emit("ifnull");
            } else if (call && t.text == "len") {
                emit("length");
            } else {
                emit(t.text);
            }
            break;
        }
        }
    }
    return out;
}

} // namespace

// Cuts the text into tokens or refuses the whole of it. Strings are kept without their quotes and
// with '' reduced to one apostrophe, identifiers are folded to lower case, and numbers keep their
// spelling. Empty or blank text gives no tokens, which is no error.
std::vector<SqlToken> SqlFragment::tokenize(const std::string &text)
{
    std::vector<SqlToken> tokens;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        // N'...' is the dialect's Unicode literal: the same text here.
        if ((c == 'N' || c == 'n') && i + 1 < n && text[i + 1] == '\'' &&
            (i == 0 || !isIdentChar(static_cast<unsigned char>(text[i - 1])))) {
            // Skips just the N; the next round reads the quote as an ordinary string.
            ++i;
            continue;
        }
        if (c == '\'') {
            std::string value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '\'') {
                    // A doubled apostrophe is one character of the text: 'it''s' holds it's. It
                    // has to be tested before the closing quote, or the string would end too
                    // early.
                    if (i + 1 < n && text[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (text[i] == '\0')
                    refuse("字符串中含有空字符");
                value += text[i++];
            }
            if (!closed)
                refuse("字符串未结束");
            tokens.push_back({SqlToken::String, value});
            continue;
        }
        if (isIdentStart(c)) {
            size_t j = i;
            while (j < n && isIdentChar(static_cast<unsigned char>(text[j])))
                ++j;
            tokens.push_back({SqlToken::Identifier, lower(text.substr(i, j - i))});
            i = j;
            continue;
        }
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            bool dot = false;
            while (j < n && (std::isdigit(static_cast<unsigned char>(text[j])) || (text[j] == '.' && !dot))) {
                dot = dot || text[j] == '.';
                ++j;
            }
            // Refuses "12abc" instead of cutting it into a number and a name. Exponents and
            // hexadecimal go the same way, so 1e5 and 0x10 are not accepted.
            if (j < n && isIdentStart(static_cast<unsigned char>(text[j])))
                refuse("数字格式错误");
            tokens.push_back({SqlToken::Number, text.substr(i, j - i)});
            i = j;
            continue;
        }
        // Two-character operators first.
        if (i + 1 < n) {
            // Looked at before the single characters, or "<=" would become two operators and "--"
            // two minus signs. "!=" is stored as "<>", so later code meets one spelling.
            const std::string two = text.substr(i, 2);
            if (two == "--" || two == "/*")
                refuse("不允许注释");
            if (two == "<>" || two == "!=" || two == "<=" || two == ">=") {
                tokens.push_back({SqlToken::Operator, two == "!=" ? "<>" : two});
                i += 2;
                continue;
            }
        }
        switch (c) {
        case '=':
        case '<':
        case '>':
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '(':
        case ')':
        case ',':
        case '.':
            tokens.push_back({SqlToken::Operator, std::string(1, static_cast<char>(c))});
            ++i;
            continue;
        // Refused even at the very end of the text; inside a string it is ordinary text.
        case ';':
            refuse("只允许一条语句");
        default:
            refuse(std::string("不允许的字符"));
        }
    }
    // Parentheses must balance, so that a piece cannot close the statement's own.
    int depth = 0;
    for (const SqlToken &t : tokens) {
        if (isOp(t, "("))
            ++depth;
        else if (isOp(t, ")") && --depth < 0)
            refuse("括号不匹配");
    }
    if (depth != 0)
        refuse("括号不匹配");
    return tokens;
}

std::string SqlFragment::translate(const std::string &text)
{
    return render(tokenize(text));
}

namespace {
// The row count of "top N": a whole number that fits, else the piece is refused.
long long topCount(const std::string &digits)
{
    long long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The token may hold a dot, and "2.5" leaves ".5" unread, so it is refused, as is a count too
    // large for long long.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0)
        refuse("top " + digits);
    return n;
}
} // namespace

// Splits a field list into a row limit, the SQLite text and the items that have a name. For "top
// 10 a, b as c" the limit is 10, the text is "a, b as c", and the one named item is c with "b as
// c". Both "top 10" and "top (10)" are understood; a top without a plain number is refused.
SqlFragment::Fields SqlFragment::translateFields(const std::string &text)
{
    std::vector<SqlToken> tokens = tokenize(text);
    Fields fields;
    size_t from = 0;
    if (!tokens.empty() && isIdent(tokens[0], "top")) {
        if (tokens.size() >= 2 && tokens[1].kind == SqlToken::Number) {
            fields.limit = topCount(tokens[1].text);
            from = 2;
        } else if (tokens.size() >= 4 && isOp(tokens[1], "(") && tokens[2].kind == SqlToken::Number &&
                   isOp(tokens[3], ")")) {
            fields.limit = topCount(tokens[2].text);
            from = 4;
        } else {
            refuse("top");
        }
    }
    fields.sql = render(tokens, from);
    // Nothing left, as in an empty text or a bare "top 5", means all columns.
    if (fields.sql.empty())
        fields.sql = "*";
    // The items "expression as name", each without the list's leading
    // distinct or all, which belongs to the list and not to its first item.
    if (from < tokens.size() && (isIdent(tokens[from], "distinct") || isIdent(tokens[from], "all")))
        ++from;
    int depth = 0;
    // Runs one step past the last token, so that the end closes the last item as a comma would.
    // Commas inside parentheses do not count: "isnull(a, 0) as b" is one item.
    for (size_t i = from; i <= tokens.size(); ++i) {
        if (i < tokens.size()) {
            if (isOp(tokens[i], "("))
                ++depth;
            else if (isOp(tokens[i], ")"))
                --depth;
            if (depth != 0 || !isOp(tokens[i], ","))
                continue;
        }
        // tokens[from, i) is one item.
        if (i >= from + 3 && isIdent(tokens[i - 2], "as") &&
            (tokens[i - 1].kind == SqlToken::Identifier || tokens[i - 1].kind == SqlToken::String))
            fields.named.push_back({lower(tokens[i - 1].text), render(tokens, from, i)});
        from = i + 1;
    }
    return fields;
}

// Returns the named items that a sort expression refers to, in the order of the field list and
// joined by commas. With "sum(x) as total, y as z" and the sort "total desc" the result is "sum
// (x) as total". The result is empty when no name is used.
std::string SqlFragment::fieldsNamedBy(const Fields &fields, const std::string &sort)
{
    if (fields.named.empty())
        return {};
    const std::vector<SqlToken> tokens = tokenize(sort);
    auto named = [&tokens](const std::string &name) {
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind != SqlToken::Identifier || tokens[i].text != name)
                continue;
            // The name must stand alone: in t.total it is a column of t, in total.x a qualifier,
            // and in total(x) a function, and none of these means the item.
            const bool qualified = i > 0 && isOp(tokens[i - 1], ".");
            const bool qualifier = i + 1 < tokens.size() && isOp(tokens[i + 1], ".");
            const bool call = i + 1 < tokens.size() && isOp(tokens[i + 1], "(");
            if (!qualified && !qualifier && !call)
                return true;
        }
        return false;
    };
    std::string out;
    for (const NamedField &field : fields.named)
        if (named(field.name))
            out += (out.empty() ? "" : ", ") + field.sql;
    return out;
}

// Accepts a table name with an optional alias: "Orders o" gives orders and o. "orders as o" and
// "dbo.orders" have three tokens and are turned down. The outputs are set on success alone, and a
// refusal by tokenize becomes false here.
bool SqlFragment::parseTableName(const std::string &text, std::string &table, std::string &alias)
{
    std::vector<SqlToken> tokens;
    try {
        tokens = tokenize(text);
    } catch (const MethodError &) {
        return false;
    }
    if (tokens.empty() || tokens.size() > 2)
        return false;
    for (const SqlToken &t : tokens)
        if (t.kind != SqlToken::Identifier)
            return false;
    table = tokens[0].text;
    alias = tokens.size() == 2 ? tokens[1].text : std::string();
    return true;
}

std::optional<std::vector<std::string>> SqlFragment::parseColumnList(const std::string &text)
{
    std::vector<std::string> out;
    std::string current;
    auto flush = [&]() -> bool {
        const auto b = current.find_first_not_of(" \t\r\n");
        const auto e = current.find_last_not_of(" \t\r\n");
        const std::string name = b == std::string::npos ? std::string() : lower(current.substr(b, e - b + 1));
        current.clear();
        // An empty name is no identifier, so "a,,b", "a," and an empty text make the whole list
        // fail.
        if (!isIdentifier(name))
            return false;
        out.push_back(name);
        return true;
    };
    for (char c : text) {
        if (c == ',') {
            if (!flush())
                return std::nullopt;
        } else {
            current += c;
        }
    }
    if (!flush())
        return std::nullopt;
    return out;
}

// Cuts at commas outside strings and parentheses and keeps the pieces as written, blanks included:
// "a, f(b, c)" gives "a" and " f(b, c)". Nothing is checked or translated here.
std::vector<std::string> SqlFragment::splitTopLevel(const std::string &text)
{
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            current += c;
            if (c == '\'') {
                // Takes both apostrophes of a doubled one at once, so that the string stays open
                // and a comma after them does not split.
                if (i + 1 < text.size() && text[i + 1] == '\'')
                    current += text[++i];
                else
                    inString = false;
            }
            continue;
        }
        if (c == '\'')
            inString = true;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // A trailing comma leaves an empty last part, so "a," gives two parts, while an empty text
    // gives none.
    if (!current.empty() || !parts.empty())
        parts.push_back(current);
    return parts;
}

// Accepts one plain name without dots or quotes, so "a.b" is false.
bool SqlFragment::isIdentifier(const std::string &text)
{
    if (text.empty() || !isIdentStart(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return isIdentChar(c); });
}

// The reverse of reading a string in tokenize: apostrophes are doubled again, so the text cannot
// end its own literal.
std::string SqlFragment::quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

} // namespace server
