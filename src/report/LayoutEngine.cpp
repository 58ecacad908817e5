/*
 * Turns a report template and its data sets into pages of positioned items. A run first compiles:
 * it validates the template, parses the texts, links the bands into master and detail blocks and
 * ties aggregate calls to data bands. A pass then prints title, page header, blocks and summary,
 * measuring a band before placing it and starting a new page when it does not fit. Expressions
 * read shared state (row cursors, page and line numbers, running aggregates), so the order in
 * which printing moves cursors, accumulates and breaks pages decides what the texts show.
 */
#include "LayoutEngine.h"

#include "Barcode.h"
#include "FunctionLibrary.h"
#include "Report.h"
#include "RichText.h"
#include "TextMeasure.h"
#include "ValueFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QtDebug>
#include <cmath>

namespace report {

namespace {

constexpr double kPadX = 0.5;  // mm between a text and its frame, left and right
constexpr double kPadY = 0.25; // mm above and below
// Tolerance for the page limit, so that rounding in summed heights does not push out a band that
// fits exactly.
constexpr double kEpsilon = 1e-6;

enum class AggFunc { Sum, Count, Avg, Min, Max };
// Says which event clears a running aggregate: the start of a block, the opening of a group, or a
// new page. Never means it runs on through the whole pass; resetPass clears it whatever its scope.
enum class ResetScope { Never, Block, Group, Page };

// Lets a group condition be written with or without brackets: both '[Orders.Id]' and 'Orders.Id'
// give the bare expression that Expression::parse is handed.
QString stripBrackets(const QString &s)
{
    const QString t = s.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2);
    return t;
}

} // namespace

// What can be prepared once for an object and reused for each printed row. obj points into the
// report's template, so the template must not change while the engine is in use.
struct LayoutEngine::CompiledObject {
    const ReportObject *obj = nullptr;
    TextTemplate text;
    QFont font;
    FontMetricsMm metrics;
    QImage image;
};

// A band with its links to other bands. The raw pointers own nothing: bands belong to m_bands and
// blocks to m_blocks, and both are held by unique_ptr so that their addresses stay fixed while
// those lists grow.
struct LayoutEngine::CompiledBand {
    const ReportBand *band = nullptr;
    int index = 0;
    std::vector<CompiledObject> objects;
    std::vector<CompiledBand *> children;
    CompiledBand *parent = nullptr; // for a child band
    const ReportDataSet *dataSet = nullptr;
    Expression condition; // group header
    Block *block = nullptr; // data band, header or footer: its block
    Block *groupBlock = nullptr;
    int groupIndex = -1; // group header or footer: index in its block's groups
    std::vector<int> aggregates; // aggregates that accumulate over this data band
};

// A data band with the bands that frame it. The detail blocks are printed once per row of this
// block, right after its data band, while header and footer print once around the rows.
struct LayoutEngine::Block {
    CompiledBand *data = nullptr;
    CompiledBand *header = nullptr;
    CompiledBand *footer = nullptr;
    Block *master = nullptr;
    struct Group {
        CompiledBand *header = nullptr;
        CompiledBand *footer = nullptr;
    };
    std::vector<Group> groups; // outermost first
    std::vector<Block *> details;
};

// The running state of one aggregate call in one object. Rows of the target band feed it, and the
// scope tells when it starts over. Avg is computed from sum and count when read; min and max stay
// invalid until a first non-null value arrives, which keeps 'no value' apart from 0.
struct LayoutEngine::Aggregate {
    const ExprNode *node = nullptr;
    AggFunc func = AggFunc::Sum;
    const ExprNode *arg = nullptr;
    CompiledBand *target = nullptr;
    ResetScope scope = ResetScope::Never;
    Block *scopeBlock = nullptr;
    CompiledBand *scopeGroup = nullptr;
    double sum = 0;
    qlonglong count = 0;
    QVariant min, max;
    void reset()
    {
        sum = 0;
        count = 0;
        min = max = QVariant();
    }
};

LayoutEngine::LayoutEngine(Report &report) : m_report(report) {}

LayoutEngine::~LayoutEngine() = default;

