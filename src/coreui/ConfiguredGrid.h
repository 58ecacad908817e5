#pragma once

#include "coreui/ConfiguredGridModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <optional>
#include <vector>

namespace core
{
class MemTable;
class MemTableModel;
} // namespace core

namespace coreui
{

class GridFooter;

// The indicator column: "序号" in the corner, each row's position from 1, the
// selected row's number bold in dark red. In a grid with row check boxes each
// data row's cell carries its box left of the number, and a click in the cell
// checks or clears that row alone; the current row, which need not be checked,
// has an arrow right of its number.
class IndicatorHeader : public QHeaderView
{
    Q_OBJECT
  public:
    explicit IndicatorHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // Where a row's check box lies in a cell of the column (or the corner).
    static QRect checkBoxRect(const QRect &cell);
    // Where the arrow that marks the current row of a grid with check boxes
    // lies in its cell, at the cell's right end.
    static QRect currentMarkRect(const QRect &cell);
    // The colour of that arrow and of the frame round the current row.
    static QColor currentMarkColour();

  protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The view's own right-click menu, also over the row numbers.
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    bool m_boxPressed = false;
};

// A table view with the shared look: the text for an empty view, the styles of
// the grids, the indicator column.
class GridView : public QTableView
{
    Q_OBJECT
  public:
    explicit GridView(QWidget *parent = nullptr);

    void setNoDataText(const QString &text);
    QString noDataText() const { return m_noDataText; }
    // Where that text stands in the viewport: centred at the top and wrapped
    // to the viewport's width, so that a narrow list shows it whole.
    QRect noDataTextRect() const;
    // The text the corner above the indicator shows ("序号").
    QString cornerText() const { return QStringLiteral("序号"); }

    // Where the expand sign of a group's head row lies, in viewport coordinates.
    QRect groupSignRect(int row) const;

    // Row check boxes: the checked rows are the selected rows. A plain click
    // on a cell makes its row current and the only checked one; a click on
    // a row's box, Ctrl+click and Space check or clear one row; Shift+click
    // checks the rows from the current one; moving with the keyboard or a
    // right-click moves the current row and leaves the checks alone. The
    // box in the corner checks every row, or clears them when all are
    // checked, and shows a partial mark when only some are. The current row
    // is framed and has an arrow in the indicator, checked or not.
    void setRowCheckBoxes(bool on);
    bool rowCheckBoxes() const { return m_rowCheckBoxes; }
    void toggleRowChecked(int row);
    // A right-click's move, on a cell or on its row number: the row becomes
    // current (and, without check boxes, the selected one); the checks stay
    // as they are, so a command over checked rows never takes a row the
    // operator did not check.
    void moveCurrentRow(int row);
    // Every data row checked (group head rows are never checked).
    void checkAllRows();
    // The state the corner box shows.
    Qt::CheckState allRowsCheckState() const;
    // The corner's box was clicked: all rows checked, or none when all were.
    void toggleAllRows();

  protected:
    void paintEvent(QPaintEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // A group's head is one band across the row: sign, caption and value, and
    // the totals placed in the head under their columns.
    void paintGroupHeads(QPainter &painter, const QRect &area);
    void paintCorner(QWidget *corner);
    // The frame round the current row of a grid with check boxes.
    void paintCurrentRowFrame(QPainter &painter);
    QRect noDataTextArea() const;

    static constexpr int kNoDataTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    QString m_noDataText;
    bool m_rowCheckBoxes = false;
};

// Editors of the configured columns by editor kind: text, currency and calc
// (number boxes with the column's decimals), date, combo box (items set by the
// window), pick-list popup (the window's panel, see ConfiguredGrid::popupRequested),
// and the drawing of check boxes, image combo boxes, pictures and progress bars.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    explicit GridDelegate(QObject *parent = nullptr);

    void setComboItems(const QString &field, const QStringList &items);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The text a cell shows in `option.rect`: a number that does not fit is
    // cut on the left behind "…" (see FitNumberText), never silently.
    QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

