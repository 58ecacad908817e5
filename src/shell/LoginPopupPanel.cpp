/*
 * Builds a popup frame with a search box, a table and buttons, and turns keys and double clicks on
 * them into signals for its owner. The owner reaches the widgets through the getters, gives the
 * table its model and reacts to pickRequested and closedByUser. It calls fitColumns after the
 * model's columns or rows change, and popupBelow to place and show the panel.
 */
#include "LoginPopupPanel.h"

#include "coreui/ActivityIndicator.h"
#include "coreui/PickListFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {
// Starting width, and the lower bound that fitColumns keeps.
constexpr int kPanelWidth = 300;
} // namespace

// Qt::Popup makes the panel a top-level window that Qt closes on a click outside it; hideEvent
// sees that closing as well as a hide() by the owner.
LoginPopupPanel::LoginPopupPanel(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("loginPickPanel"));
    setFrameShape(QFrame::Box);
    resize(kPanelWidth, 260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    const coreui::PickSearchRow searchRow = coreui::MakePickSearchRow(this);
    m_searchEdit = searchRow.edit;
    m_searchButton = searchRow.search;
    m_clearButton = searchRow.clear;
    top->addWidget(m_searchEdit, 1);
    top->addWidget(m_searchButton);
    top->addWidget(m_clearButton);
    layout->addLayout(top);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("pickList"));
    m_list->setToolTip(QStringLiteral("双击选择数据......"));
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->setFixedWidth(35);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_list, 1);

    auto *bottom = new QHBoxLayout;
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setText(QStringLiteral("刷新"));
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("退出"));
    bottom->addStretch();
    bottom->addWidget(m_refreshButton);
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);

    // A child of the viewport, so it floats over the rows and no layout places it; popupBelow has
    // to centre it by hand.
    m_busyIndicator = new coreui::ActivityIndicator(m_list->viewport());
    coreui::ShowBusy(m_busyIndicator, false);

    m_searchEdit->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_list, &QTableView::doubleClicked, this, [this] { Q_EMIT pickRequested(); });
}

void LoginPopupPanel::popupBelow(QWidget *box)
{
    move(box->mapToGlobal(QPoint(0, box->height())));
    show();
    // Comes after show(), because the layout gives the viewport its real size only when the panel
    // is shown.
    m_busyIndicator->move((m_list->viewport()->width() - m_busyIndicator->width()) / 2,
                          (m_list->viewport()->height() - m_busyIndicator->height()) / 2);
    m_searchEdit->setFocus();
}

void LoginPopupPanel::fitColumns()
{
    QHeaderView *header = m_list->horizontalHeader();
    if (header->count() <= 1) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        return;
    }
    // Stretched sections ignore resizeColumnsToContents, so the mode has to change before the
    // columns are measured.
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_list->resizeColumnsToContents();
    const QMargins margins = layout()->contentsMargins();
    // The scroll bar's width is counted even while it is hidden, so that its appearance does not
    // cut into the columns.
    const int needed = header->length() + m_list->verticalHeader()->width() + 2 * m_list->frameWidth() +
                       m_list->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right() +
                       2 * frameWidth();
    const QScreen *shown = screen();
    const int room = shown ? shown->availableGeometry().width() / 2 : 640;
    // With 1920 pixels available the room is 960: a need of 450 gives 450, 1200 gives 960 and 200
    // gives 300. The qMax keeps the upper bound from falling below the lower one on a screen
    // narrower than 600.
    resize(qBound(kPanelWidth, needed, qMax(kPanelWidth, room)), height());
}

// Sees the events before the search box and the list do; returning true keeps the event from them.
bool LoginPopupPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (watched == m_searchEdit || watched == m_list)) {
            Q_EMIT pickRequested();
            return true;
        }
        if (watched == m_searchEdit && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // Moves through the list without leaving the search box.
            const int rows = m_list->model() ? m_list->model()->rowCount() : 0;
            if (rows > 0) {
                // Without a current row the start is -1, so Down selects row 0, and Up is raised
                // to 0 as well. At either end the selection stays where it is.
                int row = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
                row = key->key() == Qt::Key_Down ? qMin(row + 1, rows - 1) : qMax(row - 1, 0);
                m_list->selectRow(row);
            }
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_searchEdit) {
        m_searchEdit->clear();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Fires on a hide() by the owner too, so a slot must not take the signal as proof of a user
// action.
void LoginPopupPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closedByUser();
}

} // namespace shell
