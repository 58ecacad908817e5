#include "LoginPopupPanel.h"

#include "coreui/ActivityIndicator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

LoginPopupPanel::LoginPopupPanel(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::Box);
    resize(300, 260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setToolTip(QStringLiteral("按回车(Enter)选择数据......"));
    Edit1->setPlaceholderText(QStringLiteral("请输入查询内容"));
    SpBtSearch = new QToolButton(this);
    SpBtSearch->setText(QStringLiteral("查询"));
    SpBtSearch->hide();
    SpBtClear = new QToolButton(this);
    SpBtClear->setText(QStringLiteral("清空数据"));
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    top->addWidget(Edit1, 1);
    top->addWidget(SpBtSearch);
    top->addWidget(SpBtClear);
    layout->addLayout(top);

    cxGDBTV_Q = new QTableView(this);
    cxGDBTV_Q->setToolTip(QStringLiteral("双击选择数据......"));
    cxGDBTV_Q->horizontalHeader()->hide();
    cxGDBTV_Q->verticalHeader()->setFixedWidth(35);
    cxGDBTV_Q->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGDBTV_Q->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cxGDBTV_Q->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGDBTV_Q->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGDBTV_Q->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(cxGDBTV_Q, 1);

    auto *bottom = new QHBoxLayout;
    SpBtRefresh = new QToolButton(this);
    SpBtRefresh->setText(QStringLiteral("刷新"));
    SpBtClose = new QToolButton(this);
    SpBtClose->setText(QStringLiteral("退出"));
    bottom->addStretch();
    bottom->addWidget(SpBtRefresh);
    bottom->addWidget(SpBtClose);
    layout->addLayout(bottom);

    AID_PopData = new coreui::ActivityIndicator(cxGDBTV_Q->viewport());
    coreui::ShowBusy(AID_PopData, false);

    Edit1->installEventFilter(this);
    cxGDBTV_Q->installEventFilter(this);
    connect(cxGDBTV_Q, &QTableView::doubleClicked, this, [this] { Q_EMIT pickRequested(); });
}

void LoginPopupPanel::popupBelow(QWidget *box)
{
    move(box->mapToGlobal(QPoint(0, box->height())));
    show();
    AID_PopData->move((cxGDBTV_Q->viewport()->width() - AID_PopData->width()) / 2,
                      (cxGDBTV_Q->viewport()->height() - AID_PopData->height()) / 2);
    Edit1->setFocus();
}

bool LoginPopupPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (watched == Edit1 || watched == cxGDBTV_Q)) {
            Q_EMIT pickRequested();
            return true;
        }
        if (watched == Edit1 && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // Moves through the list without leaving the search box.
            const int rows = cxGDBTV_Q->model() ? cxGDBTV_Q->model()->rowCount() : 0;
            if (rows > 0) {
                int row = cxGDBTV_Q->currentIndex().isValid() ? cxGDBTV_Q->currentIndex().row() : -1;
                row = key->key() == Qt::Key_Down ? qMin(row + 1, rows - 1) : qMax(row - 1, 0);
                cxGDBTV_Q->selectRow(row);
            }
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        Edit1->clear();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void LoginPopupPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closedByUser();
}

} // namespace shell
