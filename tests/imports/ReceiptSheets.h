#pragma once

// Worksheets run through the receipt import the way the import run hands
// them over, for the receipt import's tests.

#include "imports/ReceiptImport.h"

#include <map>
#include <ostream>
#include <vector>

namespace imports {

inline bool operator==(const ImportResult &a, const ImportResult &b)
{
    return a.failed == b.failed && a.number == b.number && a.text == b.text;
}

inline void PrintTo(const ImportResult &r, std::ostream *os)
{
    *os << (r.failed ? "failed(" : "imported(") << r.number << ") \"" << r.text.toStdString() << '"';
}

} // namespace imports

namespace importstest {

// The kind's mapping matched to the headings; `manual` maps captions to
// headings by hand (the item columns of kind 4).
inline imports::Mapping ReceiptMapping(int kind, const QStringList &headings,
                                       const std::map<QString, QString> &manual)
{
    imports::Mapping mapping = imports::EmptyMapping(kind);
    imports::AutoMatch(mapping, headings);
    for (imports::FieldMapping &row : mapping) {
        const auto it = manual.find(row.caption);
        if (it == manual.end())
            continue;
        row.column = int(headings.indexOf(it->second));
        row.columnHeading = it->second;
    }
    return mapping;
}

// Runs the rows through one import, numbered from 2 as in the worksheet, and
// returns the result entries in the order they were reported.
inline std::vector<imports::ImportResult> ImportReceiptSheet(int kind, const QStringList &headings,
                                                             const QList<QStringList> &rows,
                                                             const std::map<QString, QString> &manual,
                                                             const imports::ReceiptImportSettings &settings)
{
    imports::ReceiptImport import(kind, ReceiptMapping(kind, headings, manual), settings);
    std::vector<imports::ImportResult> results;
    const auto report = [&](const imports::ImportResult &r) { results.push_back(r); };
    int rowNumber = 2;
    for (const QStringList &row : rows)
        import.addRow(row, rowNumber++, report);
    import.finish(imports::ReceiptRowSink::RunEnd::LastRow, report);
    return results;
}

} // namespace importstest
