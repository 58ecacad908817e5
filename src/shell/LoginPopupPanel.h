#pragma once

#include <QFrame>

class QLineEdit;
class QTableView;
class QToolButton;

namespace coreui {
class ActivityIndicator;
}

namespace shell {

// The drop-down panel of the log-in dialog's two boxes: a search box,
// the list, and refresh / close / clear buttons. The dialog drives it.
class LoginPopupPanel : public QFrame
{
    Q_OBJECT
public:
    explicit LoginPopupPanel(QWidget *parent = nullptr);

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    QTableView *list() const { return m_list; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    coreui::ActivityIndicator *busyIndicator() const { return m_busyIndicator; }

    // Drops down below the box.
    void popupBelow(QWidget *box);
    // After the list's columns or rows changed: one column fills the list;
    // several are as wide as their contents, and the panel widens (within
    // the screen) so that codes and names read whole.
    void fitColumns();

Q_SIGNALS:
    void pickRequested(); // Enter in the search box or the list, a double click
    void closedByUser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLineEdit *m_searchEdit;
    QToolButton *m_searchButton;
    QToolButton *m_clearButton;
    QTableView *m_list;
    QToolButton *m_refreshButton;
    QToolButton *m_closeButton;
    coreui::ActivityIndicator *m_busyIndicator;
};

} // namespace shell
