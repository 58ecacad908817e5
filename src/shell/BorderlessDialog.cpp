/*
 * Gives a dialog its own frame in place of the system's: the constructor puts a picture panel
 * beside an empty content area and cuts the window to a rounded shape, and paintEvent draws the
 * outline. A derived dialog calls addTitledLayout first, since that creates the layout which
 * addManualRow and addMakerLinks then extend. Left presses that no child widget takes reach the
 * dialog and start a move, which is left to the window system where possible and otherwise
 * followed by mouseMoveEvent through m_dragging and m_dragOffset.
 */
#include "BorderlessDialog.h"

#include "ClickLabel.h"
#include "ShellLinks.h"

#include "core/ClientSession.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

namespace shell {

namespace {

constexpr qreal kRadius = 6;

// The rounded outline of the window.
QPainterPath Outline(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kRadius, kRadius);
    return path;
}

// The left picture: the product's name on a blue gradient.
class PicturePanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(42, 94, 160));
        gradient.setColorAt(1, QColor(78, 124, 181));
        QPainterPath path;
        // The shape is 6 pixels wider than the panel, so its right-hand rounded corners fall
        // outside and are clipped. The left corners look round, and the edge towards the content
        // stays straight.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, kRadius, 0), kRadius, kRadius);
        painter.fillPath(path, gradient);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(34);
        font.setBold(true);
        painter.setFont(font);
        // Both texts are centred in rectangles cut by 60 pixels at opposite ends. With a height of
        // 518 the title is centred at 229 and the version at 289, so they stand 60 pixels apart.
        painter.drawText(rect().adjusted(20, 0, -20, -60), Qt::AlignCenter | Qt::TextWordWrap,
                         core::Session().ProductTitle);
        font.setPixelSize(18);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(rect().adjusted(20, 60, -20, 0), Qt::AlignCenter,
                         QStringLiteral("V") + core::Session().ClientVersionText());
    }
};

} // namespace

BorderlessDialog::BorderlessDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_picture(new PicturePanel(this)),
      m_content(new QWidget(this))
{
    setModal(true);
    // Client area 680 x 518 with a 388 pixel picture on the left. The corners
    // are cut off by the window's shape, not painted see-through: without a
    // compositing window manager see-through pixels show black.
    setFixedSize(680, 518);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_picture->setFixedWidth(388);
    layout->addWidget(m_picture);
    layout->addWidget(m_content, 1);
    // The mask is made from rect(), so the size must be fixed before this line.
    setMask(QRegion(Outline(QRectF(rect())).toFillPolygon().toPolygon()));
}

void BorderlessDialog::StartWindowDrag(const QPoint &globalPos)
{
    // The compositor moves the window where it can (Wayland allows nothing else).
    if (QWindow *handle = windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    // The distance from the frame's corner to the pointer is kept through the drag: with the frame
    // at (400, 200) and the press at (500, 300) it is (100, 100), and a pointer at (520, 310) puts
    // the frame at (420, 210).
    m_dragOffset = globalPos - frameGeometry().topLeft();
}

void BorderlessDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the window's edge does not
    // cut the line in half.
    const QPainterPath path = Outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(path, palette().window());
    painter.setPen(QColor(160, 175, 195));
    painter.drawPath(path);
}

void BorderlessDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        StartWindowDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void BorderlessDialog::mouseMoveEvent(QMouseEvent *event)
{
    // The button state is checked too, so a release that was missed does not leave the window
    // stuck to the pointer.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void BorderlessDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void BorderlessDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // only the dialog's own cancel button closes it
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace shell

namespace shell {

QVBoxLayout *BorderlessDialog::addTitledLayout(const QString &title)
{
    // The layout is installed on the content area, and a widget holds one layout, so this method
    // can be called once per dialog.
    auto *layout = new QVBoxLayout(contentArea());
    layout->setContentsMargins(28, 40, 28, 16);
    auto *label = new QLabel(title, contentArea());
    label->setObjectName(QStringLiteral("dialogHeading"));
    m_heading = label;
    QFont titleFont = label->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    label->setFont(titleFont);
    layout->addWidget(label);
    layout->addSpacing(24);
    return layout;
}

void BorderlessDialog::addManualRow(QVBoxLayout *layout, QWidget *tool)
{
    auto *manual = new ClickLabel(QStringLiteral("使用说明"), contentArea());
    manual->setToolTip(QStringLiteral("点击查看软件使用说明"));
    manual->setVisible(!UserManualPath().isEmpty());
    connect(manual, &ClickLabel::clicked, this, [] { OpenUserManual(); });
    auto *row = new QHBoxLayout;
    row->addWidget(tool);
    row->addStretch();
    row->addWidget(manual);
    layout->addLayout(row);
    layout->addStretch();
}

void BorderlessDialog::addMakerLinks(QVBoxLayout *layout)
{
    const core::ClientSession &session = core::Session();
    auto *site = new ClickLabel(session.MakerSiteUrl, contentArea());
    site->setToolTip(QStringLiteral("点击打开官方网站"));
    site->setVisible(!session.MakerSiteUrl.isEmpty());
    auto *copyright = new ClickLabel(core::TransText(session.CopyrightShortText), contentArea());
    layout->addWidget(site, 0, Qt::AlignHCenter);
    layout->addWidget(copyright, 0, Qt::AlignHCenter);
    connect(site, &ClickLabel::clicked, this, [] { OpenMakerSite(); });
    // The long text is read from the session at the click, not when the label is made.
    connect(copyright, &ClickLabel::clicked, this,
            [] { coreui::ShowInfo(core::TransText(core::Session().CopyrightLongText)); });
}

} // namespace shell
