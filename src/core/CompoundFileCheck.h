#pragma once

#include <QByteArrayView>
#include <QString>

namespace core {

// Checks the structure of a compound file (the container of an .xls) before
// anything reads a stream out of it: the header, the FAT as the header and
// the DIFAT chain list it, the mini FAT, the directory, and the sector chain
// of every stream. A chain that loops (itself included), crosses another one,
// leaves the file or ends before the size its directory entry gives makes
// the file broken. True when it is sound; else *reason says what is wrong.
// A sound file holds a workbook stream, or else the encrypted package of a
// workbook saved with a password (*content says which). With
// `recordsReason`, the records of a sound file's workbook stream are checked
// too, as CheckWorkbookRecords checks them: where they fail, the result is
// false with *recordsReason saying why and *reason left as it was.
enum class CompoundFileContent { Workbook, EncryptedPackage };
bool CheckCompoundFile(QByteArrayView file, QString *reason, CompoundFileContent *content = nullptr,
                       QString *recordsReason = nullptr);

// Checks a compound file's structure as CheckCompoundFile does, then the
// records of its workbook stream as FreeXL takes them. FreeXL finds that stream by a name of
// its own search, reads a small one from the start of the mini stream, and
// copies each text a record gives the length of without looking at the
// record's end; it looks a cell's format up past the formats it keeps, and
// takes a sheet's cells anew, never freeing the last ones, where a sheet's
// dimensions come twice or are missing. Refused: a text (or a shared
// string's continuation) that runs past its record, a stream whose sector
// chain runs past its size, a mini stream shorter than the stream read from
// it, a sheet's dimensions given twice, more formats than FreeXL keeps, or
// more cells than it should take; an encrypted workbook is refused as
// protected. A file FreeXL gives up on by itself passes, and FreeXL then
// says so. True when FreeXL reads nothing outside its records and buffers.
bool CheckWorkbookRecords(QByteArrayView file, QString *reason);

} // namespace core
