#pragma once

#include <QHash>
#include <QWidget>

class QAction;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace shell {

// The main window's ribbon: the application button "系统" with its menu, a tab
// bar of pages, and on each page groups of large buttons. Every button shows
// the one QAction of its command, so the ribbon, the start page and the
// tests run the same command.
class RibbonBar : public QWidget
{
    Q_OBJECT
public:
    // `actions` holds one action per command, keyed by the button name.
    RibbonBar(const QHash<QString, QAction *> &actions, QWidget *parent = nullptr);

    QTabBar *pages() const { return m_pages; }
    QToolButton *applicationButton() const { return m_appButton; }
    QMenu *applicationMenu() const { return m_appMenu; }
    // The button showing a command (null for menu items and drop-down entries).
    QToolButton *button(const QString &name) const { return m_buttons.value(name); }

private:
    QTabBar *m_pages;
    QStackedWidget *m_stack;
    QToolButton *m_appButton;
    QMenu *m_appMenu;
    QHash<QString, QToolButton *> m_buttons;
};

} // namespace shell
