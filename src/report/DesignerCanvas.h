#pragma once

#include "ReportTemplate.h"

#include <QList>
#include <QPointF>
#include <QWidget>

namespace report {

// Where an element of the template is: a band, or an object on a band.
struct DesignerRef {
    int band = -1;
    int object = -1; // -1: the band itself
    bool operator==(const DesignerRef &) const = default;
};

// The page of the designer: bands stacked with a caption strip above each,
// objects drawn as they are placed. Mouse: click selects (Shift adds), drag
// moves, the handle at the bottom right resizes, a double click edits the
// object's text, the right button asks for the object's menu. Keys: arrows
// move by 1 mm (Ctrl: 0.1 mm), Shift+arrows resize, Delete deletes, F2 and
// Enter edit the text, typing starts editing it with what was typed. While a
// placement is armed, the next click on a band asks for an object there
// instead (Esc or a click off the bands gives it up). The canvas only reports
// what the user did; the designer turns it into undoable edits.
class DesignerCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerCanvas(QWidget *parent = nullptr);

    void setTemplate(const ReportTemplate *t);
    void setSelection(const QList<DesignerRef> &selection);
    const QList<DesignerRef> &selection() const { return m_selection; }
    double pixelsPerMm() const { return m_scale; }
    void setPixelsPerMm(double scale);

    // Screen geometry, for the designer and for tests that drive the mouse.
    QRectF bandRect(int band) const;  // the band's area (without its caption)
    QRectF objectRect(const DesignerRef &ref) const;
    QSize sizeHint() const override;

    // Arms (or gives up) the placement of an object by the next click.
    void setPlacing(bool on);
    bool placing() const { return m_placing; }

Q_SIGNALS:
    void selectionChanged(const QList<DesignerRef> &selection);
    // `nudge`: a key press; consecutive nudges are one undo step.
    void moveRequested(double dxMm, double dyMm, bool nudge);
    void resizeRequested(double dwMm, double dhMm, bool nudge);
    void deleteRequested();
    // Edit the text of the one selected object; `typed` is added to its end.
    void textEditRequested(const QString &typed);
    // The menu of the selection, at a global position.
    void menuRequested(const QPoint &globalPos);
    // The click of an armed placement: on `band`, at `atMm` from its top-left
    // corner (snapped); or the placement given up.
    void placeRequested(int band, QPointF atMm);
    void placingCancelled();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void inputMethodEvent(QInputMethodEvent *) override;

private:
    double bandTop(int band) const;
    DesignerRef hitTest(const QPointF &pos) const;
    bool onHandle(const QPointF &pos) const;
    // The one selected object, or none.
    bool singleObjectSelected() const;
    void paintObject(QPainter &p, const ReportObject &o, const QRectF &r) const;

    const ReportTemplate *m_template = nullptr;
    QList<DesignerRef> m_selection;
    double m_scale = 3.78; // pixels per mm at 100 %
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressPos;
    QPointF m_dragDelta; // mm, snapped
    bool m_placing = false;
};

} // namespace report
