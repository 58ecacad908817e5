/*
 * Turns report templates into JSON and back, and looks up names inside them. Reading goes down
 * from fromJson through readBand and readObject to the font and frame readers, and at each level a
 * StrictReader refuses unknown keys and wrong types and keeps the first error. The caller's
 * template changes only when the whole file was accepted. Writing goes down the same way from
 * toJson through bandJson to objectJson, which leave many values out and rely on the reader
 * starting from fresh structs. A new property therefore has to be added on both sides, or a saved
 * file is refused when it is opened again.
 */
#include "ReportTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace report {

namespace {

// Pairs a band kind with its spelling in the file; the one table serves both directions, so
// reading and writing cannot drift apart.
struct KindName {
    BandKind kind;
    const char *name;
};
// These spellings are part of the file format: changing one makes existing files with that band
// unreadable. A kind left out here would be written with an empty name, which the reader then
// refuses.
constexpr KindName kBandNames[] = {
    {BandKind::ReportTitle, "ReportTitle"},   {BandKind::PageHeader, "PageHeader"},
    {BandKind::Header, "Header"},             {BandKind::MasterData, "MasterData"},
    {BandKind::DetailData, "DetailData"},     {BandKind::GroupHeader, "GroupHeader"},
    {BandKind::GroupFooter, "GroupFooter"},   {BandKind::Footer, "Footer"},
    {BandKind::ReportSummary, "ReportSummary"}, {BandKind::PageFooter, "PageFooter"},
    {BandKind::Child, "Child"},
};

// The same pairing for object kinds.
struct ObjName {
    ObjectKind kind;
    const char *name;
};
// As with the bands, each spelling is stored in saved files. The order of the entries does not
// matter, because lookups compare the kind and not the position.
constexpr ObjName kObjectNames[] = {
    {ObjectKind::Text, "Text"},       {ObjectKind::Line, "Line"},         {ObjectKind::Rect, "Rect"},
    {ObjectKind::Picture, "Picture"}, {ObjectKind::Barcode, "Barcode"},   {ObjectKind::CheckBox, "CheckBox"},
    {ObjectKind::RichText, "RichText"},
};

// Reads one JSON object strictly: every key must be known, every value of the right type.
class StrictReader
{
public:
    // The error pointer must not be null, since failures are written through it unchecked;
    // fromJson makes sure of that for all readers below it. The text in where is the prefix of
    // every message and tells the user which part of the report is meant.
    StrictReader(const QJsonObject &obj, QString where, QString *error)
        : m_obj(obj), m_where(std::move(where)), m_error(error)
    {
    }

    bool ok() const { return m_ok; }

