#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace report {

// One function that templates may call, with what the designer shows of it.
struct FunctionInfo {
    QString name;
    QString declaration; // e.g. "function AmtToCN(dAmt: Double): String;"
    QString category;
    QString description;
    int minArgs = 0;
    int maxArgs = 0;
    bool aggregate = false; // Sum, Count, ...: the layout supplies the value
    std::function<QVariant(const QVariantList &)> call;
};

// The functions known to one report: the built-in ones and the user functions
// the program registers. Names are compared without regard to case.
class FunctionLibrary
{
public:
    FunctionLibrary();

    // Registers (or replaces) a user function.
    void addFunction(const FunctionInfo &info);
    std::shared_ptr<const FunctionInfo> find(const QString &name) const;
    const QList<std::shared_ptr<const FunctionInfo>> &functions() const { return m_functions; }

private:
    QList<std::shared_ptr<const FunctionInfo>> m_functions;
};

} // namespace report
