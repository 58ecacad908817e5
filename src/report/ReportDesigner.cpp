/*
 * Edits a private copy of a report's template and hands it back to the report when it is saved. An
 * edit runs through change(), which pushes the template before and after it on the undo stack; the
 * push calls redo(), and applyTemplate() then replaces m_template, passes it to the canvas and
 * rebuilds the property panel. Undo and redo take the same path. Text typed in place waits in a
 * floating editor and joins the template when closeInPlaceEditor() accepts it, which save() asks
 * for first.
 */
#include "ReportDesigner.h"

#include "Barcode.h"
#include "ExpressionEditor.h"
#include "Expression.h"
#include "PageSetupDialog.h"
#include "Report.h"
#include "ReportPrinter.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace report {

namespace {

ReportDesigner::MessageHandler &messageHandler()
{
    static ReportDesigner::MessageHandler handler;
    return handler;
}

// An installed handler answers in place of the box, and its answer is used as it stands, so it
// should be one of `buttons`.
QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    if (messageHandler())
        return messageHandler()(parent, icon, text, buttons);
    QMessageBox box(icon, icon == QMessageBox::Question ? QStringLiteral("询问") : QStringLiteral("提示"), text,
                    buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

// One undo step, kept as the whole template before and after the edit, so no edit needs an
// inverse. The designer owns the stack that holds these commands, which keeps the raw pointer
// good.
class TemplateCommand : public QUndoCommand
{
public:
    TemplateCommand(ReportDesigner *designer, const QString &text, ReportTemplate before, ReportTemplate after,
                    int merge)
        : QUndoCommand(text), m_designer(designer), m_before(std::move(before)), m_after(std::move(after)),
          m_merge(merge)
    {
    }
    void undo() override { m_designer->applyTemplate(m_before); }
    void redo() override { m_designer->applyTemplate(m_after); }
    int id() const override { return m_merge; }
    // QUndoStack calls this when the last command and the new one have equal ids other than -1.
    // Keeping m_before and taking the newer m_after turns nudges from x 10 to 10.1, 10.2 and 10.3
    // into one step that undoes to 10.
    bool mergeWith(const QUndoCommand *other) override
    {
        m_after = static_cast<const TemplateCommand *>(other)->m_after;
        return true;
    }

private:
    ReportDesigner *m_designer;
    ReportTemplate m_before;
    ReportTemplate m_after;
    int m_merge;
};

enum MergeId { MergeMove = 1, MergeResize = 2 };

// The editor over an object whose text is edited in place. Enter keeps the
// text, Shift+Enter breaks the line, Esc drops the change; leaving the editor
// keeps it. `finish` answers whether the editor may close.
class InPlaceTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<bool(bool keep)> finish;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // The key is not passed on, or the base class would add a line break to the text that is
        // being kept.
        if (enter && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
            end(true);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            end(false);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        // A message box about the text takes the focus too: that is no leaving.
        if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
            end(true);
    }

private:
    void end(bool keep)
    {
        // finish() hides the editor and moves the focus, which leads back here through
        // focusOutEvent(); m_ending stops that second call.
        if (m_ending || !finish)
            return;
        m_ending = true;
        const bool closed = finish(keep);
        // The editor still exists here after closing because closeInPlaceEditor() uses
        // deleteLater(); with a plain delete this line would write to freed memory.
        m_ending = false;
        if (!closed)
            setFocus();
    }
    bool m_ending = false;
};

QString objectPrefix(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return QStringLiteral("Memo");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Rect: return QStringLiteral("Shape");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::Barcode: return QStringLiteral("BarCode");
    case ObjectKind::CheckBox: return QStringLiteral("CheckBox");
    case ObjectKind::RichText: return QStringLiteral("Rich");
    }
    return QStringLiteral("Object");
}

// The objects of the tool bar, each placed by a click on a band.
struct PlacementTool {
    const char *action;
    const char16_t *caption;
    ObjectKind kind;
};
// buildActions() makes an action from each row, and the constructor's tool bar list names the same
// actions again, so a new tool has to be added in both places. startPlacement() relies on finding
// a row for its kind.
constexpr PlacementTool kPlacementTools[] = {
    {"addText", u"文本", ObjectKind::Text},          {"addLine", u"线条", ObjectKind::Line},
    {"addRect", u"矩形", ObjectKind::Rect},          {"addPicture", u"图片", ObjectKind::Picture},
    {"addBarcode", u"条码", ObjectKind::Barcode},    {"addCheckBox", u"复选框", ObjectKind::CheckBox},
    {"addRichText", u"富文本", ObjectKind::RichText}};

// A new object of `kind` at `atMm` from the band's top-left corner, moved
// back as far as it must to stay on the page and inside the band.
ReportObject placedObject(const ReportTemplate &t, ObjectKind kind, int band, QPointF atMm)
{
    ReportObject o;
    o.kind = kind;
    o.name = t.uniqueName(objectPrefix(kind));
    o.width = kind == ObjectKind::CheckBox ? 5 : 30;
    // A line has height 0 and so lies flat. Text takes 6 mm but no more than the band has: a 4 mm
    // band gives 4.
    o.height = kind == ObjectKind::Line ? 0 : (kind == ObjectKind::CheckBox ? 5 : std::min(6.0, t.bands[band].height));
    if (kind == ObjectKind::Barcode) {
        o.height = std::max(o.height, 10.0);
        o.text = QStringLiteral("123456");
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With 190 mm of printable width a 30 mm object clicked at 175 goes to 160; a 10 mm barcode in
    // a 6 mm band gets the bound -4, raised to 0.
    o.x = std::clamp(atMm.x(), 0.0, std::max(0.0, t.page.printableWidth() - o.width));
    o.y = std::clamp(atMm.y(), 0.0, std::max(0.0, t.bands[band].height - o.height));
    return o;
}

} // namespace

void ReportDesigner::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

