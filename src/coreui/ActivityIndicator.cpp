/*
 * Draws a ring of twelve sectors that appears to turn. A timer advances the step and asks for a
 * repaint, and painting derives each sector's opacity from its distance behind that step. Whether
 * the timer runs is the only animation state, so stopping it also switches the ring to one even,
 * dimmer shade.
 */
#include "coreui/ActivityIndicator.h"

#include <QPainter>
#include <QPainterPath>

namespace coreui
{

namespace
{
constexpr int kSectors = 12;
}

ActivityIndicator::ActivityIndicator(QWidget *parent) : QWidget(parent), m_color(Qt::white)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        // The modulo keeps the step in 0 to 11; at 80 ms a step, a full turn takes 960 ms.
        m_step = (m_step + 1) % kSectors;
        update();
    });
    setAttribute(Qt::WA_TranslucentBackground);
}

void ActivityIndicator::setAnimating(bool on)
{
    if (on && !m_timer.isActive())
        m_timer.start();
    else if (!on)
        m_timer.stop();
    update();
}

void ActivityIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const QRectF outer((width() - side) / 2.0 + 1, (height() - side) / 2.0 + 1, side - 2, side - 2);
    const qreal inset = side * 0.28;
    const QRectF inner = outer.adjusted(inset, inset, -inset, -inset);
    const qreal span = 360.0 / kSectors;
    for (int i = 0; i < kSectors; ++i) {
        // The head of the ring is solid, the tail fades out.
        const int age = (m_step - i + kSectors) % kSectors;
        QColor c = m_color;
        // With step 0, sector 0 has age 0 and alpha 1.0, sector 11 has age 1 and about 0.92, and
        // sector 1 has age 11, where 0.08 is raised to 0.15.
        c.setAlphaF(isAnimating() ? qMax(0.15, 1.0 - age / double(kSectors)) : 0.35);
        const qreal start = 90.0 - i * span;
        QPainterPath path;
        path.arcMoveTo(outer, start);
        // Angles grow counterclockwise in Qt, so the negative sweep runs clockwise. Each sector
        // fills 21 of its 30 degrees, and the inner arc returns the opposite way to close the
        // shape.
        path.arcTo(outer, start, -span * 0.7);
        path.arcTo(inner, start - span * 0.7, span * 0.7);
        path.closeSubpath();
        painter.fillPath(path, c);
    }
}

void ShowBusy(ActivityIndicator *indicator, bool on)
{
    if (!indicator)
        return;
    indicator->setVisible(on);
    indicator->setAnimating(on);
}

} // namespace coreui
