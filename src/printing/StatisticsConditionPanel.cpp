/*
 * Builds the form for the statistics conditions and carries values between its controls and a
 * StatisticsConditions. One loop in the constructor creates a check box, a label and a fitting
 * input per row and stores them in arrays indexed by the row number; a slot stays null where the
 * row has no such control. conditions() and setConditions() walk the same arrays and go by those
 * nulls. The five pick boxes share two popup lists, so a list is set up anew for the box that asks
 * for it.
 */
#include "printing/StatisticsConditionPanel.h"

#include "core/MemTable.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/GridConfig.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace printing
{

namespace
{

using core::T;

// The tab of each row and the object names of its controls.
struct RowPlace {
    // Index into m_pages and the constructor's grids, 0 to 2.
    int tab;
    // Prefix of the object names: "BillDate" gives BillDateTick, BillDateLabel, BillDateFrom and
    // BillDateTo.
    const char *name;
    // Looked at only for rows that are neither date rows nor the bill state.
    bool pick;
    int maxLength; // 0: no limit
};

// Entry i belongs to row i, so the order must be that of ConditionRow and of the rules in
// StatisticsConditions.cpp. Entry 5, Customer, for example, gets the caption and column of rule 5.
// Within a tab this is also the order from top to bottom. A new row needs its entry here, because
// the array would fill a missing one with zeros and a null name without a compile error.
const std::array<RowPlace, kConditionRowCount> kPlaces = {{
    {0, "BillDate", false, 0},
    {0, "AuditDate", false, 0},
    {0, "VoidDate", false, 0},
    {0, "BillCode", false, 0},
    {0, "Maker", true, 0},
    {0, "Customer", true, 0},
    {0, "BillState", false, 0},
    {1, "Linkman", false, 0},
    {1, "Phone", false, 0},
    {1, "Address", false, 0},
    {1, "Salesman", true, 0},
    {1, "Department", true, 0},
    {1, "PaymentType", true, 0},
    {1, "Remark", false, 100},
    {2, "ProductCode", false, 100},
    {2, "ProductName", false, 100},
    {2, "LineRemark", false, 100},
}};

// The picker shows dates in the same form that the where text uses.
QDateEdit *dateEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

} // namespace

StatisticsConditionPanel::StatisticsConditionPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatisticsConditionPanel"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("conditionTabs"));
    std::array<QGridLayout *, 3> grids{};
    const char *tabCaptions[] = {"统计条件1", "统计条件2", "统计条件3"};
    for (int t = 0; t < 3; ++t) {
        m_pages[std::size_t(t)] = new QWidget(m_tabs);
        m_pages[std::size_t(t)]->setObjectName(QStringLiteral("conditionPage%1").arg(t + 1));
        grids[std::size_t(t)] = new QGridLayout(m_pages[std::size_t(t)]);
        // Column 2 holds the inputs and takes the spare width; check boxes and labels keep their
        // own size.
        grids[std::size_t(t)]->setColumnStretch(2, 1);
        m_tabs->addTab(m_pages[std::size_t(t)], T(tabCaptions[t]));
    }

    // Both panels must exist before the loop below, which hands them to the pick boxes. The
    // code-name list serves maker, customer and salesman, the name list department and payment
    // type.
    m_codeNamePanel = new coreui::PopupPanel(this);
    m_codeNameList = new coreui::CodeNamePickList(m_codeNamePanel);
    m_codeNamePanel->setFrame(m_codeNameList);
    m_namePanel = new coreui::PopupPanel(this);
    m_nameList = new coreui::NamePickList(m_namePanel);
    m_namePanel->setFrame(m_nameList);

    for (int i = 0; i < kConditionRowCount; ++i) {
        const auto row = ConditionRow(i);
        const RowPlace &place = kPlaces[std::size_t(i)];
        QWidget *page = m_pages[std::size_t(place.tab)];
        QGridLayout *grid = grids[std::size_t(place.tab)];
        const QString name = QString::fromLatin1(place.name);
        const int line = grid->rowCount();
        auto *tick = new QCheckBox(page);
        tick->setObjectName(name + QStringLiteral("Tick"));
        m_ticks[std::size_t(i)] = tick;
        auto *label = new QLabel(core::TransText(ConditionCaption(row)), page);
        label->setObjectName(name + QStringLiteral("Label"));
        grid->addWidget(tick, line, 0);
        grid->addWidget(label, line, 1);
        if (IsDateRow(row)) {
            auto *dates = new QWidget(page);
            auto *h = new QHBoxLayout(dates);
            h->setContentsMargins(0, 0, 0, 0);
            m_from[std::size_t(i)] = dateEdit(dates, name + QStringLiteral("From"));
            m_to[std::size_t(i)] = dateEdit(dates, name + QStringLiteral("To"));
            h->addWidget(m_from[std::size_t(i)]);
            h->addWidget(new QLabel(T("至"), dates));
            h->addWidget(m_to[std::size_t(i)]);
            h->addStretch();
            grid->addWidget(dates, line, 2);
        } else if (row == ConditionRow::BillState) {
            m_state = new QComboBox(page);
            m_state->setObjectName(name + QStringLiteral("Box"));
            // The order must match BillStateChoice, since conditions() casts the index to it and
            // setConditions() casts it back.
            m_state->addItems({T("全部"), T("待审核"), T("已审核"), T("已作废")});
            grid->addWidget(m_state, line, 2);
        } else if (place.pick) {
            auto *box = new coreui::PickBox(page);
            box->setObjectName(name + QStringLiteral("Box"));
            // These values are compared whole in the where text, so a name typed in part would
            // find nothing; the text is to come from the list.
            box->setReadOnly(true);
            box->setPlaceholderText(T("下拉选择"));
            box->setPopupPanel(row == ConditionRow::Department || row == ConditionRow::PaymentType
                                   ? m_namePanel
                                   : m_codeNamePanel);
            // The row is captured by value because the signal fires long after the loop has moved
            // on.
            connect(box, &coreui::PickBox::popupRequested, this, [this, row] { preparePickList(row); });
            box->installEventFilter(this);
            m_texts[std::size_t(i)] = box;
            grid->addWidget(box, line, 2);
        } else {
            auto *edit = new QLineEdit(page);
            edit->setObjectName(name + QStringLiteral("Edit"));
            // 0 leaves the edit at its built-in limit.
            if (place.maxLength > 0)
                edit->setMaxLength(place.maxLength);
            m_texts[std::size_t(i)] = edit;
            grid->addWidget(edit, line, 2);
        }
    }
    m_labelsBusy = new coreui::ActivityIndicator(m_pages[0]);
    m_labelsBusy->setObjectName(QStringLiteral("labelsBusy"));
    grids[0]->addWidget(m_labelsBusy, 0, 3);
    coreui::ShowBusy(m_labelsBusy, false);
    // rowCount() is one past the last used line. Stretching that empty line takes up the spare
    // height and keeps the conditions together at the top.
    for (QGridLayout *grid : grids)
        grid->setRowStretch(grid->rowCount(), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    // Has to come after the loop, as it writes to the controls created there, m_state included.
    setConditions(StatisticsConditions::initial(QDate::currentDate()));
}

// Null for a row without a pick box: the cast rejects a plain edit and passes on the null of a
// date or state row.
coreui::PickBox *StatisticsConditionPanel::pickBox(ConditionRow row) const
{
    return qobject_cast<coreui::PickBox *>(m_texts[std::size_t(row)]);
}

// Reads unticked rows too, so their dates and texts survive a round trip through setConditions();
// StatisticsWhereText is what leaves them out.
StatisticsConditions StatisticsConditionPanel::conditions() const
{
    StatisticsConditions c;
    for (int i = 0; i < kConditionRowCount; ++i) {
        auto &row = c.rows[std::size_t(i)];
        row.ticked = m_ticks[std::size_t(i)]->isChecked();
        if (m_from[std::size_t(i)]) {
            row.from = m_from[std::size_t(i)]->date();
            row.to = m_to[std::size_t(i)]->date();
        }
        if (m_texts[std::size_t(i)])
            row.text = m_texts[std::size_t(i)]->text();
    }
    // A combo box without a selection has index -1, which the bound turns into 0, "全部".
    c.state = BillStateChoice(qBound(0, m_state->currentIndex(), 3));
    return c;
}

// The conditions need valid dates in the date rows: QDateEdit ignores an invalid one and would
// keep showing its former date.
void StatisticsConditionPanel::setConditions(const StatisticsConditions &c)
{
    for (int i = 0; i < kConditionRowCount; ++i) {
        const auto &row = c.rows[std::size_t(i)];
        m_ticks[std::size_t(i)]->setChecked(row.ticked);
        if (m_from[std::size_t(i)]) {
            m_from[std::size_t(i)]->setDate(row.from);
            m_to[std::size_t(i)]->setDate(row.to);
        }
        if (m_texts[std::size_t(i)])
            m_texts[std::size_t(i)]->setText(row.text);
    }
    m_state->setCurrentIndex(int(c.state));
}

void StatisticsConditionPanel::setAllTicked(bool ticked)
{
    for (QWidget *page : m_pages)
        coreui::SetPanelCheckBoxes(page, ticked);
}

void StatisticsConditionPanel::applyLabels(const core::MemTable &labels)
{
    for (QWidget *page : m_pages)
        coreui::ApplyLabelCaptions(page, labels);
}

void StatisticsConditionPanel::setLabelsLoading(bool on)
{
    coreui::ShowBusy(m_labelsBusy, on);
}

// The indicator is the only record of the loading state; there is no separate flag to keep in
// step.
bool StatisticsConditionPanel::labelsLoading() const
{
    return m_labelsBusy->isAnimating();
}

// Watches the pick boxes, on which the constructor installed it. Only Down without modifiers
// counts, and returning true keeps that key from reaching the box as well. Everything else takes
// the normal way.
bool StatisticsConditionPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<coreui::PickBox *>(watched);
    if (box && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        box->showPopup();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Points a shared list at the box that is about to open: which table to read, its key column, the
// columns and a fixed filter. This has to happen on each request, since the list may last have
// served another row.
void StatisticsConditionPanel::preparePickList(ConditionRow row)
{
    coreui::PickBox *box = pickBox(row);
    const QString staffColumns = QStringLiteral("staffid,tablecode,name,namecode,by_department");
    switch (row) {
    case ConditionRow::Maker:
        // Offers only staff with one of the two login flags set. The brackets hold the "or"
        // together if further conditions are joined to the filter.
        coreui::PrepareCodeNamePickList(m_codeNameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr,
                                        {}, m_codeNamePanel, box, nullptr, nullptr, nullptr, nullptr,
                                        QStringLiteral("v_aa_stafflist"), QStringLiteral("staffid"),
                                        staffColumns, QStringLiteral("(loginflag_p=1 or loginflag_m=1) "));
        break;
    case ConditionRow::Customer:
        // The list also receives the linkman, phone and address edits of the second tab. All three
        // have the same type, so the compiler would not notice if they were swapped.
        coreui::PrepareCodeNamePickList(
            m_codeNameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, {}, m_codeNamePanel, box,
            textEdit(ConditionRow::Linkman), textEdit(ConditionRow::Phone), textEdit(ConditionRow::Address),
            nullptr, QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"), {});
        break;
    case ConditionRow::Salesman:
        // Reads the same staff view as the maker but with its own filter, and also receives the
        // department's pick box.
        coreui::PrepareCodeNamePickList(
            m_codeNameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, {}, m_codeNamePanel, box,
            nullptr, nullptr, nullptr, pickBox(ConditionRow::Department), QStringLiteral("v_aa_stafflist"),
            QStringLiteral("staffid"), staffColumns, QStringLiteral("ywy_flag=1"));
        break;
    case ConditionRow::Department:
        coreui::PrepareNamePickList(m_nameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, {},
                                    m_namePanel, box, QStringLiteral("aa_department"),
                                    QStringLiteral("departmentid"), QStringLiteral("*"), {});
        break;
    case ConditionRow::PaymentType:
        coreui::PrepareNamePickList(m_nameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, {},
                                    m_namePanel, box, QStringLiteral("aa_chargetype"),
                                    QStringLiteral("chargetypeid"), QStringLiteral("*"), {});
        break;
    // The other rows have no pick box and do not send the request. A new pick row needs a case
    // above, or its box would open a list still set up for another row.
    default:
        break;
    }
}

} // namespace printing
