#pragma once

#include <QTimer>
#include <QWidget>

namespace coreui
{

// A spinning sector ring: shown while a worker runs for a window or a frame.
class ActivityIndicator : public QWidget
{
    Q_OBJECT
  public:
    explicit ActivityIndicator(QWidget *parent = nullptr);

    void setAnimating(bool on);
    bool isAnimating() const { return m_timer.isActive(); }
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {32, 32}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QTimer m_timer;
    int m_step = 0;
    QColor m_color;
};

// Makes the indicator visible and animating when on, hidden and still when off.
void ShowBusy(ActivityIndicator *indicator, bool on);

} // namespace coreui
