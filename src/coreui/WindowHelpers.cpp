/*
 * Gives windows their common sizes, layouts, grid column widths, buttons and menus, and opens
 * windows that depend on the operator's rights. The functions keep no state of their own: sizes
 * come from the work area in core::Session(), rights from core::HasRight(), and other windows are
 * reached by name through FactoryRegistry. A tree and list window is built in two steps,
 * MakeTreeListFrame() first and FinishTreeListFrame() afterwards. The column fitting functions
 * only widen, so a column that is already wide enough keeps its width.
 */
#include "coreui/WindowHelpers.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMenu>

#include "core/ClientSession.h"
#include "core/Rights.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace coreui
{

// Returns the first tab with exactly this caption, or -1 when there is none.
int TabIndexOf(const QTabBar *tabs, const QString &caption)
{
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == caption)
            return i;
    }
    return -1;
}

void EnsureMinFormSize(QWidget *window)
{
    if (!window)
        return;
    // Each side grows on its own and never shrinks: 900 x 400 becomes 900 x 500.
    window->resize(qMax(window->width(), 835), qMax(window->height(), 500));
}

void SizeFormToWorkArea(QWidget *window, int workAreaWidth, int workAreaHeight)
{
    // The division comes first and drops the remainder: 1366 x 768 gives 341 * 3 = 1023 by 192 * 3
    // = 576.
    if (window)
        window->resize((workAreaWidth / 4) * 3, (workAreaHeight / 4) * 3);
}

void SizeFormToWorkArea(QWidget *window)
{
    SizeFormToWorkArea(window, core::Session().WorkAreaWidth, core::Session().WorkAreaHeight);
}

namespace {
bool WorkAreaKnown()
{
    // A zero or negative side counts as unknown, and the callers then leave the window's size
    // alone.
    return core::Session().WorkAreaWidth > 0 && core::Session().WorkAreaHeight > 0;
}
} // namespace

void SizeFormToKnownWorkArea(QWidget *window)
{
    if (!WorkAreaKnown())
        return;
    SizeFormToWorkArea(window);
    // Must follow the three-quarter sizing, which can fall below the minimum: a 1024 x 768 area
    // gives 768 x 576, raised here to 835 x 576.
    EnsureMinFormSize(window);
}

void FillKnownWorkArea(QWidget *window)
{
    if (window && WorkAreaKnown())
        window->resize(core::Session().WorkAreaWidth, core::Session().WorkAreaHeight);
}

