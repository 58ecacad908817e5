#include "coreui/ConfiguredGrid.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "core/MemTableModel.h"
#include "core/TransText.h"
#include "coreui/GridHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace coreui
{

namespace
{

const QColor kMaroon(0x80, 0x00, 0x00);

const GridColumn *columnOf(const QModelIndex &index)
{
    auto *model = qobject_cast<const ConfiguredGridModel *>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->columns().size())
        return nullptr;
    return &model->columns()[index.column()];
}

bool isImageCombo(const QModelIndex &index)
{
    const GridColumn *col = columnOf(index);
    return col && EditorKind(col->kind) == EditorKind::ImageComboBox;
}

} // namespace

// ---------------------------------------------------------------- IndicatorHeader

IndicatorHeader::IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
    setHighlightSections(false);
    setMinimumWidth(44);
}

QSize IndicatorHeader::sizeHint() const
{
    // As wide as the longest row number, the last one: measuring that number
    // alone spares measuring two hundred rows on every reset of a long list.
    if (count() == 0)
        return QHeaderView::sizeHint();
    // Measured bold, as a header measures its sections, room for the selected
    // row's bold number.
    QFont bold = font();
    bold.setBold(true);
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = count() - 1;
    option.text = QString::number(count());
    option.fontMetrics = QFontMetrics(bold);
    if (isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    QFont f = font();
    QColor colour = palette().color(QPalette::WindowText);
    const QAbstractItemView *view = qobject_cast<const QAbstractItemView *>(parentWidget());
    const bool hasRows = model() && model()->rowCount() > 0;
    if (hasRows && view && view->selectionModel() &&
        view->selectionModel()->isRowSelected(logicalIndex, QModelIndex())) {
        f.setBold(true);
        colour = kMaroon;
    }
    painter->setFont(f);
    painter->setPen(colour);
    // Group rows carry no number.
    const QString number = model() ? model()->headerData(logicalIndex, Qt::Vertical).toString()
                                   : QString::number(logicalIndex + 1);
    painter->drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignCenter, number);
    painter->restore();
}

// ---------------------------------------------------------------- GridView

GridView::GridView(QWidget *parent) : QTableView(parent)
{
    setVerticalHeader(new IndicatorHeader(this));
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setWordWrap(false);
    ApplyGridStyles(this);
    // The corner above the indicator column reads "序号".
    if (auto *corner = findChild<QAbstractButton *>())
        corner->installEventFilter(this);
}

void GridView::setNoDataText(const QString &text)
{
    m_noDataText = text;
    viewport()->update();
}

void GridView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (auto *grid = qobject_cast<ConfiguredGridModel *>(model()); grid && grid->isGrouped()) {
        QPainter painter(viewport());
        paintGroupHeads(painter, event->rect());
    }
    if (model() && model()->rowCount() == 0 && !m_noDataText.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop,
                         m_noDataText);
    }
}

QRect GridView::groupSignRect(int row) const
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    if (!grid || grid->rowKind(row) != GridRowKind::GroupHeader)
        return {};
    const int y = rowViewportPosition(row);
    const int h = rowHeight(row);
    const int x = 4 + grid->rowRef(row).level * 16 - horizontalOffset();
    const int side = qMin(11, h - 4);
    return QRect(x, y + (h - side) / 2, side, side);
}

