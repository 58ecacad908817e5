#pragma once

#include "printing/PrintTemplateStore.h"

#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "report/MemTableDataSet.h"
#include "report/Report.h"

#include <QString>
#include <array>

namespace core {
class HttpClient;
}

namespace printing {

// The number of print data sets a template's qty asks for: at least 1, at most 5.
int PrintDataSetCount(int qty);

// The body of PR_Print. On the wire "flag" carries the template's family
// (its flag1), "flag1" its receipt kind (its flag2) and "flag2" the data-set
// index; "tbid" is the bill, 0 in design mode.
core::JsonBody PrintDataRequestBody(int family, int kind, int index, qint64 billId, const QString &condition);

// Fetches one print data set of a bill into `target` (PR_Print). False, with
// the reason, when no usable data set came back; the table is then closed.
bool FetchPrintData(core::MemTable &target, core::HttpClient &client, int family, int kind, int index,
                    qint64 billId, const QString &condition, QString *error);

// The text of the template's "Title": the account set's name (useaccountname)
// or the owner company's, followed directly by the custom title.
QString BillTitle(const QString &mydefineName);

// Raises printqty of the bill's row in a list table, found by its key column;
// false when the table has no printqty column or no row of that bill.
bool RaisePrintCount(core::MemTable &list, const QString &keyColumn, qint64 billId);

// One print job's report: the template of a printcfg row and the five print
// tables the template sees as "frxDBDataset1" to "frxDBDataset5". Used by one
// thread at a time: data fetched and laid out on a worker, painted on the UI thread.
class BillReport
{
public:
    BillReport();
    // Reads into these tables instead of its own (the data module's print tables).
    explicit BillReport(const std::array<core::MemTable *, 5> &tables);
    BillReport(const BillReport &) = delete;
    BillReport &operator=(const BillReport &) = delete;

    // Reads the printcfg row and loads its file, checked by the engine.
    bool loadTemplate(int recId, QString *error);
    bool loadTemplate(const PrintTemplate &t, QString *error);
    const PrintTemplate &printTemplate() const { return m_template; }

    void closeTables();
    // The bill's data sets, as many as the template's qty asks for. A fetch that
    // fails ends the job: every table is closed again and the reason returned,
    // so nothing prints from half the data.
    bool fetch(core::HttpClient &client, qint64 billId, const QString &condition, QString *error);
    // Every data-set request this report has made.
    int requestCount() const { return m_requests; }

    // Fills "Title" when the template has one.
    void fillTitle();
    // Lays the report out; `append` adds the pages after the ones already prepared.
    bool prepare(bool append, QString *error);

    report::Report &report() { return m_report; }
    core::MemTable &table(int index) { return *m_tables.at(index); }

private:
    void bindTables();

    report::Report m_report;
    std::array<core::MemTable, 5> m_own;
    std::array<core::MemTable *, 5> m_tables{};
    std::array<report::MemTableDataSet, 5> m_sets;
    PrintTemplate m_template;
    int m_requests = 0;
};

} // namespace printing