// The window must be allocated with new, because closing it deletes it, and must not have a layout
// yet. The parts in the returned frame belong to the window through their Qt parents, so the frame
// itself frees nothing.
TreeListFrame MakeTreeListFrame(QWidget *window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    FillKnownWorkArea(window);
    TreeListFrame frame;
    frame.outer = new QVBoxLayout(window);
    frame.outer->setContentsMargins(2, 2, 2, 2);
    frame.splitter = new QSplitter(Qt::Horizontal, window);
    frame.outer->addWidget(frame.splitter, 1);
    frame.treePages = new QTabWidget(frame.splitter);
    frame.right = new QWidget(frame.splitter);
    frame.rightLayout = new QVBoxLayout(frame.right);
    frame.rightLayout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

void FinishTreeListFrame(const TreeListFrame &frame, int treeWidth, int listWidth)
{
    // The order fixes the indexes: the tree is pane 0 on the left and the list pane 1, which the
    // stretch factor and the sizes below rely on.
    frame.splitter->addWidget(frame.treePages);
    frame.splitter->addWidget(frame.right);
    frame.splitter->setStretchFactor(1, 1);
    // QSplitter treats these as proportions when they do not add up to its real width.
    frame.splitter->setSizes({treeWidth, listWidth});
}

namespace
{
// The width a column's caption needs: the text, the header's margins and its
// sort indicator's room.
int CaptionWidth(const QHeaderView *header, const QString &caption)
{
    // With a header margin of 4 the padding is 2 * 4 + 16 = 24, so a caption 60 pixels wide needs
    // 84.
    const int padding = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 16;
    return QFontMetrics(header->font()).horizontalAdvance(caption) + padding;
}
} // namespace

// Replaces all the window's flags. Changing flags hides a visible widget, so call this before
// showing the dialog.
void SetFixedDialogFrame(QWidget *dialog)
{
    // Without CustomizeWindowHint the window manager would add its usual buttons.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void FitColumnsToCaptions(ConfiguredGrid *grid)
{
    if (!grid)
        return;
    QHeaderView *header = grid->view()->horizontalHeader();
    for (int i = 0; i < grid->columns().size(); ++i) {
        const int needed = CaptionWidth(header, grid->columns().at(i).caption);
        if (header->sectionSize(i) < needed)
            header->resizeSection(i, needed);
    }
}

void FitColumnsToContents(ConfiguredGrid *grid)
{
    if (!grid)
        return;
    GridView *view = grid->view();
    QHeaderView *header = view->horizontalHeader();
    // The rows in view and, past them, up to a page of rows: a list of all
    // rows fits its columns as its first page does, instead of measuring a
    // thousand rows of every column as the view would by itself.
    constexpr int kMeasuredRows = 100;
    // Kept so that the header's own setting can be put back once the columns are measured.
    const int precision = header->resizeContentsPrecision();
    const int top = std::max(0, view->verticalHeader()->visualIndexAt(0));
    // visualIndexAt() gives -1 when the rows end above the viewport's bottom; the sum below is
    // then at most 0 and the 100 rows apply. With rows 40 to 189 in view, 150 are measured.
    const int bottom = view->verticalHeader()->visualIndexAt(view->viewport()->height());
    header->setResizeContentsPrecision(std::max(kMeasuredRows, bottom - top + 1));
    for (int i = 0; i < grid->columns().size(); ++i) {
        // A hidden section reports a width of 0 and would otherwise always look too narrow.
        if (header->isSectionHidden(i))
            continue;
        // The current row is drawn in bold, an eighth wider than the hint's font.
        const int contents = static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(i);
        // The widest of caption, contents and footer wins. Contents of 80 pixels count as 80 + 80
        // / 8 = 90.
        const int needed = std::max({CaptionWidth(header, grid->columns().at(i).caption), contents + contents / 8,
                                     grid->footer()->neededWidth(i)});
        if (header->sectionSize(i) < needed)
            header->resizeSection(i, needed);
    }
    header->setResizeContentsPrecision(precision);
}

void PopupUnder(QWidget *control, QMenu *menu)
{
    if (control && menu)
        menu->popup(PopupPositionUnder(control));
}

void ShowOperationLog(int recordId, int recordKind, QWidget *parent)
{
    FactoryRegistry::invoke(
        QString::fromLatin1(factory::OperationLog),
        {{QStringLiteral("recordId"), recordId}, {QStringLiteral("recordKind"), recordKind}}, parent);
}

// Kind 0 needs the right for product pictures and kind 1 the one for staff pictures; a missing
// right is told to the operator. Any other kind returns silently without opening anything.
void OpenPicFiles(int ownerKind, int ownerId, int detailId, QWidget *parent, const QString &owner)
{
    if (ownerKind == 0 && !core::HasRight(QString::fromUtf16(core::kRightBrowseProductPictures))) {
        ShowInfo(core::ProductPicturesDeniedMessage());
        return;
    }
    if (ownerKind == 1 && !core::HasRight(QString::fromUtf16(core::kRightBrowseStaffPictures))) {
        ShowInfo(core::StaffPicturesDeniedMessage());
        return;
    }
    if (ownerKind != 0 && ownerKind != 1)
        return;
    FactoryRegistry::invoke(QString::fromLatin1(factory::AttachmentList),
                            {{QStringLiteral("ownerKind"), ownerKind},
                             {QStringLiteral("ownerId"), ownerId},
                             {QStringLiteral("detailId"), detailId},
                             {QStringLiteral("owner"), owner}},
                            parent);
}

void RightsGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QRect r = option.rect;
    const QString text = index.data().toString();
    const int row = index.row(), col = index.column();
    painter->save();
    QFont f = option.font;
    // Tested before the selection, so cells in the first row and column keep their button look
    // when selected.
    if (row == 0 || col == 0) {
        painter->fillRect(r, option.palette.button());
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    } else if (option.state & QStyle::State_Selected) {
        if (col > 1) {
            // Filled with the base colour instead of the highlight, so a selected cell here looks
            // like an unselected one.
            painter->fillRect(r, option.palette.base());
            f.setBold(true);
            painter->setFont(f);
            painter->setPen(Qt::red);
            painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    } else if (col == 1) {
        painter->fillRect(r, option.palette.button());
        f.setBold(false);
        painter->setFont(f);
        painter->setPen(Qt::black);
        painter->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          text);
    } else {
        painter->fillRect(r, option.palette.base());
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(Qt::red);
        painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    // The painter is shared with the cells drawn next, so the pen and font set above must not leak
    // into them.
    painter->restore();
}

// Callers should stop when this returns false; the operator has by then been told which right is
// missing.
bool HasRightOrTell(const QString &code, const QString &moduleCaption, const QString &actionCaption)
{
    if (core::HasRight(code))
        return true;
    ShowInfo(core::MissingRightMessage(QString::fromUtf16(core::kMasterDataMenuPath), moduleCaption, actionCaption));
    return false;
}

void AttachContextMenu(QAbstractScrollArea *widget, QMenu *menu)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so deleting it ends the connection. A scroll area
    // reports the position in viewport coordinates, hence the mapping through viewport() and not
    // the widget.
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                     [widget, menu](const QPoint &at) { menu->popup(widget->viewport()->mapToGlobal(at)); });
}

QLabel *NewLoadFailedLabel(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("加载失败"), parent);
    label->setObjectName(QStringLiteral("loadFailedLabel"));
    label->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    label->hide();
    return label;
}

void ShowLoadError(QLabel *label, const QString &error)
{
    if (!label)
        return;
    // An empty error means success: it hides the label and clears the old tooltip.
    label->setVisible(!error.isEmpty());
    label->setToolTip(error);
}

QAction *AddRefreshAction(QMenu *menu, QWidget *holder, std::function<void()> reload)
{
    QAction *refresh = menu->addAction(QStringLiteral("刷新"), holder, std::move(reload));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut works within the holder and its children only because the action is added to
    // the holder as well as to the menu.
    holder->addAction(refresh);
    return refresh;
}

QPushButton *CommandButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default, and Enter in a text box could press one; this
    // switches that off.
    b->setAutoDefault(false);
    return b;
}

QPushButton *ListCommandButton(const QString &text, const char *name, QWidget *parent)
{
    QPushButton *b = CommandButton(text, name, parent);
    b->setMinimumHeight(28);
    return b;
}

} // namespace coreui
