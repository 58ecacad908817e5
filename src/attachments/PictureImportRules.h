#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace attachments {

// How the picture import finds the product of a file: the product column its
// key is compared with, and whether the key ends before the separator.
struct PictureMatchMode
{
    QString caption;
    QString column; // tablecode, name, goodsmodal or barcode
    bool cutAtSeparator = false;
};

// The entries of the match list, in their order, with the noun of the items
// ("产品"): code, name, code + separator, name + separator, model, barcode,
// model + separator, barcode + separator.
QList<PictureMatchMode> PictureMatchModes(const QString &itemNoun);
// The entries of the new-item naming list: position 0 the key becomes the new
// item's code, 1 its name.
QStringList NewItemNamings(const QString &itemNoun);
inline constexpr int kNewItemTakesName = 1;

// A file name without its extension: the part from the last point on goes
// when no "\", "/" or ":" follows that point; when nothing would be left,
// the whole text.
QString FileNameStem(const QString &text);

// The key of a file's display name: the name without its extension, cut
// before the separator's first occurrence when asked. The extension goes
// first, so a key with points in it keeps them ("A.B-1.jpg" -> "A.B").
// Nothing when the key is empty or only spaces: such a key would match any
// product without that column.
std::optional<QString> PictureImportKey(const QString &displayName, bool cutAtSeparator, const QString &separator);

// What one import sends besides the row.
struct PictureImportChoice
{
    PictureMatchMode mode;
    QString separator;
    int addflag = kNewItemTakesName;
};

// The product one row is matched to, as the request names it.
struct PictureMatch
{
    QString column;
    QString key;
    int addflag = kNewItemTakesName;
};

} // namespace attachments
