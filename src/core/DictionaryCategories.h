#pragma once

#include <QList>
#include <QString>

namespace core
{

// The thirteen categories of the system dictionary, in the order of its tree.
// Each names the server table of its entries, the table's key, the caption of
// one entry and, where several categories share a table, the where text and
// the typeflag of its rows.
struct DictionaryCategory {
    QString caption;   // "材质列表"
    QString table;     // "aa_texture"
    QString key;       // "textureid"
    QString item;      // "材质": the editor's caption, the name label, the duplicate message
    QString condition; // "typeflag=0", or empty
    int typeflag = -1; // the typeflag written; -1: the table has none
    int maxLength = 50; // name and mnemonic code (255 for bill remarks and notes)
};

const QList<DictionaryCategory> &DictionaryCategories();
// The category of a tree caption; null for an unknown caption.
const DictionaryCategory *DictionaryCategoryByCaption(const QString &caption);
// The first category kept in a table ("aa_unit" -> "计量单位"); null when none.
const DictionaryCategory *DictionaryCategoryByTable(const QString &table);

} // namespace core
