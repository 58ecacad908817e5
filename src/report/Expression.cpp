/*
 * Parses report formulas into ExprNode trees and computes their values. TextTemplate::parse cuts a
 * text at its square brackets and hands each bracketed piece to Expression::parse, where Lexer
 * supplies one token at a time and Parser builds the tree by recursive descent, loosest operators
 * first. EvaluateNode later walks that tree and asks an ExprContext for field, variable and
 * aggregate values, so one tree can be evaluated again as the data changes. Values travel as
 * QVariant, and the ValueTo functions settle how mixed types combine. A parse error yields a
 * message and an invalid result, while evaluation answers cases such as division by zero with an
 * invalid QVariant.
 */
#include "Expression.h"

#include "FunctionLibrary.h"
#include "ValueFormat.h"

#include <cmath>

namespace report {

namespace {

// For quoted tokens `text` holds the content with the quotes removed. `number` is set for Number
// tokens only and carries either a qlonglong or a double. `pos` counts from 0, so messages add 1.
struct Token {
    enum class Type { End, Number, String, Ident, QuotedName, Symbol };
    Type type = Type::End;
    QString text;
    QVariant number;
    int pos = 0;
};

// QChar::isLetter covers all Unicode letters, so Chinese names are identifiers without quoting.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // Reads one token at m_i and moves m_i past it. Returns false with *error set for an unclosed
    // quote or an unexpected character; `error` must not be null. At the end of the input it
    // returns End, and does so again on further calls.
    bool next(Token *t, QString *error)
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        t->pos = int(m_i);
        t->text.clear();
        if (m_i >= m_s.size()) {
            t->type = Token::Type::End;
            return true;
        }
        const QChar c = m_s.at(m_i);
        // A dot starts a number only when a digit follows, so ".5" is 0.5 while the dot in
        // Orders.Price stays a symbol.
        if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            qsizetype j = m_i;
            bool isFloat = false;
            while (j < m_s.size() && m_s.at(j).isDigit())
                ++j;
            if (j < m_s.size() && m_s.at(j) == u'.' && j + 1 < m_s.size() && m_s.at(j + 1).isDigit()) {
                isFloat = true;
                ++j;
                while (j < m_s.size() && m_s.at(j).isDigit())
                    ++j;
            }
            // The exponent is taken only if digits really follow: "2e3" is the double 2000, but
            // "2em" gives the number 2 and then the identifier "em".
            if (j < m_s.size() && (m_s.at(j) == u'e' || m_s.at(j) == u'E')) {
                qsizetype k = j + 1;
                if (k < m_s.size() && (m_s.at(k) == u'+' || m_s.at(k) == u'-'))
                    ++k;
                if (k < m_s.size() && m_s.at(k).isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < m_s.size() && m_s.at(j).isDigit())
                        ++j;
                }
            }
            t->text = m_s.mid(m_i, j - m_i);
            t->type = Token::Type::Number;
            bool ok = false;
            // Whole numbers stay qlonglong so that later arithmetic on them remains exact. Digits
            // that do not fit, such as a 20-digit number, leave `ok` false and become a double
            // below.
            if (!isFloat) {
                const qlonglong v = t->text.toLongLong(&ok);
                if (ok)
                    t->number = v;
            }
            if (!ok)
                t->number = t->text.toDouble();
            m_i = j;
            return true;
        }
        if (c == u'\'' || c == u'"') {
            // Pascal strings: a doubled quote stands for itself.
            QString out;
            qsizetype j = m_i + 1;
            for (;;) {
                if (j >= m_s.size()) {
                    *error = QStringLiteral("第 %1 个字符处的文本缺少结束引号").arg(m_i + 1);
                    return false;
                }
                // 'it''s' gives the text it's: the first quote of the pair sees a second one
                // behind it, adds one and skips both. The other kind of quote is ordinary content
                // here.
                if (m_s.at(j) == c) {
                    if (j + 1 < m_s.size() && m_s.at(j + 1) == c) {
                        out += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += m_s.at(j++);
            }
            // The two quote styles differ only in token type. Parser accepts both as a text
            // operand and both as a field name after a dot.
            t->type = c == u'"' ? Token::Type::QuotedName : Token::Type::String;
            t->text = out;
            m_i = j + 1;
            return true;
        }
        if (isIdentStart(c)) {
            qsizetype j = m_i + 1;
            while (j < m_s.size() && isIdentChar(m_s.at(j)))
                ++j;
            // One trailing # belongs to the name, which is how Page# and TotalPages# come through
            // as single tokens.
            if (j < m_s.size() && m_s.at(j) == u'#')
                ++j;
            t->type = Token::Type::Ident;
            t->text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return true;
        }
        // Must be tried before the single characters, or "<=" would come out as "<" and then "=".
        // A lone & or | matches neither list and is reported as an error.
        static const char *const twoChar[] = {"<>", "<=", ">=", "==", "!=", "&&", "||"};
        for (const char *op : twoChar) {
            if (m_s.mid(m_i, 2) == QLatin1String(op)) {
                t->type = Token::Type::Symbol;
                t->text = QLatin1String(op);
                m_i += 2;
                return true;
            }
        }
        if (QStringLiteral("+-*/=<>(),.!").contains(c)) {
            t->type = Token::Type::Symbol;
            t->text = c;
            ++m_i;
            return true;
        }
        *error = QStringLiteral("第 %1 个字符“%2”不能出现在表达式中").arg(m_i + 1).arg(c);
        return false;
    }

private:
    // Only a reference, so the parsed string has to outlive the lexer. Expression::parse keeps to
    // this because its Parser is a local that ends before the caller's text does.
    const QString &m_s;
    qsizetype m_i = 0;
};

