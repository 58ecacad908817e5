/*
 * Delivers camera pictures through a replaceable source: create() uses a factory if one is set and
 * the system's cameras otherwise. The system source lists the devices once, when it is built, and
 * addresses them by their position in that list. start() connects a camera to a capture session
 * whose sink stores each frame and announces it with frameArrived.
 */
#include "attachments/CameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace attachments {

namespace {
// A local static is built on first use, so setFactory works even during the start-up of other
// static objects.
CameraSource::Factory &factorySlot()
{
    static CameraSource::Factory factory;
    return factory;
}
} // namespace

void CameraSource::setFactory(Factory factory)
{
    factorySlot() = std::move(factory);
}

std::unique_ptr<CameraSource> CameraSource::create()
{
    if (factorySlot())
        return factorySlot()();
    return std::make_unique<SystemCameraSource>();
}

struct SystemCameraSource::Private
{
    QList<QCameraDevice> devices;
    std::unique_ptr<QCamera> camera;
    // Made when a camera first starts: the media backend builds its capture
    // pipeline with the session, and on a machine without its video elements
    // that prints warnings even when no camera is ever used.
    std::unique_ptr<QMediaCaptureSession> session;
    QVideoSink sink;
    QImage frame;
};

SystemCameraSource::SystemCameraSource(QObject *parent) : CameraSource(parent), d(std::make_unique<Private>())
{
    d->devices = QMediaDevices::videoInputs();
    // The frame is stored before the signal goes out, so a slot that calls currentFrame gets the
    // picture just announced.
    connect(&d->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        d->frame = frame.toImage();
        Q_EMIT frameArrived(d->frame);
    });
}

SystemCameraSource::~SystemCameraSource()
{
    stop();
}

QStringList SystemCameraSource::deviceNames() const
{
    QStringList names;
    for (const QCameraDevice &device : d->devices)
        names << device.description();
    return names;
}

QList<QSize> SystemCameraSource::formats(int device) const
{
    QList<QSize> sizes;
    if (device < 0 || device >= d->devices.size())
        return sizes;
    // A camera may offer one resolution in several pixel formats or frame rates; each size is
    // listed once, in the device's order.
    for (const QCameraFormat &format : d->devices.at(device).videoFormats())
        if (!sizes.contains(format.resolution()))
            sizes << format.resolution();
    return sizes;
}

bool SystemCameraSource::start(int device, const QSize &size)
{
    if (device < 0 || device >= d->devices.size())
        return false;
    // Follows the index check, so a wrong device number leaves a running camera alone.
    stop();
    const QCameraDevice &chosen = d->devices.at(device);
    d->camera = std::make_unique<QCamera>(chosen);
    // Takes the first format of the wanted size. If none matches, the camera keeps its default
    // format and still starts.
    for (const QCameraFormat &format : chosen.videoFormats())
        if (format.resolution() == size) {
            d->camera->setCameraFormat(format);
            break;
        }
    if (!d->session) {
        d->session = std::make_unique<QMediaCaptureSession>();
        d->session->setVideoSink(&d->sink);
    }
    d->session->setCamera(d->camera.get());
    d->camera->start();
    // A camera may become active only later, so the absence of an error counts as success;
    // isRunning can still be false just after this returns true.
    return d->camera->isActive() || d->camera->error() == QCamera::NoError;
}

void SystemCameraSource::stop()
{
    if (!d->camera)
        return;
    d->camera->stop();
    // The session outlives the camera and must let go of it before it is deleted. It exists here
    // because start() makes it whenever it makes a camera.
    d->session->setCamera(nullptr);
    d->camera.reset();
}

bool SystemCameraSource::isRunning() const
{
    return d->camera && d->camera->isActive();
}

QImage SystemCameraSource::currentFrame() const
{
    // A null image until the first frame arrives; stop() keeps the last one.
    return d->frame;
}

} // namespace attachments
