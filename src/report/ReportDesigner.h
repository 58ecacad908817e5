#pragma once

#include "DesignerCanvas.h"
#include "ReportTemplate.h"

#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QFormLayout;
class QLabel;
class QScrollArea;
class QUndoStack;

namespace report {

class Report;

// The report designer: opens the report's template, shows its page with the
// bands and objects, and edits them; every edit goes through the undo stack.
// Saving writes the template file in place through a temporary file.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    // Messages and questions of the designer; the program routes them to its
    // own message boxes (and tests answer them).
    using MessageHandler = std::function<QMessageBox::StandardButton(
        QWidget *parent, QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)>;
    static void setMessageHandler(MessageHandler handler);

    // Edits the template of `report` (its file is report.fileName()); the
    // report's data sets give the field lists and the preview's data.
    explicit ReportDesigner(Report &report, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // Runs the designer modally; true when the template was saved.
    static bool edit(Report &report, QWidget *parent = nullptr);

    const ReportTemplate &currentTemplate() const { return m_template; }
    QUndoStack *undoStack() const { return m_undo; }
    DesignerCanvas *canvas() const { return m_canvas; }
    QWidget *propertyPanel() const { return m_panel; }
    bool isModified() const;
    bool wasSaved() const { return m_saved; }

    // The commands of the tool bar, also for tests.
    QAction *action(const QString &name) const;
    // An object of the tool bar ("文本", "线条", "矩形", ...): the next click
    // on a band places one of that kind where the click was; Esc or a click
    // off the bands places nothing. A text opens its editor there and is
    // added once the editor keeps a text that is not empty, never when it is
    // left empty or Esc drops it; any other object is added at once. Each
    // placement is one undo step.
    void startPlacement(ObjectKind kind);
    void placeObject(int band, QPointF atMm);
    void addBand(BandKind kind);
    // Moves the selected band one place up (-1) or down (+1) in the page.
    void moveBand(int step);
    void deleteSelection();
    void moveSelection(double dxMm, double dyMm, bool nudge = false);
    void resizeSelection(double dwMm, double dhMm, bool nudge = false);
    enum class Align { Left, Right, Top, Bottom, CenterH, SameWidth, SameHeight };
    void alignSelection(Align how);
    void setPage(const PageSetup &page);
    // Edits the text of the one selected object in place, over the object:
    // Enter keeps the text, Shift+Enter starts a new line, Esc drops it.
    // `typed` goes after the object's text (typing on a selected object).
    void editObjectText(const QString &typed = QString());
    // The editor of editObjectText while it is open.
    QPlainTextEdit *inPlaceEditor() const { return m_inPlace.data(); }
    // Sets an object's text as one undoable edit; false (with the reason in
    // the status line) when the text's [expressions] do not parse.
    bool setObjectText(const DesignerRef &ref, const QString &text);
    bool save(QString *error = nullptr);
    void preview();

    // Applies one edit as an undoable command; `merge` joins consecutive edits
    // of the same kind (nudging with the keyboard) into one step.
    void change(const QString &text, const std::function<void(ReportTemplate &)> &edit, int merge = -1);
    // Used by the undo commands.
    void applyTemplate(const ReportTemplate &t);

protected:
    void closeEvent(QCloseEvent *e) override;
    // Esc closes as the close button does: unsaved changes are asked about.
    void reject() override;

private:
    void buildActions();
    void rebuildPanel();
    void updateTitle();
    QStringList dataSetNames() const;
    void editTextWithExpressions(const std::function<QString()> &get, const std::function<void(const QString &)> &set);
    void openInPlaceEditor(const ReportObject &o, const QRect &r, const QString &text);
    // Ends the in-place editor; false when its text was refused and it stays open.
    bool closeInPlaceEditor(bool keep);
    // The placed text with what its editor kept; false when the text was refused.
    bool addNewText(const QString &text);
    void showSelectionMenu(const QPoint &globalPos);

    Report &m_report;
    QString m_fileName;
    ReportTemplate m_template;
    QUndoStack *m_undo;
    DesignerCanvas *m_canvas;
    QScrollArea *m_canvasScroll;
    QWidget *m_panel;
    QWidget *m_panelPage = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_status;
    QHash<QString, QAction *> m_actions;
    bool m_saved = false;
    bool m_closing = false;
    QPointer<QPlainTextEdit> m_inPlace;
    DesignerRef m_inPlaceRef;
    // The kind the armed placement adds.
    ObjectKind m_placementKind = ObjectKind::Text;
    // A placed text whose editor is open, not yet in the template.
    struct NewText {
        int band = -1;
        ReportObject object;
    };
    std::optional<NewText> m_newText;
};

} // namespace report
