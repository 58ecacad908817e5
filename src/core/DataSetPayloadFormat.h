#pragma once

// What the reader and the writer of the data-set payload share: the format's
// version and the order in which a row's values stand.

#include "core/MemTable.h"

#include <vector>

namespace core::payload
{

constexpr int CurrentVersion = 16;
constexpr qint64 MSecsPerDay = 86400000;

bool IsLargeObjectType(DataType t);
bool IsReferenceType(DataType t);

// The columns of a value object in their order: every plain column, then the
// parent-row references (from version 15), then the large objects.
std::vector<int> ValueOrder(const QList<FieldDef> &fields, int version);

} // namespace core::payload