    // An absent or null key leaves the target as it was, and so does a value of the wrong type.
    // Defaults therefore come from the struct that the caller passes in. The other typed readers
    // work the same way.
    void str(const char *key, QString *out)
    {
        take(key, [&](const QJsonValue &v) {
            if (!v.isString())
                return fail(key, QStringLiteral("应为文本"));
            *out = v.toString();
            return true;
        });
    }
    // Both limits are allowed values.
    void num(const char *key, double *out, double min, double max)
    {
        take(key, [&](const QJsonValue &v) {
            if (!v.isDouble())
                return fail(key, QStringLiteral("应为数字"));
            const double d = v.toDouble();
            // Written as a negated test so that a NaN, for which both comparisons are false, is
            // refused as well.
            if (!(d >= min && d <= max))
                return fail(key, QStringLiteral("超出范围 %1 到 %2").arg(min).arg(max));
            *out = d;
            return true;
        });
    }
    // Starts from the current value, so that an absent or refused key writes back what was there.
    // The range is checked before the fraction is cut off: with limits 1 to 999, 2.7 becomes 2,
    // while 0.5 is refused.
    void integer(const char *key, int *out, int min, int max)
    {
        double d = *out;
        num(key, &d, min, max);
        *out = static_cast<int>(d);
    }
    void boolean(const char *key, bool *out)
    {
        take(key, [&](const QJsonValue &v) {
            if (!v.isBool())
                return fail(key, QStringLiteral("应为 true 或 false"));
            *out = v.toBool();
            return true;
        });
    }
    void color(const char *key, QColor *out)
    {
        take(key, [&](const QJsonValue &v) {
            if (!v.isString())
                return fail(key, QStringLiteral("应为颜色文本"));
            const QString s = v.toString();
            // An empty text is a valid entry and means no colour: it gives an invalid QColor,
            // which colorText turns into an empty text again.
            if (s.isEmpty()) {
                *out = QColor();
                return true;
            }
            const QColor c = QColor::fromString(s);
            if (!c.isValid())
                return fail(key, QStringLiteral("颜色“%1”无效").arg(s));
            *out = c;
            return true;
        });
    }
    // Maps a text to one of the listed values. The comparison is exact, including case, so "Left"
    // is refused where "left" is listed.
    template <typename E>
    void choice(const char *key, E *out, std::initializer_list<std::pair<const char *, E>> options)
    {
        take(key, [&](const QJsonValue &v) {
            if (v.isString()) {
                for (const auto &[name, value] : options) {
                    if (v.toString() == QLatin1String(name)) {
                        *out = value;
                        return true;
                    }
                }
            }
            // Reached for an unlisted text and for a value that is no text at all; going through a
            // variant lets the message show a number or a boolean too.
            return fail(key, QStringLiteral("取值“%1”未知").arg(v.toVariant().toString()));
        });
    }
    // True only when the key held an object. False covers an absent key as well as a wrong type,
    // so the caller must still call finish() to tell an optional part from an error.
    bool object(const char *key, QJsonObject *out)
    {
        bool present = false;
        take(key, [&](const QJsonValue &v) {
            if (!v.isObject())
                return fail(key, QStringLiteral("应为对象"));
            *out = v.toObject();
            present = true;
            return true;
        });
        return present;
    }
    // Same contract as object(): the result says whether an array was there, and finish() says
    // whether there was an error.
    bool array(const char *key, QJsonArray *out)
    {
        bool present = false;
        take(key, [&](const QJsonValue &v) {
            if (!v.isArray())
                return fail(key, QStringLiteral("应为数组"));
            *out = v.toArray();
            present = true;
            return true;
        });
        return present;
    }
    // After all known keys were taken: anything left is unknown.
    bool finish()
    {
        // An earlier error stays as it is; looking for unknown keys now would replace the message
        // about the first problem.
        if (!m_ok)
            return false;
        for (auto it = m_obj.begin(); it != m_obj.end(); ++it) {
            // Keys are compared by name alone, so an unknown key is refused even when its value is
            // null.
            if (!m_taken.contains(it.key())) {
                *m_error = QStringLiteral("%1：属性“%2”未知").arg(m_where, it.key());
                m_ok = false;
                return false;
            }
        }
        return true;
    }
    // Only the first failure writes the message; later ones just keep the reader in its failed
    // state. It returns false so that the checks can report and leave in one statement.
    bool fail(const char *key, const QString &what)
    {
        if (m_ok)
            *m_error = QStringLiteral("%1：属性“%2”%3").arg(m_where, QLatin1String(key), what);
        m_ok = false;
        return false;
    }
    const QString &where() const { return m_where; }

private:
    // The common path of all typed readers. The result of f is not used: a failure is carried by
    // m_ok, which lets callers list their keys one after another and check once in finish().
    template <typename F>
    void take(const char *key, F f)
    {
        const QString k = QLatin1String(key);
        m_taken.insert(k);
        if (!m_ok)
            return;
        const auto it = m_obj.constFind(k);
        // A null value counts as an absent key, so the default stays.
        if (it == m_obj.constEnd() || it->isNull())
            return;
        f(*it);
    }

