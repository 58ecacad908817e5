#pragma once

#include "attachments/AttachmentRecord.h"
#include "coreui/FirstShowDialog.h"

#include <atomic>
#include <memory>

class QBuffer;
class QPdfDocument;
class QPdfView;
class QTextEdit;

namespace attachments {

class DownloadProgressPanel;

// "浏览PDF文件": a PDF attachment downloaded with its progress and read in
// the window, from memory only (it is never written to disk).
class PdfViewer : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    explicit PdfViewer(const AttachmentRow &row, QWidget *parent = nullptr);
    ~PdfViewer() override;

    QPdfDocument *document() const { return m_document; }
    QPdfView *view() const { return m_view; }
    bool isIdle() const { return m_idle; }

public Q_SLOTS:
    // "刷新" and the first showing: the viewer is emptied and the file fetched.
    void reload();

protected:
    void firstShown() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(qint64 total, qint64 received);
    void finishDownload(const QByteArray &bytes);

    AttachmentRow m_row;
    bool m_idle = true;
    std::shared_ptr<std::atomic<bool>> m_closed;
    QPdfDocument *m_document;
    QBuffer *m_buffer = nullptr;
    QPdfView *m_view;
    QTextEdit *m_details;
    DownloadProgressPanel *m_progress;
};

} // namespace attachments
