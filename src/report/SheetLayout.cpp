/*
 * Turns positioned texts into a spreadsheet grid in two passes over the pages. The first collects
 * the left and right edges of the texts on all pages, so one set of columns serves the whole
 * sheet. The second builds rows page by page and stacks them below each other with a running row
 * offset. Texts with content then claim cells in item order, and a claimed cell is not given out
 * twice.
 */
#include "SheetLayout.h"

#include "Expression.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Edges closer than this share one boundary.
constexpr double kSnap = 0.5;

// Each edge is compared with the last boundary kept, not with the edge before it, so a chain of
// close edges does not collapse into one: 10.0, 10.4, 10.6 gives 10.0 and 10.6.
QList<double> boundaries(QList<double> edges)
{
    std::sort(edges.begin(), edges.end());
    QList<double> out;
    for (double e : edges)
        if (out.isEmpty() || e - out.last() > kSnap)
            out.append(e);
    return out;
}

// Looks for the nearest boundary, since a merged edge is no longer in the list: with 10.0 and
// 10.6, the edge 10.4 goes to 10.6. A tie goes to the lower index.
int indexOf(const QList<double> &bounds, double v)
{
    int best = 0;
    double bestDist = 1e300;
    for (int i = 0; i < bounds.size(); ++i) {
        const double d = std::fabs(bounds[i] - v);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

} // namespace

SheetLayout BuildSheetLayout(const PreparedReport &report)
{
    SheetLayout out;
    QList<double> xs;
    for (const PreparedPage &page : report.pages) {
        for (const PreparedItem &it : page.items) {
            if (it.kind != ObjectKind::Text)
                continue;
            xs << it.rect.left() << it.rect.right();
        }
    }
    const QList<double> xb = boundaries(xs);
    for (int i = 1; i < xb.size(); ++i)
        out.columnWidths << xb[i] - xb[i - 1];

    int rowBase = 0;
    for (const PreparedPage &page : report.pages) {
        QList<double> ys;
        for (const PreparedItem &it : page.items)
            if (it.kind == ObjectKind::Text)
                ys << it.rect.top() << it.rect.bottom();
        const QList<double> yb = boundaries(ys);
        // A page without texts adds neither rows nor a page break.
        if (yb.size() < 2)
            continue;
        if (rowBase > 0)
            out.pageBreakRows << rowBase;
        for (int i = 1; i < yb.size(); ++i)
            out.rowHeights << yb[i] - yb[i - 1];
        // Cells already taken on this page: a later object overlapping an earlier one is moved into its free cell.
        QSet<qint64> taken;
        for (const PreparedItem &it : page.items) {
            if (it.kind != ObjectKind::Text || it.text.isEmpty())
                continue;
            SheetCell c;
            c.row = rowBase + indexOf(yb, it.rect.top());
            // The bottom edge closes the row before it, hence the minus one. A text so thin that
            // both edges share boundary 3 would end in row 2, so the maximum keeps it in row 3.
            const int lastRow = rowBase + std::max(indexOf(yb, it.rect.bottom()) - 1, c.row - rowBase);
            c.column = indexOf(xb, it.rect.left());
            const int lastCol = std::max(indexOf(xb, it.rect.right()) - 1, c.column);
            c.rowSpan = lastRow - c.row + 1;
            c.columnSpan = lastCol - c.column + 1;
            bool clash = false;
            for (int r = c.row; r <= lastRow && !clash; ++r)
                for (int col = c.column; col <= lastCol; ++col)
                    if (taken.contains((qint64(r) << 20) | col)) {
                        clash = true;
                        break;
                    }
            if (clash) {
                // A clashing text shrinks to its top left cell; if that is taken too, it gets no
                // cell.
                if (taken.contains((qint64(c.row) << 20) | c.column))
                    continue;
                c.rowSpan = c.columnSpan = 1;
            }
            for (int r = c.row; r < c.row + c.rowSpan; ++r)
                for (int col = c.column; col < c.column + c.columnSpan; ++col)
                    taken.insert((qint64(r) << 20) | col);
            c.text = it.text;
            if (ValueIsNumber(it.value)) {
                // A number shown as a number (formatted or not) stays a number.
                QString shown = it.text.trimmed();
                shown.remove(u',');
                bool ok = false;
                // The value is read back from the printed text, so the cell holds the rounded
                // number: "1,234.50" gives 1234.5 with 2 decimals. Text that does not parse, such
                // as one with a unit, leaves the value unset.
                const double d = shown.toDouble(&ok);
                if (ok) {
                    c.value = d;
                    const qsizetype dot = shown.indexOf(u'.');
                    c.decimals = dot < 0 ? 0 : int(shown.size() - dot - 1);
                }
            }
            c.bold = it.font.bold();
            c.hAlign = it.hAlign;
            c.vAlign = it.vAlign;
            c.border = it.frame.any();
            out.cells << c;
        }
        // Four boundaries enclose three rows.
        rowBase += int(yb.size()) - 1;
    }
    return out;
}

} // namespace report
