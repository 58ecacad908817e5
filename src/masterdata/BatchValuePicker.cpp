/*
 * Lets the user pick one value for a batch update, from a dictionary table or from a fixed pair of
 * stop-flag entries. The constructor turns the patch kind into a table, key column and name field,
 * and an empty table name marks a flag kind from then on. The box is filled on first show: at once
 * for flags, through a worker for dictionaries, with choicesLoaded emitted afterwards. Confirming
 * copies the entry's id and text into members, so the caller can read them once the dialog has
 * closed, after checking confirmed().
 */
#include "masterdata/BatchValuePicker.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace masterdata
{

namespace
{
// Ties a patch kind to its dictionary table, that table's id column, the product row's name column
// and the prompt. The flag kinds leave the three names empty.
struct Kind {
    int kind;
    const char *table, *key, *nameField;
    const char16_t *label;
};
const Kind kKinds[] = {
    {0, "aa_texture", "textureid", "texture_name", u"更新产品材质为："},
    {1, "aa_parea", "pareaid", "parea_name", u"更新产品产地为："},
    {2, "aa_unit", "unitid", "unit_name", u"更新产品单位为："},
    {3, "aa_brand", "brandid", "brand_name", u"更新产品品牌为："},
    {4, "aa_color", "colorid", "color_name", u"更新产品颜色为："},
    {-10, "", "", "", u"更新产品停用标志为："},
    {-11, "", "", "", u"更新客户停用标志为："},
};
} // namespace

BatchValuePicker::BatchValuePicker(int patchKind, QWidget *parent) : coreui::FirstShowDialog(parent), m_kind(patchKind)
{
    setObjectName(QStringLiteral("batchValuePicker"));
    setWindowTitle(QStringLiteral("批量更新"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("名称："), this);
    m_label->setObjectName(QStringLiteral("choiceLabel"));
    m_box = new QComboBox(this);
    m_box->setObjectName(QStringLiteral("choiceBox"));
    m_box->setMaxVisibleItems(20);
    m_box->installEventFilter(this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addWidget(m_box, 1);
    layout->addLayout(row);
    m_loadFailed = coreui::NewLoadFailedLabel(this);
    layout->addWidget(m_loadFailed);
    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("confirmButton"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &BatchValuePicker::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A kind that matches no entry keeps the default label and an empty table name, so
    // firstShown() treats it like a flag kind.
    for (const Kind &k : kKinds)
        if (k.kind == patchKind) {
            m_table = QString::fromLatin1(k.table);
            m_key = QString::fromLatin1(k.key);
            m_nameField = QString::fromLatin1(k.nameField);
            m_label->setText(QString::fromUtf16(k.label));
        }
    resize(360, 120);
}

void BatchValuePicker::firstShown()
{
    m_box->clear();
    if (m_table.isEmpty()) {
        m_box->addItem(QStringLiteral("启用"), 0);
        m_box->addItem(QStringLiteral("停用"), 1);
        m_box->setCurrentIndex(1);
        Q_EMIT choicesLoaded();
        return;
    }
    // The blank entry carries id 0 and goes in before the read, so it stays at index 0 ahead of
    // the dictionary rows.
    m_box->addItem(QString(), 0);
    auto rows = std::make_shared<core::MemTable>();
    // The worker captures copies of the names, so it need not read the dialog's members from its
    // own thread.
    const QString table = m_table, key = m_key;
    QPointer<BatchValuePicker> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->choicesLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, rows, table, key](coreui::WorkerContext &context) {
        core::HttpClient client;
        // For kind 0 this asks aa_texture for "name,textureid", sorted by name and limited to rows
        // with useflag=0.
        const core::PackDataResult read = core::PostGetPackData(
            *rows, client, 0, table, QStringLiteral("name,") + key, QStringLiteral(" name asc"), 1,
            QStringLiteral("useflag=0"));
        context.ui([&]() {
            coreui::ShowLoadError(self->m_loadFailed, read.Error);
            // If either column is missing from the result, no rows are added and the blank entry
            // stands alone.
            const int name = rows->fieldIndex(u"name");
            const int id = rows->fieldIndex(key);
            if (name >= 0 && id >= 0)
                for (int r = 0; r < rows->rowCount(); ++r)
                    self->m_box->addItem(rows->text(r, name), rows->integer(r, id));
            self->m_box->setCurrentIndex(0);
        });
    });
}

bool BatchValuePicker::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the box moves the focus to the OK button and is consumed here, so it does not reach
    // the dialog's default-button handling. A second Enter then confirms.
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_ok->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BatchValuePicker::confirm()
{
    // Nothing to confirm when the list could not be filled.
    if (m_box->currentIndex() < 0)
        return;
    // The entry's data is the dictionary id, or 0 or 1 for a flag. m_confirmed is set nowhere
    // else, so cancelling leaves it false.
    m_chosenId = m_box->currentData().toLongLong();
    m_chosenText = m_box->currentText();
    m_confirmed = true;
    accept();
}

} // namespace masterdata
