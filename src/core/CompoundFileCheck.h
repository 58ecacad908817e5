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
// workbook saved with a password (*content says which).
enum class CompoundFileContent { Workbook, EncryptedPackage };
bool CheckCompoundFile(QByteArrayView file, QString *reason, CompoundFileContent *content = nullptr);

} // namespace core
