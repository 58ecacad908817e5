#pragma once

#include <QMdiSubWindow>

namespace shell {

// The MDI window around a child window of the main window. A child that
// closes itself ("退出", Esc) closes this frame too, so no empty frame and no
// stale tab stay behind; the child may still refuse the close.
class ChildWindowFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit ChildWindowFrame(QWidget *child, QWidget *owner = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closing = false;
};

} // namespace shell
