#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QAbstractScrollArea;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class QTabBar;
class QWidget;

namespace coreui
{

class ConfiguredGrid;

// The index of the first tab whose caption equals `caption`; -1 when none has it.
int TabIndexOf(const QTabBar *tabs, const QString &caption);

// The frame of a dialog of fixed size: title, system menu and close button,
// no minimise or maximise button.
void SetFixedDialogFrame(QWidget *dialog);

// At least 835 x 500 pixels.
void EnsureMinFormSize(QWidget *window);
// Three quarters of the work area, divided in whole numbers before multiplying.
void SizeFormToWorkArea(QWidget *window, int workAreaWidth, int workAreaHeight);
void SizeFormToWorkArea(QWidget *window); // the session's work area
// Three quarters of the session's work area, at least 835 x 500, once the main
// window has measured it; before that the window keeps its size.
void SizeFormToKnownWorkArea(QWidget *window);
// A child window of the main window fills the session's work area once it is
// known.
void FillKnownWorkArea(QWidget *window);
// The frame of a paged list window with a tree: deleted on close, filling
// the known work area, a splitter over it (2-pixel margins) with the tree's
// pages on the left and the list side on the right (a layout without margins).
struct TreeListFrame {
    QVBoxLayout *outer;
    QSplitter *splitter;
    QTabWidget *treePages;
    QWidget *right;
    QVBoxLayout *rightLayout;
};
TreeListFrame MakeTreeListFrame(QWidget *window);
// The two sides in the splitter, the list side taking what the window gains.
void FinishTreeListFrame(const TreeListFrame &frame, int treeWidth, int listWidth);
// The menu pops up with its top-left corner at the control's bottom-left corner.
void PopupUnder(QWidget *control, QMenu *menu);

// Widens every column of the grid whose configured width is narrower than its
// caption, so each caption reads whole.
void FitColumnsToCaptions(ConfiguredGrid *grid);
// Widens every shown column whose width cuts its caption or the contents of
// the rows in view or of the first hundred rows (an image list's picture with
// its text, a bill number, a date) or its footer total, so that each reads
// whole; a column never becomes narrower than it is.
void FitColumnsToContents(ConfiguredGrid *grid);

// True when the operator holds the right; otherwise shows the refusal that
// names "基础数据->员工资料->" + module and the action ("新增", "修改" ...).
bool HasRightOrTell(const QString &code, const QString &moduleCaption, const QString &actionCaption);

// The widget's right-click menu: shown where the operator clicked.
void AttachContextMenu(QAbstractScrollArea *widget, QMenu *menu);
// A list menu's "刷新": F5 reloads wherever the focus is inside `holder`.
// The shared mark of a failed read (objectName loadFailedLabel): "加载失败" in
// bold red, hidden until ShowLoadError gives it a reason, which becomes its tip.
QLabel *NewLoadFailedLabel(QWidget *parent);
// Shows the mark with the reason of a failed read; an empty reason hides it.
void ShowLoadError(QLabel *label, const QString &error);

QAction *AddRefreshAction(QMenu *menu, QWidget *holder, std::function<void()> reload);

// A command button named `name` that never becomes the default button.
QPushButton *CommandButton(const QString &text, const char *name, QWidget *parent);
// The same, at least 28 pixels high: the command rows of the paged lists.
QPushButton *ListCommandButton(const QString &text, const char *name, QWidget *parent);

// The operation log of a record (the product list passes kind 1, the bill
// query 2), through the registry of factories.
void ShowOperationLog(int recordId, int recordKind, QWidget *parent = nullptr);

// The attachment list of a product (kind 0, browse right "0101002") or a staff
// member (kind 1, right "0100402"). Without the right the refusal is shown.
// Any other kind is refused as well: no list opens without its right check.
// `owner` names the product or staff member in the list's caption (its code
// and name).
void OpenPicFiles(int ownerKind, int ownerId, int detailId, QWidget *parent = nullptr,
                  const QString &owner = QString());

// The drawing of the staff editor's rights grid: column 0 and row 0 the fixed
// headers (centred), column 1 the module caption (left, black on button
// face), the action columns in bold red, centred.
class RightsGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace coreui
