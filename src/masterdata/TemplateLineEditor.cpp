/*
 * Edits the lines of one product template in a grid and sends the changes to the server as a
 * single request. On first show the grid configuration is loaded, and its callback starts a worker
 * that fetches the notes and the lines. The lines land in m_lines, the table that the grid
 * displays and that the add, delete, pick and save commands work on. A line still being edited has
 * to be posted before another is added or the lines are saved, since posting is also what computes
 * its amount. A successful save accepts the dialog, while a failed one leaves it open with its
 * lines.
 */
#include "masterdata/TemplateLineEditor.h"

#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/RecordSave.h"
#include "core/ServerRequest.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"
#include "coreui/PickListFrame.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <memory>

namespace masterdata
{

namespace
{
// Both the loading of the configuration and the column configuration window use this name, so a
// layout changed there is the one read back by loadEditor().
const QString kGridName = QStringLiteral("产品模板明细1");
}

// Builds the widgets and connections but requests no data. Until loadLines() has filled m_lines
// there is nothing to edit, which is why newLine() and pickGoods() test isOpen() first.
TemplateLineEditor::TemplateLineEditor(qint64 templateId, const QString &templateName, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_templateId(templateId), m_templateName(templateName)
{
    setObjectName(QStringLiteral("templateLineEditor"));
    setWindowTitle(QStringLiteral("编辑模板明细"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("    说明：将产品资料添加到产品模板【") + templateName +
                                QStringLiteral("】中，然后在批量开单中调用！"),
                            this);
    note->setObjectName(QStringLiteral("noteLabel"));
    layout->addWidget(note);

    auto *commands = new QHBoxLayout;
    // Buttons appear from left to right in the order of these calls. The stretch added before the
    // save button pushes save and close to the right edge.
    auto button = [this, commands](const QString &text, const char *name) {
        QPushButton *b = coreui::CommandButton(text, name, this);
        commands->addWidget(b);
        return b;
    };
    QPushButton *add = button(QStringLiteral("添加(&A)"), "addLineButton");
    QPushButton *remove = button(QStringLiteral("删除(&D)"), "deleteLineButton");
    QPushButton *more = button(QStringLiteral("其它操作"), "moreButton");
    commands->addStretch(1);
    m_saveButton = button(QStringLiteral("保存(&S)"), "saveButton");
    QPushButton *close = button(QStringLiteral("退出(&C)"), "closeButton");
    layout->addLayout(commands);

    m_grid = new coreui::ConfiguredGrid(this);
    m_grid->setObjectName(QStringLiteral("linesGrid"));
    // The grid works on m_lines through this pointer and does not own it, so the destructor has to
    // detach it again.
    m_grid->setTable(&m_lines);
    coreui::ApplyGridStyles(m_grid->view());
    layout->addWidget(m_grid, 1);

    // The pick lists of the product code and unit columns.
    m_namePanel = new coreui::PopupPanel(this);
    m_unitList = new coreui::NamePickList(m_namePanel);
    m_namePanel->setFrame(m_unitList);
    m_codePanel = new coreui::PopupPanel(this);
    m_productList = new coreui::CodeNamePickList(m_codePanel);
    m_codePanel->setFrame(m_productList);
    connect(m_grid, &coreui::ConfiguredGrid::popupRequested, this, &TemplateLineEditor::dropDown);

    auto *menu = new QMenu(this);
    // Each action is added to the dialog as well as to the menu, so that its keys work while the
    // popup menu is closed.
    auto shortcut = [this, menu](const QString &text, const QKeySequence &keys, auto slot) {
        QAction *a = menu->addAction(text, this, slot);
        a->setShortcut(keys);
        addAction(a);
        return a;
    };
    shortcut(QStringLiteral("新增一行"), QKeySequence(Qt::CTRL | Qt::Key_A), &TemplateLineEditor::appendLine);
    shortcut(QStringLiteral("插入一行"), QKeySequence(Qt::CTRL | Qt::Key_I), &TemplateLineEditor::insertLine);
    shortcut(QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D), &TemplateLineEditor::deleteLine);
    shortcut(QStringLiteral("删除全部行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
             &TemplateLineEditor::deleteAllLines);
    // The goods picker belongs to the receipts' area and is reached through the registry.
    QAction *picker = shortcut(QStringLiteral("批量选择收费项目"), QKeySequence(Qt::Key_F2), &TemplateLineEditor::pickGoods);
    picker->setObjectName(QStringLiteral("pickGoodsAction"));
    const QString pickerName = QString::fromLatin1(coreui::factory::GoodsPicker);
    // Without a registered goods picker the action would have nothing to invoke. The changed
    // signal below keeps the enabled state right when the picker is registered or removed while
    // this window is open.
    picker->setEnabled(coreui::FactoryRegistry::has(pickerName));
    connect(&coreui::FactoryRegistry::instance(), &coreui::FactoryRegistry::changed, picker,
            [picker, pickerName](const QString &name) {
                if (name == pickerName)
                    picker->setEnabled(coreui::FactoryRegistry::has(pickerName));
            });
    // A true result runs the whole load again, configuration first and then the lines, which are
    // read anew from the server into m_lines.
    menu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (coreui::OpenGridColumnConfig(kGridName, this))
            loadEditor();
    });
    connect(more, &QPushButton::clicked, this, [more, menu] { coreui::PopupUnder(more, menu); });
    connect(add, &QPushButton::clicked, this, &TemplateLineEditor::appendLine);
    connect(remove, &QPushButton::clicked, this, &TemplateLineEditor::deleteLine);
    connect(m_saveButton, &QPushButton::clicked, this, &TemplateLineEditor::saveLines);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // A posted line's amount is its quantity times its price, rounded to the amount decimals.
    m_lines.setBeforePost([](core::MemTable &t) {
        // The indexes are looked up at each post because the columns come with the loaded data. If
        // one of the three is absent, the line is posted without a computed amount.
        const int qty = t.fieldIndex(u"qty"), price = t.fieldIndex(u"price"), amt = t.fieldIndex(u"amt");
        if (qty >= 0 && price >= 0 && amt >= 0) {
            const int row = t.currentRow();
            t.setValue(amt, core::RoundAmountText(t.number(row, qty) * t.number(row, price)).toDouble());
        }
        return true;
    });
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

TemplateLineEditor::~TemplateLineEditor()
{
    // m_lines is a member and is destroyed before the QObject base deletes the child widgets.
    // Without this line the grid would briefly outlive the table it points to.
    m_grid->setTable(nullptr);
}

void TemplateLineEditor::firstShown()
{
    loadEditor();
}

void TemplateLineEditor::loadEditor()
{
    // The window may be gone when the callback runs, hence the guarded pointer. The callback
    // ignores its string argument, so the lines are loaded whatever it contains.
    QPointer<TemplateLineEditor> self(this);
    coreui::StartGridCfgLoad(this, m_grid, kGridName, [self](const QString &) {
        if (self)
            self->loadLines();
    });
}

void TemplateLineEditor::loadLines()
{
    // The id is copied here so that the worker does not have to read a member of the window.
    const qint64 id = m_templateId;
    QPointer<TemplateLineEditor> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->linesLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, id](coreui::WorkerContext &context) {
        core::HttpClient client;
        // The worker fills these local tables, and the window's own objects are touched only
        // inside context.ui(). That block captures the locals by reference, so it must have
        // finished before the worker function returns.
        core::MemTable notes, lines;
        // The notes in use, default notes last.
        core::PostGetPackData(notes, client, 0, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                              QStringLiteral("defaultflag asc,name asc"), 1,
                              QStringLiteral("useflag=0 and typeflag=1"));
        // For template 12 the condition reads "chargemodalid=12". All columns are requested
        // because the same rows are later checked for goodsid and saved by chargemodaldetailid.
        core::PostGetPackData(lines, client, 0, QStringLiteral("aa_chargemodaldetail a"), QStringLiteral("*"),
                              QStringLiteral("tablecode asc"), 1,
                              QStringLiteral("chargemodalid=") + QString::number(id));
        context.ui([&]() {
            QStringList names;
            // The notes were requested with the single column name, so column 0 holds the text
            // offered in the d_remark combo box.
            for (int r = 0; r < notes.rowCount(); ++r)
                names << notes.text(r, 0);
            self->m_grid->delegate()->setComboItems(QStringLiteral("d_remark"), names);
            // The content of m_lines is replaced but the object stays the same, so the pointer
            // held by the grid remains valid.
            self->m_lines.takeOver(lines);
        });
    });
}