    QJsonObject m_obj;
    QString m_where;
    QString *m_error;
    // Every key that was asked for, whether it was present or not; finish() treats the rest of the
    // object as unknown.
    QSet<QString> m_taken;
    bool m_ok = true;
};

// The limit in millimetres for positions, band heights and paper sizes, 5 metres; objects may also
// lie that far on the negative side.
constexpr double kMaxMm = 5000;

// Fills the font in place, so a file that gives only the size keeps the family and style the font
// had before.
bool readFont(const QJsonObject &o, const QString &where, FontSpec *font, QString *error)
{
    StrictReader r(o, where + QStringLiteral(" 的字体"), error);
    r.str("family", &font->family);
    r.num("size", &font->size, 1, 400);
    r.boolean("bold", &font->bold);
    r.boolean("italic", &font->italic);
    r.boolean("underline", &font->underline);
    if (!r.finish())
        return false;
    // A family of nothing but spaces counts as missing too, so the painting code gets a usable
    // name.
    if (font->family.trimmed().isEmpty())
        font->family = QString::fromLatin1(DefaultFontFamily);
    return true;
}

// Only the sides named in the file are changed; the others keep the state of the frame passed in.
bool readFrame(const QJsonObject &o, const QString &where, FrameSpec *frame, QString *error)
{
    StrictReader r(o, where + QStringLiteral(" 的边框"), error);
    r.boolean("left", &frame->left);
    r.boolean("top", &frame->top);
    r.boolean("right", &frame->right);
    r.boolean("bottom", &frame->bottom);
    r.num("width", &frame->width, 0, 20);
    r.color("color", &frame->color);
    return r.finish();
}

// Expects a fresh object, because every property that the file leaves out keeps its present value.
// On failure the object may be partly filled, and the caller drops it.
bool readObject(const QJsonObject &o, const QString &where, ReportObject *obj, QString *error)
{
    // The kind comes first: an unknown kind is refused before anything else is looked at.
    const QString kindName = o.value(QStringLiteral("kind")).toString();
    if (!ObjectKindFromName(kindName, &obj->kind)) {
        *error = QStringLiteral("%1：对象种类“%2”未知，本程序不能打开此报表").arg(where, kindName);
        return false;
    }
    StrictReader r(o, where, error);
    // The kind was read above; it is taken again only so that finish() knows the key.
    QString dummy;
    r.str("kind", &dummy);
    r.str("name", &obj->name);
    // Positions may be negative, sizes may not.
    r.num("x", &obj->x, -kMaxMm, kMaxMm);
    r.num("y", &obj->y, -kMaxMm, kMaxMm);
    r.num("width", &obj->width, 0, kMaxMm);
    r.num("height", &obj->height, 0, kMaxMm);
    r.boolean("visible", &obj->visible);
    r.str("text", &obj->text);
    r.boolean("allowExpressions", &obj->allowExpressions);
    r.color("color", &obj->color);
    r.color("fill", &obj->fill);
    r.choice<HAlign>("hAlign", &obj->hAlign,
                     {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right},
                      {"justify", HAlign::Justify}});
    r.choice<VAlign>("vAlign", &obj->vAlign,
                     {{"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}});
    r.boolean("wordWrap", &obj->wordWrap);
    r.choice<StretchMode>("stretch", &obj->stretch,
                          {{"none", StretchMode::None}, {"actual", StretchMode::Actual},
                           {"maxHeight", StretchMode::MaxHeight}});
    r.boolean("hideZeros", &obj->hideZeros);
    r.num("lineWidth", &obj->lineWidth, 0, 20);
    r.choice<QString>("lineStyle", &obj->lineStyle,
                      {{"solid", QStringLiteral("solid")}, {"dash", QStringLiteral("dash")},
                       {"dot", QStringLiteral("dot")}});
    // Kept as text for now and decoded last, once everything else about the object was accepted.
    QString imageB64;
    r.str("image", &imageB64);
    r.boolean("keepAspect", &obj->keepAspect);
    r.str("barcodeType", &obj->barcodeType);
    r.boolean("showText", &obj->showText);
    r.choice<QString>("checkStyle", &obj->checkStyle,
                      {{"check", QStringLiteral("check")}, {"cross", QStringLiteral("cross")}});
    // The nested parts are only fetched here and read after finish(), so an unknown property of
    // the object itself is reported before any error inside its font, frame or format.
    QJsonObject sub;
    const bool hasFont = r.object("font", &sub);
    const QJsonObject fontObj = sub;
    QJsonObject frameObj;
    const bool hasFrame = r.object("frame", &frameObj);
    QJsonObject formatObj;
    const bool hasFormat = r.object("format", &formatObj);
    if (!r.finish())
        return false;
    if (hasFont && !readFont(fontObj, where, &obj->font, error))
        return false;
    if (hasFrame && !readFrame(frameObj, where, &obj->frame, error))
        return false;
    if (hasFormat) {
        StrictReader fr(formatObj, where + QStringLiteral(" 的格式"), error);
        fr.choice<QString>("kind", &obj->format.kind,
                           {{"", QString()}, {"number", QStringLiteral("number")}, {"date", QStringLiteral("date")}});
        fr.str("pattern", &obj->format.pattern);
        if (!fr.finish())
            return false;
    }
    if (!imageB64.isEmpty()) {
        // Strict decoding: a stray character, even a space or a line break, refuses the file
        // instead of being skipped and giving a damaged picture.
        auto decoded = QByteArray::fromBase64Encoding(imageB64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = QStringLiteral("%1：图片数据不是有效的 Base64").arg(where);
            return false;
        }
        obj->image = *decoded;
    }
    return true;
}

// Reads the band's own properties first and its objects only when those were accepted. Like
// readObject it expects a fresh band, since objects are appended to the list it already has.
bool readBand(const QJsonObject &o, const QString &where, ReportBand *band, QString *error)
{
    const QString kindName = o.value(QStringLiteral("kind")).toString();
    if (!BandKindFromName(kindName, &band->kind)) {
        *error = QStringLiteral("%1：区段种类“%2”未知，本程序不能打开此报表").arg(where, kindName);
        return false;
    }
    StrictReader r(o, where, error);
    // Registers the kind for finish(); its value was used above.
    QString dummy;
    r.str("kind", &dummy);
    r.str("name", &band->name);
    r.num("height", &band->height, 0, kMaxMm);
    r.boolean("visible", &band->visible);
    r.str("dataSet", &band->dataSet);
    r.integer("rowCount", &band->rowCount, 0, 100000);
    r.str("masterField", &band->masterField);
    r.str("detailField", &band->detailField);
    r.str("condition", &band->condition);
    r.boolean("stretch", &band->stretch);
    r.boolean("startNewPage", &band->startNewPage);
    r.boolean("reprintOnNewPage", &band->reprintOnNewPage);
    r.boolean("printOnFirstPage", &band->printOnFirstPage);
    r.boolean("printOnLastPage", &band->printOnLastPage);
    QJsonArray objects;
    r.array("objects", &objects);
    if (!r.finish())
        return false;
    for (int i = 0; i < objects.size(); ++i) {
        // The place grows with the nesting and counts from 1: the third object (i = 2) of the
        // second band is reported as "第 2 个区段 第 3 个对象".
        const QString w = QStringLiteral("%1 第 %2 个对象").arg(where).arg(i + 1);
        if (!objects.at(i).isObject()) {
            *error = w + QStringLiteral("：应为对象");
            return false;
        }
        ReportObject obj;
        if (!readObject(objects.at(i).toObject(), w, &obj, error))
            return false;
        band->objects.append(obj);
    }
    return true;
}

// An opaque colour is written as #rrggbb, any other with the alpha in front: red with alpha 128
// becomes #80ff0000. QColor::fromString reads both forms back.
QString colorText(const QColor &c)
{
    if (!c.isValid())
        return QString();
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The words must match the choices in readObject, as must those of the next two functions. An
// enumerator without a case would give an empty text, which the reader does not accept.
QString hAlignText(HAlign a)
{
    switch (a) {
    case HAlign::Left: return QStringLiteral("left");
    case HAlign::Center: return QStringLiteral("center");
    case HAlign::Right: return QStringLiteral("right");
    case HAlign::Justify: return QStringLiteral("justify");
    }
    return QString();
}

QString vAlignText(VAlign a)
{
    switch (a) {
    case VAlign::Top: return QStringLiteral("top");
    case VAlign::Center: return QStringLiteral("center");
    case VAlign::Bottom: return QStringLiteral("bottom");
    }
    return QString();
}

QString stretchText(StretchMode s)
{
    switch (s) {
    case StretchMode::None: return QStringLiteral("none");
    case StretchMode::Actual: return QStringLiteral("actual");
    case StretchMode::MaxHeight: return QStringLiteral("maxHeight");
    }
    return QString();
}

// Rounds to a thousandth of a millimetre, which keeps floating-point noise out of the file:
// 12.34567 becomes 12346 / 1000 = 12.346, and 10.0000001 becomes 10.
double roundMm(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

QJsonObject objectJson(const ReportObject &o)
{
    // Only what differs from a fresh object is written, so files stay readable.
    const ReportObject d;
    // Kind, name, position and size are always written. A value left out is read as the default of
    // ReportObject, so changing a default there also changes what existing files mean.
    QJsonObject j;
    j.insert(QStringLiteral("kind"), ObjectKindName(o.kind));
    j.insert(QStringLiteral("name"), o.name);
    j.insert(QStringLiteral("x"), roundMm(o.x));
    j.insert(QStringLiteral("y"), roundMm(o.y));
    j.insert(QStringLiteral("width"), roundMm(o.width));
    j.insert(QStringLiteral("height"), roundMm(o.height));
    if (o.visible != d.visible)
        j.insert(QStringLiteral("visible"), o.visible);
    if (!o.text.isEmpty())
        j.insert(QStringLiteral("text"), o.text);
    if (o.allowExpressions != d.allowExpressions)
        j.insert(QStringLiteral("allowExpressions"), o.allowExpressions);
    // The font goes out as soon as one part differs, always with family and size. A style that is
    // off is left out, and the reader then takes it from the font of a fresh object.
    if (!(o.font == d.font)) {
        QJsonObject f;
        f.insert(QStringLiteral("family"), o.font.family);
        f.insert(QStringLiteral("size"), o.font.size);
        if (o.font.bold)
            f.insert(QStringLiteral("bold"), true);
        if (o.font.italic)
            f.insert(QStringLiteral("italic"), true);
        if (o.font.underline)
            f.insert(QStringLiteral("underline"), true);
        j.insert(QStringLiteral("font"), f);
    }
    if (o.color != d.color)
        j.insert(QStringLiteral("color"), colorText(o.color));
    if (o.fill.isValid())
        j.insert(QStringLiteral("fill"), colorText(o.fill));
    if (o.hAlign != d.hAlign)
        j.insert(QStringLiteral("hAlign"), hAlignText(o.hAlign));
    if (o.vAlign != d.vAlign)
        j.insert(QStringLiteral("vAlign"), vAlignText(o.vAlign));
    if (o.wordWrap != d.wordWrap)
        j.insert(QStringLiteral("wordWrap"), o.wordWrap);
    if (o.stretch != d.stretch)
        j.insert(QStringLiteral("stretch"), stretchText(o.stretch));
    // A frame is written whole, with all sides, width and colour, so it does not depend on the
    // defaults when it is read.
    if (o.frame.any() || !(o.frame == d.frame)) {
        QJsonObject f;
        f.insert(QStringLiteral("left"), o.frame.left);
        f.insert(QStringLiteral("top"), o.frame.top);
        f.insert(QStringLiteral("right"), o.frame.right);
        f.insert(QStringLiteral("bottom"), o.frame.bottom);
        f.insert(QStringLiteral("width"), o.frame.width);
        f.insert(QStringLiteral("color"), colorText(o.frame.color));
        j.insert(QStringLiteral("frame"), f);
    }
    if (!(o.format == d.format)) {
        QJsonObject f;
        f.insert(QStringLiteral("kind"), o.format.kind);
        f.insert(QStringLiteral("pattern"), o.format.pattern);
        j.insert(QStringLiteral("format"), f);
    }
    if (o.hideZeros)
        j.insert(QStringLiteral("hideZeros"), true);
    // Line values are written for these two kinds only, although readObject accepts them on every
    // kind; a text object that carries a line width loses it on saving. The barcode and check box
    // values below are handled the same way.
    if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect) {
        j.insert(QStringLiteral("lineWidth"), o.lineWidth);
        if (o.lineStyle != d.lineStyle)
            j.insert(QStringLiteral("lineStyle"), o.lineStyle);
    }
    if (!o.image.isEmpty())
        j.insert(QStringLiteral("image"), QString::fromLatin1(o.image.toBase64()));
    if (o.keepAspect != d.keepAspect)
        j.insert(QStringLiteral("keepAspect"), o.keepAspect);
    if (o.kind == ObjectKind::Barcode) {
        j.insert(QStringLiteral("barcodeType"), o.barcodeType);
        j.insert(QStringLiteral("showText"), o.showText);
    }
    if (o.kind == ObjectKind::CheckBox)
        j.insert(QStringLiteral("checkStyle"), o.checkStyle);
    return j;
}

// The counterpart of readBand. Apart from visible, the optional values are tested against fixed
// values and not against the fresh band, so these tests have to agree with the defaults of
// ReportBand: a value left out here is read as that default.
QJsonObject bandJson(const ReportBand &b)
{
    const ReportBand d;
    QJsonObject j;
    j.insert(QStringLiteral("kind"), BandKindName(b.kind));
    j.insert(QStringLiteral("name"), b.name);
    j.insert(QStringLiteral("height"), roundMm(b.height));
    if (b.visible != d.visible)
        j.insert(QStringLiteral("visible"), b.visible);
    if (!b.dataSet.isEmpty())
        j.insert(QStringLiteral("dataSet"), b.dataSet);
    if (b.rowCount)
        j.insert(QStringLiteral("rowCount"), b.rowCount);
    if (!b.masterField.isEmpty())
        j.insert(QStringLiteral("masterField"), b.masterField);
    if (!b.detailField.isEmpty())
        j.insert(QStringLiteral("detailField"), b.detailField);
    if (!b.condition.isEmpty())
        j.insert(QStringLiteral("condition"), b.condition);
    if (b.stretch)
        j.insert(QStringLiteral("stretch"), true);
    if (b.startNewPage)
        j.insert(QStringLiteral("startNewPage"), true);
    if (b.reprintOnNewPage)
        j.insert(QStringLiteral("reprintOnNewPage"), true);
    // The two print flags are written only when they are off, the other way round from the flags
    // above.
    if (!b.printOnFirstPage)
        j.insert(QStringLiteral("printOnFirstPage"), false);
    if (!b.printOnLastPage)
        j.insert(QStringLiteral("printOnLastPage"), false);
    QJsonArray objects;
    for (const auto &o : b.objects)
        objects.append(objectJson(o));
    // Written even when the band is empty; the array keeps the order of the objects in the band.
    j.insert(QStringLiteral("objects"), objects);
    return j;
}

} // namespace

// Gives an empty text for a kind that is not in the table.
QString BandKindName(BandKind kind)
{
    for (const auto &k : kBandNames)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return QString();
}

// The name must match exactly, including case. When it is unknown the result is false and *kind
// keeps its value.
bool BandKindFromName(const QString &name, BandKind *kind)
{
    for (const auto &k : kBandNames) {
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

// Empty for a kind without an entry, like its band counterpart.
QString ObjectKindName(ObjectKind kind)
{
    for (const auto &k : kObjectNames)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return QString();
}

// Leaves *kind alone when the name is unknown; readObject relies on the result to refuse the file.
bool ObjectKindFromName(const QString &name, ObjectKind *kind)
{
    for (const auto &k : kObjectNames) {
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

bool IsDataBand(BandKind kind)
{
    return kind == BandKind::MasterData || kind == BandKind::DetailData;
}

// Sizes are in millimetres, upright, width before height. The Custom entry has no size of its own
// (0 × 0), so it must not be used as a paper size directly. The list is built at the first call
// and the reference stays valid until the program ends.
const QList<PaperSize> &KnownPaperSizes()
{
    static const QList<PaperSize> sizes = {
        {QStringLiteral("A4"), 210, 297},
        {QStringLiteral("A5"), 148, 210},
        {QStringLiteral("B5"), 176, 250},
        {QStringLiteral("Letter"), 215.9, 279.4},
        {QStringLiteral("Custom"), 0, 0},
    };
    return sizes;
}

// Checks from the outside in: JSON syntax, format name, version, then the properties. On failure
// *out is untouched, so a caller can load over an open template without losing it.
bool ReportTemplate::fromJson(const QByteArray &json, ReportTemplate *out, QString *error)
{
    // The caller may pass no error pointer, but the readers below write through it without asking.
    QString localError;
    if (!error)
        error = &localError;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (doc.isNull() || !doc.isObject()) {
        *error = QStringLiteral("不是本程序的报表文件（内容不是报表格式）");
        return false;
    }
    const QJsonObject root = doc.object();
    // Checked before the strict reading, so that some other JSON file is named as such and not
    // reported for its first unknown property.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(TemplateFormatName)) {
        *error = QStringLiteral("不是本程序的报表文件（格式名称不是“%1”）").arg(QLatin1String(TemplateFormatName));
        return false;
    }
    const QJsonValue versionValue = root.value(QStringLiteral("version"));
    // The version must be a number; the text "1" is refused.
    if (!versionValue.isDouble() || versionValue.toDouble() < 1) {
        *error = QStringLiteral("报表文件缺少有效的版本号");
        return false;
    }
    const double version = versionValue.toDouble();
    // Has to come before the properties are read: a newer file may hold keys that this program
    // does not know, and the user should be told to upgrade instead.
    if (version > TemplateFormatVersion) {
        *error = QStringLiteral("报表文件的版本 %1 比本程序支持的版本 %2 新，请升级程序后再打开")
                     .arg(version)
                     .arg(TemplateFormatVersion);
        return false;
    }

    ReportTemplate t;
    StrictReader r(root, QStringLiteral("报表"), error);
    // Format and version were checked above and are taken again only to register their keys.
    QString dummy;
    double dummyVersion = 0;
    r.str("format", &dummy);
    r.num("version", &dummyVersion, 1, TemplateFormatVersion);
    r.str("name", &t.name);
    QJsonObject pageObj;
    const bool hasPage = r.object("page", &pageObj);
    QJsonArray bands;
    r.array("bands", &bands);
    if (!r.finish())
        return false;
    if (hasPage) {
        StrictReader p(pageObj, QStringLiteral("页面设置"), error);
        p.str("paper", &t.page.paper);
        p.num("width", &t.page.width, 10, kMaxMm);
        p.num("height", &t.page.height, 10, kMaxMm);
        p.boolean("landscape", &t.page.landscape);
        p.num("marginLeft", &t.page.marginLeft, 0, 500);
        p.num("marginTop", &t.page.marginTop, 0, 500);
        p.num("marginRight", &t.page.marginRight, 0, 500);
        p.num("marginBottom", &t.page.marginBottom, 0, 500);
        p.str("printer", &t.page.printer);
        p.integer("copies", &t.page.copies, 1, 999);
        if (!p.finish())
            return false;
        // Each margin can be within its range while together they leave no room: 60 mm left and
        // right on paper 100 mm wide. Without a page object in the file the default page stays and
        // this test is not made.
        if (t.page.printableWidth() <= 0 || t.page.printableHeight() <= 0) {
            *error = QStringLiteral("页面设置：页边距大于纸张");
            return false;
        }
    }
    QSet<QString> names;
    for (int i = 0; i < bands.size(); ++i) {
        const QString w = QStringLiteral("第 %1 个区段").arg(i + 1);
        if (!bands.at(i).isObject()) {
            *error = w + QStringLiteral("：应为对象");
            return false;
        }
        // A fresh band for each entry, so nothing carries over from the one before.
        ReportBand band;
        if (!readBand(bands.at(i).toObject(), w, &band, error))
            return false;
        t.bands.append(band);
    }
    *out = std::move(t);
    return true;
}

// Always writes the current format version, so an older file that is saved again becomes a current
// one. The page is written in full, defaults included. QJsonObject sorts its keys, so the order of
// the inserts does not show in the file.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(TemplateFormatName));
    root.insert(QStringLiteral("version"), TemplateFormatVersion);
    root.insert(QStringLiteral("name"), name);
    QJsonObject p;
    p.insert(QStringLiteral("paper"), page.paper);
    p.insert(QStringLiteral("width"), roundMm(page.width));
    p.insert(QStringLiteral("height"), roundMm(page.height));
    p.insert(QStringLiteral("landscape"), page.landscape);
    p.insert(QStringLiteral("marginLeft"), roundMm(page.marginLeft));
    p.insert(QStringLiteral("marginTop"), roundMm(page.marginTop));
    p.insert(QStringLiteral("marginRight"), roundMm(page.marginRight));
    p.insert(QStringLiteral("marginBottom"), roundMm(page.marginBottom));
    p.insert(QStringLiteral("printer"), page.printer);
    p.insert(QStringLiteral("copies"), page.copies);
    root.insert(QStringLiteral("page"), p);
    QJsonArray arr;
    for (const auto &b : bands)
        arr.append(bandJson(b));
    root.insert(QStringLiteral("bands"), arr);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The size is checked before reading, so that a wrongly chosen huge file is not pulled into
// memory; exactly 64 MiB still passes. All checks of the content are left to fromJson, which
// accepts a null error.
bool ReportTemplate::loadFile(const QString &path, ReportTemplate *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报表文件不存在或丢失！");
        return false;
    }
    // Templates are small; a huge file is not one of ours.
    if (f.size() > 64 * 1024 * 1024) {
        if (error)
            *error = QStringLiteral("不是本程序的报表文件（文件过大）");
        return false;
    }
    return fromJson(f.readAll(), out, error);
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). When any step
// fails, the old report file stays as it was.
bool ReportTemplate::saveFile(const QString &path, QString *error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("不能写入报表文件：%1").arg(f.errorString());
        return false;
    }
    const QByteArray bytes = toJson();
    // A short write counts as a failure, and commit() is then not reached, so a truncated template
    // never replaces a good one.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("不能写入报表文件：%1").arg(f.errorString());
        return false;
    }
    return true;
}

// Ignores case and returns the first match in band order; reading a file does not refuse duplicate
// names, so a later object of the same name is not found. The pointer leads into the template's
// own lists and is no longer valid once bands or objects are added or removed.
ReportObject *ReportTemplate::findObject(const QString &objectName)
{
    for (auto &b : bands)
        for (auto &o : b.objects)
            if (o.name.compare(objectName, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

// Shares the search above, so both overloads follow the same matching rule.
const ReportObject *ReportTemplate::findObject(const QString &objectName) const
{
    return const_cast<ReportTemplate *>(this)->findObject(objectName);
}

// Takes the lowest free number, so gaps are filled: with Text1 and Text3 in use, the prefix "Text"
// gives Text2. Bands and objects share one set of names, and case is ignored as in findObject.
// Nothing is reserved: a second call returns the same name until the first one is in the template.
QString ReportTemplate::uniqueName(const QString &prefix) const
{
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        bool used = false;
        for (const auto &b : bands) {
            if (b.name.compare(candidate, Qt::CaseInsensitive) == 0)
                used = true;
            for (const auto &o : b.objects)
                if (o.name.compare(candidate, Qt::CaseInsensitive) == 0)
                    used = true;
        }
        if (!used)
            return candidate;
    }
}

} // namespace report
