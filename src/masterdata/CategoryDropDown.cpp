/*
 * Joins a read-only box to a pop-up category tree and keeps the chosen category in the box itself,
 * the id as its tag and the name as its text. Double-click and Enter both go through pick(), which
 * sets or clears that pair, closes the pop-up and moves the focus on. load() fills the tree from a
 * worker and emits loaded() when the nodes are in place.
 */
#include "masterdata/CategoryDropDown.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/CategoryTree.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata
{

CategoryDropDown::CategoryDropDown(QWidget *editor, const QString &table, const QString &keyColumn)
    : QObject(editor), m_editor(editor), m_table(table), m_key(keyColumn)
{
    m_box = new coreui::PickBox(editor);
    m_box->setObjectName(QStringLiteral("categoryBox"));
    // Read-only, so typing cannot make the text differ from the id held in the tag.
    m_box->setReadOnly(true);
    m_box->setDoubleClickClears();
    m_busy = new coreui::ActivityIndicator(editor);
    coreui::ShowBusy(m_busy, false);

    m_panel = new coreui::PopupPanel(editor);
    auto *frame = new QWidget;
    auto *frameLayout = new QVBoxLayout(frame);
    m_tree = new QTreeWidget(frame);
    m_tree->setObjectName(QStringLiteral("categoryTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setToolTip(QStringLiteral("双击或回车选择类别......"));
    frameLayout->addWidget(m_tree);
    auto *panelButtons = new QHBoxLayout;
    auto *clearButton = new QPushButton(QStringLiteral("清空数据"), frame);
    clearButton->setObjectName(QStringLiteral("clearCategoryButton"));
    clearButton->setToolTip(QStringLiteral("清空已选数据"));
    auto *closeButton = new QPushButton(QStringLiteral("退出"), frame);
    closeButton->setObjectName(QStringLiteral("closeCategoryButton"));
    panelButtons->addWidget(clearButton);
    panelButtons->addWidget(closeButton);
    frameLayout->addLayout(panelButtons);
    m_panel->setFrame(frame);
    m_panel->resize(260, 300);
    m_box->setPopupPanel(m_panel);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { pick(item); });
    connect(clearButton, &QPushButton::clicked, this, [this] {
        clear();
        m_box->closePopup();
        m_box->setFocus();
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        m_box->closePopup();
        m_box->setFocus();
    });
    // Both widgets report to eventFilter(): the tree for Enter, the box for the down arrow.
    m_tree->installEventFilter(this);
    m_box->installEventFilter(this);
}

qint64 CategoryDropDown::id() const
{
    return m_box->tag();
}

QString CategoryDropDown::name() const
{
    return m_box->text();
}

// Tag and text are written together because id() and name() read them separately; id 0 with an
// empty name means no category.
void CategoryDropDown::set(qint64 id, const QString &name)
{
    m_box->setTag(int(id));
    m_box->setText(name);
}

void CategoryDropDown::pick(QTreeWidgetItem *item)
{
    // Enter in a tree without a current item arrives here as null and changes nothing.
    if (!item)
        return;
    const coreui::NODEDATA node = coreui::NodeDataOf(item);
    // The root has no positive id, so taking it empties the box.
    if (node.id > 0)
        set(node.id, node.name);
    else
        clear();
    m_box->closePopup();
    // Without a next widget the focus is not moved from here.
    if (m_next)
        m_next->setFocus();
}

void CategoryDropDown::load()
{
    // The drop-down may be destroyed while the read is running, so each callback tests this
    // pointer before touching a member.
    QPointer<CategoryDropDown> self(this);
    coreui::WorkerOptions options; // the tree's own indicator, no wait window
    options.afterOff = [self](QWidget *) {
        if (self)
            coreui::ShowBusy(self->m_busy, false);
    };
    // Copied so that the worker does not read m_table through the object.
    const QString table = m_table;
    coreui::RunWindowWorker(m_editor, options, [self, table](coreui::WorkerContext &context) {
        context.ui([&]() {
            if (self)
                coreui::ShowBusy(self->m_busy, true);
        });
        core::HttpClient client;
        core::MemTable rows;
        coreui::LoadCategoryRows(rows, client, table);
        // The rows are a local of the worker captured by reference, so this call has to finish
        // before the worker function returns.
        context.ui([&]() {
            if (!self)
                return;
            coreui::FillCategoryTree(rows, true, self->m_tree, self->m_key);
            // Emitted after the fill, so a listener finds the tree's nodes already there.
            Q_EMIT self->loaded();
        });
    });
}

// Returning true consumes the key, so neither the box nor the tree handles it again. Other keys
// pass through.
bool CategoryDropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_box && key->key() == Qt::Key_Down) {
            m_box->showPopup();
            return true;
        }
        if (watched == m_tree && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            pick(m_tree->currentItem());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace masterdata
