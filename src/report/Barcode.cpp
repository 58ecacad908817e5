/*
 * Turns a symbology name and a text into bar rectangles and positioned texts. MakeBarcode lets
 * zint lay the symbol out in memory, copies the vector lists into a BarcodeShape and frees the
 * zint symbol. It always returns a shape: failures set its error, while empty data gives a shape
 * without bars or message.
 */
#include "Barcode.h"

#include <zint.h>

namespace report {

namespace {

struct Symbology {
    const char *name;
    int id;
};
// Both functions read this table, so a new entry is listed and accepted at once.
constexpr Symbology kSymbologies[] = {
    {"code128", BARCODE_CODE128}, {"code39", BARCODE_CODE39}, {"ean13", BARCODE_EANX},
    {"qrcode", BARCODE_QRCODE},   {"pdf417", BARCODE_PDF417}, {"datamatrix", BARCODE_DATAMATRIX},
};

} // namespace

QStringList BarcodeTypes()
{
    QStringList out;
    for (const auto &s : kSymbologies)
        out << QLatin1String(s.name);
    return out;
}

std::shared_ptr<const BarcodeShape> MakeBarcode(const QString &type, const QString &data, bool showText)
{
    auto shape = std::make_shared<BarcodeShape>();
    int id = -1;
    for (const auto &s : kSymbologies)
        if (type.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            id = s.id;
    if (id < 0) {
        shape->error = QStringLiteral("条码类型“%1”不支持").arg(type);
        return shape;
    }
    if (data.isEmpty())
        return shape;
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol) {
        shape->error = QStringLiteral("条码生成失败");
        return shape;
    }
    symbol->symbology = id;
    // Tells zint that the input is UTF-8, which matches the toUtf8 conversion below.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = showText ? 1 : 0;
    symbol->scale = 1.0f;
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable. The message must be
    // copied before the symbol is deleted.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        shape->error = QString::fromLatin1(symbol->errtxt);
        ZBarcode_Delete(symbol);
        return shape;
    }
    shape->size = QSizeF(symbol->vector->width, symbol->vector->height);
    // These two are matrix codes with square modules, which uneven stretching would distort.
    shape->keepAspect = id == BARCODE_QRCODE || id == BARCODE_DATAMATRIX;
    for (auto *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            shape->bars.append(QRectF(r->x, r->y, r->width, r->height));
    // Zint gives the centre and diameter, and the bar is the enclosing square: centre (10, 10)
    // with diameter 4 becomes a 4 by 4 square at (8, 8).
    for (auto *hx = symbol->vector->hexagons; hx; hx = hx->next)
        shape->bars.append(QRectF(hx->x - hx->diameter / 2, hx->y - hx->diameter / 2, hx->diameter, hx->diameter));
    for (auto *c = symbol->vector->circles; c; c = c->next)
        shape->bars.append(QRectF(c->x - c->diameter / 2, c->y - c->diameter / 2, c->diameter, c->diameter));
    for (auto *s = symbol->vector->strings; s; s = s->next)
        shape->texts.append({QPointF(s->x, s->y), s->fsize,
                             QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length)});
    // This also frees the vector lists, so everything needed has been copied by now.
    ZBarcode_Delete(symbol);
    return shape;
}

} // namespace report