// Checks a template without printing it and stops at the first problem. Only data set names are
// checked here; a wrong field name shows up during printing, as a warning from fieldValue.
bool LayoutEngine::validate(const ReportTemplate &t, const FunctionLibrary &functions, QString *error,
                            const QStringList &dataSetNames)
{
    QString localError;
    if (!error)
        error = &localError;
    // Without a list from the caller, the report's fixed data set names are the known ones.
    QStringList known = dataSetNames;
    if (known.isEmpty())
        for (int i = 0; i < Report::DataSetCount; ++i)
            known << Report::dataSetName(i);
    auto knownDataSet = [&](const QString &name) {
        for (const QString &k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    auto checkNodes = [&](const Expression &e, const QString &where) {
        bool ok = true;
        e.visit([&](ExprNode &n) {
            // The visit itself goes on after a failure, so this test keeps the first message from
            // being overwritten by a later one.
            if (!ok)
                return;
            if (n.kind == ExprNode::Kind::Field && !knownDataSet(n.name)) {
                *error = QStringLiteral("%1：数据集“%2”未知").arg(where, n.name);
                ok = false;
            }
        });
        return ok;
    };
    for (const ReportBand &b : t.bands) {
        const QString bandWhere = QStringLiteral("区段“%1”").arg(b.name);
        if (!b.dataSet.isEmpty() && !knownDataSet(b.dataSet)) {
            *error = QStringLiteral("%1：数据集“%2”未知").arg(bandWhere, b.dataSet);
            return false;
        }
        if (!b.condition.isEmpty()) {
            QString err;
            const Expression e = Expression::parse(stripBrackets(b.condition), functions, &err);
            if (!e.isValid()) {
                *error = QStringLiteral("%1 的分组条件有误：%2").arg(bandWhere, err);
                return false;
            }
            if (!checkNodes(e, bandWhere))
                return false;
        }
        for (const ReportObject &o : b.objects) {
            // With expressions switched off, brackets are ordinary characters and must not be
            // parsed.
            if (!o.allowExpressions)
                continue;
            const QString where = QStringLiteral("对象“%1”").arg(o.name);
            QString err;
            const TextTemplate tt = TextTemplate::parse(o.text, functions, &err);
            if (!err.isEmpty()) {
                *error = QStringLiteral("%1：%2").arg(where, err);
                return false;
            }
            for (const auto &part : tt.parts())
                if (part.expr.isValid() && !checkNodes(part.expr, where))
                    return false;
        }
    }
    return true;
}

// The same expression is evaluated for many rows, and in two passes if the page total is used, so
// a repeated message is dropped.
void LayoutEngine::warnOnce(const QString &message)
{
    if (m_warned.contains(message))
        return;
    m_warned.insert(message);
    m_report.m_warnings << message;
}

// Prepares bands and objects for printing. The later parse calls pass no error pointer because
// validate has already accepted the same texts with the same function library.
bool LayoutEngine::compile(QString *error)
{
    const ReportTemplate &t = m_report.m_template;
    if (!validate(t, m_report.m_functions, error, m_report.dataSetNames()))
        return false;
    for (int i = 0; i < t.bands.size(); ++i) {
        const ReportBand &b = t.bands.at(i);
        auto cb = std::make_unique<CompiledBand>();
        cb->band = &b;
        cb->index = i;
        if (!b.dataSet.isEmpty())
            cb->dataSet = m_report.dataSet(b.dataSet);
        if (b.kind == BandKind::GroupHeader && !b.condition.isEmpty())
            cb->condition = Expression::parse(stripBrackets(b.condition), m_report.m_functions, nullptr);
        cb->objects.reserve(size_t(b.objects.size()));
        for (const ReportObject &o : b.objects) {
            CompiledObject co;
            co.obj = &o;
            if (o.allowExpressions) {
                co.text = TextTemplate::parse(o.text, m_report.m_functions, nullptr);
            } else if (!o.text.isEmpty()) {
                // A part without a valid expression is output literally by evaluateText, so plain
                // and parsed texts can share one path.
                co.text.parts().push_back(TextTemplate::Part{o.text, Expression()});
            }
            co.font = MakeFont(o.font);
            co.metrics = MetricsOf(co.font);
            if (o.kind == ObjectKind::Picture && !o.image.isEmpty())
                co.image = QImage::fromData(o.image);
            co.text.parts(); // keep
            for (const auto &part : co.text.parts()) {
                part.expr.visit([&](ExprNode &n) {
                    // The prefix test catches TotalPages as well as TotalPages#. A single use
                    // anywhere makes run() lay the report out twice.
                    if (n.kind == ExprNode::Kind::Variable
                        && n.name.startsWith(QLatin1String("TotalPages"), Qt::CaseInsensitive))
                        m_usesTotalPages = true;
                });
            }
            cb->objects.push_back(std::move(co));
        }
        m_bands.push_back(std::move(cb));
    }
    // The order matters: bindAggregates reads the block and group links that buildStructure sets.
    buildStructure();
    return bindAggregates(error);
}

// Derives the nesting from the order of the bands alone, in one walk. Headers and group headers
// wait for the next data band, while footers, group footers and child bands look back at what came
// before. For Header, GroupHeader, MasterData, GroupFooter, Footer the result is one block with
// one complete group.
void LayoutEngine::buildStructure()
{
    CompiledBand *pendingHeader = nullptr;
    std::vector<CompiledBand *> pendingGroups;
    Block *currentMaster = nullptr;
    Block *currentData = nullptr;
    CompiledBand *previous = nullptr;
    for (auto &up : m_bands) {
        CompiledBand *cb = up.get();
        switch (cb->band->kind) {
        case BandKind::ReportTitle:
            // Of several titles, page headers, page footers or summaries the first one counts; the
            // others are never linked and so do not print.
            if (!m_title)
                m_title = cb;
            break;
        case BandKind::PageHeader:
            if (!m_pageHeader)
                m_pageHeader = cb;
            break;
        case BandKind::PageFooter:
            if (!m_pageFooter)
                m_pageFooter = cb;
            break;
        case BandKind::ReportSummary:
            if (!m_summary)
                m_summary = cb;
            break;
        case BandKind::Header:
            // A second header before the same data band takes the place of the first.
            pendingHeader = cb;
            break;
        case BandKind::GroupHeader:
            pendingGroups.push_back(cb);
            break;
        case BandKind::MasterData:
        case BandKind::DetailData: {
            auto block = std::make_unique<Block>();
            block->data = cb;
            block->header = pendingHeader;
            cb->block = block.get();
            if (pendingHeader)
                pendingHeader->block = block.get();
            pendingHeader = nullptr;
            // A detail band with no data band before it has nothing to depend on and becomes a
            // top-level block.
            const bool detail = cb->band->kind == BandKind::DetailData && currentMaster;
            for (CompiledBand *g : pendingGroups) {
                g->groupBlock = block.get();
                g->groupIndex = int(block->groups.size());
                // Group headers are collected in template order, so the first one is the outermost
                // group at index 0.
                block->groups.push_back({g, nullptr});
            }
            pendingGroups.clear();
            if (detail) {
                // Consecutive detail bands become siblings: in Master, Detail A, Detail B both
                // details hang on the master, and B is not nested in A.
                block->master = currentData && currentData->data->band->kind == BandKind::DetailData
                                    ? currentMaster
                                    : currentData;
                block->master->details.push_back(block.get());
            } else {
                m_topBlocks.push_back(block.get());
                currentMaster = block.get();
            }
            currentData = block.get();
            m_blocks.push_back(std::move(block));
            break;
        }
        case BandKind::GroupFooter: {
            // Pairs with the innermost open group of the nearest data band.
            Block *b = currentData;
            while (b) {
                bool attached = false;
                // Searching backwards finds the innermost group still without a footer. With two
                // groups the first footer goes to index 1 and the second to index 0; when this
                // block has none open, the search moves on to its master.
                for (auto it = b->groups.rbegin(); it != b->groups.rend(); ++it) {
                    if (!it->footer) {
                        it->footer = cb;
                        cb->groupBlock = b;
                        // base() of a reverse iterator points one past its element, hence the
                        // minus 1: for the last of two groups it is end(), so 2 - 1 = 1.
                        cb->groupIndex = int(std::distance(b->groups.begin(), it.base()) - 1);
                        attached = true;
                        break;
                    }
                }
                if (attached)
                    break;
                b = b->master;
            }
            break;
        }
        case BandKind::Footer: {
            Block *b = currentData;
            // The nearest block without a footer takes it. After a master and its detail, the
            // first footer closes the detail and the second the master.
            while (b && b->footer)
                b = b->master;
            if (b) {
                b->footer = cb;
                cb->block = b;
            }
            break;
        }
        case BandKind::Child:
            // The owner is the band directly before, which may be a child itself, so several child
            // bands form a chain. A child below a header copies a null block here, because the
            // data band comes later; bindAggregates therefore climbs to the root band instead of
            // using the child's own link.
            if (previous) {
                CompiledBand *owner = previous;
                cb->parent = owner;
                owner->children.push_back(cb);
                cb->block = owner->block;
                cb->groupBlock = owner->groupBlock;
                cb->groupIndex = owner->groupIndex;
            }
            break;
        }
        previous = cb;
    }
}

// Gives each aggregate call a data band whose rows feed it and a scope that clears it. A band
// named in the call wins; otherwise the place of the object decides. Fails if the named band is
// not a data band.
bool LayoutEngine::bindAggregates(QString *error)
{
    auto findDataBand = [&](const QString &name) -> CompiledBand * {
        for (auto &b : m_bands)
            if (IsDataBand(b->band->kind) && b->band->name.compare(name, Qt::CaseInsensitive) == 0)
                return b.get();
        return nullptr;
    };
    CompiledBand *firstMaster = m_topBlocks.empty() ? nullptr : m_topBlocks.front()->data;

    for (auto &up : m_bands) {
        CompiledBand *owner = up.get();
        // An object in a child band counts as standing in the band the chain started from.
        CompiledBand *root = owner;
        while (root->parent)
            root = root->parent;
        for (auto &co : owner->objects) {
            for (auto &part : co.text.parts()) {
                if (!part.expr.isValid())
                    continue;
                bool failed = false;
                part.expr.visit([&](ExprNode &n) {
                    if (failed || n.kind != ExprNode::Kind::Call || !n.function || !n.function->aggregate)
                        return;
                    Aggregate a;
                    a.node = &n;
                    const QString fname = n.function->name.toLower();
                    a.func = fname == u"sum"     ? AggFunc::Sum
                             : fname == u"count" ? AggFunc::Count
                             : fname == u"avg"   ? AggFunc::Avg
                             : fname == u"min"   ? AggFunc::Min
                                                 : AggFunc::Max;
                    // Position of the optional band argument: Count(Band) has it first, Sum(Expr,
                    // Band) and the others second. -1 means that no band was named.
                    int bandArg = -1;
                    if (a.func == AggFunc::Count) {
                        bandArg = n.args.empty() ? -1 : 0;
                    } else {
                        a.arg = n.args[0].get();
                        bandArg = n.args.size() > 1 ? 1 : -1;
                    }
                    if (bandArg >= 0) {
                        const ExprNode &bn = *n.args[size_t(bandArg)];
                        // A band name is parsed as a plain variable, so any other kind of node in
                        // this place cannot name a band.
                        a.target = bn.kind == ExprNode::Kind::Variable ? findDataBand(bn.name) : nullptr;
                        if (!a.target) {
                            *error = QStringLiteral("对象“%1”：%2 的区段“%3”不是数据区段")
                                         .arg(co.obj->name, n.function->name,
                                              bn.kind == ExprNode::Kind::Variable ? bn.name : QString());
                            failed = true;
                            return;
                        }
                    }
                    // Headers and footers total their block, group bands their group, page bands
                    // their page. Data bands keep the scope Never and so show a running total over
                    // the pass.
                    switch (root->band->kind) {
                    case BandKind::Header:
                    case BandKind::Footer:
                        if (!a.target && root->block)
                            a.target = root->block->data;
                        a.scope = ResetScope::Block;
                        a.scopeBlock = root->block;
                        break;
                    case BandKind::GroupHeader:
                    case BandKind::GroupFooter:
                        if (!a.target && root->groupBlock)
                            a.target = root->groupBlock->data;
                        a.scope = ResetScope::Group;
                        a.scopeGroup = root->groupBlock ? root->groupBlock->groups[size_t(root->groupIndex)].header
                                                        : nullptr;
                        break;
                    case BandKind::PageHeader:
                    case BandKind::PageFooter:
                        a.scope = ResetScope::Page;
                        break;
                    case BandKind::MasterData:
                    case BandKind::DetailData:
                        if (!a.target)
                            a.target = root;
                        break;
                    default:
                        break;
                    }
                    // Covers the title, the summary and page bands without a named band: they
                    // total the first top-level data band. With no such band the target stays null
                    // and the aggregate never receives a row.
                    if (!a.target)
                        a.target = firstMaster;
                    // The id is the index the aggregate is about to get in m_aggregates, so the
                    // push below must happen for each id handed out.
                    n.aggregateId = int(m_aggregates.size());
                    if (a.target)
                        a.target->aggregates.push_back(n.aggregateId);
                    m_aggregates.push_back(a);
                });
                if (failed)
                    return false;
                // Arguments that name a band are not evaluated as variables.
                part.expr.visit([&](ExprNode &n) {
                    // This has to follow the binding above, which recognises a band argument by
                    // its kind Variable.
                    if (n.kind == ExprNode::Kind::Variable && findDataBand(n.name))
                        n.kind = ExprNode::Kind::Literal;
                });
            }
        }
    }
    // Sums over a band that prints inside another band's scope need no further binding.
    return true;
}

// Lays the report out and appends the pages to the prepared ones. If a text uses the page total, a
// first pass only counts: say it ends with 3 pages, then m_totalPages is 3 and the second pass
// prints that number. A failed compile leaves the prepared pages untouched.
bool LayoutEngine::run(QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    if (!compile(error))
        return false;
    m_totalPages = 0;
    if (m_usesTotalPages) {
        resetPass();
        runPass();
        m_totalPages = int(m_pages.size());
    }
    resetPass();
    runPass();
    m_report.m_prepared.pages.append(m_pages);
    m_pages.clear();
    return true;
}

// Puts cursors, counters and aggregates back so that the second pass repeats the first. The field
// cache and the set of given warnings are kept, so a warning is not reported again.
void LayoutEngine::resetPass()
{
    m_pages.clear();
    m_cursor.clear();
    m_reprint.clear();
    m_pageNo = 0;
    m_line = 0;
    m_lineAll = 0;
    m_curY = 0;
    for (auto &a : m_aggregates)
        a.reset();
}

// The title prints above the page header on the first page; on later pages newPage puts the header
// at the top.
void LayoutEngine::runPass()
{
    startPage();
    if (m_title)
        printBand(m_title);
    if (m_pageHeader && m_pageHeader->band->printOnFirstPage) {
        // The flag stops the page header from counting as data, as in newPage.
        m_inPageStart = true;
        printBand(m_pageHeader, false);
        m_inPageStart = false;
    }
    for (Block *b : m_topBlocks)
        printBlock(b);
    if (m_summary)
        printBand(m_summary);
    finishPage(true);
}

void LayoutEngine::startPage()
{
    ++m_pageNo;
    const PageSetup &page = m_report.m_template.page;
    PreparedPage p;
    p.size = QSizeF(page.pageWidth(), page.pageHeight());
    p.landscape = page.landscape;
    m_pages.append(p);
    m_curY = 0;
    // The space for the page footer is set aside beforehand: a printable height of 277 and a
    // footer of 10 leave bands the range up to 267.
    m_limitY = page.printableHeight();
    if (m_pageFooter && m_pageFooter->band->visible)
        m_limitY -= m_pageFooter->band->height;
    m_pageHasData = false;
    // Page totals start over here and not in finishPage, whose footer still has to show them.
    for (auto &a : m_aggregates)
        if (a.scope == ResetScope::Page)
            a.reset();
}

// The old page is finished first, while page number and page totals still belong to it. Then
// follow the page header and the headers of the blocks and groups now open, printed without
// permission to break, so a new page cannot start another one from here.
void LayoutEngine::newPage()
{
    finishPage(false);
    startPage();
    // Repeated headers must not set m_pageHasData, or the next tall band would leave behind a page
    // holding nothing but headers.
    m_inPageStart = true;
    if (m_pageHeader)
        printBand(m_pageHeader, false);
    for (CompiledBand *b : m_reprint)
        printBand(b, false);
    m_inPageStart = false;
}

void LayoutEngine::finishPage(bool last)
{
    if (!m_pageFooter || !m_pageFooter->band->visible)
        return;
    if (m_pageNo == 1 && !m_pageFooter->band->printOnFirstPage)
        return;
    // The last-page setting is ignored for a report of one page, where only the first-page setting
    // above applies.
    if (last && m_pageNo > 1 && !m_pageFooter->band->printOnLastPage)
        return;
    QList<PreparedItem> items;
    const double h = layoutBand(m_pageFooter, &items);
    // The footer stands at the bottom and grows upwards if it needs more than its height. The max
    // in the next line moves it below the content if that reaches further: with y = 267 and m_curY
    // = 270 it is placed at 270.
    const double y = m_report.m_template.page.printableHeight() - std::max(h, m_pageFooter->band->height);
    placeItems(items, std::max(y, m_curY));
}

// Measures a band, moves to a new page if needed, places it and goes on with its child bands. A
// break happens only if the page already holds data, so a band taller than a whole page is placed
// as it is and does not produce empty pages. A hidden band also hides its children.
void LayoutEngine::printBand(CompiledBand *cb, bool allowBreak)
{
    if (!cb->band->visible)
        return;
    if (allowBreak && cb->band->startNewPage && m_pageHasData)
        newPage();
    QList<PreparedItem> items;
    double h = layoutBand(cb, &items);
    // With a limit of 267, a band of height 8 at 260 would end at 268 and so goes to the next
    // page.
    if (allowBreak && m_pageHasData && m_curY + h > m_limitY + kEpsilon) {
        newPage();
        // Laid out again so that Page and the like show the new page.
        items.clear();
        h = layoutBand(cb, &items);
    }
    placeItems(items, m_curY);
    m_curY += h;
    if (!m_inPageStart)
        m_pageHasData = true;
    // Children are placed one at a time, so a page break may fall between a band and its child.
    for (CompiledBand *child : cb->children)
        printBand(child, allowBreak);
}

// Turns band coordinates into page coordinates by adding the margins and y. The items are moved
// out, so the caller's list has to be cleared or dropped afterwards.
void LayoutEngine::placeItems(QList<PreparedItem> &items, double y)
{
    const PageSetup &page = m_report.m_template.page;
    const QPointF offset(page.marginLeft, page.marginTop + y);
    PreparedPage &p = m_pages.last();
    for (PreparedItem &it : items) {
        it.rect.translate(offset);
        // A line keeps its end points apart from the rectangle, so both have to be shifted.
        if (it.kind == ObjectKind::Line)
            it.line.translate(offset);
        p.items.append(std::move(it));
    }
}

// Builds the items of a band and returns its height, which is never below the height in the
// template. Objects with stretch Actual grow at once and may enlarge the band. Those with
// MaxHeight have to wait until the final height is known: in a band of 10, an Actual text at top 2
// needing 15 makes the band 17, and a MaxHeight object at top 2 then gets 15 too.
double LayoutEngine::layoutBand(CompiledBand *cb, QList<PreparedItem> *items)
{
    double bandHeight = cb->band->height;
    std::vector<int> maxHeight;
    for (const CompiledObject &co : cb->objects) {
        if (!co.obj->visible)
            continue;
        double needed = 0;
        PreparedItem it = makeItem(co, &needed);
        if (co.obj->stretch == StretchMode::Actual && needed > it.rect.height()) {
            it.rect.setHeight(needed);
            bandHeight = std::max(bandHeight, it.rect.bottom());
        } else if (co.obj->stretch == StretchMode::MaxHeight) {
            // The index is kept instead of a pointer, because appending further items may move the
            // list's storage.
            maxHeight.push_back(int(items->size()));
            // A MaxHeight object enlarges the band only if the band itself may stretch; an Actual
            // object does so regardless.
            if (needed > it.rect.height() && cb->band->stretch)
                bandHeight = std::max(bandHeight, it.rect.top() + needed);
        }
        items->append(std::move(it));
    }
    for (int i : maxHeight) {
        PreparedItem &it = (*items)[i];
        it.rect.setHeight(std::max(it.rect.height(), bandHeight - it.rect.top()));
    }
    return bandHeight;
}

// Joins the literal parts and the formatted values of an object's text. singleValue receives the
// raw value only if the text is exactly one expression; otherwise it is left as the caller set it.
QString LayoutEngine::evaluateText(const CompiledObject &co, QVariant *singleValue, bool html)
{
    const ReportObject &o = *co.obj;
    QString out;
    const bool single = co.text.isSingleExpression();
    for (const auto &part : co.text.parts()) {
        if (!part.expr.isValid()) {
            out += part.literal;
            continue;
        }
        const QVariant v = part.expr.evaluate(*this);
        QString s;
        if (o.hideZeros && ValueIsNumber(v) && ValueToNumber(v) == 0) {
            s.clear();
        } else if (o.format.kind == u"number" && (ValueIsNumber(v) || !ValueToText(v).trimmed().isEmpty())) {
            // A number stored as text, such as 12.5 from a text field, is formatted too; text that
            // does not parse as a number is shown unchanged.
            bool ok = ValueIsNumber(v);
            if (!ok)
                ValueToText(v).trimmed().toDouble(&ok);
            s = ok ? FormatFloat(o.format.pattern, ValueToNumber(v)) : ValueToText(v);
        } else if (o.format.kind == u"date") {
            const QDateTime dt = ValueToDateTime(v);
            // A value that is not a date is also shown unchanged and not blanked.
            s = dt.isValid() ? FormatDateTime(o.format.pattern, dt) : ValueToText(v);
        } else {
            s = ValueToText(v);
        }
        if (single && singleValue)
            *singleValue = v;
        // Only the values are escaped. The literal parts are the template's own markup and must
        // stay as they are.
        out += html ? s.toHtmlEscaped() : s;
    }
    return out;
}

// Builds one item in band coordinates for the current row. needed starts as the template height
// and changes only for text and rich text, so other kinds do not grow by themselves.
PreparedItem LayoutEngine::makeItem(const CompiledObject &co, double *needed)
{
    const ReportObject &o = *co.obj;
    PreparedItem it;
    it.kind = o.kind;
    it.name = o.name;
    it.rect = QRectF(o.x, o.y, o.width, o.height);
    it.color = o.color;
    it.fill = o.fill;
    it.frame = o.frame;
    it.hAlign = o.hAlign;
    it.vAlign = o.vAlign;
    *needed = o.height;
    switch (o.kind) {
    case ObjectKind::Text: {
        it.text = evaluateText(co, &it.value, false);
        it.font = co.font;
        it.ascent = co.metrics.ascent;
        it.lineHeight = co.metrics.lineHeight;
        // An empty text has no lines, so the height needed is just the padding, 2 * 0.25 = 0.5 mm.
        if (!it.text.isEmpty()) {
            FontCheck::check(co.font, it.text);
            BreakLines(it.text, co.font, std::max(0.0, o.width - 2 * kPadX), o.wordWrap, &it.lines, &it.lineWidths,
                       &it.paragraphEnds);
        }
        *needed = it.lines.size() * it.lineHeight + 2 * kPadY;
        break;
    }
    case ObjectKind::RichText: {
        it.html = evaluateText(co, nullptr, true);
        it.font = co.font;
        // The height is needed only for stretching, so the document is not laid out for an object
        // of fixed size.
        if (o.stretch != StretchMode::None) {
            SealedTextDocument doc(it.html, co.font, std::max(1.0, (o.width - 2 * kPadX) * TextUnitsPerMm));
            *needed = doc.size().height() / TextUnitsPerMm + 2 * kPadY;
        }
        break;
    }
    case ObjectKind::Line:
        // The line runs from the top left to the bottom right corner of the rectangle; a height of
        // 0 makes it horizontal and a width of 0 vertical.
        it.line = QLineF(o.x, o.y, o.x + o.width, o.y + o.height);
        it.lineWidth = o.lineWidth;
        it.lineStyle = o.lineStyle == u"dash" ? Qt::DashLine : (o.lineStyle == u"dot" ? Qt::DotLine : Qt::SolidLine);
        break;
    case ObjectKind::Rect:
        it.lineWidth = o.lineWidth;
        it.lineStyle = o.lineStyle == u"dash" ? Qt::DashLine : (o.lineStyle == u"dot" ? Qt::DotLine : Qt::SolidLine);
        break;
    case ObjectKind::Picture:
        it.keepAspect = o.keepAspect;
        it.image = co.image;
        if (!co.text.parts().empty()) {
            // A picture from a field: Base64 text or raw bytes.
            QVariant v;
            const QString s = evaluateText(co, &v, false);
            // Only a text of a single expression can deliver raw bytes; in other cases v stays
            // invalid and the joined text is decoded as Base64.
            QByteArray bytes = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray()
                                                                          : QByteArray::fromBase64(s.toLatin1());
            // With no bytes for this row, the picture stored in the template stays.
            if (!bytes.isEmpty())
                it.image = QImage::fromData(bytes);
        }
        break;
    case ObjectKind::Barcode: {
        it.text = evaluateText(co, nullptr, false);
        it.barcode = MakeBarcode(o.barcodeType, it.text, o.showText);
        // The item is placed despite the error; the report gets a warning naming the object.
        if (!it.barcode->error.isEmpty())
            warnOnce(QStringLiteral("对象“%1”：%2").arg(o.name, it.barcode->error));
        break;
    }
    case ObjectKind::CheckBox: {
        QVariant v;
        const QString s = evaluateText(co, &v, false);
        // A single expression is judged by its typed value, a mixed text by the joined string.
        it.checked = co.text.isSingleExpression() ? ValueToBool(v) : ValueToBool(s);
        it.cross = o.checkStyle == u"cross";
        break;
    }
    }
    return it;
}

// Lists the row numbers a block prints, in data set order. A band without a data set name repeats
// rowCount times. A name that did not resolve, or a data set that is not open, gives no rows.
std::vector<int> LayoutEngine::blockRows(Block *block)
{
    std::vector<int> rows;
    CompiledBand *data = block->data;
    const ReportDataSet *ds = data->dataSet;
    if (!ds) {
        if (data->band->dataSet.isEmpty())
            for (int i = 0; i < data->band->rowCount; ++i)
                rows.push_back(i);
        return rows;
    }
    if (!ds->isOpen())
        return rows;
    const int n = ds->rowCount();
    const ReportBand &b = *data->band;
    const ReportDataSet *masterDs = block->master ? block->master->data->dataSet : nullptr;
    // Rows are filtered only if the block has a master and both link fields are named; a detail
    // block without them prints its whole data set under each master row.
    if (block->master && !b.masterField.isEmpty() && !b.detailField.isEmpty() && masterDs && masterDs->isOpen()) {
        const int mf = masterDs->fieldIndex(b.masterField);
        const int df = ds->fieldIndex(b.detailField);
        if (mf < 0 || df < 0) {
            // A missing link field gives no rows at all, since printing them unfiltered would put
            // foreign rows under a master.
            warnOnce(QStringLiteral("区段“%1”：主从关联字段不存在").arg(b.name));
            return rows;
        }
        // Reads the master's current row, so printBlock must have set the master's cursor before
        // it prints the details. Keys are compared as text, which lets fields of different types
        // match.
        const QString key = ValueToText(masterDs->value(m_cursor.value(masterDs, 0), mf));
        for (int r = 0; r < n; ++r)
            if (ValueToText(ds->value(r, df)) == key)
                rows.push_back(r);
        return rows;
    }
    rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        rows.push_back(r);
    return rows;
}

// Adds the current row to the aggregates fed by this data band. It is called twice per row, once
// for those of page scope and once for the rest, as the two belong on different sides of printing
// the row.
void LayoutEngine::accumulate(CompiledBand *dataBand, bool pageScope)
{
    for (int id : dataBand->aggregates) {
        Aggregate &a = m_aggregates[size_t(id)];
        if ((a.scope == ResetScope::Page) != pageScope)
            continue;
        if (a.func == AggFunc::Count) {
            ++a.count;
            continue;
        }
        const QVariant v = EvaluateNode(*a.arg, *this);
        if (a.func == AggFunc::Min || a.func == AggFunc::Max) {
            // Null values are left out of Min and Max. Sum and Avg do not skip the row, so it
            // counts in the divisor of Avg.
            if (!v.isValid() || v.isNull())
                continue;
            const double d = ValueToNumber(v);
            if (!a.min.isValid() || d < a.min.toDouble())
                a.min = d;
            if (!a.max.isValid() || d > a.max.toDouble())
                a.max = d;
        }
        a.sum += ValueToNumber(v);
        ++a.count;
    }
}

// Prints a data band for its rows, with header, footer, groups and detail blocks, calling itself
// for the details. A block without rows prints nothing, not even its header and footer.
void LayoutEngine::printBlock(Block *block)
{
    CompiledBand *data = block->data;
    if (!data->band->visible)
        return;
    const std::vector<int> rows = blockRows(block);
    if (rows.empty())
        return;
    const ReportDataSet *ds = data->dataSet;
    for (auto &a : m_aggregates)
        if (a.scope == ResetScope::Block && a.scopeBlock == block)
            a.reset();
    auto resetGroup = [&](CompiledBand *groupHeader) {
        for (auto &a : m_aggregates)
            if (a.scope == ResetScope::Group && a.scopeGroup == groupHeader)
                a.reset();
    };
    // m_reprint works as a stack of the headers to repeat on a new page. Blocks and groups
    // remember its size on entry and cut it back when they end, so nested blocks leave the outer
    // headers in place.
    const size_t reprintDepth = m_reprint.size();
    // The header is pushed only after it has printed; otherwise a page break caused by the header
    // would print it twice.
    if (block->header) {
        printBand(block->header);
        if (block->header->band->reprintOnNewPage)
            m_reprint.push_back(block->header);
    }
    const size_t groupCount = block->groups.size();
    std::vector<QVariant> previous(groupCount);
    std::vector<size_t> groupReprintDepth(groupCount, m_reprint.size());
    auto closeGroups = [&](size_t from) {
        // Closes from the innermost group outwards: with 3 groups and from = 1 it handles index 2,
        // then 1, and group 0 stays open.
        for (size_t g = groupCount; g-- > from;) {
            if (block->groups[g].footer)
                printBand(block->groups[g].footer);
            // Cut back after the footer, so a footer that moves to a new page still gets its group
            // header above it.
            if (m_reprint.size() > groupReprintDepth[g])
                m_reprint.resize(groupReprintDepth[g]);
        }
    };
    const int savedLine = m_line;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (ds)
            m_cursor.insert(ds, rows[k]);
        // Line restarts at 1 for each block, while m_lineAll counts the rows of all blocks through
        // the pass.
        m_line = int(k) + 1;
        ++m_lineAll;
        if (groupCount) {
            std::vector<QVariant> current(groupCount);
            for (size_t g = 0; g < groupCount; ++g)
                current[g] = block->groups[g].header->condition.evaluate(*this);
            // Index of the outermost group whose value changed; groupCount means none did. Inner
            // groups reopen along with it even if their own value is the same: if group 0 goes
            // from A to B while group 1 stays at 5, both are closed and opened again.
            size_t openFrom = groupCount;
            if (k == 0) {
                openFrom = 0;
            } else {
                for (size_t g = 0; g < groupCount; ++g) {
                    if (ValueToText(current[g]) != ValueToText(previous[g])) {
                        openFrom = g;
                        break;
                    }
                }
                if (openFrom < groupCount) {
                    // Footers print with the last row of the group they close.
                    if (ds)
                        m_cursor.insert(ds, rows[k - 1]);
                    closeGroups(openFrom);
                    // Back to the new row before the group headers print, as they show its fields.
                    if (ds)
                        m_cursor.insert(ds, rows[k]);
                }
            }
            for (size_t g = openFrom; g < groupCount; ++g) {
                CompiledBand *gh = block->groups[g].header;
                // Cleared after the old group's footer has shown its total and before the first
                // row of the new group is added.
                resetGroup(gh);
                groupReprintDepth[g] = m_reprint.size();
                printBand(gh);
                if (gh->band->reprintOnNewPage)
                    m_reprint.push_back(gh);
            }
            previous = std::move(current);
        }
        // Added before printing, so a running total in the data band includes its own row. Closing
        // groups comes earlier, so their footers do not yet include it.
        accumulate(data, false);
        printBand(data);
        // Page totals are added after printing, because printing may start a new page and clear
        // them. If row 31 moves to page 2, the footer of page 1 totals 30 rows and row 31 counts
        // on page 2.
        accumulate(data, true);
        for (Block *detail : block->details) {
            const int line = m_line;
            printBlock(detail);
            m_line = line;
        }
    }
    // No later row triggers the footers of the last groups, so they are closed here, with the
    // cursor still on the last row.
    if (groupCount)
        closeGroups(0);
    // Unlike with groups, the header is dropped before the footer prints, so it is not repeated
    // above a footer that moves to a new page.
    m_reprint.resize(reprintDepth);
    if (block->footer)
        printBand(block->footer);
    m_line = savedLine;
}

// Returns a field of the data set's current row, or an invalid value if data set, field or row is
// missing. The lookup by name is done once per expression node and cached under its address,
// failures included.
QVariant LayoutEngine::fieldValue(const ExprNode &n)
{
    auto it = m_fieldCache.constFind(&n);
    if (it == m_fieldCache.constEnd()) {
        const ReportDataSet *ds = m_report.dataSet(n.name);
        int index = -1;
        if (ds && ds->isOpen()) {
            index = ds->fieldIndex(n.field);
            if (index < 0)
                warnOnce(QStringLiteral("数据集“%1”中没有字段“%2”").arg(n.name, n.field));
        }
        it = m_fieldCache.insert(&n, {ds, index});
    }
    const ReportDataSet *ds = it->first;
    if (!ds || it->second < 0 || !ds->isOpen())
        return QVariant();
    // A data set with no cursor yet shows its first row, as in the title. After its block has
    // printed, the cursor stays on the last printed row, which the summary then sees.
    const int row = m_cursor.value(ds, 0);
    if (row < 0 || row >= ds->rowCount())
        return QVariant();
    return ds->value(row, it->second);
}

// Answers the built-in variables without regard to case. For another name it returns false and
// leaves value alone. In the counting pass the page total is still 0.
bool LayoutEngine::variableValue(const QString &name, QVariant *value)
{
    const QString n = name.toLower();
    if (n == u"page" || n == u"page#")
        *value = m_pageNo;
    else if (n == u"totalpages" || n == u"totalpages#")
        *value = m_totalPages;
    else if (n == u"line")
        *value = m_line;
    else if (n == u"line#")
        *value = m_lineAll;
    else if (n == u"date")
        *value = m_report.now().date();
    else if (n == u"time")
        *value = m_report.now().time();
    else if (n == u"now")
        *value = m_report.now();
    else
        return false;
    return true;
}

// Returns the state reached so far: a running total in a data band, the full total in the footer
// after the rows. With no rows Avg gives 0, avoiding a division by zero, while Min and Max give an
// invalid value.
QVariant LayoutEngine::aggregateValue(const ExprNode &call)
{
    if (call.aggregateId < 0 || size_t(call.aggregateId) >= m_aggregates.size())
        return QVariant();
    const Aggregate &a = m_aggregates[size_t(call.aggregateId)];
    switch (a.func) {
    case AggFunc::Sum: return a.sum;
    case AggFunc::Count: return a.count;
    case AggFunc::Avg: return a.count ? a.sum / double(a.count) : 0.0;
    case AggFunc::Min: return a.min;
    case AggFunc::Max: return a.max;
    }
    return QVariant();
}

} // namespace report