  Q_SIGNALS:
    // A popup cell wants its drop-down: the grid asks its window for the panel.
    void popupRequested(const QModelIndex &index, QWidget *editor) const;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

  private:
    QString fittedText(const QStyleOptionViewItem &cell) const;

    QHash<QString, QStringList> m_comboItems;
};

// A configured grid: a table view over a memory table whose columns come from
// configuration rows, with a footer row of summaries kept aligned with the
// columns.
class ConfiguredGrid : public QWidget
{
    Q_OBJECT
  public:
    explicit ConfiguredGrid(QWidget *parent = nullptr);
    ~ConfiguredGrid() override;

    // Shows the table (not owned; it must outlive the grid or be detached first).
    void setTable(core::MemTable *table);
    core::MemTable *table() const;

    // Builds the columns from configuration rows (the contract of every grid
    // with a configured layout): binding, caption, width, centred header, editor,
    // read-only, display formats, footer summaries and "合计".
    void buildColumns(const core::MemTable &configRows, bool grouping = false);
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_model->columns(); }
    // The data read's column list of the built columns.
    QString fieldList(const QString &keyColumn = QString()) const;

    GridView *view() const { return m_view; }
    ConfiguredGridModel *model() const { return m_model; }
    core::MemTableModel *tableModel() const { return m_tableModel; }
    GridDelegate *delegate() const { return m_delegate; }
    GridFooter *footer() const { return m_footer; }

    // The view shows check boxes on its data rows (see GridView): every
    // command over several rows, the exports among them, takes the checked
    // rows, which are the selected ones.
    void setRowCheckBoxes(bool on);
    bool rowCheckBoxes() const { return m_view->rowCheckBoxes(); }

    // Grid rows the operator selected (checked), in grid order.
    QList<int> selectedRows() const;

    // A list read by the window failed: the shared "加载失败" mark shows under
    // the rows with the reason as its tip; an empty reason takes it away.
    void showLoadError(const QString &error);
    // The mark, made at the first failure (null before).
    QLabel *loadFailedLabel() const { return m_loadFailed; }

    // Groups the rows by these grid columns, in level order (empty: no groups).
    void setGroupColumns(const QList<int> &columns);
    // Every group row of every level expanded or collapsed ("展开", "收拢").
    void expandAllGroups();
    void collapseAllGroups();

  Q_SIGNALS:
    // A popup column's cell drops down: the window prepares its pick list for
    // this cell (popupFlag 0 the one-column list, 1 the code-and-name list).
    void popupRequested(const QModelIndex &index, int popupFlag, QWidget *editor);

  private:
    GridView *m_view;
    GridFooter *m_footer;
    core::MemTableModel *m_tableModel;
    ConfiguredGridModel *m_model;
    GridDelegate *m_delegate;
    QLabel *m_loadFailed = nullptr;
};

// The footer row under the grid: each column's summary or fixed text, in the
// footer style (bold red), aligned with the columns as they are resized, moved
// and scrolled.
class GridFooter : public QWidget
{
    Q_OBJECT
  public:
    GridFooter(GridView *view, ConfiguredGridModel *model, QWidget *parent = nullptr);

    // A column's text as it stands, worked out when first asked for after the
    // rows change: a paint asks only for the columns in view.
    QString text(int column) const;
    // The text as the cell shows it at its width: whole, or a number cut on
    // the left behind "…" and any other text on the right.
    QString shownText(int column) const;
    // The width a column needs to show its footer text whole.
    int neededWidth(int column) const;
    // Where the footer cell of a column lies, in footer coordinates.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void invalidate();
    static QRect textRect(const QRect &cell);
    int textAlignment(int column) const;

    GridView *m_view;
    ConfiguredGridModel *m_model;
    mutable std::vector<std::optional<QString>> m_texts; // by column, empty until asked for
};

} // namespace coreui