void GridView::paintGroupHeads(QPainter &painter, const QRect &area)
{
    auto *grid = static_cast<ConfiguredGridModel *>(model());
    const int first = qMax(0, rowAt(area.top()));
    int last = rowAt(area.bottom());
    if (last < 0)
        last = grid->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row) || grid->rowKind(row) != GridRowKind::GroupHeader)
            continue;
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        // The head's text runs up to the first total placed in the head.
        int textEnd = band.right();
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (isColumnHidden(c) || grid->data(grid->index(row, c)).toString().isEmpty())
                continue;
            textEnd = qMin(textEnd, columnViewportPosition(c) - 4);
        }
        painter.fillRect(band.adjusted(0, 0, 0, -1), grid->data(grid->index(row, 0), Qt::BackgroundRole).value<QColor>());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(band.bottomLeft(), band.bottomRight());
        const QRect sign = groupSignRect(row);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(sign);
        const int mid = sign.center().y();
        painter.drawLine(sign.left() + 2, mid, sign.right() - 2, mid);
        if (!grid->isGroupExpanded(row))
            painter.drawLine(sign.center().x(), sign.top() + 2, sign.center().x(), sign.bottom() - 2);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const QRect text(sign.right() + 6, band.top(), qMax(0, textEnd - sign.right() - 6), band.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, grid->groupHeaderText(row));
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString total = isColumnHidden(c) ? QString() : grid->data(grid->index(row, c)).toString();
            if (total.isEmpty())
                continue;
            const QRect cell(columnViewportPosition(c), band.top(), columnWidth(c), band.height());
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, total);
        }
    }
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = rowAt(event->position().toPoint().y());
    if (grid && event->button() == Qt::LeftButton && groupSignRect(row).adjusted(-3, -3, 3, 3).contains(
                                                          event->position().toPoint())) {
        grid->setGroupExpanded(row, !grid->isGroupExpanded(row));
        return;
    }
    QTableView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = rowAt(event->position().toPoint().y());
    if (grid && grid->rowKind(row) == GridRowKind::GroupHeader) {
        grid->setGroupExpanded(row, !grid->isGroupExpanded(row));
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // On a group's head: Left or "-" collapses, Right or "+" expands.
    auto *grid = qobject_cast<ConfiguredGridModel *>(model());
    const int row = currentIndex().row();
    if (grid && grid->rowKind(row) == GridRowKind::GroupHeader) {
        const int key = event->key();
        if (key == Qt::Key_Left || key == Qt::Key_Minus || key == Qt::Key_Right || key == Qt::Key_Plus) {
            grid->setGroupExpanded(row, key == Qt::Key_Right || key == Qt::Key_Plus);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool GridView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && qobject_cast<QAbstractButton *>(watched)) {
        auto *corner = static_cast<QWidget *>(watched);
        QPainter painter(corner);
        painter.fillRect(corner->rect(), palette().button());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(corner->rect().adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(corner->rect(), Qt::AlignCenter, cornerText());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- GridDelegate

GridDelegate::GridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void GridDelegate::setComboItems(const QString &field, const QStringList &items)
{
    m_comboItems.insert(field.toLower(), items);
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selection style: bold dark red on yellow.
    if (option->state & QStyle::State_Selected)
        option->font.setBold(true);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    if (!col)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (EditorKind(col->kind)) {
    case EditorKind::Currency:
    case EditorKind::Calc: {
        auto *box = new QDoubleSpinBox(parent);
        box->setRange(-1e13, 1e13);
        box->setDecimals(EditorKind(col->kind) == EditorKind::Currency ? qBound(0, col->decimals, 10) : 6);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignRight);
        return box;
    }
    case EditorKind::Date: {
        auto *edit = new QDateEdit(parent);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    }
    case EditorKind::ComboBox: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_comboItems.value(col->field.toLower()));
        return combo;
    }
    case EditorKind::Popup: {
        auto *edit = new QLineEdit(parent);
        // The drop-down opens once the editor stands in its cell.
        QPointer<QLineEdit> guard(edit);
        const QPersistentModelIndex persistent(index);
        QTimer::singleShot(0, edit, [this, guard, persistent]() {
            if (guard && persistent.isValid())
                Q_EMIT popupRequested(persistent, guard.data());
        });
        return edit;
    }
    case EditorKind::ImageComboBox: {
        // A choice among the column's items: each shows its image and text
        // and stores its value.
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);
        if (auto *model = qobject_cast<const ConfiguredGridModel *>(index.model()))
            for (const ImageComboItem &item : model->imageComboItems(index.column()))
                combo->addItem(item.icon, item.text, item.value);
        return combo;
    }
    case EditorKind::Image:
    case EditorKind::CheckBox:
    case EditorKind::ProgressBar:
        return nullptr;
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        box->setValue(v.toDouble());
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        date->setDate(v.toDate().isValid() ? v.toDate() : QDate::currentDate());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (isImageCombo(index)) {
            int at = -1;
            for (int i = 0; i < combo->count() && at < 0; ++i)
                if (combo->itemData(i).toString() == v.toString())
                    at = i;
            combo->setCurrentIndex(at);
        } else {
            combo->setCurrentText(v.toString());
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        model->setData(index, box->value());
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        model->setData(index, date->date());
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (!isImageCombo(index))
            model->setData(index, combo->currentText());
        else if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    auto *grid = qobject_cast<const ConfiguredGridModel *>(index.model());
    const bool dataRow = !grid || grid->rowKind(index.row()) == GridRowKind::Data;
    if (col && dataRow && EditorKind(col->kind) == EditorKind::ProgressBar) {
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = qBound(0, int(index.data(Qt::EditRole).toDouble()), 100);
        bar.text = QString::number(bar.progress) + QLatin1Char('%');
        bar.textVisible = true;
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, cell.widget);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

// ---------------------------------------------------------------- ConfiguredGrid

ConfiguredGrid::ConfiguredGrid(QWidget *parent) : QWidget(parent)
{
    m_view = new GridView(this);
    m_tableModel = new core::MemTableModel(nullptr, this);
    m_model = new ConfiguredGridModel(this);
    m_model->setSourceModel(m_tableModel);
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setNoDataText(core::TransText(core::Session().NoDataText));
    m_footer = new GridFooter(m_view, m_model, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A click on a header sorts by that column; a second click reverses.
        const bool same = m_model->sortColumn() == section;
        const Qt::SortOrder order =
            same && m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_model->sort(section, order);
        m_view->horizontalHeader()->setSortIndicatorShown(true);
        m_view->horizontalHeader()->setSortIndicator(section, order);
    });
    connect(m_delegate, &GridDelegate::popupRequested, this,
            [this](const QModelIndex &index, QWidget *editor) {
                const GridColumn *col = columnOf(index);
                Q_EMIT popupRequested(index, col ? col->popupFlag : 0, editor);
            });
}

ConfiguredGrid::~ConfiguredGrid()
{
    // The view goes before the models it shows.
    m_view->setModel(nullptr);
}

void ConfiguredGrid::setTable(core::MemTable *table)
{
    // The columns keep their configuration; their fields are looked up again,
    // by the reset a new table brings or, for the same table, here.
    if (table != m_tableModel->table())
        m_tableModel->setTable(table);
    else
        m_model->setColumns(m_model->columns());
    for (int i = 0; i < m_model->columns().size(); ++i)
        m_view->setColumnWidth(i, m_model->columns()[i].width);
}

core::MemTable *ConfiguredGrid::table() const
{
    return m_tableModel->table();
}

void ConfiguredGrid::buildColumns(const core::MemTable &configRows, bool grouping)
{
    setColumns(GridColumnsFromConfig(configRows, grouping));
}

void ConfiguredGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    for (int i = 0; i < columns.size(); ++i)
        m_view->setColumnWidth(i, columns[i].width);
    m_footer->update();
}

QString ConfiguredGrid::fieldList(const QString &keyColumn) const
{
    return GridFieldList(m_model->columns(), keyColumn);
}

void ConfiguredGrid::setRowCheckBoxes(bool on)
{
    m_rowCheckBoxes = on;
    m_view->setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::ExtendedSelection);
}

