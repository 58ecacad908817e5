/*
 * Fills the picture column of a table in three steps: collect the names, fetch the pictures, store
 * them. Names and pictures are matched to rows by position, so rows must not be added, removed or
 * reordered between the steps.
 */
#include "core/RowThumbnails.h"

#include "core/GenericRequests.h"
#include "core/MemTable.h"

namespace core
{

QStringList ThumbnailNames(const MemTable &rows)
{
    QStringList names;
    if (!rows.isOpen() || !rows.hasField(u"picfile"))
        return names;
    const int name = rows.fieldIndex(u"by_filename");
    // A row without a name still gets an entry, which keeps index and row number equal.
    for (int r = 0; r < rows.rowCount(); ++r)
        names.append(name < 0 ? QString() : rows.text(r, name));
    return names;
}

QList<QByteArray> ReadThumbnails(HttpClient &client, const QStringList &names)
{
    QList<QByteArray> pictures(names.size());
    for (qsizetype r = 0; r < names.size(); ++r) {
        if (!names.at(r).isEmpty())
            pictures[r] = PostGetPictureFile(client, QStringLiteral("s_") + names.at(r));
    }
    return pictures;
}

void StoreThumbnails(MemTable &rows, const QList<QByteArray> &pictures)
{
    const int picfile = rows.fieldIndex(u"picfile");
    if (picfile < 0)
        return;
    const int current = rows.currentRow();
    for (int r = 0; r < rows.rowCount() && r < pictures.size(); ++r) {
        if (pictures.at(r).isEmpty() || !rows.setCurrentRow(r) || !rows.edit())
            continue;
        rows.setValue(picfile, pictures.at(r));
        // A refused post is cancelled, so the row does not stay in edit when the loop moves on.
        if (!rows.post())
            rows.cancel();
    }
    rows.setCurrentRow(current);
}

// Leaves the table on its first row and returns how many names pass the plain-name check, not how
// many pictures arrived.
int FetchThumbnails(HttpClient &client, MemTable &rows)
{
    const QStringList names = ThumbnailNames(rows);
    StoreThumbnails(rows, ReadThumbnails(client, names));
    if (rows.rowCount() > 0)
        rows.first();
    int sent = 0;
    for (const QString &name : names)
        sent += !name.isEmpty() && IsPlainFileName(QStringLiteral("s_") + name) ? 1 : 0;
    return sent;
}

} // namespace core
