#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace report {

class FunctionLibrary;
struct FunctionInfo;

// A parsed expression of a template text: literals, fields of the data sets
// (frxDBDataset1."单据编号"), variables, operators and function calls. There is
// nothing in it that reaches outside the report: no files, processes or network.
struct ExprNode {
    enum class Kind { Literal, Field, Variable, Unary, Binary, Call };
    enum class Op { None, Neg, Not, Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Xor };

    Kind kind = Kind::Literal;
    Op op = Op::None;
    QVariant value;   // literal
    QString name;     // data set, variable or function name
    QString field;    // field name
    std::shared_ptr<const FunctionInfo> function; // resolved at parse time
    int aggregateId = -1;                   // Sum/Count/...: set by the layout
    std::vector<std::unique_ptr<ExprNode>> args;
};

// What an expression can see while it is evaluated.
class ExprContext
{
public:
    virtual ~ExprContext() = default;
    // A Field node: its data set in `name`, the field in `field`.
    virtual QVariant fieldValue(const ExprNode &fieldNode) = 0;
    // Page, TotalPages, Line, Date, Time, Now; false when the name is unknown.
    virtual bool variableValue(const QString &name, QVariant *value) = 0;
    // The running value of an aggregate call (Sum, Count, ...).
    virtual QVariant aggregateValue(const ExprNode &call) = 0;
};

class Expression
{
public:
    Expression() = default;
    // Parses `text`; unknown functions and wrong argument counts are errors.
    static Expression parse(const QString &text, const FunctionLibrary &functions, QString *error);

    bool isValid() const { return m_root != nullptr; }
    QVariant evaluate(ExprContext &context) const;
    ExprNode *root() const { return m_root.get(); }
    const QString &source() const { return m_source; }

    // Every node in the tree, depth first.
    template <typename F>
    void visit(F f) const
    {
        if (m_root)
            visitNode(m_root.get(), f);
    }

private:
    template <typename F>
    static void visitNode(ExprNode *n, F &f)
    {
        f(*n);
        for (auto &a : n->args)
            visitNode(a.get(), f);
    }

    std::shared_ptr<ExprNode> m_root;
    QString m_source;
};

// Evaluates one node (used by the layout for aggregate arguments).
QVariant EvaluateNode(const ExprNode &node, ExprContext &context);

// A text with [expressions] in it, split into literal and expression parts.
class TextTemplate
{
public:
    struct Part {
        QString literal;
        Expression expr; // valid for an expression part
    };

    static TextTemplate parse(const QString &text, const FunctionLibrary &functions, QString *error);
    bool hasExpressions() const { return m_hasExpressions; }
    // True when the text is exactly one expression (its value keeps its type).
    bool isSingleExpression() const { return m_parts.size() == 1 && m_parts.front().expr.isValid(); }
    const std::vector<Part> &parts() const { return m_parts; }
    std::vector<Part> &parts() { return m_parts; }

private:
    std::vector<Part> m_parts;
    bool m_hasExpressions = false;
};

// The value rules of the expression language.
double ValueToNumber(const QVariant &v);
bool ValueToBool(const QVariant &v);
QString ValueToText(const QVariant &v);
bool ValueIsNumber(const QVariant &v);
// Numbers written in the general form: up to 15 significant digits, no trailing zeros.
QString GeneralNumberText(double d);

} // namespace report
