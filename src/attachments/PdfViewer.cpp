/*
 * Downloads one PDF attachment in a worker and shows it from a memory buffer. reload empties the
 * view and starts the worker, showProgress receives its counts in the UI thread, and
 * finishDownload loads the bytes. m_idle, used in the UI thread, allows one download at a time,
 * while the shared m_closed flag tells the worker that the window is gone.
 */
#include "attachments/PdfViewer.h"

#include "attachments/AttachmentRequests.h"
#include "attachments/DownloadPanels.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "coreui/HandOff.h"
#include "coreui/WindowHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace attachments {

PdfViewer::PdfViewer(const AttachmentRow &row, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_row(row), m_closed(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("PdfViewer"));
    setWindowTitle(QStringLiteral("浏览PDF文件"));
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setDocument(m_document);
    // Zoom and page history are reset for each document that becomes ready, so a refresh starts at
    // 100% with no old positions to go back to.
    connect(m_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (status != QPdfDocument::Status::Ready)
            return;
        m_view->setZoomMode(QPdfView::ZoomMode::Custom);
        m_view->setZoomFactor(1.0);
        m_view->pageNavigator()->clear();
    });

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QPushButton *refresh = AddToolbarButton(toolbar, "refreshButton", QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    QPushButton *close =
        AddToolbarButton(toolbar, "closeButton", QStringLiteral("    退出    "), QStyle::SP_DialogCloseButton);
    connect(refresh, &QPushButton::clicked, this, &PdfViewer::reload);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    m_details = NewAttachmentDetailsPanel(this);
    m_progress = new DownloadProgressPanel(this);
    auto *status = new QStatusBar(this);
    status->addWidget(m_progress);
    LayOutViewer(this, toolbar, m_details, m_view, status);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

PdfViewer::~PdfViewer()
{
    // Covers a window destroyed without a close event, for example by its parent.
    m_closed->store(true);
    m_document->close();
}

void PdfViewer::firstShown()
{
    reload();
}

void PdfViewer::closeEvent(QCloseEvent *event)
{
    m_closed->store(true);
    m_document->close();
    m_view->pageNavigator()->clear();
    QDialog::closeEvent(event);
}

void PdfViewer::reload()
{
    if (!m_idle)
        return;
    m_idle = false;
    m_document->close();
    m_view->pageNavigator()->clear();
    // The size is not known yet; showProgress sets it with the first count.
    m_progress->start(0);
    // The worker gets its own copies: it must not read m_row, and its share of the flag stays
    // valid after the window is destroyed.
    const QString fileUid = m_row.filename;
    const auto closed = m_closed;
    QPointer<PdfViewer> self = this;
    coreui::StartWorker(this, [self, closed, fileUid](const coreui::OwnerRef &ref) {
        core::HttpClient client;
        // Progress is handed on without waiting; a closed window stops the transfer.
        client.setProgressFunction([self, closed](qint64 received, qint64 total) {
            // qApp receives the call because the window may be gone by then; self is tested when
            // the call runs in the UI thread, where the window is also destroyed.
            QMetaObject::invokeMethod(
                qApp, [self, received, total] { if (self) self->showProgress(total, received); }, Qt::QueuedConnection);
            return !closed->load();
        });
        const QByteArray bytes = core::PostGetPictureFile(client, fileUid);
        coreui::RunOnUiThread(ref, [&] { self->finishDownload(bytes); });
    });
}

void PdfViewer::showProgress(qint64 total, qint64 received)
{
    // A count still queued when the download has ended is dropped.
    if (m_idle)
        return;
    m_progress->setExpected(total);
    m_progress->setReceived(received);
}

void PdfViewer::finishDownload(const QByteArray &bytes)
{
    m_idle = true;
    m_progress->finish();
    if (m_closed->load())
        return;
    if (!bytes.isEmpty()) {
        // The document reads from memory that this window owns.
        auto *buffer = new QBuffer(this);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        m_document->load(buffer);
        // The old buffer goes only after the document has been given the new one. An empty
        // download skips this step, and the view stays as reload emptied it.
        delete m_buffer;
        m_buffer = buffer;
    }
    ShowAttachmentDetails(m_details, m_row, QStringLiteral("文件名称："));
}

} // namespace attachments
