/*
 * Provides the widgets that attachment viewers share: a download progress panel, a details panel,
 * tool bar buttons and the common layout. A download calls start, then setExpected and setReceived
 * as numbers come in, and finish at the end. The clock set by start and the size kept in
 * m_expected feed both the bar and the speed text. The remaining functions keep no state and work
 * on the widgets passed to them.
 */
#include "attachments/DownloadPanels.h"

#include "core/TransText.h"

#include <QHBoxLayout>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QTextEdit>

namespace attachments {

DownloadProgressPanel::DownloadProgressPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressPanel"));
    setFixedWidth(200);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("downloadProgress"));
    m_bar->setFixedWidth(100);
    QFont bold = m_bar->font();
    bold.setBold(true);
    m_bar->setFont(bold);
    m_speed = new QLabel(this);
    m_speed->setObjectName(QStringLiteral("speedLabel"));
    m_speed->setFont(bold);
    QPalette pal = m_speed->palette();
    pal.setColor(QPalette::WindowText, Qt::darkGreen);
    m_speed->setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    layout->addWidget(m_speed);
    setVisible(false);
}

void DownloadProgressPanel::start(qint64 expected)
{
    // The speed is an average counted from this moment, so each download has to begin with start.
    m_clock.start();
    m_speed->clear();
    setExpected(expected);
    m_bar->setValue(0);
    setVisible(true);
}

// Can be called again during a download, when the size becomes known late; the clock runs on, so
// the speed is not disturbed.
void DownloadProgressPanel::setExpected(qint64 expected)
{
    m_expected = expected;
    m_bar->setRange(0, ProgressMaximum(expected));
}

// QProgressBar ignores a value outside its range, so the count is clamped first. Without a started
// clock the elapsed time is passed as 0.
void DownloadProgressPanel::setReceived(qint64 received)
{
    // Replies carry their envelope too: the count can pass what was expected.
    m_bar->setValue(ClampedProgress(received, m_expected));
    m_speed->setText(QString::number(TransferSpeedKBs(received, m_clock.isValid() ? m_clock.elapsed() : 0)) +
                     QStringLiteral("K/s"));
}

void DownloadProgressPanel::finish()
{
    m_speed->clear();
    setVisible(false);
}

QTextEdit *NewAttachmentDetailsPanel(QWidget *parent)
{
    auto *panel = new QTextEdit(parent);
    panel->setObjectName(QStringLiteral("detailsPanel"));
    panel->setReadOnly(true);
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    panel->setFont(font);
    return panel;
}

void ShowAttachmentDetails(QTextEdit *panel, const AttachmentRow &row, const QString &nameLabel)
{
    const QColor labelColour = panel->palette().color(QPalette::WindowText);
    const auto line = [](const QString &text, const QColor &colour) {
        // Both values go into one arg call, so a "%1" inside a remark is not taken for a
        // placeholder. Escaping keeps a "<" in the data from being read as markup, and the space
        // entity gives an empty paragraph its line height.
        return QStringLiteral("<p style=\"margin:0; color:%1\">%2</p>")
            .arg(colour.name(), text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped());
    };
    const std::pair<QString, QString> parts[] = {
        {core::TransText(QStringLiteral("编号：")), row.byRefercode},
        {core::TransText(QStringLiteral("名称：")), row.byRefername},
        {core::TransText(nameLabel), row.username},
        {core::TransText(QStringLiteral("备注：")), row.remark},
        {core::TransText(QStringLiteral("文件大小：")), row.filesize},
    };
    QString html;
    // Each part makes three paragraphs: label, value and a blank one as a gap.
    for (const auto &[label, value] : parts)
        html += line(label, labelColour) + line(value, Qt::red) + line(QString(), Qt::red);
    panel->setHtml(html);
    // Brings the view back to the top, whatever was scrolled to before.
    panel->moveCursor(QTextCursor::Start);
}

QPushButton *AddToolbarButton(QToolBar *toolbar, const char *objectName, const QString &text,
                              QStyle::StandardPixmap icon)
{
    auto *button = new QPushButton(toolbar->style()->standardIcon(icon), text, toolbar);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    toolbar->addWidget(button);
    return button;
}

void LayOutViewer(QWidget *window, QToolBar *toolbar, QWidget *details, QWidget *view, QStatusBar *status)
{
    // The details keep their width; the view takes all the extra space when the window grows.
    details->setFixedWidth(265);
    auto *middle = new QHBoxLayout;
    middle->addWidget(details);
    middle->addWidget(view, 1);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(toolbar);
    layout->addLayout(middle, 1);
    layout->addWidget(status);
}

} // namespace attachments
