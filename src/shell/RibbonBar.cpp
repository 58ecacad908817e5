/*
 * Builds the whole ribbon once, in the constructor, from the command table and the actions handed
 * in. The pages are made first, then one pass over the table puts each command into the
 * application menu, under a drop-down button or on a button of its own. The order of the table is
 * therefore the order on screen. After that the bar only switches pages, and the buttons follow
 * their actions.
 */
#include "RibbonBar.h"

#include "RibbonCommands.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

QToolButton *LargeButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    button->setMinimumWidth(64);
    return button;
}

QFrame *Separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

RibbonBar::RibbonBar(const QHash<QString, QAction *> &actions, QWidget *parent)
    : QWidget(parent), m_pages(new QTabBar(this)), m_stack(new QStackedWidget(this)),
      m_appButton(new QToolButton(this)), m_appMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("ribbonBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    m_appButton->setText(kApplicationMenu);
    m_appButton->setMenu(m_appMenu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setIcon(ProgramIcon(kApplicationMenuIconName));
    m_appButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_appButton->setMinimumWidth(56);
    top->addWidget(m_appButton);
    m_pages->setDrawBase(false);
    m_pages->setExpanding(false);
    top->addWidget(m_pages);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(m_stack);

    const QStringList pageNames = RibbonPages();
    QHash<QString, QHBoxLayout *> pageLayouts;
    for (const QString &name : pageNames) {
        m_pages->addTab(name);
        auto *page = new QWidget(m_stack);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(2);
        m_stack->addWidget(page);
        pageLayouts.insert(name, row);
    }
    // Tabs and pages are matched by index alone, so the loop above must add one of each per name,
    // in the same order.
    connect(m_pages, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);

    QHash<QString, int> lastGroup;
    QHash<QString, QMenu *> dropDowns;
    // -1 means no menu item yet, so the menu does not begin with a separator.
    int lastMenuGroup = -1;
    for (const RibbonCommand &command : RibbonCommands()) {
        QAction *action = actions.value(command.name);
        // A command without an action is left out before its group is recorded, so a group with no
        // actions at all leaves no stray separator.
        if (!action)
            continue;
        // An icon already set on the action is kept; the table's picture only fills a gap.
        if (action->icon().isNull())
            action->setIcon(ProgramIcon(command.icon));
        if (command.page == kApplicationMenu) {
            // The menu's groups run 0, 0, 1, 2, 2, 2, 2, 3, which gives three separators when all
            // actions are present.
            if (lastMenuGroup >= 0 && command.group != lastMenuGroup)
                m_appMenu->addSeparator();
            lastMenuGroup = command.group;
            m_appMenu->addAction(action);
            continue;
        }
        QHBoxLayout *row = pageLayouts.value(command.page);
        if (!row)
            continue;
        // Only a change from the previous group on the same page draws a line, so the commands of
        // one group must stand next to each other in the table.
        if (lastGroup.contains(command.page) && lastGroup.value(command.page) != command.group)
            row->addWidget(Separator(row->parentWidget()));
        lastGroup.insert(command.page, command.group);
        if (!command.dropDown.isEmpty()) {
            // The first command naming a drop-down creates its button at that place in the row;
            // later ones with the same text only join its menu. The button is registered under the
            // drop-down's text, not under the names of its commands.
            QMenu *menu = dropDowns.value(command.dropDown);
            if (!menu) {
                QToolButton *drop = LargeButton(row->parentWidget());
                drop->setText(command.dropDown);
                drop->setIcon(ProgramIcon(kImportDropDownIconName));
                drop->setPopupMode(QToolButton::InstantPopup);
                drop->setObjectName(command.dropDown);
                menu = new QMenu(drop);
                drop->setMenu(menu);
                dropDowns.insert(command.dropDown, menu);
                m_buttons.insert(command.dropDown, drop);
                row->addWidget(drop);
            }
            menu->addAction(action);
            continue;
        }
        QToolButton *button = LargeButton(row->parentWidget());
        button->setDefaultAction(action);
        m_buttons.insert(command.name, button);
        row->addWidget(button);
    }
    // The stretch goes in after the last button, to keep the buttons packed to the left.
    for (QHBoxLayout *row : std::as_const(pageLayouts))
        row->addStretch();
    // The stack's size hint covers its largest page, so it is taken once the buttons are in;
    // fixing it keeps the ribbon from changing height between tabs.
    m_stack->setFixedHeight(m_stack->sizeHint().height());
}

} // namespace shell
