#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace core
{

class HttpClient;
class MemTable;

// The small pictures of a list's rows (products in their directory and in the
// goods picker): a row names its stored picture in "by_filename"; the small
// form "s_" + name is read with AA_GetFile (fileflag "1") and shown in the
// row's "picfile" column. One request per named row; a row whose picture
// fails stays without one and the others go on.

// The picture name of every row, indexed like the rows ("" for a row without
// one); an empty list when the table has no "picfile" column to show them in.
QStringList ThumbnailNames(const MemTable &rows);
// The small picture of each named entry, one request each; "" for an unnamed
// entry or a failed read. Any thread.
QList<QByteArray> ReadThumbnails(HttpClient &client, const QStringList &names);
// Writes the pictures read into "picfile" of the same rows; the cursor stays
// where it was. The thread that owns the table.
void StoreThumbnails(MemTable &rows, const QList<QByteArray> &pictures);
// The three on a table of the caller's own (a worker's, before it is shown);
// the cursor ends on the first row. Returns the number of requests sent.
int FetchThumbnails(HttpClient &client, MemTable &rows);

} // namespace core
