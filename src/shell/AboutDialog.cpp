#include "AboutDialog.h"

#include "core/ClientSession.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace shell {

namespace {

// The picture at the top: the product's name on the product's blue.
class AboutPicture : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(42, 94, 160));
        gradient.setColorAt(1, QColor(78, 124, 181));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(32);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, core::Session().ApplicationTitle());
    }
};

} // namespace

QString VersionLabelText()
{
    const core::ClientSession &session = core::Session();
    return QStringLiteral("V") + session.ClientVersionText() + QStringLiteral("(Build") +
           QString::number(session.BuildNumber) + QStringLiteral(")[A") + QString::number(session.SrvActDbVer) +
           QStringLiteral("-S") + QString::number(session.SrvSysDbVer) + QStringLiteral("]");
}

AboutDialog::AboutDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于我们"));
    // The object outlives a close, so the same dialog can be shown again with its version text
    // renewed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(546, 358);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    auto *picture = new AboutPicture(this);
    picture->setFixedHeight(190);
    layout->addWidget(picture);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(40, 12, 40, 0);
    const core::ClientSession &session = core::Session();
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *value) {
        auto *label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    addRow(QStringLiteral("产品："), new QLabel(session.ProductTitle, this));
    m_versionLabel = new QLabel(QStringLiteral("1.0.0.0"), this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    addRow(QStringLiteral("版本："), m_versionLabel);
    if (!session.MakerSiteUrl.isEmpty())
        addRow(QStringLiteral("网站："), new QLabel(session.MakerSiteUrl, this));
    if (!session.CopyrightShortText.isEmpty())
        addRow(QStringLiteral("版权："), new QLabel(session.CopyrightShortText, this));
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // The database versions can reach the session after the dialog was built, so the text is made
    // anew at each show.
    m_versionLabel->setText(VersionLabelText());
    QDialog::showEvent(event);
}

} // namespace shell
