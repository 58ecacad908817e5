#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the import wizard, its row engine and the receipt import share: the kinds
// of import, the system fields of each kind and the mapping of those fields to
// worksheet columns, and one entry of the result lists.
namespace imports {

enum ImportKind : int {
    ProductsKind = 0,
    ProductsKind1 = 1,
    CustomersKind = 2,
    ReceiptsWithProductsKind = 3,
    ReceiptsWithItemsKind = 4,
};

// One mapping row: a system field (a leading "*" marks a field that must be
// matched) and the worksheet column it is read from.
struct FieldMapping
{
    QString caption;
    int column = -1;        // index into the worksheet's headings; -1: not imported
    QString columnHeading;  // that column's heading ("" when not imported)

    bool isMapped() const { return column >= 0; }
    bool isRequired() const { return caption.contains(QLatin1Char('*')); }
};
using Mapping = QList<FieldMapping>;

// The system fields of a kind, in display order (every row unmapped).
QStringList MappingCaptions(int kind);
Mapping EmptyMapping(int kind);

// Matches every row to the first heading equal to its caption, or to its caption
// with a "*" put in front of the heading; exact and case-sensitive.
void AutoMatch(Mapping &mapping, const QStringList &headings);

// A worksheet cell as the import reads it: leading and trailing blanks and
// control characters (everything up to U+0020) removed; wider spaces such as
// U+3000 are kept.
QString TrimCell(const QString &text);
// The trimmed cell of a mapping row in a worksheet row; "" when the row is not
// imported or the worksheet row is shorter.
QString MappedCell(const QStringList &cells, const FieldMapping &row);

// One entry of the result lists: an imported row (failed false) or a failed one,
// numbered by worksheet row (products, customers) or by receipt (receipts).
struct ImportResult
{
    bool failed = false;
    int number = 0;
    QString text;  // the failure's reason; empty for a success
};

} // namespace imports
