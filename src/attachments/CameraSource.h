#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

namespace attachments {

// Where the camera window gets its pictures from: the cameras of this
// computer, their picture sizes, and the latest frame of the running one.
class CameraSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CameraSource() override = default;

    virtual QStringList deviceNames() const = 0;
    // The distinct picture sizes of a device, in the device's order.
    virtual QList<QSize> formats(int device) const = 0;
    virtual bool start(int device, const QSize &size) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The latest frame; null while none has arrived.
    virtual QImage currentFrame() const = 0;

Q_SIGNALS:
    void frameArrived(const QImage &frame);

public:
    using Factory = std::function<std::unique_ptr<CameraSource>()>;
    // The source a new camera window uses (the real cameras unless replaced,
    // as tests do with a source of their own); an empty factory restores it.
    static void setFactory(Factory factory);
    static std::unique_ptr<CameraSource> create();
};

// The cameras of this computer through Qt Multimedia.
class SystemCameraSource : public CameraSource
{
    Q_OBJECT
public:
    explicit SystemCameraSource(QObject *parent = nullptr);
    ~SystemCameraSource() override;

    QStringList deviceNames() const override;
    QList<QSize> formats(int device) const override;
    bool start(int device, const QSize &size) override;
    void stop() override;
    bool isRunning() const override;
    QImage currentFrame() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace attachments
