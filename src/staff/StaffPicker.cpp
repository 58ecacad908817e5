/*
 * Builds a dialog of a department tree and a tickable staff list, and turns what the operator does
 * into a new read of that list. The first showing starts both reads. After that, a search or a
 * department click changes the stored condition or the tree's selection, and loadList() combines
 * these with the mode into one where text. A worker fills a shared table, and a follow-up step
 * puts it into the widgets if the dialog still exists. Ticks live only in the list rows, so a
 * reload drops them; checkedIds() collects them from whatever is listed at that moment.
 */
#include "staff/StaffPicker.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/BatchOperation.h"
#include "coreui/CategoryTree.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

namespace staff
{

namespace
{
// The staff id is stored under this role in column 0 of each list row; loadList() writes it and
// checkedIds() reads it back, so both must use the same role and column.
constexpr int kIdRole = Qt::UserRole;

// List rows compared as text without regard to case.
class StaffRow : public QTreeWidgetItem
{
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Decides the order sortItems() produces. Numbers compare as text too, so "10" comes before
    // "9" unless the staff numbers are padded to one length.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};
} // namespace

// Only builds and connects the widgets; no request is sent before firstShown(). The opener can
// therefore still call setExcludedStaffId() or setSource() after construction and have the first
// list read respect it.
StaffPicker::StaffPicker(StaffPickMode mode, QWidget *parent) : coreui::FirstShowDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("staffPicker"));
    setWindowTitle(StaffPickerCaption(mode));
    setMinimumSize(480, 500);
    resize(642, 544);
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("关键词："), this));
    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("keywordBox"));
    top->addWidget(m_keyword, 1);
    auto *searchButton = new QPushButton(QStringLiteral("查询"), this);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    // Push buttons in a dialog are auto-default, so Return in the keyword box would also click one
    // of them. With this off on all three buttons, Return only runs the search and cannot confirm
    // or close the dialog.
    searchButton->setAutoDefault(false);
    top->addWidget(searchButton);
    top->addStretch(1);
    m_sourceLabel = new QLabel(QStringLiteral("源操作员："), this);
    top->addWidget(m_sourceLabel);
    m_source = new coreui::PickBox(this);
    m_source->setObjectName(QStringLiteral("sourceBox"));
    // Typing is blocked because the name shown and the id in the box's tag belong together; free
    // text would leave the old id behind a different name.
    m_source->setReadOnly(true);
    m_source->setToolTip(QStringLiteral("下拉选择"));
    top->addWidget(m_source);
    m_confirm = new QPushButton(QStringLiteral("确定"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setAutoDefault(false);
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("quitButton"));
    quit->setAutoDefault(false);
    top->addWidget(m_confirm);
    top->addWidget(quit);
    outer->addLayout(top);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *pages = new QTabWidget(splitter);
    m_tree = new QTreeWidget(pages);
    m_tree->setObjectName(QStringLiteral("departmentTree"));
    m_tree->setHeaderHidden(true);
    pages->addTab(m_tree, QStringLiteral("部门"));
    m_list = new QTreeWidget(splitter);
    m_list->setObjectName(QStringLiteral("staffList"));
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(true);
    m_list->setToolTip(QStringLiteral("请勾选您要选择的员工"));
    m_list->setHeaderLabels({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("部门"),
                             QStringLiteral("助记码")});
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, 110);
    // The header emits sectionClicked only while its sections are clickable, and sortByColumn()
    // depends on that signal.
    m_list->header()->setSectionsClickable(true);
    splitter->addWidget(pages);
    splitter->addWidget(m_list);
    splitter->setSizes({145, 480});
    outer->addWidget(splitter, 1);

    connect(searchButton, &QPushButton::clicked, this, &StaffPicker::search);
    connect(m_keyword, &QLineEdit::returnPressed, this, &StaffPicker::search);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { chooseDepartment(item); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &StaffPicker::sortByColumn);
    connect(m_confirm, &QPushButton::clicked, this, &StaffPicker::confirm);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Mode 2: the source operator, picked among the operators.
    m_sourcePanel = new coreui::PopupPanel(this);
    m_sourceList = new coreui::CodeNamePickList;
    m_sourcePanel->setFrame(m_sourceList);
    m_source->setPopupPanel(m_sourcePanel);
    connect(m_source, &coreui::PickBox::popupRequested, this, [this] {
        // The list is prepared anew at each popup request. Its last argument is the same log-in
        // test that StaffPickerWhere() adds for operators, so change the two together or the
        // source choice and the list will disagree about who is an operator.
        coreui::PrepareCodeNamePickList(m_sourceList, 0, nullptr, nullptr, QString(), m_sourcePanel, m_source,
                                        nullptr, nullptr, nullptr, nullptr, QStringLiteral("v_aa_stafflist"),
                                        QStringLiteral("staffid"),
                                        QStringLiteral("staffid,tablecode,name,namecode,by_department"),
                                        QStringLiteral("(loginflag_p=1 or loginflag_m=1)"));
    });
    m_source->installEventFilter(this);
    const bool withSource = mode == StaffPickMode::OtherOperators;
    m_sourceLabel->setVisible(withSource);
    m_source->setVisible(withSource);
    // The source starts as the logged-in operator, so the first list read already leaves that
    // operator out. In the other modes the box exists but stays hidden, and loadList() uses
    // m_excluded instead.
    if (withSource)
        setSource(core::Session().opid, core::Session().OperatorName);
}

void StaffPicker::setSource(qint64 id, const QString &name)
{
    // The tag carries the id and the text only displays the name. sourceId() reads the tag, and
    // confirm() takes 0 as no source chosen.
    m_source->setTag(int(id));
    m_source->setText(name);
}

qint64 StaffPicker::sourceId() const
{
    return m_source->tag();
}

