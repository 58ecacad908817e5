#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>

namespace coreui
{

// The drop-down panel of a window's pick boxes: a popup that holds the pick
// list frame and opens under the box or grid cell that asked for it.
class PopupPanel : public QFrame
{
    Q_OBJECT
  public:
    explicit PopupPanel(QWidget *parent = nullptr);

    // Puts the frame into the panel (once per window).
    void setFrame(QWidget *frame);
    QWidget *frame() const { return m_frame; }
    // Opens the panel with its top-left corner at the anchor's bottom-left corner.
    void popupUnder(QWidget *anchor);

  Q_SIGNALS:
    void closed();

  protected:
    void hideEvent(QHideEvent *event) override;

  private:
    QWidget *m_frame = nullptr;
};

// A box whose value is picked from a list: it shows the picked name, keeps the
// picked id as its tag, takes no free text, and drops down its window's pick
// panel from its button, Alt+Down or F4.
class PickBox : public QLineEdit
{
    Q_OBJECT
  public:
    explicit PickBox(QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The hint "下拉选择或双击删除" and what it says: a double-click empties the
    // box (its text and tag) instead of dropping the list down.
    void setDoubleClickClears();
    bool doubleClickClears() const { return m_doubleClickClears; }

    void setPopupPanel(PopupPanel *panel) { m_panel = panel; }
    PopupPanel *popupPanel() const { return m_panel; }
    // Asks the window to prepare its pick list (popupRequested), then opens the panel.
    void showPopup();
    void closePopup();
    bool isPopupVisible() const;

  Q_SIGNALS:
    // The drop-down preparation: the window calls PrepareNamePickList or
    // PrepareCodeNamePickList for this box.
    void popupRequested();
    // A double-click emptied the box (setDoubleClickClears).
    void clearedByDoubleClick();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    int m_tag = 0;
    bool m_doubleClickClears = false;
    QPointer<PopupPanel> m_panel;
};

// Places a menu or popup with its top-left corner at the control's bottom-left
// corner, in screen coordinates.
QPoint PopupPositionUnder(const QWidget *control);

} // namespace coreui