// Works on copies, so closing without saving leaves the report as it was. The order matters:
// buildActions() needs the undo stack, the tool bar looks up the finished actions by name, and the
// panel is filled once the canvas has its template. Report::setTemplate() clears the report's file
// name, so m_fileName is kept apart.
ReportDesigner::ReportDesigner(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_fileName(report.fileName()), m_template(report.reportTemplate())
{
    setObjectName(QStringLiteral("reportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 800);
    m_undo = new QUndoStack(this);
    m_canvas = new DesignerCanvas(this);
    m_canvas->setObjectName(QStringLiteral("designerCanvas"));
    m_canvasScroll = new QScrollArea(this);
    m_canvasScroll->setWidget(m_canvas);
    m_canvasScroll->setWidgetResizable(false);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("propertyPanel"));
    auto *panelScroll = new QScrollArea(this);
    panelScroll->setWidget(m_panel);
    panelScroll->setWidgetResizable(true);
    panelScroll->setMinimumWidth(300);
    m_status = new QLabel(this);

    auto *split = new QSplitter(this);
    split->addWidget(m_canvasScroll);
    split->addWidget(panelScroll);
    split->setStretchFactor(0, 3);

    buildActions();
    auto *toolbar = new QToolBar(this);
    for (const char *name : {"save", "undo", "redo"})
        toolbar->addAction(action(QLatin1String(name)));
    toolbar->addSeparator();
    for (const char *name : {"addText", "addLine", "addRect", "addPicture", "addBarcode", "addCheckBox", "addRichText"})
        toolbar->addAction(action(QLatin1String(name)));
    auto *bandButton = new QToolButton(this);
    bandButton->setText(QStringLiteral("添加区段"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandButton);
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::Header, BandKind::MasterData,
                          BandKind::DetailData, BandKind::GroupHeader, BandKind::GroupFooter, BandKind::Footer,
                          BandKind::ReportSummary, BandKind::PageFooter, BandKind::Child})
        bandMenu->addAction(BandKindName(kind), this, [this, kind] { addBand(kind); });
    bandButton->setMenu(bandMenu);
    toolbar->addWidget(bandButton);
    toolbar->addAction(action(QStringLiteral("bandUp")));
    toolbar->addAction(action(QStringLiteral("bandDown")));
    toolbar->addAction(action(QStringLiteral("delete")));
    toolbar->addSeparator();
    for (const char *name : {"alignLeft", "alignRight", "alignTop", "alignBottom", "alignCenter", "sameWidth",
                             "sameHeight"})
        toolbar->addAction(action(QLatin1String(name)));
    toolbar->addSeparator();
    for (const char *name : {"zoomIn", "zoomOut", "pageSetup", "preview"})
        toolbar->addAction(action(QLatin1String(name)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    connect(m_canvas, &DesignerCanvas::selectionChanged, this, [this] { rebuildPanel(); });
    connect(m_canvas, &DesignerCanvas::moveRequested, this, &ReportDesigner::moveSelection);
    connect(m_canvas, &DesignerCanvas::resizeRequested, this, &ReportDesigner::resizeSelection);
    connect(m_canvas, &DesignerCanvas::deleteRequested, this, &ReportDesigner::deleteSelection);
    connect(m_canvas, &DesignerCanvas::textEditRequested, this, &ReportDesigner::editObjectText);
    connect(m_canvas, &DesignerCanvas::menuRequested, this, &ReportDesigner::showSelectionMenu);
    connect(m_canvas, &DesignerCanvas::placeRequested, this, &ReportDesigner::placeObject);
    connect(m_canvas, &DesignerCanvas::placingCancelled, m_status, &QLabel::clear);
    // Saving, editing and undoing back to the saved state change the clean mark, and the star in
    // the title follows.
    connect(m_undo, &QUndoStack::cleanChanged, this, [this] { updateTitle(); });

    m_canvas->setTemplate(&m_template);
    rebuildPanel();
    updateTitle();
}

// Child widgets are destroyed by the base class after this body, when the designer's own members
// are already gone. An editor losing the focus then would reach into them through finish().
ReportDesigner::~ReportDesigner()
{
    // An editor still open must not write into a designer that is going.
    if (auto *editor = static_cast<InPlaceTextEdit *>(m_inPlace.data()))
        editor->finish = nullptr;
}

bool ReportDesigner::edit(Report &report, QWidget *parent)
{
    ReportDesigner designer(report, parent);
    designer.exec();
    return designer.wasSaved();
}

QAction *ReportDesigner::action(const QString &name) const
{
    return m_actions.value(name);
}

// Undoing back to the state of the last save counts as unmodified again, since the stack's clean
// mark decides.
bool ReportDesigner::isModified() const
{
    return !m_undo->isClean();
}

void ReportDesigner::buildActions()
{
    auto add = [this](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        // Adding the action to the dialog itself makes its shortcut work even when no visible tool
        // bar or menu holds it.
        addAction(a);
        m_actions.insert(QLatin1String(name), a);
        return a;
    };
    add("save", QStringLiteral("保存"), QKeySequence::Save, [this] {
        QString error;
        if (!save(&error))
            message(this, QMessageBox::Warning, error);
    });
    // Actions made by the stack enable themselves when there is something to undo and add the
    // step's text to the caption; redo works likewise.
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setObjectName(QStringLiteral("undo"));
    addAction(undo);
    m_actions.insert(QStringLiteral("undo"), undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcut(QKeySequence::Redo);
    redo->setObjectName(QStringLiteral("redo"));
    addAction(redo);
    m_actions.insert(QStringLiteral("redo"), redo);
    for (const PlacementTool &tool : kPlacementTools)
        add(tool.action, QString::fromUtf16(tool.caption), QKeySequence(), [this, kind = tool.kind] { startPlacement(kind); });
    add("delete", QStringLiteral("删除"), QKeySequence(), [this] { deleteSelection(); });
    add("bandUp", QStringLiteral("区段上移"), QKeySequence(), [this] { moveBand(-1); });
    add("bandDown", QStringLiteral("区段下移"), QKeySequence(), [this] { moveBand(1); });
    add("alignLeft", QStringLiteral("左对齐"), QKeySequence(), [this] { alignSelection(Align::Left); });
    add("alignRight", QStringLiteral("右对齐"), QKeySequence(), [this] { alignSelection(Align::Right); });
    add("alignTop", QStringLiteral("顶端对齐"), QKeySequence(), [this] { alignSelection(Align::Top); });
    add("alignBottom", QStringLiteral("底端对齐"), QKeySequence(), [this] { alignSelection(Align::Bottom); });
    add("alignCenter", QStringLiteral("水平居中"), QKeySequence(), [this] { alignSelection(Align::CenterH); });
    add("sameWidth", QStringLiteral("同宽"), QKeySequence(), [this] { alignSelection(Align::SameWidth); });
    add("sameHeight", QStringLiteral("同高"), QKeySequence(), [this] { alignSelection(Align::SameHeight); });
    // One zoom out cancels one zoom in: 4 pixels per mm become 5, then 4 again. Zooming is no undo
    // step.
    add("zoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn,
        [this] { m_canvas->setPixelsPerMm(m_canvas->pixelsPerMm() * 1.25); });
    add("zoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut,
        [this] { m_canvas->setPixelsPerMm(m_canvas->pixelsPerMm() / 1.25); });
    add("pageSetup", QStringLiteral("页面设置"), QKeySequence(), [this] {
        PageSetupDialog dialog(m_template.page, this);
        if (dialog.exec() == QDialog::Accepted)
            setPage(dialog.page());
    });
    add("preview", QStringLiteral("预览"), QKeySequence(), [this] { preview(); });
}

void ReportDesigner::updateTitle()
{
    QString title = QStringLiteral("报表设计 - ") + QFileInfo(m_fileName).fileName();
    if (isModified())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

QStringList ReportDesigner::dataSetNames() const
{
    return m_report.dataSetNames();
}

// `edit` works on a copy. If the copy comes out equal, nothing is pushed; this keeps fields from
// leaving empty undo steps, since editingFinished also fires when the user just tabs through.
// Otherwise push() runs the command's redo() at once, so m_template holds the new state when this
// returns. Steps with equal `merge` ids can join; -1 keeps a step apart.
void ReportDesigner::change(const QString &text, const std::function<void(ReportTemplate &)> &edit, int merge)
{
    ReportTemplate after = m_template;
    edit(after);
    if (after == m_template)
        return;
    m_undo->push(new TemplateCommand(this, text, m_template, after, merge));
}

// Puts a whole template in place for a new edit, an undo or a redo. References to bands or objects
// taken from m_template before this call must not be used after it.
void ReportDesigner::applyTemplate(const ReportTemplate &t)
{
    // An undo or redo under an open editor: the editor would write to what is no longer there.
    if (m_inPlace && m_inPlaceRef.object >= 0 &&
        (m_inPlaceRef.band >= t.bands.size() || m_inPlaceRef.object >= t.bands[m_inPlaceRef.band].objects.size()))
        closeInPlaceEditor(false);
    // The canvas is refreshed before the panel because rebuildPanel() reads the canvas's selection
    // and looks it up in the new template.
    m_template = t;
    m_canvas->setTemplate(&m_template);
    rebuildPanel();
    updateTitle();
}

// First half of placing an object: remembers the kind and arms the canvas. The click comes back as
// placeRequested and continues in placeObject().
void ReportDesigner::startPlacement(ObjectKind kind)
{
    if (m_template.bands.isEmpty()) {
        message(this, QMessageBox::Information, QStringLiteral("请先添加一个区段"));
        return;
    }
    // Text still being typed is kept first. If it is refused, its editor stays open and placing
    // does not start.
    if (!closeInPlaceEditor(true))
        return;
    const auto tool = std::find_if(std::begin(kPlacementTools), std::end(kPlacementTools),
                                   [kind](const PlacementTool &t) { return t.kind == kind; });
    m_placementKind = kind;
    m_canvas->setPlacing(true);
    m_canvas->setFocus();
    m_status->setText(QStringLiteral("请在区段上单击要放置") + QString::fromUtf16(tool->caption) +
                      QStringLiteral("的位置"));
}

// `atMm` counts from the band's top-left corner. A text opens an editor and leaves the template
// alone for now; the other kinds are added and selected at once.
void ReportDesigner::placeObject(int band, QPointF atMm)
{
    m_status->clear();
    if (band < 0 || band >= m_template.bands.size())
        return;
    const ReportObject o = placedObject(m_template, m_placementKind, band, atMm);
    if (o.kind == ObjectKind::Text) {
        // The text joins the template only once something was typed into it.
        const QRectF area = m_canvas->bandRect(band);
        // From millimetres in the band to canvas pixels: at 4 pixels per mm, x = 10 in a band
        // whose left edge is at 20 gives 60.
        const double scale = m_canvas->pixelsPerMm();
        const QRectF at(area.left() + o.x * scale, area.top() + o.y * scale, o.width * scale, o.height * scale);
        m_canvas->setSelection({DesignerRef{band, -1}});
        // While this is set, closeInPlaceEditor() sends the text to addNewText(); otherwise it
        // goes to the existing object in m_inPlaceRef.
        m_newText = NewText{band, o};
        openInPlaceEditor(o, at.toAlignedRect(), QString());
        return;
    }
    // The size before appending is the new object's index: with three objects already there, the
    // new one is number 3.
    const int index = int(m_template.bands[band].objects.size());
    change(QStringLiteral("添加对象"), [&](ReportTemplate &t) { t.bands[band].objects.append(o); });
    m_canvas->setSelection({DesignerRef{band, index}});
    // What is typed next goes into the new object.
    m_canvas->setFocus();
}

// True means the editor may close, false that the text was refused and stays on screen for
// correction.
bool ReportDesigner::addNewText(const QString &text)
{
    const NewText pending = *m_newText;
    // A band that has gone in the meantime also drops the text. trimmed() serves the test alone;
    // text that is kept retains its spaces.
    if (text.trimmed().isEmpty() || pending.band >= m_template.bands.size())
        return true; // an empty text is never kept
    QString error;
    TextTemplate::parse(text, m_report.functions(), &error);
    // A parse error counts when the object evaluates expressions; otherwise brackets are plain
    // characters. save() quotes the status text set here.
    if (!error.isEmpty() && pending.object.allowExpressions) {
        m_status->setText(error);
        return false;
    }
    m_status->clear();
    ReportObject o = pending.object;
    o.text = text;
    const int index = int(m_template.bands[pending.band].objects.size());
    change(QStringLiteral("添加对象"), [&](ReportTemplate &t) { t.bands[pending.band].objects.append(o); });
    m_canvas->setSelection({DesignerRef{pending.band, index}});
    return true;
}

// Inserts a 10 mm band after the band of the first selected item, or at the end without a
// selection. With band 2 selected the new one becomes band 3 and later bands shift by one.
void ReportDesigner::addBand(BandKind kind)
{
    ReportBand b;
    b.kind = kind;
    b.name = m_template.uniqueName(BandKindName(kind));
    b.height = 10;
    if (IsDataBand(kind))
        b.dataSet = Report::dataSetName(0);
    int at = int(m_template.bands.size());
    if (!m_canvas->selection().isEmpty())
        at = m_canvas->selection().first().band + 1;
    change(QStringLiteral("添加区段"), [&](ReportTemplate &t) { t.bands.insert(at, b); });
    m_canvas->setSelection({DesignerRef{at, -1}});
}

// Works on the band of the one selected item, even when that is an object. At either end of the
// list nothing happens.
void ReportDesigner::moveBand(int step)
{
    const QList<DesignerRef> sel = m_canvas->selection();
    if (sel.size() != 1)
        return;
    const int from = sel.first().band;
    const int to = from + step;
    if (from < 0 || to < 0 || to >= m_template.bands.size())
        return;
    change(QStringLiteral("移动区段"), [&](ReportTemplate &t) { t.bands.move(from, to); });
    // The selection holds indexes, so it has to follow the band; the object's index within the
    // band is unchanged.
    m_canvas->setSelection({DesignerRef{to, sel.first().object}});
}

void ReportDesigner::deleteSelection()
{
    const QList<DesignerRef> sel = m_canvas->selection();
    if (sel.isEmpty())
        return;
    change(QStringLiteral("删除"), [&](ReportTemplate &t) {
        // Objects first, from the back, so indexes stay valid; then whole bands.
        QList<DesignerRef> objects, bands;
        for (const auto &r : sel)
            (r.object >= 0 ? objects : bands) << r;
        // With objects 1 and 3 of a band, 3 goes first and 1 still fits. The other way round, the
        // old 4 would have become 3 and been deleted in its place.
        std::sort(objects.begin(), objects.end(), [](const DesignerRef &a, const DesignerRef &b) {
            return a.band != b.band ? a.band > b.band : a.object > b.object;
        });
        for (const auto &r : objects)
            t.bands[r.band].objects.removeAt(r.object);
        std::sort(bands.begin(), bands.end(), [](const DesignerRef &a, const DesignerRef &b) { return a.band > b.band; });
        for (const auto &r : bands)
            t.bands.removeAt(r.band);
    });
    m_canvas->setSelection({});
}

// Shifts objects by millimetres within their band and skips selected bands. Successive nudges
// merge into one undo step; other moves stay separate.
void ReportDesigner::moveSelection(double dx, double dy, bool nudge)
{
    const QList<DesignerRef> sel = m_canvas->selection();
    change(QStringLiteral("移动"), [&](ReportTemplate &t) {
        for (const auto &r : sel) {
            if (r.object < 0)
                continue;
            ReportObject &o = t.bands[r.band].objects[r.object];
            // Rounding to hundredths keeps repeated small steps from piling up binary fractions:
            // 12.3456 becomes 12.35.
            o.x = std::round((o.x + dx) * 100) / 100;
            o.y = std::round((o.y + dy) * 100) / 100;
        }
    }, nudge ? MergeMove : -1);
}

// For a band `dw` is ignored and the height alone changes. Sizes stop at 0: a height of 2 mm
// reduced by 5 gives 0, not -3.
void ReportDesigner::resizeSelection(double dw, double dh, bool nudge)
{
    const QList<DesignerRef> sel = m_canvas->selection();
    change(QStringLiteral("改变大小"), [&](ReportTemplate &t) {
        for (const auto &r : sel) {
            if (r.object < 0) {
                t.bands[r.band].height = std::max(0.0, t.bands[r.band].height + dh);
                continue;
            }
            ReportObject &o = t.bands[r.band].objects[r.object];
            o.width = std::max(0.0, std::round((o.width + dw) * 100) / 100);
            o.height = std::max(0.0, std::round((o.height + dh) * 100) / 100);
        }
    }, nudge ? MergeResize : -1);
}

// Fewer than two objects leave nothing to align; selected bands do not count. x and y are measured
// from each object's own band, so Top and Bottom across bands match offsets within the bands, not
// places on the page.
void ReportDesigner::alignSelection(Align how)
{
    QList<DesignerRef> sel;
    for (const auto &r : m_canvas->selection())
        if (r.object >= 0)
            sel << r;
    if (sel.size() < 2)
        return;
    // The first selected object is the reference.
    const ReportObject ref = m_template.bands[sel.first().band].objects[sel.first().object];
    change(QStringLiteral("对齐"), [&](ReportTemplate &t) {
        for (const auto &r : sel.mid(1)) {
            ReportObject &o = t.bands[r.band].objects[r.object];
            switch (how) {
            case Align::Left: o.x = ref.x; break;
            // A reference at x 10 and 30 wide ends at 40, so an object 20 wide moves to x 20.
            case Align::Right: o.x = ref.x + ref.width - o.width; break;
            case Align::Top: o.y = ref.y; break;
            case Align::Bottom: o.y = ref.y + ref.height - o.height; break;
            // For the same two objects 10 + (30 - 20) / 2 gives x 15, and both centres lie at 25.
            case Align::CenterH: o.x = ref.x + (ref.width - o.width) / 2; break;
            case Align::SameWidth: o.width = ref.width; break;
            case Align::SameHeight: o.height = ref.height; break;
            }
        }
    });
}

// Refuses a page with no printable area, for example when the left and right margins take up the
// whole width.
void ReportDesigner::setPage(const PageSetup &page)
{
    if (page.printableWidth() <= 0 || page.printableHeight() <= 0) {
        message(this, QMessageBox::Warning, QStringLiteral("页边距大于纸张，请重新设置！"));
        return;
    }
    change(QStringLiteral("页面设置"), [&](ReportTemplate &t) { t.page = page; });
}

// The checks come before the file is touched, so a refused template leaves the old file alone.
// Failure is told through `error`, without a box, which lets closeEvent() use this method too.
bool ReportDesigner::save(QString *error)
{
    // The text still being typed in place is part of what is saved.
    if (!closeInPlaceEditor(true)) {
        if (error)
            *error = QStringLiteral("报表不能保存：") + m_status->text();
        return false;
    }
    QString err;
    if (!ValidateExpressions(m_template, m_report.functions(), &err)) {
        if (error)
            *error = QStringLiteral("报表不能保存：") + err;
        return false;
    }
    if (m_fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有文件名，不能保存");
        return false;
    }
    if (!m_template.saveFile(m_fileName, error))
        return false;
    // The report goes on with what was saved.
    m_report.setTemplate(m_template, nullptr);
    // setTemplate() cleared the report's file name; reading the file back sets it again. Should
    // that fail, the template just set stays in use.
    m_report.loadFromFile(m_fileName, nullptr);
    // Makes this the saved state, and cleanChanged then removes the star.
    m_undo->setClean();
    m_saved = true;
    m_status->setText(QStringLiteral("已保存"));
    return true;
}

// Prepares the template as it stands, saved or not, in a separate Report, so the real one keeps
// its template and pages.
void ReportDesigner::preview()
{
    Report copy;
    for (const QString &name : m_report.dataSetNames())
        copy.setDataSet(name, m_report.dataSet(name));
    // A new Report starts with the amount functions; without the others, setTemplate() would
    // refuse a template that calls them.
    for (const auto &f : m_report.functions().functions())
        copy.addFunction(*f);
    QString error;
    if (!copy.setTemplate(m_template, &error) || !copy.prepare(false, &error)) {
        message(this, QMessageBox::Warning, error);
        return;
    }
    ShowPreview(copy.prepared(), this);
}

// Cancel keeps the window open, and so does Yes when saving fails. No closes it and drops the
// edits.
void ReportDesigner::closeEvent(QCloseEvent *e)
{
    if (isModified()) {
        const auto answer = message(this, QMessageBox::Question, QStringLiteral("报表已修改，是否保存？"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            e->ignore();
            return;
        }
        if (answer == QMessageBox::Yes) {
            QString error;
            if (!save(&error)) {
                message(this, QMessageBox::Warning, error);
                e->ignore();
                return;
            }
        }
    }
    // QDialog::closeEvent() calls reject() on a visible dialog. The flag lets that call through to
    // QDialog::reject(); without it reject() would call close() again in the middle of closing.
    m_closing = true;
    QDialog::closeEvent(e);
    m_closing = false;
}

// Esc calls reject() without a close event. Going through close() brings up the question about
// unsaved edits there too.
void ReportDesigner::reject()
{
    if (m_closing)
        QDialog::reject();
    else
        close();
}

// Used by the property panel, the expression editor and the in-place editor. False means nothing
// changed: the object is not there, or the text does not parse and the reason stands in the status
// line.
bool ReportDesigner::setObjectText(const DesignerRef &ref, const QString &text)
{
    if (ref.band < 0 || ref.band >= m_template.bands.size() || ref.object < 0 ||
        ref.object >= m_template.bands[ref.band].objects.size())
        return false;
    const ReportObject &o = m_template.bands[ref.band].objects[ref.object];
    QString error;
    TextTemplate::parse(text, m_report.functions(), &error);
    if (!error.isEmpty() && o.allowExpressions) {
        m_status->setText(error);
        return false;
    }
    m_status->clear();
    change(QStringLiteral("修改文本"), [&](ReportTemplate &t) { t.bands[ref.band].objects[ref.object].text = text; });
    return true;
}

// `typed` goes after the existing text, so "ab" with "c" typed opens as "abc". One editor at a
// time: a request during editing is ignored.
void ReportDesigner::editObjectText(const QString &typed)
{
    const QList<DesignerRef> sel = m_canvas->selection();
    if (m_inPlace || sel.size() != 1 || sel.first().object < 0)
        return;
    const DesignerRef ref = sel.first();
    const ReportObject &o = m_template.bands[ref.band].objects[ref.object];
    // Lines and rectangles offer no text here, in the context menu or in the panel.
    if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect)
        return;
    m_inPlaceRef = ref;
    openInPlaceEditor(o, m_canvas->objectRect(ref).toAlignedRect(), o.text + typed);
}

// Serves new and existing texts alike; closing decides where the text goes. The editor is a child
// of the canvas, so `r` is in canvas pixels.
void ReportDesigner::openInPlaceEditor(const ReportObject &o, const QRect &r, const QString &text)
{
    auto *editor = new InPlaceTextEdit(m_canvas);
    editor->setObjectName(QStringLiteral("inPlaceTextEditor"));
    QFont f(o.font.family);
    // Points become millimetres (25.4 / 72) and then pixels: 12 points are about 4.23 mm, which at
    // 4 pixels per mm is 16.9, cut to 16. Small fonts are raised to 10 pixels.
    f.setPixelSize(std::max(10, int(o.font.size * 25.4 / 72.0 * m_canvas->pixelsPerMm())));
    f.setBold(o.font.bold);
    f.setItalic(o.font.italic);
    editor->setFont(f);
    editor->setPlainText(text);
    editor->moveCursor(QTextCursor::End);
    editor->setGeometry(r.x(), r.y(), std::max(r.width(), 160), std::max(r.height(), editor->fontMetrics().height() + 12));
    // Set before finish() and the focus, because closeInPlaceEditor() takes a null m_inPlace to
    // mean that no editor is open.
    m_inPlace = editor;
    editor->finish = [this](bool keep) { return closeInPlaceEditor(keep); };
    editor->show();
    editor->setFocus();
}

// True means no editor is open any more. With `keep` the text goes to the new or existing object,
// and a refusal leaves the editor open and returns false, on which save() and startPlacement()
// give up. Without `keep` the text is dropped.
bool ReportDesigner::closeInPlaceEditor(bool keep)
{
    if (!m_inPlace)
        return true;
    if (m_newText) {
        if (keep && !addNewText(m_inPlace->toPlainText()))
            return false;
        m_newText.reset();
    } else if (keep && !setObjectText(m_inPlaceRef, m_inPlace->toPlainText())) {
        return false;
    }
    QPlainTextEdit *editor = m_inPlace;
    // Cleared before hide(), because hiding takes the focus and the focus-out can call this method
    // again; it then finds null and returns.
    m_inPlace = nullptr;
    editor->hide();
    // The call may come from the editor's own event handler, which has to return first.
    editor->deleteLater();
    m_canvas->setFocus();
    return true;
}

void ReportDesigner::showSelectionMenu(const QPoint &globalPos)
{
    QMenu menu(this);
    const QList<DesignerRef> sel = m_canvas->selection();
    if (sel.size() == 1 && sel.first().object >= 0) {
        const ObjectKind kind = m_template.bands[sel.first().band].objects[sel.first().object].kind;
        // The tab shows F2 in the menu's shortcut column; it registers no key.
        if (kind != ObjectKind::Line && kind != ObjectKind::Rect)
            menu.addAction(QStringLiteral("编辑文本\tF2"), this, [this] { editObjectText(); });
    }
    menu.addAction(action(QStringLiteral("delete")));
    menu.exec(globalPos);
}

// `get` is read once before the dialog opens, and `set` runs after it was accepted, so cancelling
// leaves the text alone.
void ReportDesigner::editTextWithExpressions(const std::function<QString()> &get,
                                             const std::function<void(const QString &)> &set)
{
    ExpressionEditor editor(m_report, get(), this);
    if (editor.exec() == QDialog::Accepted)
        set(editor.text());
}

// Runs after each applied template and each change of selection, so the fields also show what an
// undo brought back. The selection must point into m_template, since its indexes are used to read
// the values.
void ReportDesigner::rebuildPanel()
{
    // The panel is rebuilt from scratch; its widgets commit through change().
    // The old page may be the sender of the edit being applied: it goes later.
    if (m_panelPage) {
        m_panelPage->hide();
        // Losing its parent also takes the old page out of the panel's layout and makes room for
        // the new one.
        m_panelPage->setParent(nullptr);
        m_panelPage->deleteLater();
    }
    if (!m_panel->layout())
        new QVBoxLayout(m_panel);
    m_panelPage = new QWidget(m_panel);
    m_panel->layout()->addWidget(m_panelPage);
    m_form = new QFormLayout(m_panelPage);
    const QList<DesignerRef> sel = m_canvas->selection();
    if (sel.size() != 1) {
        m_form->addRow(new QLabel(sel.isEmpty() ? QStringLiteral("未选择对象") : QStringLiteral("已选择多个对象"),
                                  m_panelPage));
        return;
    }
    const DesignerRef ref = sel.first();
    const bool isBand = ref.object < 0;

    // Helpers: each editor reads its value now and writes it back into a copy of the template.
    auto objectEdit = [this, ref](const QString &what, const std::function<void(ReportObject &)> &f) {
        // `what` completes the caption of the undo step. A field may commit after its object has
        // gone; the copy then stays as it was and change() pushes nothing.
        change(QStringLiteral("修改") + what, [&](ReportTemplate &t) {
            if (ref.band < t.bands.size() && ref.object < t.bands[ref.band].objects.size())
                f(t.bands[ref.band].objects[ref.object]);
        });
    };
    auto bandEdit = [this, ref](const QString &what, const std::function<void(ReportBand &)> &f) {
        change(QStringLiteral("修改") + what, [&](ReportTemplate &t) {
            if (ref.band < t.bands.size())
                f(t.bands[ref.band]);
        });
    };
    // Commits on Enter or when the field loses the focus, not on each key: a commit that changes
    // something rebuilds the panel and would take the field away in the middle of typing.
    auto lineEdit = [this](const char *name, const QString &label, const QString &value,
                           const std::function<void(const QString &)> &commit) {
        auto *e = new QLineEdit(value, m_panelPage);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::editingFinished, this, [e, commit] { commit(e->text()); });
        m_form->addRow(label, e);
        return e;
    };
    auto number = [this](const char *name, const QString &label, double value, double min, double max,
                         const std::function<void(double)> &commit) {
        auto *e = new QDoubleSpinBox(m_panelPage);
        e->setObjectName(QLatin1String(name));
        // The range has to come before the value: a new QDoubleSpinBox ends at 99.99, and 210
        // would be cut down to that.
        e->setRange(min, max);
        e->setDecimals(2);
        e->setValue(value);
        e->setKeyboardTracking(false);
        connect(e, &QDoubleSpinBox::editingFinished, this, [e, commit] { commit(e->value()); });
        m_form->addRow(label, e);
        return e;
    };
    auto check = [this](const char *name, const QString &label, bool value, const std::function<void(bool)> &commit) {
        auto *e = new QCheckBox(label, m_panelPage);
        e->setObjectName(QLatin1String(name));
        e->setChecked(value);
        connect(e, &QCheckBox::toggled, this, [commit](bool on) { commit(on); });
        m_form->addRow(QString(), e);
        return e;
    };
    auto choice = [this](const char *name, const QString &label, const QStringList &items, const QString &value,
                         const std::function<void(const QString &)> &commit) {
        auto *e = new QComboBox(m_panelPage);
        e->setObjectName(QLatin1String(name));
        e->addItems(items);
        // A value missing from the list shows the first item, while the template keeps its own
        // value until the user picks one.
        e->setCurrentIndex(std::max(0, int(items.indexOf(value))));
        // setCurrentIndex() does not emit activated, so filling the panel commits nothing.
        connect(e, &QComboBox::activated, this, [e, commit] { commit(e->currentText()); });
        m_form->addRow(label, e);
        return e;
    };

    if (isBand) {
        const ReportBand b = m_template.bands[ref.band];
        m_form->addRow(QStringLiteral("区段种类："), new QLabel(BandKindName(b.kind), m_panelPage));
        // Commit functions run after this method has returned, so they capture `ref` and the
        // helpers by value. The inner lambdas may use references, because change() runs them
        // before it returns.
        lineEdit("prop_name", QStringLiteral("名称："), b.name,
                 [=, this](const QString &v) { bandEdit(QStringLiteral("名称"), [&](ReportBand &x) { x.name = v; }); });
        number("prop_height", QStringLiteral("高度(mm)："), b.height, 0, 5000,
               [=, this](double v) { bandEdit(QStringLiteral("高度"), [&](ReportBand &x) { x.height = v; }); });
        check("prop_visible", QStringLiteral("可见"), b.visible,
              [=, this](bool v) { bandEdit(QStringLiteral("可见"), [&](ReportBand &x) { x.visible = v; }); });
        // The empty entry at the head of the list lets a data band do without a data set; the row
        // count below is for that case.
        if (IsDataBand(b.kind)) {
            choice("prop_dataSet", QStringLiteral("数据集："), QStringList{QString()} + dataSetNames(), b.dataSet,
                   [=, this](const QString &v) { bandEdit(QStringLiteral("数据集"), [&](ReportBand &x) { x.dataSet = v; }); });
            // number() makes a field with two decimals, while rows are whole. A QSpinBox ends at
            // 99 by default, so the range again precedes the value.
            auto *rows = new QSpinBox(m_panelPage);
            rows->setObjectName(QStringLiteral("prop_rowCount"));
            rows->setRange(0, 100000);
            rows->setValue(b.rowCount);
            connect(rows, &QSpinBox::editingFinished, this, [=, this] {
                const int v = rows->value();
                bandEdit(QStringLiteral("行数"), [&](ReportBand &x) { x.rowCount = v; });
            });
            m_form->addRow(QStringLiteral("无数据集时的行数："), rows);
            if (b.kind == BandKind::DetailData) {
                lineEdit("prop_masterField", QStringLiteral("主表关联字段："), b.masterField, [=, this](const QString &v) {
                    bandEdit(QStringLiteral("关联字段"), [&](ReportBand &x) { x.masterField = v; });
                });
                lineEdit("prop_detailField", QStringLiteral("明细关联字段："), b.detailField, [=, this](const QString &v) {
                    bandEdit(QStringLiteral("关联字段"), [&](ReportBand &x) { x.detailField = v; });
                });
            }
        }
        if (b.kind == BandKind::GroupHeader)
            lineEdit("prop_condition", QStringLiteral("分组条件："), b.condition, [=, this](const QString &v) {
                bandEdit(QStringLiteral("分组条件"), [&](ReportBand &x) { x.condition = v; });
            });
        check("prop_stretch", QStringLiteral("随内容伸展"), b.stretch,
              [=, this](bool v) { bandEdit(QStringLiteral("伸展"), [&](ReportBand &x) { x.stretch = v; }); });
        check("prop_startNewPage", QStringLiteral("从新页开始"), b.startNewPage,
              [=, this](bool v) { bandEdit(QStringLiteral("分页"), [&](ReportBand &x) { x.startNewPage = v; }); });
        if (b.kind == BandKind::Header || b.kind == BandKind::GroupHeader)
            check("prop_reprint", QStringLiteral("每页重复打印"), b.reprintOnNewPage, [=, this](bool v) {
                bandEdit(QStringLiteral("重复打印"), [&](ReportBand &x) { x.reprintOnNewPage = v; });
            });
        if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter) {
            check("prop_firstPage", QStringLiteral("首页打印"), b.printOnFirstPage, [=, this](bool v) {
                bandEdit(QStringLiteral("首页打印"), [&](ReportBand &x) { x.printOnFirstPage = v; });
            });
            check("prop_lastPage", QStringLiteral("末页打印"), b.printOnLastPage, [=, this](bool v) {
                bandEdit(QStringLiteral("末页打印"), [&](ReportBand &x) { x.printOnLastPage = v; });
            });
        }
        // Ends the band's page; the code below needs a valid object index.
        return;
    }

    const ReportObject o = m_template.bands[ref.band].objects[ref.object];
    m_form->addRow(QStringLiteral("对象种类："), new QLabel(ObjectKindName(o.kind), m_panelPage));
    lineEdit("prop_name", QStringLiteral("名称："), o.name,
             [=, this](const QString &v) { objectEdit(QStringLiteral("名称"), [&](ReportObject &x) { x.name = v; }); });
    number("prop_x", QStringLiteral("左(mm)："), o.x, -5000, 5000,
           [=, this](double v) { objectEdit(QStringLiteral("位置"), [&](ReportObject &x) { x.x = v; }); });
    number("prop_y", QStringLiteral("上(mm)："), o.y, -5000, 5000,
           [=, this](double v) { objectEdit(QStringLiteral("位置"), [&](ReportObject &x) { x.y = v; }); });
    number("prop_width", QStringLiteral("宽(mm)："), o.width, 0, 5000,
           [=, this](double v) { objectEdit(QStringLiteral("大小"), [&](ReportObject &x) { x.width = v; }); });
    number("prop_height", QStringLiteral("高(mm)："), o.height, 0, 5000,
           [=, this](double v) { objectEdit(QStringLiteral("大小"), [&](ReportObject &x) { x.height = v; }); });
    check("prop_visible", QStringLiteral("可见"), o.visible,
          [=, this](bool v) { objectEdit(QStringLiteral("可见"), [&](ReportObject &x) { x.visible = v; }); });

    // These two kinds return early and so get no text, font or format fields.
    if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rect) {
        number("prop_lineWidth", QStringLiteral("线宽(mm)："), o.lineWidth, 0, 20,
               [=, this](double v) { objectEdit(QStringLiteral("线宽"), [&](ReportObject &x) { x.lineWidth = v; }); });
        choice("prop_lineStyle", QStringLiteral("线型："), {QStringLiteral("solid"), QStringLiteral("dash"), QStringLiteral("dot")},
               o.lineStyle, [=, this](const QString &v) { objectEdit(QStringLiteral("线型"), [&](ReportObject &x) { x.lineStyle = v; }); });
        return;
    }
    if (o.kind == ObjectKind::Picture) {
        auto *load = new QPushButton(QStringLiteral("载入图片..."), m_panelPage);
        connect(load, &QPushButton::clicked, this, [=, this] {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
            if (path.isEmpty())
                return;
            QFile f(path);
            // peek() does not move the read position, so the data is first tried as an image and
            // readAll() still starts at the beginning.
            if (!f.open(QIODevice::ReadOnly) || QImage::fromData(f.peek(64 * 1024 * 1024)).isNull()) {
                message(this, QMessageBox::Warning, QStringLiteral("不能读取图片文件"));
                return;
            }
            // The template keeps the file's encoded bytes, not decoded pixels.
            const QByteArray bytes = f.readAll();
            objectEdit(QStringLiteral("图片"), [&](ReportObject &x) { x.image = bytes; });
        });
        m_form->addRow(QString(), load);
    }

    // The text, with the expression editor behind the button.
    auto *textRow = new QWidget(m_panelPage);
    auto *textLayout = new QHBoxLayout(textRow);
    textLayout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLineEdit(o.text, textRow);
    text->setObjectName(QStringLiteral("prop_text"));
    auto *exprButton = new QToolButton(textRow);
    exprButton->setObjectName(QStringLiteral("prop_textEditor"));
    exprButton->setText(QStringLiteral("..."));
    textLayout->addWidget(text, 1);
    textLayout->addWidget(exprButton);
    // The field and the expression editor both end in setObjectText(). A refused text changes
    // nothing, so the panel is not rebuilt and the field still shows what was typed.
    auto commitText = [=, this](const QString &v) { setObjectText(ref, v); };
    connect(text, &QLineEdit::editingFinished, this, [=, this] { commitText(text->text()); });
    connect(exprButton, &QToolButton::clicked, this,
            [=, this] { editTextWithExpressions([=, this] { return text->text(); }, commitText); });
    m_form->addRow(o.kind == ObjectKind::CheckBox ? QStringLiteral("条件：") : QStringLiteral("文本："), textRow);
    // With this off, setObjectText() ignores parse errors, so text with unmatched brackets can be
    // kept.
    check("prop_allowExpressions", QStringLiteral("计算 [ ] 中的表达式"), o.allowExpressions, [=, this](bool v) {
        objectEdit(QStringLiteral("表达式"), [&](ReportObject &x) { x.allowExpressions = v; });
    });

    if (o.kind == ObjectKind::Barcode) {
        choice("prop_barcodeType", QStringLiteral("条码类型："), BarcodeTypes(), o.barcodeType, [=, this](const QString &v) {
            objectEdit(QStringLiteral("条码类型"), [&](ReportObject &x) { x.barcodeType = v; });
        });
        check("prop_showText", QStringLiteral("显示文字"), o.showText,
              [=, this](bool v) { objectEdit(QStringLiteral("显示文字"), [&](ReportObject &x) { x.showText = v; }); });
    }
    if (o.kind == ObjectKind::CheckBox)
        choice("prop_checkStyle", QStringLiteral("样式："), {QStringLiteral("check"), QStringLiteral("cross")},
               o.checkStyle, [=, this](const QString &v) {
                   objectEdit(QStringLiteral("样式"), [&](ReportObject &x) { x.checkStyle = v; });
               });
    // Pictures, barcodes and check boxes stop here; what follows is for the two text kinds.
    if (o.kind != ObjectKind::Text && o.kind != ObjectKind::RichText)
        return;
    // A blank name is replaced by the default font instead of being stored.
    lineEdit("prop_fontFamily", QStringLiteral("字体："), o.font.family, [=, this](const QString &v) {
        objectEdit(QStringLiteral("字体"), [&](ReportObject &x) { x.font.family = v.trimmed().isEmpty() ? QString::fromLatin1(DefaultFontFamily) : v; });
    });
    number("prop_fontSize", QStringLiteral("字号(磅)："), o.font.size, 1, 400,
           [=, this](double v) { objectEdit(QStringLiteral("字号"), [&](ReportObject &x) { x.font.size = v; }); });
    check("prop_bold", QStringLiteral("粗体"), o.font.bold,
          [=, this](bool v) { objectEdit(QStringLiteral("粗体"), [&](ReportObject &x) { x.font.bold = v; }); });
    check("prop_italic", QStringLiteral("斜体"), o.font.italic,
          [=, this](bool v) { objectEdit(QStringLiteral("斜体"), [&](ReportObject &x) { x.font.italic = v; }); });
    // The order must follow the values of HAlign: int(o.hAlign) picks the caption, and the index
    // of the chosen caption is cast back. Swapping two captions would store the wrong alignment.
    const QStringList hAligns = {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右"), QStringLiteral("两端")};
    choice("prop_hAlign", QStringLiteral("水平对齐："), hAligns, hAligns.value(int(o.hAlign)), [=, this](const QString &v) {
        objectEdit(QStringLiteral("对齐"), [&](ReportObject &x) { x.hAlign = HAlign(std::max(0, int(hAligns.indexOf(v)))); });
    });
    // Tied to the values of VAlign in the same way.
    const QStringList vAligns = {QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")};
    choice("prop_vAlign", QStringLiteral("垂直对齐："), vAligns, vAligns.value(int(o.vAlign)), [=, this](const QString &v) {
        objectEdit(QStringLiteral("对齐"), [&](ReportObject &x) { x.vAlign = VAlign(std::max(0, int(vAligns.indexOf(v)))); });
    });
    check("prop_wordWrap", QStringLiteral("自动换行"), o.wordWrap,
          [=, this](bool v) { objectEdit(QStringLiteral("换行"), [&](ReportObject &x) { x.wordWrap = v; }); });
    // Follows the order of StretchMode for the same reason.
    const QStringList stretches = {QStringLiteral("不伸展"), QStringLiteral("随内容伸展"), QStringLiteral("伸展到区段高度")};
    choice("prop_stretch", QStringLiteral("伸展："), stretches, stretches.value(int(o.stretch)), [=, this](const QString &v) {
        objectEdit(QStringLiteral("伸展"), [&](ReportObject &x) { x.stretch = StretchMode(std::max(0, int(stretches.indexOf(v)))); });
    });
    // One box for four sides, ticked when all four are on. An object with just a left line shows
    // it unticked; ticking turns on all four, and unticking then removes the left one too.
    check("prop_frame", QStringLiteral("四边框线"), o.frame.left && o.frame.top && o.frame.right && o.frame.bottom,
          [=, this](bool v) {
              objectEdit(QStringLiteral("边框"), [&](ReportObject &x) {
                  x.frame.left = x.frame.top = x.frame.right = x.frame.bottom = v;
              });
          });
    const QStringList formats = {QString(), QStringLiteral("number"), QStringLiteral("date")};
    choice("prop_formatKind", QStringLiteral("显示格式："), formats, o.format.kind, [=, this](const QString &v) {
        objectEdit(QStringLiteral("格式"), [&](ReportObject &x) { x.format.kind = v; });
    });
    lineEdit("prop_formatPattern", QStringLiteral("格式串："), o.format.pattern, [=, this](const QString &v) {
        objectEdit(QStringLiteral("格式"), [&](ReportObject &x) { x.format.pattern = v; });
    });
    check("prop_hideZeros", QStringLiteral("零值不显示"), o.hideZeros,
          [=, this](bool v) { objectEdit(QStringLiteral("零值"), [&](ReportObject &x) { x.hideZeros = v; }); });
}

} // namespace report