void TemplateLineEditor::dropDown(const QModelIndex &index, int, QWidget *editor)
{
    // Grid columns follow the configuration and need not match the table's field order, so the
    // column is translated first. A negative result means that no table field lies behind it.
    const int column = m_grid->model()->sourceField(index.column());
    if (column < 0)
        return;
    const QString field = m_lines.field(column).name;
    if (field == QLatin1String("tablecode")) {
        // One list serves all the cells of its column, so it is tied to the current editor and
        // prepared again each time it drops down. It gets m_lines and the grid as the target of
        // the choice.
        m_productList->setCellEditor(editor);
        coreui::PrepareCodeNamePickList(m_productList, coreui::PickListFrame::GridTarget, &m_lines, m_grid, field,
                                        m_codePanel, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("*"),
                                        QString());
        m_codePanel->popupUnder(editor);
    } else if (field == QLatin1String("unit_name")) {
        m_unitList->setCellEditor(editor);
        coreui::PrepareNamePickList(m_unitList, coreui::PickListFrame::GridTarget, &m_lines, m_grid, field,
                                    m_namePanel, nullptr, QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                                    QStringLiteral("name,namecode,unitid"), QString());
        m_namePanel->popupUnder(editor);
    }
}

// Shared by appendLine() and insertLine(). The new line is posted at once with its defaults, and
// then its first cell is opened for typing.
void TemplateLineEditor::newLine(bool insert)
{
    if (!m_lines.isOpen())
        return;
    // Finishes the line being edited first, so that its amount is computed before the new line
    // becomes current.
    if (m_lines.state() == core::MemTable::EditState::Edit || m_lines.state() == core::MemTable::EditState::Insert)
        m_lines.post();
    if (insert)
        m_lines.insert();
    else
        m_lines.append();
    // With quantity 1 and price 0 the post below computes an amount of 0, so the new line starts
    // with consistent figures.
    m_lines.setFieldValue(u"qty", 1);
    m_lines.setFieldValue(u"price", 0);
    m_lines.post();
    // Without configured columns there is no cell to focus or edit. The line itself has been added
    // by then.
    if (!m_grid->columns().isEmpty()) {
        // Table rows and grid rows are numbered separately, so the current table row goes through
        // gridRow() before it is used as a view index.
        const QModelIndex at = m_grid->model()->index(m_grid->model()->gridRow(m_lines.currentRow()), 0);
        m_grid->view()->setFocus();
        m_grid->view()->setCurrentIndex(at);
        m_grid->view()->edit(at);
    }
}

