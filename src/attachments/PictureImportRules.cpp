/*
 * Holds the rules that turn a picture's file name into the key for finding its product, and the
 * texts of the lists that choose how; plain functions without state.
 */
#include "attachments/PictureImportRules.h"

namespace attachments {

// List positions matter: the import window uses the index in its box to look up the mode here.
QList<PictureMatchMode> PictureMatchModes(const QString &itemNoun)
{
    const QString code = itemNoun + QStringLiteral("编号");
    const QString name = itemNoun + QStringLiteral("名称");
    const QString model = QStringLiteral("规格型号");
    const QString barcode = QStringLiteral("条码");
    const QString cut = QStringLiteral("+分隔符");
    return {
        {code, QStringLiteral("tablecode"), false},
        {name, QStringLiteral("name"), false},
        {code + cut, QStringLiteral("tablecode"), true},
        {name + cut, QStringLiteral("name"), true},
        {model, QStringLiteral("goodsmodal"), false},
        {barcode, QStringLiteral("barcode"), false},
        {model + cut, QStringLiteral("goodsmodal"), true},
        {barcode + cut, QStringLiteral("barcode"), true},
    };
}

QStringList NewItemNamings(const QString &itemNoun)
{
    return {itemNoun + QStringLiteral("编号"), itemNoun + QStringLiteral("名称")};
}

QString FileNameStem(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return text;
    for (qsizetype i = dot + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return text;
    }
    // "photo.jpg" gives "photo", while ".jpg" and "a.b/c" come back whole.
    return dot == 0 ? text : text.left(dot);
}

std::optional<QString> PictureImportKey(const QString &displayName, bool cutAtSeparator, const QString &separator)
{
    QString key = FileNameStem(displayName);
    if (cutAtSeparator && !separator.isEmpty()) {
        const qsizetype at = key.indexOf(separator);
        if (at >= 0)
            key.truncate(at);
    }
    // Spaces are trimmed for this test only; the key keeps them. With separator "-", "A1-2.jpg"
    // gives "A1" and "-2.jpg" gives nothing.
    if (key.trimmed().isEmpty())
        return std::nullopt;
    return key;
}

} // namespace attachments
