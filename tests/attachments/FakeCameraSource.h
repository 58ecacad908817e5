#pragma once

#include "attachments/CameraSource.h"

#include <QColor>

namespace attachmentstest {

// A camera that yields a new coloured picture for every frame asked for:
// frame n is 40 + n pixels wide, so pictures can be told apart after saving.
class FakeCameraSource : public attachments::CameraSource
{
public:
    explicit FakeCameraSource(int devices = 1) : m_devices(devices) {}
    QStringList deviceNames() const override
    {
        QStringList names;
        for (int i = 0; i < m_devices; ++i)
            names << QStringLiteral("Fake camera %1").arg(i);
        return names;
    }
    QList<QSize> formats(int device) const override
    {
        return device >= 0 && device < m_devices ? QList<QSize>{{640, 480}, {320, 240}} : QList<QSize>{};
    }
    bool start(int device, const QSize &) override { return m_running = device >= 0 && device < m_devices; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    QImage currentFrame() const override
    {
        QImage image(40 + m_frames, 30, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((m_frames * 37) % 360, 200, 200));
        ++m_frames;
        return image;
    }

private:
    int m_devices;
    bool m_running = false;
    mutable int m_frames = 0;
};

} // namespace attachmentstest
