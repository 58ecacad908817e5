#pragma once

#include "attachments/AttachmentRecord.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <memory>

class QComboBox;
class QGraphicsPixmapItem;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace attachments {

class CameraSource;

// "图像采集": pictures from a camera of this computer, at most 100 snapshots
// in a strip; "3、保存" writes them as JPEG files into the camera folder in
// strip order and closes. Nothing is sent to the server.
class CameraWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxSnapshots = 100;

    explicit CameraWindow(QWidget *parent = nullptr);
    ~CameraWindow() override;

    bool wasSaved() const { return m_saved; }
    // The written files in strip order (at most 100).
    const QStringList &capturedFiles() const { return m_captured; }
    int snapshotCount() const;
    // The folder the pictures are written to.
    static QString cameraFolder();

public Q_SLOTS:
    void toggleCamera(bool on);
    void takeSnapshot();
    void dropSelectedSnapshot();
    void saveSnapshots();
    void setZoomPercent(int percent);

private:
    void fillFormats();
    void showFrame(const QImage &frame);

    std::unique_ptr<CameraSource> m_source;
    QComboBox *m_cameras;
    QComboBox *m_formats;
    QComboBox *m_videoSources;
    QLineEdit *m_instance;
    QPushButton *m_startButton;
    QListWidget *m_strip;
    QGraphicsView *m_view;
    QGraphicsPixmapItem *m_picture;
    QSlider *m_zoom;
    QLabel *m_zoomLabel;
    QList<QImage> m_snapshots;
    QStringList m_captured;
    bool m_saved = false;
};

// Runs the camera window modally; the written files when it saved, else none.
QStringList CaptureCameraPictures(QWidget *parent);

// The camera folder holds a picture until the server has it: the files of
// sent rows (upstatus 1) that lie in the camera folder are removed, unless a
// row not yet sent still names the same file. Files elsewhere are never touched.
void RemoveSentCameraPictures(const QList<AttachmentRow> &rows);

} // namespace attachments
