#pragma once

namespace core
{
class MemTable;
}

namespace bills
{

// Reads an empty detail table (the columns of a receipt line, no rows) and
// the lines of product template `templateId` (none for 0). Any thread.
void ReadTemplateLines(int templateId, core::MemTable &lines, core::MemTable &templateLines);

// Appends every template line to the detail table, column by column of the
// same name, each posted so its amount follows the line rule; the first line
// becomes current.
void AppendTemplateLines(core::MemTable &lines, const core::MemTable &templateLines);

// A template's lines in place of the bill's: the empty detail table read
// (ReadTemplateLines) replaces the lines, then the template's lines are
// appended. When that read failed the bill is emptied all the same but keeps
// its columns, so lines can still be typed.
void ReplaceWithTemplateLines(core::MemTable &lines, core::MemTable &emptyLines, const core::MemTable &templateLines);

} // namespace bills