void StaffPicker::firstShown()
{
    // Both reads run independently. The tree is still empty when loadList() looks at its
    // selection, so the first list covers all departments.
    loadDepartments();
    loadList();
    m_keyword->setFocus();
}

bool StaffPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Down opens the popup from the keyboard. Returning true keeps the key from also reaching the
    // box itself.
    if (watched == m_source && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        m_source->showPopup();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void StaffPicker::loadDepartments()
{
    // The table is shared by the worker, which fills it, and by afterOff, which reads it; the
    // shared pointer keeps it alive until both are done, even if the dialog has gone.
    auto rows = std::make_shared<core::MemTable>();
    QPointer<StaffPicker> self(this);
    coreui::WorkerOptions options;
    options.afterOff = [self, rows](QWidget *) {
        // The dialog may be destroyed while the worker runs, so the guarded pointer is tested
        // before any widget is touched.
        if (!self)
            return;
        coreui::FillDepartmentTree(*rows, self->m_tree);
        Q_EMIT self->departmentsLoaded();
    };
    coreui::RunWindowWorker(this, options, [rows](coreui::WorkerContext &) {
        core::HttpClient client;
        coreui::LoadDepartmentRows(*rows, client);
    });
}

void StaffPicker::loadList()
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    // With nothing selected the department is 0, for which StaffPickerWhere() adds no department
    // test.
    const qint64 department = selected.isEmpty() ? 0 : coreui::NodeDataOf(selected.first()).id;
    const qint64 other = m_mode == StaffPickMode::OtherOperators ? sourceId() : m_excluded;
    m_lastWhere = StaffPickerWhere(m_searchCondition, m_mode, other, department);
    // The worker gets its own copy of the text, so it needs neither the dialog nor its widgets,
    // and a later loadList() can change m_lastWhere without affecting this request.
    const QString where = m_lastWhere;
    auto rows = std::make_shared<core::MemTable>();
    QPointer<StaffPicker> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self, rows](QWidget *) {
        if (!self)
            return;
        QTreeWidget *list = self->m_list;
        list->setUpdatesEnabled(false);
        list->clear();
        const core::MemTable &t = *rows;
        // Columns are looked up by name, so their order in the reply does not matter. The order of
        // cols below must follow the header labels set in the constructor.
        const int code = t.fieldIndex(u"tablecode"), name = t.fieldIndex(u"name"),
                  dept = t.fieldIndex(u"by_department"), mnemonic = t.fieldIndex(u"namecode"),
                  id = t.fieldIndex(u"staffid");
        // A table that is not open or has no staffid column gives an empty list, since rows
        // without an id could not be returned. Any other missing column merely leaves its cell
        // blank. listLoaded() is emitted in all these cases.
        for (int r = 0; t.isOpen() && id >= 0 && r < t.rowCount(); ++r) {
            auto *row = new StaffRow(list);
            const int cols[] = {code, name, dept, mnemonic};
            for (int c = 0; c < 4; ++c)
                row->setText(c, cols[c] >= 0 ? t.text(r, cols[c]) : QString());
            row->setData(0, kIdRole, t.integer(r, id));
            // Setting a check state is what makes the tick box appear; without it the row could
            // not be ticked.
            row->setCheckState(0, Qt::Unchecked);
        }
        // Makes the first row current for keyboard use, without ticking it.
        if (list->topLevelItemCount() > 0)
            list->setCurrentItem(list->topLevelItem(0));
        list->setUpdatesEnabled(true);
        Q_EMIT self->listLoaded();
    };
    coreui::RunWindowWorker(this, options, [rows, where](coreui::WorkerContext &) {
        core::HttpClient client;
        core::PostGetPackData(*rows, client, 0, QStringLiteral("v_aa_stafflist"),
                              QStringLiteral("tablecode,name,by_department,namecode,staffid"),
                              QStringLiteral("tablecode asc"), 1, where);
    });
}

void StaffPicker::search()
{
    // The condition is kept in a field so that it outlives this call, and the department selected
    // in the tree continues to narrow the result.
    m_searchCondition = StaffPickerKeyword(m_keyword->text());
    loadList();
    m_keyword->setFocus();
    m_keyword->setCursorPosition(m_keyword->text().size());
}

void StaffPicker::chooseDepartment(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Must come before loadList(), which takes the department from the tree's selection and not
    // from the item passed in.
    m_tree->setCurrentItem(item);
    // A department lists all its staff: the keyword no longer filters.
    m_searchCondition = QStringLiteral("1=1");
    loadList();
}

void StaffPicker::sortByColumn(int column)
{
    m_sortColumn = column;
    // One direction is shared by all columns and flips at each click. It starts as true, so the
    // first click sorts descending and the second ascending, even on another column.
    m_sortAscending = !m_sortAscending;
    m_list->sortItems(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QList<qint64> StaffPicker::checkedIds() const
{
    QList<qint64> ids;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_list->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            ids << row->data(0, kIdRole).toLongLong();
    }
    return ids;
}

void StaffPicker::confirm()
{
    // With no rows there is nothing to tick, so confirming an empty list closes the dialog as a
    // cancel and confirmed() stays false.
    if (m_list->topLevelItemCount() == 0) {
        reject();
        return;
    }
    if (m_mode == StaffPickMode::OtherOperators && sourceId() == 0) {
        coreui::ShowInfo(QStringLiteral("源操作员不能为空，请重新选择！"));
        return;
    }
    // Confirmed with nobody ticked, the opener's command would end silently.
    if (!coreui::RequireChecked(checkedIds().size()))
        return;
    // Set before accept(), so that handlers of the dialog's accepted and finished signals already
    // see it.
    m_confirmed = true;
    accept();
}

} // namespace staff
