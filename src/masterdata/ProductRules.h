#pragma once

// The requests of the product editor and of the product batch updates, built
// from typed values apart from the windows.

#include "core/RecordSave.h"
#include "masterdata/MasterDataRules.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace masterdata
{

// The product's text columns, in the order of the editor's update.
const QStringList &ProductTextColumns();

// The fields of a product as typed (texts exactly as typed; the five
// dictionary boxes hold names, not keys).
struct ProductRecord {
    QMap<QString, QString> texts; // by column: name, namecode, tablecode, ... remark
    qint64 goodstypeid = 0;       // 0: no category
    QString goodstype;            // its name (shown only)
    double price = 0;
    bool stopped = false; // useflag 1

    QString text(const QString &column) const { return texts.value(column); }
};
// The product of the table's current row (a NULL category reads as 0).
ProductRecord ProductRecordOf(const core::MemTable &row);

// A negative price becomes 0 unless the account set allows negative amounts.
double ClampedPrice(double price, bool negativeAllowed);

// The insert: the boxes that are not empty, the category when set, the price
// and the stop flag always, the audit fields, and last "tablecode" with the
// typed code, or with an empty value that the server numbers (billflag 1,
// series 1): the two lists always have as many items.
InsertRequest ProductInsert(const ProductRecord &record, const AuditStamp &stamp);
// The update of the changed columns; the update time and operator always go.
UpdateRequest ProductUpdate(const ProductRecord &typed, const ProductRecord &original, const AuditStamp &stamp);

core::SaveResult SaveProduct(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                             const ProductRecord &typed, const ProductRecord &original, qint64 goodsId,
                             const AuditStamp &stamp);

// The kinds of a product batch update: the category, a dictionary name, the stop flag.
enum class ProductPatchKind { Category = -20, StopFlag = -10, Texture = 0, Origin = 1, Unit = 2, Brand = 3, Colour = 4 };

// The set text of a product batch update: a dictionary kind writes its name
// column, the category its key (0 as null), the flag 0 or 1; then the update
// time and operator.
QString ProductPatchSet(ProductPatchKind kind, const QString &column, qint64 value, const QString &name,
                        const AuditStamp &stamp);


} // namespace masterdata
