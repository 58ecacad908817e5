/*
 * Declares the engine that turns a Report into PreparedPage objects. The engine is itself the
 * ExprContext, so expressions evaluated during layout can call back into it for fields, variables
 * and aggregates. Compiled bands and blocks are held apart from the pass state, which belongs to a
 * single run over the data.
 */
#pragma once

#include "Expression.h"
#include "PreparedReport.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

namespace report {

class Report;
class ReportDataSet;
class FunctionLibrary;
class ReportTemplate;

// Lays a report's template out over its data sets into pages: report title,
// page headers and footers, data bands with their headers, footers, groups and
// details, page breaks with repeated headers, aggregates, and two passes when
// a text shows TotalPages.
class LayoutEngine : public ExprContext
{
public:
    explicit LayoutEngine(Report &report);
    // Defined out of line because CompiledBand, Block and Aggregate are incomplete here, and
    // destroying the containers that hold them needs the full types.
    ~LayoutEngine() override;

    bool run(QString *error);

    // Static, so a template can be checked without building an engine or having a Report.
    static bool validate(const ReportTemplate &t, const FunctionLibrary &functions, QString *error,
                         const QStringList &dataSetNames = {});

    QVariant fieldValue(const ExprNode &fieldNode) override;
    bool variableValue(const QString &name, QVariant *value) override;
    QVariant aggregateValue(const ExprNode &call) override;

private:
    struct CompiledObject;
    struct CompiledBand;
    struct Block;
    struct Aggregate;

    bool compile(QString *error);
    void buildStructure();
    bool bindAggregates(QString *error);
    void resetPass();
    void runPass();

    void startPage();
    void newPage();
    void finishPage(bool last);
    void printBand(CompiledBand *band, bool allowBreak = true);
    double layoutBand(CompiledBand *band, QList<PreparedItem> *items);
    void placeItems(QList<PreparedItem> &items, double y);
    PreparedItem makeItem(const CompiledObject &co, double *neededHeight);
    QString evaluateText(const CompiledObject &co, QVariant *singleValue, bool html);
    void printBlock(Block *block);
    std::vector<int> blockRows(Block *block);
    void accumulate(CompiledBand *dataBand, bool pageScope);
    void warnOnce(const QString &message);

    // Held by reference, so the report must outlive the engine.
    Report &m_report;
    // Owns the bands; the raw CompiledBand pointers below carry no ownership.
    std::vector<std::unique_ptr<CompiledBand>> m_bands;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block *> m_topBlocks;
    std::vector<Aggregate> m_aggregates;
    CompiledBand *m_title = nullptr;
    CompiledBand *m_pageHeader = nullptr;
    CompiledBand *m_pageFooter = nullptr;
    CompiledBand *m_summary = nullptr;
    bool m_usesTotalPages = false;

    // Pass state.
    QList<PreparedPage> m_pages;
    QHash<const ReportDataSet *, int> m_cursor;
    // Keyed by node address, so an entry means something only while that expression tree stays
    // alive and unmoved.
    QHash<const ExprNode *, std::pair<const ReportDataSet *, int>> m_fieldCache;
    std::vector<CompiledBand *> m_reprint;
    int m_pageNo = 0;
    int m_totalPages = 0;
    int m_line = 0;
    int m_lineAll = 0;
    double m_curY = 0;
    double m_limitY = 0;
    bool m_pageHasData = false;
    bool m_inPageStart = false;
    QSet<QString> m_warned;
};

} // namespace report
