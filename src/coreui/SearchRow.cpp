/*
 * Builds the field box, text box and button of a search row and turns what is picked and typed
 * there into a condition string for the list. Clicking the button or pressing Enter runs search(),
 * while picking a mode runs modeChosen(); both report through conditionChanged and store no
 * condition themselves.
 */
#include "coreui/SearchRow.h"

#include "coreui/WindowHelpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace coreui
{

SearchRow::SearchRow(QHBoxLayout *row, const QList<core::SearchMode> &modes, QWidget *parent)
    : QObject(parent), m_modes(modes)
{
    row->addWidget(new QLabel(QStringLiteral("字段名："), parent));
    m_modeBox = new QComboBox(parent);
    m_modeBox->setObjectName(QStringLiteral("searchModeBox"));
    for (const core::SearchMode &mode : modes)
        m_modeBox->addItem(mode.caption);
    m_modeBox->setMaxVisibleItems(qMax(1, int(modes.size())));
    row->addWidget(m_modeBox);
    row->addWidget(new QLabel(QStringLiteral("条件："), parent));
    m_searchBox = new QLineEdit(parent);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    row->addWidget(m_searchBox, 1);
    m_searchButton = ListCommandButton(QStringLiteral("查询"), "searchButton", parent);
    row->addWidget(m_searchButton);

    connect(m_searchButton, &QPushButton::clicked, this, &SearchRow::search);
    connect(m_searchBox, &QLineEdit::returnPressed, this, &SearchRow::search);
    // activated fires on a user's choice, even of the mode already shown, but not when code sets
    // the index.
    connect(m_modeBox, qOverload<int>(&QComboBox::activated), this, &SearchRow::modeChosen);
}

void SearchRow::search()
{
    // Without a condition no signal goes out, so the list keeps the one it has.
    const std::optional<QString> where = core::BuildSearchWhere(m_modes, m_modeBox->currentIndex(), m_searchBox->text());
    if (where)
        Q_EMIT conditionChanged(*where);
}

void SearchRow::modeChosen(int index)
{
    if (index >= 0 && index < m_modes.size() && m_modes.at(index).pattern.isEmpty()) {
        // The search box keeps its text.
        Q_EMIT conditionChanged(QStringLiteral("1=1"));
        return;
    }
    m_searchBox->setFocus();
}

} // namespace coreui
