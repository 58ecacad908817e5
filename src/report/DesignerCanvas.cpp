/*
 * Draws a report template as stacked bands and turns mouse and keyboard input into signals. The
 * template is held by pointer and never changed here, so it must stay alive until setTemplate
 * replaces it. Positions come from one chain, bandTop to bandRect to objectRect, which painting
 * and hit testing share, so what is seen is what is clicked. A drag lives in m_drag and
 * m_dragDelta from press to release: objectRect shows it as a preview, and the release sends a
 * single request.
 */
#include "DesignerCanvas.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace report {

namespace {
// The pixel sizes stay the same at every zoom; values in mm are multiplied by m_scale.
constexpr double kCaption = 16; // px above each band
constexpr double kPad = 20;     // px around the page
constexpr double kHandle = 6;   // px
constexpr double kSnap = 0.5;   // mm

// Rounds to the nearest half millimetre: 1.3 / 0.5 = 2.6, which rounds to 3 and gives 1.5.
double snap(double mm)
{
    return std::round(mm / kSnap) * kSnap;
}
} // namespace

DesignerCanvas::DesignerCanvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Text typed through an input method starts editing the selected object too.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Move events are needed without a pressed button too, to change the cursor over the resize
    // handle.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    setPalette(pal);
}

// Selected references that no longer exist in the new template are dropped; a band reference has
// object -1 and passes the object test. References are indexes, so after a reordering a kept one
// may mean another element. No selectionChanged is sent here, so the caller has to read
// selection() itself.
void DesignerCanvas::setTemplate(const ReportTemplate *t)
{
    m_template = t;
    QList<DesignerRef> kept;
    for (const DesignerRef &r : m_selection) {
        if (!t || r.band < 0 || r.band >= t->bands.size())
            continue;
        if (r.object >= t->bands[r.band].objects.size())
            continue;
        kept << r;
    }
    m_selection = kept;
    updateGeometry();
    resize(sizeHint());
    update();
}

void DesignerCanvas::setSelection(const QList<DesignerRef> &selection)
{
    // Stopping on an equal selection keeps a listener that sets the selection back from starting
    // an endless round of signals.
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
    Q_EMIT selectionChanged(m_selection);
}

