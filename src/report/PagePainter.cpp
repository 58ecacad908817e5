/*
 * Draws prepared pages with QPainter. Item geometry arrives in millimetres; PaintPage scales the
 * painter so that one unit is 1/U mm, and the helpers multiply by U just before drawing. Items are
 * painted in list order, so a later one covers an earlier one. Plain text comes already broken
 * into measured lines, so nothing here wraps it. RenderPage sizes an image with PagePixelSize and
 * then runs the same painting code on it.
 */
#include "PagePainter.h"

#include "RichText.h"
#include "TextMeasure.h"

#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>
#include <cmath>

namespace report {

namespace {

constexpr double U = TextUnitsPerMm; // painter units per mm
constexpr double kPadX = 0.5;
constexpr double kPadY = 0.25;

QRectF toUnits(const QRectF &r)
{
    return QRectF(r.x() * U, r.y() * U, r.width() * U, r.height() * U);
}

// An invalid colour becomes black. The width has a floor of 0.05 mm, since Qt draws a pen of width
// 0 as one device pixel at any scale. Flat caps end a line exactly at its end points, which
// paintFrame relies on when it extends the sides itself.
QPen penFor(const QColor &color, double widthMm, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    pen.setWidthF(std::max(widthMm, 0.05) * U);
    pen.setStyle(style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void paintFrame(QPainter &p, const PreparedItem &it)
{
    const FrameSpec &f = it.frame;
    if (!f.any())
        return;
    p.setPen(penFor(f.color, f.width));
    const QRectF r = toUnits(it.rect);
    // Sides are extended by half a pen so that corners close.
    const double h = std::max(f.width, 0.05) * U / 2;
    if (f.top)
        p.drawLine(QPointF(r.left() - h, r.top()), QPointF(r.right() + h, r.top()));
    if (f.bottom)
        p.drawLine(QPointF(r.left() - h, r.bottom()), QPointF(r.right() + h, r.bottom()));
    if (f.left)
        p.drawLine(QPointF(r.left(), r.top() - h), QPointF(r.left(), r.bottom() + h));
    if (f.right)
        p.drawLine(QPointF(r.right(), r.top() - h), QPointF(r.right(), r.bottom() + h));
}

// Works in millimetres until the draw calls. For a 10 mm high item the inner height is 9.5; two
// lines of 4 mm total 8, so centring adds 0.75 and the text starts 1 mm below the top. Text taller
// than the inner height gives a negative offset when centred or bottom-aligned, and starts above
// the padding.
void paintText(QPainter &p, const PreparedItem &it)
{
    if (it.lines.isEmpty())
        return;
    const QRectF &r = it.rect;
    const double total = it.lines.size() * it.lineHeight;
    const double inner = r.height() - 2 * kPadY;
    double top = r.top() + kPadY;
    if (it.vAlign == VAlign::Center)
        top += (inner - total) / 2;
    else if (it.vAlign == VAlign::Bottom)
        top += inner - total;
    // The 0.01 mm tolerance keeps rounding in the measured sizes from counting as overflow.
    // Clipping is set only on overflow, so fitting text keeps glyph parts that reach slightly past
    // the rectangle.
    bool overflow = total > inner + 0.01;
    for (double w : it.lineWidths)
        if (w > r.width() - 2 * kPadX + 0.01)
            overflow = true;
    p.save();
    // Intersecting keeps a clip the caller may already have set.
    if (overflow)
        p.setClipRect(toUnits(r), Qt::IntersectClip);
    p.setFont(it.font);
    p.setPen(it.color.isValid() ? it.color : QColor(Qt::black));
    for (int i = 0; i < it.lines.size(); ++i) {
        const double w = it.lineWidths.value(i);
        double x = r.left() + kPadX;
        if (it.hAlign == HAlign::Center)
            x = r.left() + (r.width() - w) / 2;
        else if (it.hAlign == HAlign::Right)
            x = r.right() - kPadX - w;
        // drawText with a point takes the baseline, not the top of the line, hence the added
        // ascent.
        const double baseline = top + i * it.lineHeight + it.ascent;
        const QString &line = it.lines.at(i);
        // The last line of a paragraph is not stretched, and a missing paragraphEnds entry counts
        // as such a line. The size test also keeps the gap division from dividing by zero.
        if (it.hAlign == HAlign::Justify && !it.paragraphEnds.value(i, true) && line.size() > 1) {
            // Spread the spare width over the gaps between characters, as
            // Chinese text is justified.
            const double spare = (r.width() - 2 * kPadX - w) * U;
            // With an inner width of 40 mm, a line of 37 mm and 4 characters, 3 mm are spread over
            // 3 gaps, 1 mm each, so the last character ends at the right padding.
            const double gap = spare / double(line.size() - 1);
            double cx = (r.left() + kPadX) * U;
            const QFontMetricsF fm(it.font);
            for (QChar c : line) {
                p.drawText(QPointF(cx, baseline * U), QString(c));
                cx += fm.horizontalAdvance(c) + gap;
            }
            continue;
        }
        p.drawText(QPointF(x * U, baseline * U), line);
    }
    p.restore();
}

// Bars and texts use the shape's own coordinates, mapped by a scale and an offset. With keepAspect
// the smaller scale serves both axes and the rest is split evenly: a 50 by 50 shape in 200 by 100
// units gets scale 2 and moves right by 50. The empty-size test comes first because the size is a
// divisor.
void paintBarcode(QPainter &p, const PreparedItem &it)
{
    const auto &shape = it.barcode;
    if (!shape || shape->size.isEmpty())
        return;
    const QRectF r = toUnits(it.rect);
    double sx = r.width() / shape->size.width();
    double sy = r.height() / shape->size.height();
    double ox = r.left(), oy = r.top();
    if (shape->keepAspect) {
        const double s = std::min(sx, sy);
        ox += (r.width() - shape->size.width() * s) / 2;
        oy += (r.height() - shape->size.height() * s) / 2;
        sx = sy = s;
    }
    p.save();
    // A pen would stroke around the bars and thicken them at the cost of the gaps.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &b : shape->bars)
        p.drawRect(QRectF(ox + b.x() * sx, oy + b.y() * sy, b.width() * sx, b.height() * sy));
    if (!shape->texts.isEmpty()) {
        QFont f(QString::fromLatin1(DefaultFontFamily));
        p.setPen(Qt::black);
        for (const auto &t : shape->texts) {
            // Pixel sizes are whole numbers and must be above 0, so a tiny scaled size is raised
            // to 1.
            f.setPixelSize(std::max(1, int(t.fontSize * sy)));
            p.setFont(f);
            const double w = p.fontMetrics().horizontalAdvance(t.text);
            // The stored position is the horizontal centre of the text and its baseline.
            p.drawText(QPointF(ox + t.pos.x() * sx - w / 2, oy + t.pos.y() * sy), t.text);
        }
    }
    p.restore();
}

void paintCheckBox(QPainter &p, const PreparedItem &it)
{
    const QRectF r = toUnits(it.rect);
    const double side = std::min(r.width(), r.height());
    // The largest square that fits, centred in the item.
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.save();
    // Without this the current brush would fill the box and the open tick path.
    p.setBrush(Qt::NoBrush);
    p.setPen(penFor(it.color, 0.2));
    p.drawRect(box);
    if (it.checked) {
        // A tenth of the side, in millimetres, but at least 0.3: a 5 mm box gets a 0.5 mm stroke,
        // a 2 mm box 0.3.
        p.setPen(penFor(it.color, std::max(0.3, side / U / 10)));
        if (it.cross) {
            p.drawLine(box.topLeft() + QPointF(side * 0.2, side * 0.2), box.bottomRight() - QPointF(side * 0.2, side * 0.2));
            p.drawLine(box.topRight() + QPointF(-side * 0.2, side * 0.2), box.bottomLeft() + QPointF(side * 0.2, -side * 0.2));
        } else {
            QPainterPath path;
            path.moveTo(box.left() + side * 0.2, box.top() + side * 0.5);
            path.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
            path.lineTo(box.left() + side * 0.8, box.top() + side * 0.25);
            p.drawPath(path);
        }
    }
    p.restore();
}

} // namespace

void PaintPage(QPainter &p, const PreparedPage &page, double dpiX, double dpiY)
{
    p.save();
    // At 254 dpi a millimetre is 10 pixels, so one painter unit becomes 10 / U pixels. The axes
    // are scaled separately for devices whose resolutions differ.
    p.scale(dpiX / 25.4 / U, dpiY / 25.4 / U);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem &it : page.items) {
        const QRectF r = toUnits(it.rect);
        if (it.fill.isValid() && it.fill.alpha() > 0 && it.kind != ObjectKind::Line)
            p.fillRect(r, it.fill);
        switch (it.kind) {
        case ObjectKind::Text:
            paintText(p, it);
            paintFrame(p, it);
            break;
        case ObjectKind::Line:
            p.setPen(penFor(it.color, it.lineWidth, it.lineStyle));
            // Uses the item's own line end points rather than its rectangle, which could not tell
            // the two diagonals apart.
            p.drawLine(QLineF(it.line.p1() * U, it.line.p2() * U));
            break;
        case ObjectKind::Rect:
            // The fill is already painted above, so only the outline is drawn here.
            p.setBrush(Qt::NoBrush);
            p.setPen(penFor(it.color, it.lineWidth, it.lineStyle));
            p.drawRect(r);
            break;
        case ObjectKind::Picture:
            if (!it.image.isNull()) {
                QRectF target = r;
                if (it.keepAspect) {
                    // A 100 by 100 image in a 400 by 200 target becomes 200 by 200, centred with
                    // 100 units free on either side.
                    const QSizeF s = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                    target = QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(),
                                    s.height());
                }
                p.drawImage(target, it.image);
            }
            paintFrame(p, it);
            break;
        case ObjectKind::Barcode:
            paintBarcode(p, it);
            paintFrame(p, it);
            break;
        case ObjectKind::CheckBox:
            paintCheckBox(p, it);
            paintFrame(p, it);
            break;
        case ObjectKind::RichText: {
            // The layout width is the padded inner width in painter units, kept at 1 or more for
            // items narrower than their padding.
            SealedTextDocument doc(it.html, it.font, std::max(1.0, (it.rect.width() - 2 * kPadX) * U));
            p.save();
            p.translate(r.left() + kPadX * U, r.top() + kPadY * U);
            doc.drawContents(&p, QRectF(0, 0, r.width() - 2 * kPadX * U, r.height() - 2 * kPadY * U));
            p.restore();
            paintFrame(p, it);
            break;
        }
        }
    }
    p.restore();
}

QSize PagePixelSize(const PreparedPage &page, double dpi)
{
    // Rounds to the nearest pixel: 210 by 297 mm at 96 dpi gives 794 by 1123.
    return QSize(int(std::lround(page.size.width() / 25.4 * dpi)), int(std::lround(page.size.height() / 25.4 * dpi)));
}

QImage RenderPage(const PreparedPage &page, double dpi)
{
    QImage img(PagePixelSize(page, dpi), QImage::Format_RGB32);
    // An inch is 0.0254 m, so 300 dpi is stored as 11811 dots per metre. It is set before the
    // painter opens, so that the painter sees the image's real resolution.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // A new QImage holds uninitialised pixels, so the background must be filled before painting.
    img.fill(Qt::white);
    QPainter p(&img);
    PaintPage(p, page, dpi, dpi);
    // Ends painting so that the image is no longer in use by a painter when it is returned.
    p.end();
    return img;
}

} // namespace report
