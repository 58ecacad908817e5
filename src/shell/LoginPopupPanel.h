#pragma once

#include <QFrame>

class QLineEdit;
class QTableView;
class QToolButton;

namespace coreui {
class ActivityIndicator;
}

namespace shell {

// The drop-down panel PL_Login of the log-in dialog's two boxes: a search box,
// the list, and refresh / close / clear buttons. The dialog drives it.
class LoginPopupPanel : public QFrame
{
    Q_OBJECT
public:
    explicit LoginPopupPanel(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QToolButton *SpBtSearch;
    QToolButton *SpBtClear;
    QTableView *cxGDBTV_Q;
    QToolButton *SpBtRefresh;
    QToolButton *SpBtClose;
    coreui::ActivityIndicator *AID_PopData;

    // Drops down below the box.
    void popupBelow(QWidget *box);

Q_SIGNALS:
    void pickRequested(); // Enter in the search box or the list, a double click
    void closedByUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace shell