void DesignerCanvas::setPixelsPerMm(double scale)
{
    // The limits keep the scale positive, as mouse positions are divided by it.
    m_scale = std::clamp(scale, 1.0, 20.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize DesignerCanvas::sizeHint() const
{
    if (!m_template)
        return QSize(400, 300);
    double h = kPad * 2;
    for (const ReportBand &b : m_template->bands)
        h += kCaption + b.height * m_scale;
    const double w = m_template->page.pageWidth() * m_scale + kPad * 2;
    // The captions take room that the page does not have, so bands that fit the paper can still be
    // taller on screen. At 2 px/mm a 297 mm page needs 634 px, but four 70 mm bands need 40 + 4 *
    // (16 + 140) = 664 px, and the larger value wins.
    return QSize(int(w), int(std::max(h, m_template->page.pageHeight() * m_scale + kPad * 2)));
}

// Expects a template and a valid index, which bandRect checks first. At 2 px/mm with a first band
// of 10 mm, band 0 starts at 20 + 16 = 36 and band 1 at 36 + 20 + 16 = 72.
double DesignerCanvas::bandTop(int band) const
{
    double y = kPad;
    for (int i = 0; i < band; ++i)
        y += kCaption + m_template->bands[i].height * m_scale;
    return y + kCaption;
}

QRectF DesignerCanvas::bandRect(int band) const
{
    if (!m_template || band < 0 || band >= m_template->bands.size())
        return QRectF();
    const PageSetup &page = m_template->page;
    return QRectF(kPad + page.marginLeft * m_scale, bandTop(band), page.printableWidth() * m_scale,
                  m_template->bands[band].height * m_scale);
}

// Returns an empty rectangle for a reference that does not exist or names a band.
QRectF DesignerCanvas::objectRect(const DesignerRef &ref) const
{
    if (!m_template || ref.band < 0 || ref.band >= m_template->bands.size() || ref.object < 0
        || ref.object >= m_template->bands[ref.band].objects.size())
        return QRectF();
    const ReportObject &o = m_template->bands[ref.band].objects[ref.object];
    const QRectF band = bandRect(ref.band);
    QRectF r(band.left() + o.x * m_scale, band.top() + o.y * m_scale, o.width * m_scale, o.height * m_scale);
    // While a drag runs, each selected object is shown moved or resized although the template
    // still has the old values. A size stops at zero: 20 px wide and dragged by -15 mm at 2 px/mm
    // gives 0, not -10.
    if (m_selection.contains(ref)) {
        if (m_drag == Drag::Move)
            r.translate(m_dragDelta * m_scale);
        else if (m_drag == Drag::Resize)
            r.setSize(QSizeF(std::max(0.0, r.width() + m_dragDelta.x() * m_scale),
                             std::max(0.0, r.height() + m_dragDelta.y() * m_scale)));
    }
    return r;
}

void DesignerCanvas::paintObject(QPainter &p, const ReportObject &o, const QRectF &r) const
{
    if (o.fill.isValid())
        p.fillRect(r, o.fill);
    // Pens are at least one pixel wide, so thin lines stay visible when zoomed out: 0.1 mm at 3.78
    // px/mm would be only 0.38 px.
    QPen frame(o.frame.color, std::max(1.0, o.frame.width * m_scale));
    // Lines and rectangles are finished here; the dotted outline, frame and text below are for the
    // other kinds.
    switch (o.kind) {
    case ObjectKind::Line:
        p.setPen(QPen(o.color, std::max(1.0, o.lineWidth * m_scale)));
        p.drawLine(r.topLeft(), r.bottomRight());
        return;
    case ObjectKind::Rect:
        p.setPen(QPen(o.color, std::max(1.0, o.lineWidth * m_scale)));
        p.drawRect(r);
        return;
    default:
        break;
    }
    // Outline of the object when it has no frame, so that empty objects stay visible.
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
    p.drawRect(r);
    p.setPen(frame);
    if (o.frame.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (o.frame.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
    if (o.frame.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frame.right)
        p.drawLine(r.topRight(), r.bottomRight());
    QString text = o.text;
    switch (o.kind) {
    case ObjectKind::Picture:
        // A picture with data is drawn stretched to the rectangle; without data it falls through
        // to a text label.
        if (!o.image.isEmpty()) {
            p.drawImage(r, QImage::fromData(o.image));
            return;
        }
        text = QStringLiteral("图片 ") + o.text;
        break;
    case ObjectKind::Barcode: text = QStringLiteral("条码 ") + o.text; break;
    case ObjectKind::CheckBox: text = QStringLiteral("☑ ") + o.text; break;
    case ObjectKind::RichText: {
        // Rich text is shown as plain text in the object's own font, so its inner formatting does
        // not appear on the canvas.
        QTextDocument doc;
        doc.setHtml(o.text);
        text = doc.toPlainText();
        break;
    }
    default: break;
    }
    QFont f(o.font.family);
    // Points become millimetres and then pixels: 10 pt is 3.53 mm, which at 3.78 px/mm gives 13
    // px. Qt needs a pixel size above zero, hence the minimum of 1.
    f.setPixelSize(std::max(1, int(o.font.size * 25.4 / 72.0 * m_scale)));
    f.setBold(o.font.bold);
    f.setItalic(o.font.italic);
    f.setUnderline(o.font.underline);
    p.setFont(f);
    p.setPen(o.color);
    int flags = o.wordWrap ? Qt::TextWordWrap : 0;
    flags |= o.hAlign == HAlign::Center ? Qt::AlignHCenter : (o.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft);
    flags |= o.vAlign == VAlign::Center ? Qt::AlignVCenter : (o.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop);
    // The clip must not outlast this text, or it would cut off the objects painted next.
    p.save();
    p.setClipRect(r);
    p.drawText(r.adjusted(0.5 * m_scale, 0, -0.5 * m_scale, 0), flags, text);
    p.restore();
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_template)
        return;
    const PageSetup &page = m_template->page;
    // The white sheet follows the widget's height and not the page's, so it also lies under bands
    // that reach past the page length.
    const QRectF sheet(kPad, kPad, page.pageWidth() * m_scale, height() - 2 * kPad);
    p.fillRect(sheet, Qt::white);
    for (int b = 0; b < m_template->bands.size(); ++b) {
        const ReportBand &band = m_template->bands[b];
        const QRectF area = bandRect(b);
        const QRectF caption(kPad, area.top() - kCaption, sheet.width(), kCaption);
        const bool selected = m_selection.contains(DesignerRef{b, -1});
        p.fillRect(caption, selected ? QColor(0xff, 0xe0, 0x90) : QColor(0xe8, 0xee, 0xf6));
        p.setPen(QColor(0x40, 0x50, 0x70));
        QFont cf = font();
        cf.setPixelSize(11);
        p.setFont(cf);
        QString label = band.name + QStringLiteral("：") + BandKindName(band.kind);
        if (!band.dataSet.isEmpty())
            label += QStringLiteral("（") + band.dataSet + QStringLiteral("）");
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
        p.setPen(QPen(QColor(0xc0, 0xc8, 0xd8), 1, Qt::DashLine));
        p.drawLine(QPointF(sheet.left(), area.bottom()), QPointF(sheet.right(), area.bottom()));
        for (int o = 0; o < band.objects.size(); ++o)
            paintObject(p, band.objects[o], objectRect(DesignerRef{b, o}));
    }
    p.setBrush(Qt::NoBrush);
    // Selection marks are drawn after all bands, so no later object covers them. A selected band
    // is shown by its caption colour instead.
    for (const DesignerRef &ref : m_selection) {
        if (ref.object < 0)
            continue;
        const QRectF r = objectRect(ref);
        p.setPen(QPen(QColor(0x20, 0x60, 0xe0), 1));
        p.drawRect(r);
        p.fillRect(QRectF(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle), QColor(0x20, 0x60, 0xe0));
    }
}

// Objects are tried before bands, and within a band from last to first, because the last one is
// painted on top. A position off the bands gives {-1, -1}.
DesignerRef DesignerCanvas::hitTest(const QPointF &pos) const
{
    if (!m_template)
        return {};
    for (int b = 0; b < m_template->bands.size(); ++b) {
        for (int o = int(m_template->bands[b].objects.size()); o-- > 0;) {
            // The 2 px margin makes a flat object, such as a horizontal line of zero height,
            // possible to hit.
            if (objectRect(DesignerRef{b, o}).adjusted(-2, -2, 2, 2).contains(pos))
                return {b, o};
        }
    }
    for (int b = 0; b < m_template->bands.size(); ++b) {
        const QRectF area = bandRect(b);
        // The caption and the side margins count as part of the band, so a band can be selected
        // even when objects fill its area.
        if (QRectF(kPad, area.top() - kCaption, width(), area.height() + kCaption).contains(pos))
            return {b, -1};
    }
    return {};
}

// Resizing is offered for a single object only. The sensitive square is 12 px wide and centred on
// the corner, twice the size of the drawn handle, so it is easier to catch.
bool DesignerCanvas::onHandle(const QPointF &pos) const
{
    if (m_selection.size() != 1 || m_selection.first().object < 0)
        return false;
    const QRectF r = objectRect(m_selection.first());
    return QRectF(r.right() - kHandle, r.bottom() - kHandle, kHandle * 2, kHandle * 2).contains(pos);
}

// Sends no signal; the handlers that end a placement report its outcome themselves.
void DesignerCanvas::setPlacing(bool on)
{
    m_placing = on;
    if (on)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void DesignerCanvas::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (m_placing) {
        // The placement is disarmed before a signal goes out, so a slot may arm the next one.
        setPlacing(false);
        const DesignerRef hit = hitTest(e->position());
        if (e->button() != Qt::LeftButton || hit.band < 0) {
            Q_EMIT placingCancelled();
            return;
        }
        // A click on the band's caption places at its top edge.
        const QRectF band = bandRect(hit.band);
        const QPointF at = (e->position() - band.topLeft()) / m_scale;
        // A click on the caption lies above the band and gives a negative y, which becomes 0.
        Q_EMIT placeRequested(hit.band, QPointF(std::max(0.0, snap(at.x())), std::max(0.0, snap(at.y()))));
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF pos = e->position();
    m_pressPos = pos;
    m_dragDelta = QPointF();
    // The handle comes before the hit test because half of it lies outside the object, where
    // another object or the band would be found.
    if (onHandle(pos)) {
        m_drag = Drag::Resize;
        return;
    }
    const DesignerRef hit = hitTest(pos);
    QList<DesignerRef> sel = m_selection;
    // Shift toggles the clicked element and leaves the others selected; off the bands it changes
    // nothing.
    if (e->modifiers() & Qt::ShiftModifier) {
        if (hit.band >= 0) {
            if (sel.contains(hit))
                sel.removeAll(hit);
            else
                sel << hit;
        }
    } else if (!sel.contains(hit)) {
        // Reached only when the hit is not selected yet. Pressing on a selected object keeps the
        // whole selection, so a group can be dragged by one of its members.
        sel.clear();
        if (hit.band >= 0)
            sel << hit;
    }
    setSelection(sel);
    // A Shift click that has just removed the object starts no drag, and neither does a press on a
    // band.
    m_drag = hit.object >= 0 && sel.contains(hit) ? Drag::Move : Drag::None;
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    if (m_placing)
        return;
    if (m_drag == Drag::None) {
        setCursor(onHandle(e->position()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    // The shift is measured from the press position each time and not summed up, so rounding
    // errors do not build up.
    const QPointF d = (e->position() - m_pressPos) / m_scale;
    m_dragDelta = QPointF(snap(d.x()), snap(d.y()));
    update();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *)
{
    const Drag drag = m_drag;
    const QPointF delta = m_dragDelta;
    // The drag state is cleared before the signal. Otherwise objectRect would add the shift again
    // to a template that the slot has already changed.
    m_drag = Drag::None;
    m_dragDelta = QPointF();
    update();
    // A movement that snaps to zero, under 0.25 mm each way, counts as a plain click and requests
    // no edit.
    if (delta.isNull())
        return;
    if (drag == Drag::Move)
        Q_EMIT moveRequested(delta.x(), delta.y(), false);
    else if (drag == Drag::Resize)
        Q_EMIT resizeRequested(delta.x(), delta.y(), false);
}

bool DesignerCanvas::singleObjectSelected() const
{
    return m_selection.size() == 1 && m_selection.first().object >= 0;
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const DesignerRef hit = hitTest(e->position());
    if (hit.object < 0)
        return;
    // The selection is set first, because the edit request carries no reference and means the
    // selected object.
    setSelection({hit});
    Q_EMIT textEditRequested(QString());
}

void DesignerCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    const DesignerRef hit = hitTest(e->pos());
    // A right click inside the selection keeps it, so the menu applies to the whole group. A click
    // off the bands also keeps it and still opens the menu.
    if (hit.band >= 0 && !m_selection.contains(hit))
        setSelection({hit});
    if (!m_selection.isEmpty())
        Q_EMIT menuRequested(e->globalPos());
}

void DesignerCanvas::inputMethodEvent(QInputMethodEvent *e)
{
    // Only committed text starts editing; text still being composed is ignored.
    if (singleObjectSelected() && !e->commitString().isEmpty())
        Q_EMIT textEditRequested(e->commitString());
    e->accept();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *e)
{
    if (m_placing && e->key() == Qt::Key_Escape) {
        setPlacing(false);
        Q_EMIT placingCancelled();
        return;
    }
    if (singleObjectSelected()) {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Enter counts only without modifiers, apart from the keypad flag that the numeric Enter
        // key carries. F2 works with any modifiers.
        if (e->key() == Qt::Key_F2 || (enter && (e->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier)) {
            Q_EMIT textEditRequested(QString());
            return;
        }
        const QString typed = e->text();
        // Delete and similar keys give no printable text and so reach the switch below. Shift is
        // allowed, since it belongs to typing capitals.
        if (!typed.isEmpty() && typed.at(0).isPrint() &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            Q_EMIT textEditRequested(typed);
            return;
        }
    }
    const double step = (e->modifiers() & Qt::ControlModifier) ? 0.1 : 1.0;
    double dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
        Q_EMIT deleteRequested();
        return;
    default:
        // Keys not used here go to the base class, so that a parent widget can still receive them.
        QWidget::keyPressEvent(e);
        return;
    }
    // Shift selects resizing and Ctrl the step, so both together resize by 0.1 mm. These steps are
    // not snapped to the half-millimetre grid.
    if (e->modifiers() & Qt::ShiftModifier)
        Q_EMIT resizeRequested(dx, dy, true);
    else
        Q_EMIT moveRequested(dx, dy, true);
}

} // namespace report