// Names that may stand alone as an operand, matched without regard to case. True, False and Null
// are listed because parsePrimary checks this table before it turns them into literals. For a name
// added here the ExprContext must supply a value too, otherwise it evaluates to an invalid
// QVariant.
const char *const kVariables[] = {"Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#",
                                  "Date", "Time", "Now", "True", "False", "Null"};

bool isKnownVariable(const QString &name)
{
    for (const char *v : kVariables)
        if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// One method per precedence level, each calling the next tighter one: or/xor, and, not,
// comparison, + and -, * / div mod, sign, operand. A null result means failure, with the message
// already in *m_error. On success a parse method leaves m_tok on the first token after what it
// consumed.
class Parser
{
public:
    Parser(const QString &s, const FunctionLibrary &lib, QString *error) : m_lex(s), m_lib(lib), m_error(error) {}

    std::unique_ptr<ExprNode> parseAll()
    {
        // Loads the first token; the methods below expect m_tok to be filled already.
        if (!advance())
            return nullptr;
        auto n = parseOr();
        if (!n)
            return nullptr;
        // parseOr stops at the first token it cannot use, so leftovers must be rejected here. "1
        // 2" parses the 1 and then reports the 2 at character 3.
        if (m_tok.type != Token::Type::End) {
            fail(QStringLiteral("第 %1 个字符处多出“%2”").arg(m_tok.pos + 1).arg(m_tok.text));
            return nullptr;
        }
        return n;
    }

private:
    // Overwrites m_tok, with no way back. Callers therefore copy the operator or name they still
    // need before calling it.
    bool advance() { return m_lex.next(&m_tok, m_error); }
    // Keeps the first message, which lies closest to the cause, when callers further out also
    // report a failure.
    void fail(const QString &msg)
    {
        if (m_error && m_error->isEmpty())
            *m_error = msg;
    }
    bool isSymbol(const char *s) const
    {
        return m_tok.type == Token::Type::Symbol && m_tok.text == QLatin1String(s);
    }
    bool isWord(const char *w) const
    {
        return m_tok.type == Token::Type::Ident && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // EvaluateNode relies on this layout: the left operand in args[0], the right one in args[1].
    static std::unique_ptr<ExprNode> binary(ExprNode::Op op, std::unique_ptr<ExprNode> a, std::unique_ptr<ExprNode> b)
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    // Templates come from other clients through the server: a deeply nested
    // expression must fail cleanly, not exhaust the stack.
    static constexpr int kMaxDepth = 300; // about a hundred levels of parentheses
    // Counts down again on every return path, so only nesting adds up and neighbouring operands do
    // not. One level of parentheses passes parseOr, parseNot and parseUnary and so costs three;
    // the outermost expression costs three as well, which leaves room for 99 nested pairs within
    // 300.
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser) { ++p.m_depth; }
        ~DepthGuard() { --p.m_depth; }
    };

    std::unique_ptr<ExprNode> parseOr()
    {
        DepthGuard guard(*this);
        if (m_depth > kMaxDepth) {
            fail(QStringLiteral("表达式嵌套过深"));
            return nullptr;
        }
        auto left = parseAnd();
        // Or and xor share one level and group from the left: "a or b xor c" is (a or b) xor c.
        // Looping instead of recursing gives that grouping.
        while (left && (isWord("or") || isWord("xor") || isSymbol("||"))) {
            // Taken before advance(), which replaces the operator token.
            const auto op = isWord("xor") ? ExprNode::Op::Xor : ExprNode::Op::Or;
            if (!advance())
                return nullptr;
            auto right = parseAnd();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (left && (isWord("and") || isSymbol("&&"))) {
            if (!advance())
                return nullptr;
            auto right = parseNot();
            if (!right)
                return nullptr;
            left = binary(ExprNode::Op::And, std::move(left), std::move(right));
        }
        return left;
    }

    // Binds looser than comparison, so "not a = b" means not (a = b). It calls itself for "not not
    // a", and each repetition counts towards the depth limit.
    std::unique_ptr<ExprNode> parseNot()
    {
        DepthGuard guard(*this);
        if (m_depth > kMaxDepth) {
            fail(QStringLiteral("表达式嵌套过深"));
            return nullptr;
        }
        if (isWord("not") || isSymbol("!")) {
            if (!advance())
                return nullptr;
            auto operand = parseNot();
            if (!operand)
                return nullptr;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Kind::Unary;
            n->op = ExprNode::Op::Not;
            n->args.push_back(std::move(operand));
            return n;
        }
        return parseCompare();
    }

    // Takes at most one comparison, so in "1 < 2 < 3" the second < is left over and parseAll
    // rejects it. Comparisons bind tighter than and/or, unlike in Pascal: "a = 1 and b = 2" needs
    // no parentheses.
    std::unique_ptr<ExprNode> parseCompare()
    {
        auto left = parseAdd();
        if (!left)
            return nullptr;
        struct {
            const char *sym;
            ExprNode::Op op;
        } static const ops[] = {{"=", ExprNode::Op::Eq},  {"==", ExprNode::Op::Eq}, {"<>", ExprNode::Op::Ne},
                                {"!=", ExprNode::Op::Ne}, {"<", ExprNode::Op::Lt},  {"<=", ExprNode::Op::Le},
                                {">", ExprNode::Op::Gt},  {">=", ExprNode::Op::Ge}};
        for (const auto &o : ops) {
            if (isSymbol(o.sym)) {
                if (!advance())
                    return nullptr;
                auto right = parseAdd();
                if (!right)
                    return nullptr;
                return binary(o.op, std::move(left), std::move(right));
            }
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseAdd()
    {
        auto left = parseMul();
        // Grouping from the left matters for subtraction: 10 - 4 - 3 becomes (10 - 4) - 3 = 3.
        while (left && (isSymbol("+") || isSymbol("-"))) {
            const auto op = isSymbol("+") ? ExprNode::Op::Add : ExprNode::Op::Sub;
            if (!advance())
                return nullptr;
            auto right = parseMul();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseMul()
    {
        auto left = parseUnary();
        // div and mod arrive as identifiers rather than symbols, hence isWord. They rank equally
        // with * and /.
        while (left && (isSymbol("*") || isSymbol("/") || isWord("div") || isWord("mod"))) {
            ExprNode::Op op = ExprNode::Op::Mul;
            if (isSymbol("/"))
                op = ExprNode::Op::Div;
            else if (isWord("div"))
                op = ExprNode::Op::IntDiv;
            else if (isWord("mod"))
                op = ExprNode::Op::Mod;
            if (!advance())
                return nullptr;
            auto right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }

    // The sign binds tighter than multiplication, so -2 * 3 is (-2) * 3. A leading plus adds no
    // node and hands back its operand unchanged, which leaves a text a text.
    std::unique_ptr<ExprNode> parseUnary()
    {
        DepthGuard guard(*this);
        if (m_depth > kMaxDepth) {
            fail(QStringLiteral("表达式嵌套过深"));
            return nullptr;
        }
        if (isSymbol("-") || isSymbol("+")) {
            const bool neg = isSymbol("-");
            if (!advance())
                return nullptr;
            auto operand = parseUnary();
            if (!operand || !neg)
                return operand;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Kind::Unary;
            n->op = ExprNode::Op::Neg;
            n->args.push_back(std::move(operand));
            return n;
        }
        return parsePrimary();
    }

    // Builds the Field node from names alone. Whether the data set or field exists is not checked
    // here; the ExprContext finds out during evaluation.
    std::unique_ptr<ExprNode> parseFieldAfterDataSet(const QString &dataSet)
    {
        // Current token is the dot.
        if (!advance())
            return nullptr;
        if (m_tok.type != Token::Type::QuotedName && m_tok.type != Token::Type::Ident
            && m_tok.type != Token::Type::String) {
            fail(QStringLiteral("“%1.”之后应为字段名").arg(dataSet));
            return nullptr;
        }
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Field;
        n->name = dataSet;
        n->field = m_tok.text;
        if (!advance())
            return nullptr;
        return n;
    }

    std::unique_ptr<ExprNode> parsePrimary()
    {
        auto n = std::make_unique<ExprNode>();
        switch (m_tok.type) {
        case Token::Type::Number:
            n->kind = ExprNode::Kind::Literal;
            n->value = m_tok.number;
            return advance() ? std::move(n) : nullptr;
        // A quoted token in operand position is plain text in either quote style. It names a field
        // only directly after a dot.
        case Token::Type::String:
        case Token::Type::QuotedName:
            n->kind = ExprNode::Kind::Literal;
            n->value = m_tok.text;
            return advance() ? std::move(n) : nullptr;
        case Token::Type::Ident: {
            // The token after the name decides its meaning: a dot makes it a data set, an opening
            // parenthesis a function, anything else a variable or constant. The copy is needed
            // because advance() replaces m_tok.
            const QString name = m_tok.text;
            if (!advance())
                return nullptr;
            if (isSymbol("."))
                return parseFieldAfterDataSet(name);
            if (isSymbol("("))
                return parseCall(name);
            // Unknown names are refused while parsing, except inside the arguments of an
            // aggregate. There they become Variable nodes that keep the name as written.
            if (!isKnownVariable(name) && !m_bareNames) {
                fail(QStringLiteral("未知的变量“%1”").arg(name));
                return nullptr;
            }
            if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                n->kind = ExprNode::Kind::Literal;
                n->value = name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
                return n;
            }
            // The literal keeps its default invalid QVariant, which counts as 0 in arithmetic, as
            // false in conditions and as empty text.
            if (name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
                n->kind = ExprNode::Kind::Literal;
                return n;
            }
            n->kind = ExprNode::Kind::Variable;
            n->name = name;
            return n;
        }
        case Token::Type::Symbol:
            if (isSymbol("(")) {
                if (!advance())
                    return nullptr;
                auto inner = parseOr();
                if (!inner)
                    return nullptr;
                if (!isSymbol(")")) {
                    fail(QStringLiteral("缺少“)”"));
                    return nullptr;
                }
                return advance() ? std::move(inner) : nullptr;
            }
            // No clash with less-than: parseCompare consumes that one after a left operand, so a <
            // seen here opens a bracketed field or variable. Both meanings can meet, as in "1 <
            // <Orders.Qty>".
            if (isSymbol("<")) {
                // <frxDBDataset1."单据编号">, the bracketed field form.
                if (!advance())
                    return nullptr;
                if (m_tok.type != Token::Type::Ident) {
                    fail(QStringLiteral("“<”之后应为数据集名称"));
                    return nullptr;
                }
                const QString ds = m_tok.text;
                if (!advance())
                    return nullptr;
                std::unique_ptr<ExprNode> f;
                if (isSymbol("."))
                    f = parseFieldAfterDataSet(ds);
                else if (isKnownVariable(ds)) {
                    f = std::make_unique<ExprNode>();
                    f->kind = ExprNode::Kind::Variable;
                    f->name = ds;
                } else {
                    fail(QStringLiteral("“<%1”之后应为“.字段名”").arg(ds));
                    return nullptr;
                }
                if (!f)
                    return nullptr;
                if (!isSymbol(">")) {
                    fail(QStringLiteral("缺少“>”"));
                    return nullptr;
                }
                return advance() ? std::move(f) : nullptr;
            }
            fail(QStringLiteral("第 %1 个字符处不应出现“%2”").arg(m_tok.pos + 1).arg(m_tok.text));
            return nullptr;
        case Token::Type::End:
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        }
        return nullptr;
    }

    // Entered with m_tok on the opening parenthesis. The function is looked up now and stored in
    // the node, so evaluation needs no library and the shared pointer keeps the entry alive.
    std::unique_ptr<ExprNode> parseCall(const QString &name)
    {
        auto fn = m_lib.find(name);
        if (!fn) {
            fail(QStringLiteral("未知的函数“%1”").arg(name));
            return nullptr;
        }
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Kind::Call;
        // Takes the library's spelling rather than the one typed.
        n->name = fn->name;
        n->function = fn;
        if (!advance()) // (
            return nullptr;
        // Set anew for each call and restored afterwards. Within Sum(Abs(x), Band1) the name Band1
        // is accepted, but x is not, because Abs, if it is no aggregate, switches bare names off
        // for its own arguments.
        const bool savedBare = m_bareNames;
        m_bareNames = fn->aggregate; // Sum(expr, MasterData1): band names are bare words
        // Skipped for an empty list such as Now2(). After a comma another argument is required, so
        // "F(1,)" fails in parsePrimary on the closing parenthesis.
        if (!isSymbol(")")) {
            for (;;) {
                auto a = parseOr();
                if (!a) {
                    m_bareNames = savedBare;
                    return nullptr;
                }
                n->args.push_back(std::move(a));
                if (isSymbol(",")) {
                    if (!advance())
                        return nullptr;
                    continue;
                }
                break;
            }
        }
        m_bareNames = savedBare;
        if (!isSymbol(")")) {
            fail(QStringLiteral("函数“%1”缺少“)”").arg(name));
            return nullptr;
        }
        const int count = int(n->args.size());
        // Evaluation reads arguments by index without checking again, so this is the place that
        // guarantees their number. The library entry for IIF must demand three.
        if (count < fn->minArgs || count > fn->maxArgs) {
            fail(QStringLiteral("函数“%1”的参数个数不对（%2）").arg(fn->name, fn->declaration));
            return nullptr;
        }
        return advance() ? std::move(n) : nullptr;
    }

    Lexer m_lex;
    const FunctionLibrary &m_lib;
    QString *m_error;
    Token m_tok;
    bool m_bareNames = false;
    int m_depth = 0;
};

// Types whose arithmetic stays in qlonglong. It matches ValueIsNumber without Double and Float.
bool isIntegral(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray;
}

bool isDateLike(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

// Returns a negative, zero or positive value; callers may test only the sign, since the text
// comparison is not limited to -1 and 1. The order of the cases matters: a date on either side
// wins, then numbers, then a number against a numeric text, and finally text, where upper and
// lower case differ.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = ValueToDateTime(a), y = ValueToDateTime(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // An invalid value counts as 0 against a number, so Null = 0 holds. Against a text it falls
    // through to the last line as empty text, so Null = '' holds too.
    if ((ValueIsNumber(a) || !a.isValid()) && (ValueIsNumber(b) || !b.isValid())) {
        const double x = ValueToNumber(a), y = ValueToNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ValueIsNumber(a) != ValueIsNumber(b)) {
        // A number compared with a text: compare as numbers when the text is one.
        bool ok = false;
        // Picks the operand that is not a number. 12 = '12.0' compares 12 with 12 and is true; 12
        // = 'abc' compares the texts "12" and "abc".
        const QVariant &t = ValueIsNumber(a) ? b : a;
        ValueToText(t).trimmed().toDouble(&ok);
        if (ok) {
            const double x = ValueToNumber(a), y = ValueToNumber(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    return ValueToText(a).compare(ValueToText(b));
}

} // namespace

// Gives 0 for anything that cannot be read as a number, so callers cannot tell a failure from a
// real zero. Commas in texts are dropped as thousands separators: "1,234.5" becomes 1234.5.
double ValueToNumber(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isText(v)) {
        QString s = v.toString().trimmed();
        s.remove(u',');
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d : 0;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Goes by the stored type, not the content: the text "12" is no number here, and neither is a
// Bool.
bool ValueIsNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

// Texts are true unless blank, "0" or "false" in any case. The test is on the characters, so the
// text "0.0" is true while the number 0.0 is false.
bool ValueToBool(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (ValueIsNumber(v))
        return ValueToNumber(v) != 0;
    const QString s = v.toString().trimmed();
    return !(s.isEmpty() || s == u"0" || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

QString GeneralNumberText(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return QString();
    // Also catches negative zero, which arises from negating an empty value, and prints it without
    // a sign.
    if (d == 0)
        return QStringLiteral("0");
    // Fifteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3. From 1e15 upwards this format
    // switches to an exponent.
    return QString::number(d, 'g', 15);
}

// The text form used for concatenation and text comparison. Doubles go through GeneralNumberText,
// while integers and texts use QVariant's own conversion.
QString ValueToText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return GeneralNumberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FormatDateTime(QString(), ValueToDateTime(v));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return v.toString();
    }
}

// Computes a node from the values of its children. It trusts the shape Parser gave the tree: one
// argument for Unary, two for Binary and a set `function` for Call.
QVariant EvaluateNode(const ExprNode &n, ExprContext &ctx)
{
    using Op = ExprNode::Op;
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        return n.value;
    case ExprNode::Kind::Field:
        return ctx.fieldValue(n);
    case ExprNode::Kind::Variable: {
        QVariant v;
        if (ctx.variableValue(n.name, &v))
            return v;
        return QVariant();
    }
    case ExprNode::Kind::Unary: {
        const QVariant a = EvaluateNode(*n.args[0], ctx);
        if (n.op == Op::Not)
            return !ValueToBool(a);
        // An integer stays an integer; anything else goes through double, so -'5' gives the double
        // -5.
        if (isIntegral(a))
            return -a.toLongLong();
        return -ValueToNumber(a);
    }
    case ExprNode::Kind::Binary: {
        // And and Or are handled before both operands are computed, so the right side is skipped
        // when the left one decides. The result is a Bool, not one of the operands.
        if (n.op == Op::And) {
            return ValueToBool(EvaluateNode(*n.args[0], ctx)) && ValueToBool(EvaluateNode(*n.args[1], ctx));
        }
        if (n.op == Op::Or) {
            return ValueToBool(EvaluateNode(*n.args[0], ctx)) || ValueToBool(EvaluateNode(*n.args[1], ctx));
        }
        const QVariant a = EvaluateNode(*n.args[0], ctx);
        const QVariant b = EvaluateNode(*n.args[1], ctx);
        switch (n.op) {
        case Op::Xor: return ValueToBool(a) != ValueToBool(b);
        case Op::Add:
            // A text on either side turns + into joining: '2' + 3 is "23", whereas '2' * 3 is 6.
            // Null + 'a' is "a", because an empty value adds no characters.
            if (isText(a) || isText(b))
                return QString(ValueToText(a) + ValueToText(b));
            if (isIntegral(a) && isIntegral(b))
                return a.toLongLong() + b.toLongLong();
            return ValueToNumber(a) + ValueToNumber(b);
        case Op::Sub:
            if (isIntegral(a) && isIntegral(b))
                return a.toLongLong() - b.toLongLong();
            return ValueToNumber(a) - ValueToNumber(b);
        case Op::Mul:
            if (isIntegral(a) && isIntegral(b))
                return a.toLongLong() * b.toLongLong();
            return ValueToNumber(a) * ValueToNumber(b);
        // Works in double even for two integers: 7 / 2 is 3.5, and 6 / 2 is a double that prints
        // as 3.
        case Op::Div: {
            const double d = ValueToNumber(b);
            if (d == 0)
                return QVariant(); // prints empty rather than "inf"
            return ValueToNumber(a) / d;
        }
        case Op::IntDiv:
        case Op::Mod: {
            // Both operands lose their fraction first, so 7.9 div 2 is 7 / 2 = 3. The remainder
            // takes the sign of the left operand: -7 mod 2 is -1.
            const qlonglong x = qlonglong(std::trunc(ValueToNumber(a)));
            const qlonglong y = qlonglong(std::trunc(ValueToNumber(b)));
            // Tested after truncation, because "5 div 0.5" also ends up with a divisor of 0, and
            // integer division by zero is undefined in C++.
            if (y == 0)
                return QVariant();
            return n.op == Op::IntDiv ? x / y : x % y;
        }
        case Op::Eq: return compareValues(a, b) == 0;
        case Op::Ne: return compareValues(a, b) != 0;
        case Op::Lt: return compareValues(a, b) < 0;
        case Op::Le: return compareValues(a, b) <= 0;
        case Op::Gt: return compareValues(a, b) > 0;
        case Op::Ge: return compareValues(a, b) >= 0;
        default: return QVariant();
        }
    }
    case ExprNode::Kind::Call: {
        // Comes before any argument is evaluated: the context supplies the accumulated value, and
        // the arguments make sense only for single rows.
        if (n.function->aggregate)
            return ctx.aggregateValue(n);
        if (n.name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0) {
            // Only the chosen branch is evaluated.
            return ValueToBool(EvaluateNode(*n.args[0], ctx)) ? EvaluateNode(*n.args[1], ctx)
                                                               : EvaluateNode(*n.args[2], ctx);
        }
        QVariantList args;
        args.reserve(qsizetype(n.args.size()));
        for (const auto &a : n.args)
            args.append(EvaluateNode(*a, ctx));
        // A library entry without a callable gives an invalid QVariant instead of invoking an
        // empty function.
        return n.function->call ? n.function->call(args) : QVariant();
    }
    }
    return QVariant();
}

// The source text is kept even when parsing fails, but isValid() is then false. A caller's error
// string is cleared first, so it is empty after success.
Expression Expression::parse(const QString &text, const FunctionLibrary &functions, QString *error)
{
    QString localError;
    // Lexer writes through this pointer without a null check, so a local string stands in when the
    // caller passes none.
    QString *err = error ? error : &localError;
    err->clear();
    Parser p(text, functions, err);
    Expression e;
    e.m_source = text;
    auto root = p.parseAll();
    // Ownership becomes shared: copies of an Expression point to the same tree, and a change made
    // through root() shows in all of them.
    if (root)
        e.m_root = std::shared_ptr<ExprNode>(std::move(root));
    else if (err->isEmpty())
        *err = QStringLiteral("表达式无效");
    return e;
}

QVariant Expression::evaluate(ExprContext &context) const
{
    return m_root ? EvaluateNode(*m_root, context) : QVariant();
}

// Splits a text into parts in order. "No. [Page] of" has its brackets at 4 and 9, so mid(5, 4)
// yields "Page", with "No. " and " of" as literals around it. The first bad expression makes the
// whole result empty, and this includes an empty "[]". *error is written only on failure, so the
// caller should pass in an empty string.
TextTemplate TextTemplate::parse(const QString &text, const FunctionLibrary &functions, QString *error)
{
    TextTemplate t;
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching ']', skipping quoted texts and nested brackets.
        qsizetype j = i + 1;
        int depth = 1;
        QChar quote;
        while (j < n) {
            const QChar d = text.at(j);
            // Inside quotes brackets do not count, so [IIF(Page = 1, ']', '')] ends at the last
            // bracket. A doubled quote closes and reopens at once, which leaves the state right.
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"') {
                quote = d;
            } else if (d == u'[') {
                ++depth;
            } else if (d == u']') {
                if (--depth == 0)
                    break;
            }
            ++j;
        }
        // An unclosed quote inside the brackets also runs to the end and lands here, so such a
        // text is printed as it stands without an error.
        if (j >= n) {
            // No closing bracket: the rest is plain text.
            literal += text.mid(i);
            break;
        }
        const QString source = text.mid(i + 1, j - i - 1);
        QString err;
        Expression e = Expression::parse(source, functions, &err);
        if (!e.isValid()) {
            if (error)
                *error = QStringLiteral("表达式 [%1] 有误：%2").arg(source, err);
            return TextTemplate();
        }
        // Empty literals are left out. isSingleExpression depends on this: "[Page]" must give
        // exactly one part.
        if (!literal.isEmpty()) {
            t.m_parts.push_back(Part{literal, Expression()});
            literal.clear();
        }
        t.m_parts.push_back(Part{QString(), e});
        t.m_hasExpressions = true;
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_parts.push_back(Part{literal, Expression()});
    return t;
}

} // namespace report