QList<int> ConfiguredGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel())
        return rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ConfiguredGrid::setGroupColumns(const QList<int> &columns)
{
    m_model->setGroupColumns(columns);
}

void ConfiguredGrid::expandAllGroups()
{
    m_model->setAllGroupsExpanded(true);
}

void ConfiguredGrid::collapseAllGroups()
{
    m_model->setAllGroupsExpanded(false);
}

// ---------------------------------------------------------------- GridFooter

GridFooter::GridFooter(GridView *view, ConfiguredGridModel *model, QWidget *parent)
    : QWidget(parent), m_view(view), m_model(model)
{
    setObjectName(QStringLiteral("gridFooter"));
    QFont f = view->font();
    f.setBold(true);
    setFont(f);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, view->palette().color(QPalette::Base));
    pal.setColor(QPalette::WindowText, Qt::red);
    setPalette(pal);
    auto *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::modelReset, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridFooter::invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &GridFooter::invalidate);
}

void GridFooter::invalidate()
{
    m_texts.clear();
    update();
}

QString GridFooter::text(int column) const
{
    if (column < 0 || column >= m_model->columnCount())
        return {};
    if (m_texts.size() != std::size_t(m_model->columnCount()))
        m_texts.assign(std::size_t(m_model->columnCount()), std::nullopt);
    std::optional<QString> &text = m_texts[std::size_t(column)];
    if (!text)
        text = m_model->footerText(column);
    return *text;
}

QRect GridFooter::cellRect(int column) const
{
    const QHeaderView *header = m_view->horizontalHeader();
    if (header->isSectionHidden(column))
        return {};
    const QPoint origin =
        m_view->viewport()->mapTo(window(), QPoint(header->sectionViewportPosition(column), 0));
    const int x = mapFrom(window(), origin).x();
    return QRect(x, 0, header->sectionSize(column), height());
}

QSize GridFooter::sizeHint() const
{
    return {100, m_view->verticalHeader()->defaultSectionSize() + 2};
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect viewportRect(mapFrom(window(), m_view->viewport()->mapTo(window(), QPoint(0, 0))),
                             QSize(m_view->viewport()->width(), height()));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.setClipRect(viewportRect);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QRect cell = cellRect(c);
        if (!cell.isValid() || !cell.intersects(viewportRect))
            continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(cell.topRight(), cell.bottomRight());
        const QString shown = text(c);
        if (shown.isEmpty())
            continue;
        painter.setPen(palette().color(QPalette::WindowText));
        const QVariant align = m_model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        const bool number = m_model->columns()[c].footerText.isEmpty();
        painter.drawText(cell.adjusted(3, 1, -3, -1),
                         number ? int(Qt::AlignRight | Qt::AlignVCenter) : align.toInt(), shown);
    }
}

} // namespace coreui
