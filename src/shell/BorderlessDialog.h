#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QVBoxLayout;

namespace shell {

// The look of the connection and log-in dialogs: no title bar, a painted
// rounded frame with a shadow, and a picture panel on the left. The window is
// moved by dragging any part of it that takes no input. Esc does not close it.
class BorderlessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BorderlessDialog(QWidget *owner = nullptr);

    // The content area right of the picture panel.
    QWidget *contentArea() const { return m_content; }
    // The content area's layout with the dialog's title at its top; the
    // dialog's own rows go below it.
    QVBoxLayout *addTitledLayout(const QString &title);
    // Below the dialog's buttons: `tool` on the left and "使用说明" on the
    // right (shown when the manual is installed), then the free space.
    void addManualRow(QVBoxLayout *layout, QWidget *tool);
    // At the bottom, centred: the maker's site (shown when one is set) and the
    // short copyright text; a click opens the site or shows the long text.
    void addMakerLinks(QVBoxLayout *layout);
    // The visible heading made by addTitledLayout (null before).
    QLabel *heading() const { return m_heading; }
    // The pane on the left (the product's name on a painted background).
    QWidget *picturePanel() const { return m_picture; }

    // Starts moving the window with the mouse (StartWindowDrag).
    void StartWindowDrag(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_picture;
    QWidget *m_content;
    QLabel *m_heading = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};


} // namespace shell
