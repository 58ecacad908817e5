#pragma once

#include "attachments/AttachmentRecord.h"

#include <QElapsedTimer>
#include <QStyle>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QStatusBar;
class QToolBar;

namespace attachments {

// The progress panel of the viewers: a bar over the bytes expected and the
// speed in K/s since the download started. Hidden while nothing downloads.
class DownloadProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadProgressPanel(QWidget *parent = nullptr);

    void start(qint64 expected);
    void setExpected(qint64 expected);
    void setReceived(qint64 received);
    void finish();

    QProgressBar *bar() const { return m_bar; }
    QLabel *speedLabel() const { return m_speed; }

private:
    QProgressBar *m_bar;
    QLabel *m_speed;
    QElapsedTimer m_clock;
    qint64 m_expected = 0;
};

// The details panel of the viewers: red bold values under their labels in
// the window text colour. nameLabel is "图片名称：" or "文件名称：".
QTextEdit *NewAttachmentDetailsPanel(QWidget *parent);
void ShowAttachmentDetails(QTextEdit *panel, const AttachmentRow &row, const QString &nameLabel);

// A button of the attachment windows' tool bars: a standard icon, the text
// under it, never the dialog's default button.
QPushButton *AddToolbarButton(QToolBar *toolbar, const char *objectName, const QString &text,
                              QStyle::StandardPixmap icon);

// The viewers' layout: the tool bar on top, the details panel left of the
// view, the status bar at the bottom.
void LayOutViewer(QWidget *window, QToolBar *toolbar, QWidget *details, QWidget *view, QStatusBar *status);

} // namespace attachments
