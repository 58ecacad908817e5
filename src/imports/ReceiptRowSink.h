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
// A failure thrown out of addRow ends the run: the run reports it as
// "导入中断" with the worksheet row, hands over no more rows and finishes the
// sink. Every run ends through finish, exactly once, however it ended.
class ReceiptRowSink
{
public:
    using Report = std::function<void(const ImportResult &)>; // one result entry, numbered by receipt
    // How the run ended when it finishes the sink.
    enum class RunEnd {
        LastRow, // every row of the worksheet was handed over
        Stopped, // rows were left: the wizard went away or a failure ended the run
    };
    virtual ~ReceiptRowSink() = default;
    // One worksheet row: its cells as the reader gave them (untrimmed, indexed
    // by FieldMapping::column; a row may be shorter than the headings) and its
    // worksheet row number (2 for the first data row).
    virtual void addRow(const QStringList &cells, int rowNumber, const Report &report) = 0;
    // At the end of the run: a receipt still open is settled and reported.
    // After a stop too, so that no receipt that was begun goes unreported
    // (the error log gets it even when the wizard is gone); finish must
    // therefore send nothing more to the server.
    virtual void finish(RunEnd end, const Report &report) = 0;
};

// Makes the receipt import of one run: its kind (3 or 4) and a snapshot of the
// mapping (FieldMapping::columnHeading names an item's column).
using ReceiptRowSinkFactory = std::function<std::unique_ptr<ReceiptRowSink>(int kind, const Mapping &mapping)>;

// The receipt import registers its factory at start-up (RegisterImportWindows
// does it); runs of kinds 3 and 4 make their sink with it.
void SetReceiptRowSinkFactory(ReceiptRowSinkFactory factory);
ReceiptRowSinkFactory RegisteredReceiptRowSinkFactory();

} // namespace imports
