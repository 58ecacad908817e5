/*
 * Sorts data types into large objects and references and derives from them the order in which a
 * row's values stand.
 */
#include "core/DataSetPayloadFormat.h"

namespace core::payload
{

bool IsLargeObjectType(DataType t)
{
    switch (t) {
    case DataType::ByteString:
    case DataType::Blob:
    case DataType::Memo:
    case DataType::WideMemo:
    case DataType::XML:
    case DataType::HBlob:
    case DataType::HMemo:
    case DataType::WideHMemo:
    case DataType::HBFile:
        return true;
    default:
        return false;
    }
}

bool IsReferenceType(DataType t)
{
    switch (t) {
    case DataType::ParentRowRef:
    case DataType::RowSetRef:
    case DataType::CursorRef:
    case DataType::RowRef:
    case DataType::ArrayRef:
        return true;
    default:
        return false;
    }
}

std::vector<int> ValueOrder(const QList<FieldDef> &fields, int version)
{
    // The passes append indexes into `fields`, so columns keep their relative order within a
    // group. Columns of kind None and references other than ParentRowRef get no place. For a memo,
    // a plain column and a parent-row reference, version 16 gives 1, 2, 0 and version 14 gives 1,
    // 0.
    std::vector<int> order;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const DataType t = fields[i].effectiveDataType();
        if (fields[i].kind != FieldKind::None && !IsLargeObjectType(t) && !IsReferenceType(t))
            order.push_back(int(i));
    }
    if (version >= 15) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].effectiveDataType() == DataType::ParentRowRef && fields[i].kind != FieldKind::None)
                order.push_back(int(i));
        }
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::None && IsLargeObjectType(fields[i].effectiveDataType()))
            order.push_back(int(i));
    }
    return order;
}

} // namespace core::payload
