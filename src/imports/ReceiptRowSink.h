#pragma once

#include "imports/ImportMapping.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace imports {

// Where the import run hands the worksheet rows of a receipt import (kinds 3
// and 4), in order, on its worker thread. The run owns the loop (row numbers,
// progress, the result lists, the error log); the receipt import owns what
// the rows mean.
//
// A failure thrown out of addRow or finish ends the run: the run reports it
// as "导入中断" with the worksheet row and calls nothing more on the sink.
class ReceiptRowSink
{
public:
    using Report = std::function<void(const ImportResult &)>; // one result entry, numbered by receipt
    virtual ~ReceiptRowSink() = default;
    // One worksheet row: its cells as the reader gave them (untrimmed, indexed
    // by FieldMapping::column; a row may be shorter than the headings) and its
    // worksheet row number (2 for the first data row).
    virtual void addRow(const QStringList &cells, int rowNumber, const Report &report) = 0;
    // After the last row: a receipt still open is settled and reported.
    virtual void finish(const Report &report) = 0;
};

// Makes the receipt import of one run: its kind (3 or 4) and a snapshot of the
// mapping (FieldMapping::columnHeading names an item's column).
using ReceiptRowSinkFactory = std::function<std::unique_ptr<ReceiptRowSink>(int kind, const Mapping &mapping)>;

// The receipt import registers its factory at start-up (RegisterImportWindows
// does it); runs of kinds 3 and 4 make their sink with it.
void SetReceiptRowSinkFactory(ReceiptRowSinkFactory factory);
ReceiptRowSinkFactory RegisteredReceiptRowSinkFactory();

} // namespace imports