void TemplateLineEditor::appendLine()
{
    newLine(false);
}

void TemplateLineEditor::insertLine()
{
    newLine(true);
}

void TemplateLineEditor::pickGoods()
{
    if (!m_lines.isOpen())
        return;
    if (m_lines.state() == core::MemTable::EditState::Edit || m_lines.state() == core::MemTable::EditState::Insert)
        m_lines.post();
    // New products go before the grid's current line.
    const QModelIndex current = m_grid->view()->currentIndex();
    // The grid's current cell and the table's current row are separate positions. If the grid has
    // no current cell, the table keeps its own.
    if (current.isValid())
        m_lines.setCurrentRow(m_grid->model()->tableRow(current.row()));
    // The table travels as a plain void pointer, so the picker must cast it back to exactly
    // core::MemTable. It may use it only while this window exists, as m_lines is a member.
    coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::GoodsPicker),
                                    {{QStringLiteral("lines"), QVariant::fromValue(static_cast<void *>(&m_lines))},
                                     {QStringLiteral("grid"), QVariant::fromValue<QObject *>(m_grid->view())}},
                                    this);
}

void TemplateLineEditor::deleteLine()
{
    // The empty test comes first, so no question is asked when there is nothing to delete.
    if (m_lines.isEmpty() || !coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        return;
    const QModelIndex current = m_grid->view()->currentIndex();
    if (current.isValid())
        m_lines.setCurrentRow(m_grid->model()->tableRow(current.row()));
    // This changes the local table only. The server hears of it when saveLines() sends the
    // changes.
    m_lines.remove();
}

void TemplateLineEditor::deleteAllLines()
{
    if (m_lines.isEmpty() || !coreui::ShowDiscardQuestion(QStringLiteral("是否确定删除数据？")))
        return;
    // Takes the first row away until none is left, so three lines need three passes. One
    // confirmation covers them all.
    while (m_lines.rowCount() > 0) {
        m_lines.first();
        m_lines.remove();
    }
}

void TemplateLineEditor::saveLines()
{
    // The value still being edited must be posted, or the request would be built without it and
    // without its new amount.
    if (m_lines.state() == core::MemTable::EditState::Edit || m_lines.state() == core::MemTable::EditState::Insert)
        m_lines.post();
    // newLine() sets just quantity and price, so a line for which no product was chosen is caught
    // here. The returned text is shown and nothing is sent.
    const QString empty = core::FindEmptyDetailRow(QStringLiteral("产品明细"), m_lines, QStringLiteral("goodsid"));
    if (!empty.isEmpty()) {
        coreui::ShowInfo(empty);
        return;
    }
    // The request is built here, from the lines the window shows; only the post runs in the worker.
    core::JsonBody body = core::RequestHead();
    // The head identifies the template by its id in m_tbid and sends its name along unchanged.
    // SqlString() prepares the name for use inside the field text.
    body.addString(QStringLiteral("updateflag"), QStringLiteral("0"))
        .addNumber(QStringLiteral("tbcnt"), 1)
        .addString(QStringLiteral("tbname"), QStringLiteral("aa_chargemodal"))
        .addString(QStringLiteral("fldname"), QString())
        .addString(QStringLiteral("fldcontent"), QStringLiteral("name=") + core::SqlString(m_templateName))
        .addString(QStringLiteral("condition"), QString())
        .addString(QStringLiteral("repeat"), QStringLiteral("产品模板"))
        .addString(QStringLiteral("tbid"), QStringLiteral("chargemodalid"))
        .addString(QStringLiteral("checkid"), QString())
        .addString(QStringLiteral("checkfld"), QString())
        .addNumber(QStringLiteral("m_tbid"), m_templateId)
        .addString(QStringLiteral("billflag"), QStringLiteral("0"))
        .addString(QStringLiteral("billid"), QStringLiteral("0"))
        .addString(QStringLiteral("referbillid"), QStringLiteral("0"));
    core::DetailChangeSet changes;
    const bool encoded = changes.AddDeltaToJson(m_lines, body, 0, QStringLiteral("aa_chargemodaldetail"),
                                                QStringLiteral("chargemodaldetailid"));
    // Shared between the worker, which writes it, and afterOff, which reads it. It starts as a
    // failure, so a path that never stores a result, such as failed encoding or a reply that is
    // not Ok, still reports one.
    auto result = std::make_shared<core::SaveResult>(core::SaveResult::failed(QStringLiteral("保存失败！")));
    QPointer<TemplateLineEditor> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [self, result](QWidget *) {
        if (!self)
            return;
        if (!result->ok()) {
            coreui::ShowInfo(result->message);
            Q_EMIT self->saveFinished(result->message);
            return;
        }
        // Set before the signal, so that a receiver of saveFinished() already sees saved() as
        // true. Closing comes last.
        self->m_saved = true;
        Q_EMIT self->saveFinished(QString());
        self->accept();
    };
    // The body is captured by value, so the worker needs neither m_lines nor the window.
    coreui::RunWindowWorker(this, options, [body, encoded, result](coreui::WorkerContext &) {
        if (!encoded)
            return;
        core::HttpClient client;
        const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_EditMulit"), body);
        // An Ok reply is not yet a successful save. The outcome is read from its msg field, and a
        // missing msg is replaced by the failure text.
        if (reply.Ok)
            *result = core::WriteResult(reply.Result.text("msg").value_or(QStringLiteral("保存失败！")));
    });
}

} // namespace masterdata
