/*
 * Presents a release history text file in a read-only browser that fills the window. The
 * constructor builds the view and loads the file that HistoryPath() names for the running client
 * version; the first show then passes the loaded document through LinkifyDocument and
 * MarkUpdateLog. Clicked links go to OpenWebLink, and Escape closes and deletes the window.
 */
#include "UpdateLogWindow.h"

#include "ChangeListMarking.h"
#include "core/ClientSession.h"
#include "core/TransText.h"
#include "coreui/WindowHelpers.h"

#include <QFile>
#include <QKeyEvent>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace shell {

UpdateLogWindow::UpdateLogWindow(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("updateLogWindow"));
    setWindowTitle(core::TransText(QStringLiteral("升级日志")));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(835, 500);
    coreui::FillKnownWorkArea(this);
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("historyText"));
    m_text->setOpenLinks(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(m_text, &QTextBrowser::anchorClicked, this, [](const QUrl &link) { OpenWebLink(link.toString()); });

    QFile file(HistoryPath());
    // When the file cannot be opened the browser stays empty and no message appears; the first
    // show still runs the marking, on an empty document.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        // Rich text when the file is HTML, plain text otherwise.
        if (Qt::mightBeRichText(text.left(512)))
            m_text->setHtml(text);
        else
            m_text->setPlainText(text);
    }
}

QString UpdateLogWindow::HistoryPath()
{
    return core::Session().AppPath(QStringLiteral("JQ_updatelog") + core::Session().ClientVersionText() +
                                   QStringLiteral(".txt"));
}

void UpdateLogWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_marked)
        return;
    // The marking changes the document itself, so hiding and showing the window again must not
    // repeat it.
    m_marked = true;
    m_text->setUpdatesEnabled(false);
    LinkifyDocument(m_text->document());
    MarkUpdateLog(m_text->document());
    m_text->setUpdatesEnabled(true);
    m_text->setFocus();
    m_text->moveCursor(QTextCursor::Start);
}

void UpdateLogWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace shell
