#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

namespace report {

// The template file format: declarative JSON, never code. The file keeps the
// names the rest of the program uses (".fr3"), the content is ours.
inline constexpr auto TemplateFormatName = "receipt-report";
inline constexpr int TemplateFormatVersion = 1;

// The family every text starts with: it carries the Chinese glyphs.
inline constexpr auto DefaultFontFamily = "Noto Sans CJK SC";

enum class BandKind {
    ReportTitle,
    PageHeader,
    Header,       // column headings of the next data band
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    Footer,       // closes the previous data band
    ReportSummary,
    PageFooter,
    Child,        // printed right after the band before it
};

enum class ObjectKind { Text, Line, Rect, Picture, Barcode, CheckBox, RichText };

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class StretchMode { None, Actual, MaxHeight };

QString BandKindName(BandKind kind);
bool BandKindFromName(const QString &name, BandKind *kind);
QString ObjectKindName(ObjectKind kind);
bool ObjectKindFromName(const QString &name, ObjectKind *kind);
bool IsDataBand(BandKind kind);

struct FontSpec {
    QString family = QString::fromLatin1(DefaultFontFamily);
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec &) const = default;
};

struct FrameSpec {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2; // mm
    QColor color = Qt::black;
    bool any() const { return left || top || right || bottom; }
    bool operator==(const FrameSpec &) const = default;
};

struct DisplayFormat {
    QString kind;    // "", "number", "date"
    QString pattern; // FormatFloat / FormatDateTime pattern
    bool operator==(const DisplayFormat &) const = default;
};

// One object on a band; positions in millimetres relative to the band.
struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, width = 30, height = 6;
    bool visible = true;

    // Text, and the data of barcodes, check boxes and rich text: may hold [expressions].
    QString text;
    bool allowExpressions = true; // off: [ ] print as they stand (texts set by the program)
    FontSpec font;
    QColor color = Qt::black;
    QColor fill; // invalid = transparent
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    StretchMode stretch = StretchMode::None;
    FrameSpec frame;
    DisplayFormat format;
    bool hideZeros = false;

    // Line and rectangle.
    double lineWidth = 0.2;
    QString lineStyle = QStringLiteral("solid"); // solid, dash, dot

    // Picture: PNG or JPEG bytes kept in the template (no file references).
    QByteArray image;
    bool keepAspect = true;

    // Barcode.
    QString barcodeType = QStringLiteral("code128");
    bool showText = true;

    // Check box: text is the condition; checkStyle "check" or "cross".
    QString checkStyle = QStringLiteral("check");

    bool operator==(const ReportObject &) const = default;
};

struct ReportBand {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 10;
    bool visible = true;
    QString dataSet;          // data bands
    int rowCount = 0;         // data band without data set: prints this many times
    QString masterField;      // detail band: rows whose detailField equals the master's masterField
    QString detailField;
    QString condition;        // group header: the expression that starts a new group
    bool stretch = false;     // height follows stretched objects
    bool startNewPage = false;
    bool reprintOnNewPage = false; // headers and group headers
    bool printOnFirstPage = true;  // page header and footer
    bool printOnLastPage = true;
    QList<ReportObject> objects;

    bool operator==(const ReportBand &) const = default;
};

struct PageSetup {
    QString paper = QStringLiteral("Custom"); // "A4", "A5", "B5", "Letter" or "Custom"
    double width = 210, height = 297;         // paper size in mm, as in portrait
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    QString printer; // empty: the default printer
    int copies = 1;

    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    double printableWidth() const { return pageWidth() - marginLeft - marginRight; }
    double printableHeight() const { return pageHeight() - marginTop - marginBottom; }
    bool operator==(const PageSetup &) const = default;
};

class ReportTemplate
{
public:
    QString name;
    PageSetup page;
    QList<ReportBand> bands;

    // Reads the JSON form. Anything unknown (format, newer version, band or
    // object kind, property) is refused with a message naming it.
    static bool fromJson(const QByteArray &json, ReportTemplate *out, QString *error);
    QByteArray toJson() const;

    static bool loadFile(const QString &path, ReportTemplate *out, QString *error);
    // Writes through a temporary file and renames it, so a failed save leaves the old file.
    bool saveFile(const QString &path, QString *error) const;

    ReportObject *findObject(const QString &name);
    const ReportObject *findObject(const QString &name) const;
    // A name not used by any band or object: prefix followed by the first free number.
    QString uniqueName(const QString &prefix) const;

    bool operator==(const ReportTemplate &) const = default;
};

// Paper names the page setup offers, with their portrait size in mm.
struct PaperSize {
    QString name;
    double width;
    double height;
};
const QList<PaperSize> &KnownPaperSizes();

} // namespace report
