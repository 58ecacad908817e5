#include "bills/ReceiptFrameBase.h"

#include "bills/ReceiptTemplateLines.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/ReceiptLineRule.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "coreui/ClientEvents.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FieldGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridHelpers.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace bills
{

namespace
{

const QColor kGrey(128, 128, 128);

void SetTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    widget->setPalette(p);
}

QLabel *Caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QComboBox *EditableList(const QString &name, int maxLength, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(maxLength);
    return box;
}

QLineEdit *TextEdit(const QString &name, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

coreui::PickBox *PickBoxNamed(const QString &name, QWidget *parent)
{
    auto *box = new coreui::PickBox(parent);
    box->setObjectName(name);
    box->setPlaceholderText(QStringLiteral("下拉选择"));
    return box;
}

QString MasterText(const core::MemTable &t, const char16_t *name)
{
    const int col = t.fieldIndex(QStringView(name));
    const int row = t.currentRow();
    return col < 0 || row < 0 || t.isNull(row, col) ? QString() : t.text(row, col);
}

// The keys of a line grid: Enter moves on as Tab does, to the next cell of
// the row and then to the first cell of the next row. From an open editor it
// commits the value first and opens the next cell's editor, so that typing
// goes on in the next column instead of staying in this one.
class LineGridKeys : public QObject
{
  public:
    explicit LineGridKeys(QTableView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        // Enter in an editor ends it with SubmitModelCache (Tab with EditNextItem, Esc with RevertModelCache).
        connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                    if (hint == QAbstractItemDelegate::SubmitModelCache)
                        moveOn(true);
                });
        // The current cell stands out from its selected row.
        view->setStyleSheet(QStringLiteral("QTableView::item:focus { border: 2px solid #1f4fd1; }"));
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only Enter on the grid itself: an editor's Enter also comes up here
        // when the editor leaves it unhandled, and the editor's end moves on.
        if (watched == m_view && event->type() == QEvent::KeyPress && QApplication::focusWidget() == m_view) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier) {
                moveOn(false);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void moveOn(bool edit)
    {
        const QModelIndex next = coreui::NextGridCell(m_view, m_view->currentIndex());
        if (!next.isValid())
            return;
        m_view->setCurrentIndex(next);
        if (edit && (next.flags() & Qt::ItemIsEditable) && m_view->editTriggers() != QAbstractItemView::NoEditTriggers)
            m_view->edit(next);
    }

    QTableView *m_view;
};

} // namespace

Choices ReadChoices(const QString &table, const QString &fields, const QString &condition)
{
    core::MemTable rows;
    core::HttpClient client;
    core::PostGetPackData(rows, client, 0, table, fields, QStringLiteral("defaultflag desc,name asc"), 1, condition);
    Choices out;
    const int name = rows.fieldIndex(u"name");
    const int id = rows.fieldIndex(u"chargemodalid");
    for (int r = 0; name >= 0 && r < rows.rowCount(); ++r)
        out.append({rows.text(r, name), id >= 0 ? int(rows.integer(r, id)) : 0});
    return out;
}

QStringList NamesOf(const Choices &choices)
{
    QStringList names;
    for (const auto &c : choices)
        names << c.first;
    return names;
}

HeaderChoices ReadHeaderChoices()
{
    HeaderChoices lists;
    const QString userDef = QStringLiteral("aa_userdef a");
    for (int i = 0; i < 3; ++i)
        lists.userDef[i] =
            ReadChoices(userDef, QStringLiteral("name"), QStringLiteral("useflag=0 and typeflag=%1").arg(i));
    lists.remarks =
        ReadChoices(QStringLiteral("aa_remark a"), QStringLiteral("name"), QStringLiteral("useflag=0 and typeflag=0"));
    return lists;
}

void ReadReceiptLines(int saleId, int copyDetailId, core::MemTable &lines, core::MemTable &copy)
{
    core::HttpClient client(core::HttpClientSettings::LongLoad());
    core::PostGetPackData(lines, client, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                          QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=%1").arg(saleId));
    if (copyDetailId > 0) {
        core::HttpClient copyClient;
        core::PostGetPackData(copy, copyClient, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                              QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=%1").arg(copyDetailId));
    }
}

void CopyLineRow(core::MemTable &lines, const core::MemTable &source, int row)
{
    lines.append();
    for (int col = 0; col < lines.fieldCount(); ++col) {
        const core::FieldDef &field = lines.field(col);
        if (field.name.compare(QLatin1String("saleid"), Qt::CaseInsensitive) == 0 ||
            field.name.compare(QLatin1String("saledetailid"), Qt::CaseInsensitive) == 0)
            continue;
        const int from = source.fieldIndex(field.name);
        if (from < 0 || source.isNull(row, from))
            continue;
        // By the type of the line table's column.
        QVariant value;
        if (core::IsTextKind(field.kind))
            value = source.text(row, from);
        else if (field.kind == core::FieldKind::Boolean)
            value = source.value(row, from).toBool();
        else if (field.kind == core::FieldKind::Date || field.kind == core::FieldKind::DateTime ||
                 field.kind == core::FieldKind::TimeStamp)
            value = source.value(row, from);
        else if (core::IsIntegerKind(field.kind))
            value = source.integer(row, from);
        else
            value = source.number(row, from);
        lines.setValue(col, value);
    }
    lines.post(); // the amount and its boxes again
}

ReceiptFrameBase::ReceiptFrameBase(QWidget *parent) : QWidget(parent)
{
    m_headerPanel = new QWidget(this);
    m_headerPanel->setObjectName(QStringLiteral("headerPanel"));
    auto *headerLayout = new QVBoxLayout(m_headerPanel);
    headerLayout->setContentsMargins(4, 4, 4, 4);
    // Four captioned fields a row, fewer where the frame is too narrow for them.
    m_headerFields = new coreui::FieldGrid(4, m_headerPanel);
    m_headerFields->setObjectName(QStringLiteral("headerFields"));
    QWidget *h = m_headerFields;

    // The shared label relabelling keeps the title by this name.
    m_titleLabel = new QLabel(QStringLiteral("收款收据"), m_headerPanel);
    m_titleLabel->setObjectName(QStringLiteral("LB_BillTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("楷体"));
    title.setPixelSize(35);
    title.setBold(true);
    title.setUnderline(true);
    m_titleLabel->setFont(title);

    m_userDefPanel = new QWidget(h);
    m_userDefPanel->setObjectName(QStringLiteral("userDefPanel"));
    auto *userDef = new QHBoxLayout(m_userDefPanel);
    userDef->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_userDefBoxes[i] = EditableList(QStringLiteral("userDefBox%1").arg(i + 1), 255, m_userDefPanel);
        userDef->addWidget(m_userDefBoxes[i]);
    }
    m_userDefNo = TextEdit(QStringLiteral("userDefNoEdit"), 50, m_userDefPanel);
    userDef->addWidget(m_userDefNo);

    m_dateLabel = Caption(QStringLiteral("开单日期："), h);
    m_billDate = new QDateEdit(h);
    m_billDate->setObjectName(QStringLiteral("billDateEdit"));
    m_billDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_billDate->setCalendarPopup(true);
    m_codeLabel = Caption(QStringLiteral("单据编号："), h);
    m_billCode = TextEdit(QStringLiteral("billCodeEdit"), 50, h);
    auto *operatorLabel = Caption(QStringLiteral("开单人："), h);
    SetTextColour(operatorLabel, kGrey);
    m_operatorEdit = TextEdit(QStringLiteral("operatorEdit"), 0, h);
    m_operatorEdit->setReadOnly(true);
    SetTextColour(m_operatorEdit, kGrey);

    m_customerLabel = Caption(QStringLiteral("客户名称："), h);
    SetTextColour(m_customerLabel, Qt::red);
    m_customerBox = PickBoxNamed(QStringLiteral("customerBox"), h);
    m_customerBox->setPlaceholderText(QString());
    SetTextColour(m_customerBox, Qt::red);
    m_linkmanEdit = TextEdit(QStringLiteral("linkmanEdit"), 50, h);
    m_phoneEdit = TextEdit(QStringLiteral("phoneEdit"), 100, h);
    m_addressEdit = TextEdit(QStringLiteral("addressEdit"), 100, h);
    m_supervisorBox = PickBoxNamed(QStringLiteral("supervisorBox"), h);
    m_accountantBox = PickBoxNamed(QStringLiteral("accountantBox"), h);
    m_payeeBox = PickBoxNamed(QStringLiteral("payeeBox"), h);
    m_salesmanBox = PickBoxNamed(QStringLiteral("salesmanBox"), h);
    m_departmentBox = PickBoxNamed(QStringLiteral("departmentBox"), h);
    m_paymentBox = PickBoxNamed(QStringLiteral("paymentBox"), h);
    m_remarkBox = EditableList(QStringLiteral("remarkBox"), 255, h);

    m_labelBusy = new coreui::ActivityIndicator(m_headerPanel);
    m_labelBusy->setObjectName(QStringLiteral("labelBusy"));
    m_headerBusy = new coreui::ActivityIndicator(m_headerPanel);
    m_headerBusy->setObjectName(QStringLiteral("headerBusy"));
    coreui::ShowBusy(m_labelBusy, false);
    coreui::ShowBusy(m_headerBusy, false);

    // The title with the captions' indicator at its right end, the fields,
    // then the header loaders' indicator at the right.
    auto *titleRow = new QGridLayout;
    titleRow->addWidget(m_titleLabel, 0, 0);
    titleRow->addWidget(m_labelBusy, 0, 0, Qt::AlignRight);
    headerLayout->addLayout(titleRow);
    headerLayout->addWidget(m_headerFields);
    headerLayout->addWidget(m_headerBusy, 0, Qt::AlignRight);

    // In reading order, four a row at full width: the user-defined panel in
    // the first slot of the first row, the remark two slots wide.
    coreui::FieldGrid *g = m_headerFields;
    // The customer's slot takes a double share of the width: its names run longest.
    g->setSlotStretch(0, 2);
    g->addField(nullptr, m_userDefPanel);
    g->addField(m_dateLabel, m_billDate);
    g->addField(m_codeLabel, m_billCode);
    g->addField(operatorLabel, m_operatorEdit);
    g->addField(m_customerLabel, m_customerBox);
    g->addField(Caption(QStringLiteral("联系人："), h), m_linkmanEdit);
    g->addField(Caption(QStringLiteral("联系电话："), h), m_phoneEdit);
    g->addField(Caption(QStringLiteral("地址："), h), m_addressEdit);
    g->addField(Caption(QStringLiteral("主管："), h), m_supervisorBox);
    g->addField(Caption(QStringLiteral("会计："), h), m_accountantBox);
    g->addField(Caption(QStringLiteral("收款人："), h), m_payeeBox);
    g->addField(Caption(QStringLiteral("业务员："), h), m_salesmanBox);
    g->addField(Caption(QStringLiteral("业务部门："), h), m_departmentBox);
    g->addField(Caption(QStringLiteral("收款方式："), h), m_paymentBox);
    g->addField(Caption(QStringLiteral("备注："), h), m_remarkBox, 2);

    // Bottom row.
    m_printRow = new QWidget(this);
    m_printRow->setObjectName(QStringLiteral("printRow"));
    auto *printLayout = new QHBoxLayout(m_printRow);
    printLayout->setContentsMargins(0, 0, 0, 0);
    printLayout->addWidget(new QLabel(QStringLiteral("打印样式："), m_printRow));
    m_printStyleBox = new QComboBox(m_printRow);
    m_printStyleBox->setObjectName(QStringLiteral("printStyleBox"));
    m_printStyleBox->setMaxVisibleItems(50);
    printLayout->addWidget(m_printStyleBox);
    m_printCheck = new QCheckBox(QStringLiteral("打印单据"), m_printRow);
    m_printCheck->setObjectName(QStringLiteral("printCheck"));
    printLayout->addWidget(m_printCheck);
    m_newButton = new QPushButton(QStringLiteral("新单(&N)"), this);
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    connect(&coreui::ClientEvents::instance(), &coreui::ClientEvents::printTemplatesChanged, this,
            &ReceiptFrameBase::reloadPrintStyles);
    connect(m_saveButton, &QPushButton::clicked, this, &ReceiptFrameBase::saveReceipt);
    connect(m_exitButton, &QPushButton::clicked, this, &ReceiptFrameBase::closeHost);
    connect(m_newButton, &QPushButton::clicked, this, [this]() {
        if (coreui::ShowDiscardQuestion(QStringLiteral("是否重新开单？")))
            InitBillInfo();
    });

    // The pick lists of the header (and of the line grid).
    m_codeNamePanel = new coreui::PopupPanel(this);
    m_codeNameList = new coreui::CodeNamePickList;
    m_codeNamePanel->setFrame(m_codeNameList);
    m_namePanel = new coreui::PopupPanel(this);
    m_nameList = new coreui::NamePickList;
    m_namePanel->setFrame(m_nameList);
    for (coreui::PickBox *box : {m_customerBox, m_supervisorBox, m_accountantBox, m_payeeBox, m_salesmanBox,
                                 m_departmentBox, m_paymentBox}) {
        box->setPopupPanel(box == m_departmentBox || box == m_paymentBox ? m_namePanel : m_codeNamePanel);
        connect(box, &coreui::PickBox::popupRequested, this, [this, box]() { preparePick(box); });
        box->installEventFilter(this);
    }

    m_enterChain = {m_billDate,      m_billCode,     m_operatorEdit,   m_customerBox,  m_linkmanEdit,
                    m_phoneEdit,     m_addressEdit,  m_supervisorBox,  m_accountantBox, m_payeeBox,
                    m_salesmanBox,   m_departmentBox, m_paymentBox,    m_remarkBox};
    for (QWidget *w : m_enterChain)
        w->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(m_userDefBoxes[0]), static_cast<QWidget *>(m_userDefBoxes[1]),
                       static_cast<QWidget *>(m_userDefBoxes[2]), static_cast<QWidget *>(m_userDefNo)})
        w->installEventFilter(this);

    // The label captions of the operator's configuration.
    coreui::StartLabelCfgLoad(this, {m_headerPanel}, QStringLiteral("收据查询主项"), m_labelBusy);
}

ReceiptFrameBase::~ReceiptFrameBase() = default;

void ReceiptFrameBase::RefillList(QComboBox *box, const Choices &choices)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(NamesOf(choices));
    box->setCurrentIndex(-1);
    box->setCurrentText(text);
}

QComboBox *ReceiptFrameBase::TemplateChooser(QWidget *parent, QLabel **caption)
{
    auto *label = new QLabel(QStringLiteral("产品模板："), parent);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);
    label->setPalette(red);
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("templateBox"));
    box->setPalette(red);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    box->setMinimumWidth(160);
    if (caption)
        *caption = label;
    return box;
}

coreui::ConfiguredGrid *ReceiptFrameBase::MakeLinesGrid(QWidget *lineArea, core::MemTable *lines)
{
    auto *grid = new coreui::ConfiguredGrid(lineArea);
    grid->setObjectName(QStringLiteral("linesGrid"));
    coreui::ApplyGridStyles(grid->view());
    new LineGridKeys(grid->view());
    grid->setTable(lines);
    core::InstallLineAmountRule(*lines);
    return grid;
}

void ReceiptFrameBase::startTemplateLinesLoad(coreui::ConfiguredGrid *grid, core::MemTable *lines, int templateId,
                                              std::function<void()> done)
{
    QPointer<coreui::ConfiguredGrid> target = grid;
    coreui::WorkerOptions options;
    options.grid = grid->view();
    options.afterOff = [target, done](QWidget *) {
        if (!target)
            return;
        target->view()->setFocus();
        done();
    };
    coreui::RunWindowWorker(this, options, [target, lines, templateId](coreui::WorkerContext &context) {
        // The template replaces what was typed.
        core::MemTable emptyLines;
        core::MemTable templateLines;
        ReadTemplateLines(templateId, emptyLines, templateLines);
        context.ui([&]() {
            if (target)
                ReplaceWithTemplateLines(*lines, emptyLines, templateLines);
        });
    });
}

void ReceiptFrameBase::applyHeaderChoices(const HeaderChoices &choices)
{
    for (int i = 0; i < 3; ++i)
        RefillList(m_userDefBoxes[i], choices.userDef[i]);
    RefillList(m_remarkBox, choices.remarks);
}

void ReceiptFrameBase::dropPerBillBoxes()
{
    m_perBillBoxes = false;
    for (QWidget *w : {static_cast<QWidget *>(m_billCode), static_cast<QWidget *>(m_customerBox),
                       static_cast<QWidget *>(m_linkmanEdit), static_cast<QWidget *>(m_phoneEdit),
                       static_cast<QWidget *>(m_addressEdit), m_printRow}) {
        w->hide();
        // The caption of a box goes with it.
        if (QLabel *caption = m_headerFields->captionOf(w))
            caption->hide();
    }
}

void ReceiptFrameBase::extendEnterChain(const QList<QWidget *> &widgets)
{
    for (QWidget *w : widgets) {
        m_enterChain.append(w);
        w->installEventFilter(this);
    }
}

void ReceiptFrameBase::buildLayout(QWidget *lineArea)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_headerPanel);
    if (lineArea)
        layout->addWidget(lineArea, 1);
    else
        layout->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_printRow);
    bottom->addStretch(1);
    bottom->addWidget(m_newButton);
    bottom->addWidget(m_saveButton);
    bottom->addWidget(m_exitButton);
    layout->addLayout(bottom);
}

bool ReceiptFrameBase::customerMissing() const
{
    if (!m_customerBox->text().isEmpty())
        return false;
    showMessage(customerCaption() + QStringLiteral("不能为空，请重新选择！"));
    return true;
}

QString ReceiptFrameBase::customerCaption() const
{
    return m_customerLabel->text().chopped(m_customerLabel->text().isEmpty() ? 0 : 1);
}

void ReceiptFrameBase::showMessage(const QString &text)
{
    coreui::ShowInfo(text);
}

ReceiptHeader ReceiptFrameBase::currentHeader() const
{
    ReceiptHeader h;
    h.billDate = m_billDate->date();
    h.billCode = m_billCode->text();
    for (int i = 0; i < 3; ++i)
        (i == 0 ? h.zdy1 : i == 1 ? h.zdy2 : h.zdy3) = m_userDefBoxes[i]->currentText();
    h.zdyNo = m_userDefNo->text();
    h.companyId = m_customerBox->tag();
    h.customerName = m_customerBox->text();
    h.linkman = m_linkmanEdit->text();
    h.phone = m_phoneEdit->text();
    h.address = m_addressEdit->text();
    h.supervisor = m_supervisorBox->text();
    h.accountant = m_accountantBox->text();
    h.payee = m_payeeBox->text();
    h.salesman = m_salesmanBox->text();
    h.department = m_departmentBox->text();
    h.paymentMethod = m_paymentBox->text();
    h.remark = m_remarkBox->currentText();
    return h;
}

// --- Start of a bill ----------------------------------------------------------

void ReceiptFrameBase::InitBillInfo()
{
    const core::ClientSession &s = core::Session();
    // 1. The customer: typed freely, or picked from the customer list.
    if (s.input_companyname) {
        m_customerBox->setReadOnly(false);
        m_customerBox->setPopupPanel(nullptr);
        m_customerBox->setPlaceholderText(QStringLiteral("请输入") + customerCaption());
    } else {
        m_customerBox->setReadOnly(true);
        m_customerBox->setPopupPanel(m_codeNamePanel);
        m_customerBox->setPlaceholderText(QString());
    }
    // 2. Printing after the save needs its right.
    if (core::HasRight(QStringLiteral("0101311"))) {
        m_printCheck->setEnabled(true);
        m_printCheck->setChecked(s.defaultprint);
    } else {
        m_printCheck->setEnabled(false);
        m_printCheck->setChecked(false);
    }
    // 3., 4. Date and number editable by the account set's settings.
    m_billDate->setEnabled(s.editbilldate);
    SetTextColour(m_dateLabel, s.editbilldate ? palette().color(QPalette::WindowText) : kGrey);
    m_billCode->setReadOnly(!s.editbillcode);
    const QColor codeColour = s.editbillcode ? palette().color(QPalette::WindowText) : kGrey;
    SetTextColour(m_codeLabel, codeColour);
    SetTextColour(m_billCode, codeColour);
    // 5. A batch frame always shows it.
    m_userDefPanel->setVisible(s.showmuserdef || !m_perBillBoxes);

    m_saving = false;
    m_saveButton->setEnabled(true);
    m_printRow->setVisible(isNewBill() && m_perBillBoxes);
    m_newButton->setVisible(isNewBill());
    setNewBillControlsVisible(isNewBill());
    // 6., 7. The two loaders run at the same time; a new bill starts at id 0
    // (the frame may still hold the id of the receipt just saved).
    if (!isNewBill()) {
        startHeaderLoader();
    } else {
        m_currentSaleId = 0;
        startNewBillLoader();
    }
    startLinesLoader();
}

void ReceiptFrameBase::setNewBillControlsVisible(bool) {}

coreui::WorkerOptions ReceiptFrameBase::headerLoaderOptions()
{
    QPointer<ReceiptFrameBase> self = this;
    coreui::WorkerOptions options; // the header's own indicator; no wait window
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        coreui::ShowBusy(self->m_headerBusy, false);
        self->markUnchanged();
        Q_EMIT self->headerLoaded();
    };
    return options;
}

void ReceiptFrameBase::startHeaderLoader()
{
    const int saleId = m_currentSaleId;
    QPointer<ReceiptFrameBase> self = this;
    const coreui::WorkerOptions options = headerLoaderOptions();
    coreui::RunWindowWorker(this, options, [self, saleId](coreui::WorkerContext &context) {
        context.ui([&]() { coreui::ShowBusy(self->m_headerBusy, true); });
        core::MemTable master;
        core::HttpClient client;
        core::PostGetPackData(master, client, 0, QStringLiteral("v_ss_sale a"), QStringLiteral("*"),
                              QStringLiteral("saleid asc"), 1, QStringLiteral("saleid=%1").arg(saleId));
        context.ui([&]() {
            self->m_master.takeOver(master);
            self->showBillMaster();
        });
    });
}

void ReceiptFrameBase::showBillMaster()
{
    if (isNewBill())
        return;
    if (m_master.rowCount() == 0) {
        // Nothing was read: the empty header must not be saved over the receipt.
        applyBillState(-1);
        return;
    }
    const ReceiptRecord r = RecordFromMaster(m_master);
    const ReceiptHeader &h = r.header;
    m_userDefBoxes[0]->setCurrentText(h.zdy1);
    m_userDefBoxes[1]->setCurrentText(h.zdy2);
    m_userDefBoxes[2]->setCurrentText(h.zdy3);
    m_userDefNo->setText(h.zdyNo);
    m_billDate->setDate(h.billDate);
    m_billCode->setText(h.billCode);
    m_operatorEdit->setText(r.operatorName);
    m_customerBox->setTag(h.companyId);
    m_customerBox->setText(h.customerName);
    m_linkmanEdit->setText(h.linkman);
    m_phoneEdit->setText(h.phone);
    m_addressEdit->setText(h.address);
    m_supervisorBox->setText(h.supervisor);
    m_accountantBox->setText(h.accountant);
    m_payeeBox->setText(h.payee);
    m_salesmanBox->setText(h.salesman);
    m_departmentBox->setText(h.department);
    m_paymentBox->setText(h.paymentMethod);
    m_remarkBox->setCurrentText(h.remark);
    showLoadedBoxes(r);
    applyBillState(r.billState);
}

void ReceiptFrameBase::applyBillState(int billState)
{
    const bool editable = billState == BillWaiting;
    m_saveButton->setEnabled(editable);
    m_printRow->setVisible(false);
    m_newButton->setVisible(false);
    setNewBillControlsVisible(false);
    if (!editable)
        lockLines();
}

void ReceiptFrameBase::startNewBillLoader()
{
    const int copyMasterId = core::Session().CopyMasterId;
    // The copy id is used once, whether the read succeeds or not.
    core::Session().CopyMasterId = 0;
    const QString condition = printStyleCondition();
    QPointer<ReceiptFrameBase> self = this;
    const coreui::WorkerOptions options = headerLoaderOptions();
    coreui::RunWindowWorker(this, options, [self, copyMasterId, condition](coreui::WorkerContext &context) {
        context.ui([&]() { coreui::ShowBusy(self->m_headerBusy, true); });
        const QList<QPair<QString, int>> styles = ReadPrintStyles(condition);
        context.ui([&]() { self->setNewBillDefaults(styles); });
        if (copyMasterId > 0) {
            core::MemTable copy;
            core::HttpClient client;
            core::PostGetPackData(copy, client, 0, QStringLiteral("v_ss_sale a"), QStringLiteral("*"),
                                  QStringLiteral("saleid asc"), 1, QStringLiteral("saleid=%1").arg(copyMasterId));
            context.ui([&]() { self->copyBillHeader(copy); });
        }
    });
}

QList<QPair<QString, int>> ReceiptFrameBase::ReadPrintStyles(const QString &condition)
{
    const QString query = QStringLiteral("select RecID,stylename from printcfg where ") + condition +
                          QStringLiteral(" order by defaultstyle,flag2,curno asc");
    QList<QPair<QString, int>> styles;
    core::MemTable rows;
    if (coreui::ReadLocalQuery(coreui::LocalDb::PrintCfg, query, {}, rows)) {
        for (int r = 0; r < rows.rowCount(); ++r)
            styles.append({rows.text(r, 1), int(rows.integer(r, 0))});
    }
    return styles;
}

void ReceiptFrameBase::fillPrintStyles(const QList<QPair<QString, int>> &styles)
{
    // The style chosen stays chosen while the list still holds it.
    const QVariant chosen = m_printStyleBox->currentData();
    m_printStyleBox->clear();
    for (const auto &style : styles)
        m_printStyleBox->addItem(style.first, style.second);
    const int at = chosen.isValid() ? m_printStyleBox->findData(chosen) : -1;
    if (m_printStyleBox->count() > 0)
        m_printStyleBox->setCurrentIndex(qMax(0, at));
}

void ReceiptFrameBase::reloadPrintStyles()
{
    // A local read of a few rows: the synchronised styles show at once.
    fillPrintStyles(ReadPrintStyles(printStyleCondition()));
}

void ReceiptFrameBase::setNewBillDefaults(const QList<QPair<QString, int>> &styles)
{
    const core::ClientSession &s = core::Session();
    m_master.close();
    m_billDate->setDate(QDate::currentDate());
    m_operatorEdit->setText(s.OperatorName);
    m_userDefBoxes[0]->setCurrentText(s.DefaultUserDef1);
    m_userDefBoxes[1]->setCurrentText(s.DefaultUserDef2);
    m_userDefBoxes[2]->setCurrentText(s.DefaultUserDef3);
    m_userDefNo->clear();
    m_customerBox->setTag(0);
    m_customerBox->clear();
    m_linkmanEdit->clear();
    m_phoneEdit->clear();
    m_addressEdit->clear();
    m_supervisorBox->setText(s.DefaultSupervisor);
    m_accountantBox->setText(s.DefaultAccountant);
    m_payeeBox->setText(s.DefaultCashier);
    m_salesmanBox->setText(s.OperatorName);
    m_departmentBox->setText(s.departmentname);
    m_paymentBox->setText(s.DefaultChargeType);
    m_remarkBox->setCurrentText(QString());
    m_billCode->setText(QString::fromUtf16(kDefaultBillCodeText));
    m_printStyleBox->clear();
    fillPrintStyles(styles);
    resetNewBillBoxes();
}

void ReceiptFrameBase::copyBillHeader(const core::MemTable &source)
{
    if (source.rowCount() == 0)
        return;
    const ReceiptRecord r = RecordFromMaster(source);
    // Customer, contacts, staff, department, payment and remark; the date,
    // number, operator and user-defined fields stay those of the new bill.
    m_customerBox->setTag(r.header.companyId);
    m_customerBox->setText(MasterText(source, u"by_companyname"));
    if (m_customerBox->text().isEmpty())
        m_customerBox->setText(r.storedCustomerName);
    m_linkmanEdit->setText(r.header.linkman);
    m_phoneEdit->setText(r.header.phone);
    m_addressEdit->setText(r.header.address);
    m_supervisorBox->setText(r.header.supervisor);
    m_accountantBox->setText(r.header.accountant);
    m_payeeBox->setText(r.header.payee);
    m_salesmanBox->setText(r.header.salesman);
    m_departmentBox->setText(r.header.department);
    m_paymentBox->setText(r.header.paymentMethod);
    m_remarkBox->setCurrentText(r.header.remark);
    copyHeaderBoxes(r);
}

// --- Pick boxes, keys, size --------------------------------------------------

void ReceiptFrameBase::preparePick(coreui::PickBox *box)
{
    using coreui::PrepareNamePickList;
    using coreui::PrepareCodeNamePickList;
    const QString staffColumns = QStringLiteral("staffid,tablecode,name,namecode,by_department");
    const QString staff = QStringLiteral("v_aa_stafflist");
    const QString staffKey = QStringLiteral("staffid");
    if (box == m_customerBox) {
        if (core::Session().input_companyname)
            return;
        PrepareCodeNamePickList(m_codeNameList, 0, nullptr, nullptr, QString(), m_codeNamePanel, box, m_linkmanEdit,
                          m_phoneEdit, m_addressEdit, nullptr, QStringLiteral("aa_company"),
                          QStringLiteral("companyid"), QStringLiteral("*"), QString());
    } else if (box == m_supervisorBox) {
        PrepareCodeNamePickList(m_codeNameList, 0, nullptr, nullptr, QString(), m_codeNamePanel, box, nullptr, nullptr,
                          nullptr, nullptr, staff, staffKey, staffColumns, QStringLiteral("zg_flag=1"));
    } else if (box == m_accountantBox) {
        PrepareCodeNamePickList(m_codeNameList, 0, nullptr, nullptr, QString(), m_codeNamePanel, box, nullptr, nullptr,
                          nullptr, nullptr, staff, staffKey, staffColumns, QStringLiteral("kj_flag=1"));
    } else if (box == m_payeeBox) {
        PrepareCodeNamePickList(m_codeNameList, 0, nullptr, nullptr, QString(), m_codeNamePanel, box, nullptr, nullptr,
                          nullptr, nullptr, staff, staffKey, staffColumns, QStringLiteral("sk_flag=1"));
    } else if (box == m_salesmanBox) {
        PrepareCodeNamePickList(m_codeNameList, 0, nullptr, nullptr, QString(), m_codeNamePanel, box, nullptr, nullptr,
                          nullptr, m_departmentBox, staff, staffKey, staffColumns, QStringLiteral("ywy_flag=1"));
    } else if (box == m_departmentBox) {
        PrepareNamePickList(m_nameList, 0, nullptr, nullptr, QString(), m_namePanel, box,
                          QStringLiteral("aa_department"), QStringLiteral("departmentid"), QStringLiteral("*"),
                          QString());
    } else if (box == m_paymentBox) {
        PrepareNamePickList(m_nameList, 0, nullptr, nullptr, QString(), m_namePanel, box,
                          QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("*"),
                          QString());
    }
}

void ReceiptFrameBase::focusNextInChain(QWidget *from)
{
    QWidget *next = nullptr;
    const int userDef = [&]() {
        for (int i = 0; i < 3; ++i)
            if (from == m_userDefBoxes[i])
                return i;
        return from == m_userDefNo ? 3 : -1;
    }();
    if (userDef >= 0) {
        if (userDef < 2)
            next = m_userDefBoxes[userDef + 1];
        else if (userDef == 2)
            next = m_userDefNo;
        else
            next = m_billDate->isEnabled() ? static_cast<QWidget *>(m_billDate)
                   : m_billCode->isHidden() ? static_cast<QWidget *>(m_operatorEdit)
                                            : m_billCode;
    } else {
        int at = int(m_enterChain.indexOf(from));
        if (at < 0)
            return;
        // Boxes a frame does not show are passed over.
        while (at + 1 < m_enterChain.size() && m_enterChain.at(at + 1)->isHidden())
            ++at;
        if (at + 1 < m_enterChain.size())
            next = m_enterChain.at(at + 1);
        else
            next = m_saveButton->isEnabled() ? m_saveButton : m_exitButton;
    }
    next->setFocus(Qt::TabFocusReason);
}

bool ReceiptFrameBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            focusNextInChain(widget);
            return true;
        }
        // The Down arrow drops the pick boxes' lists down.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            if (auto *box = qobject_cast<coreui::PickBox *>(watched); box && box->popupPanel()) {
                box->showPopup();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReceiptFrameBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_printStyleBox->setFixedWidth(qMax(80, m_customerBox->width()));
}

void ReceiptFrameBase::focusCustomer()
{
    m_customerBox->setFocus(Qt::OtherFocusReason);
    m_customerBox->setCursorPosition(int(m_customerBox->text().size()));
}

// --- Save --------------------------------------------------------------------

void ReceiptFrameBase::saveReceipt()
{
    if (m_saving || !m_saveButton->isEnabled())
        return;
    const bool newBill = isNewBill();
    if (!core::HasRight(newBill ? QStringLiteral("0101303") : QStringLiteral("0101304"))) {
        showMessage(core::MissingRightMessage(QString::fromUtf16(core::kStaffMenuPath), QStringLiteral("收据开单"),
                                              newBill ? QStringLiteral("新增") : QStringLiteral("修改")));
        return;
    }
    ReceiptSaveInput input;
    input.existing = !newBill;
    input.withLines = withLines();
    input.saleId = m_currentSaleId;
    input.operatorName = core::Session().OperatorName;
    input.currencySign = core::Session().amtunit;
    input.header = currentHeader();
    input.loaded = RecordFromMaster(m_master);
    if (!checkBill(input))
        return;
    m_passFlag = core::HasRight(QStringLiteral("0101306")) && coreui::ShowQuestion(QStringLiteral("是否审核该单？"))
                     ? 1
                     : 0;
    input.passFlag = m_passFlag;
    startSave(input);
}

void ReceiptFrameBase::startSave(const ReceiptSaveInput &input)
{
    // The body is built here, on the UI thread that owns the lines; the
    // worker only sends it.
    const PreparedReceiptSave save = PrepareReceiptSave(input, saveLines());
    if (save.nothingToSend) {
        finishSave(QStringLiteral("no"), 0);
        return;
    }
    m_saving = true;
    struct Result
    {
        ReceiptSaveOutcome outcome;
    };
    auto result = std::make_shared<Result>();
    result->outcome.result = save.failureText;
    QPointer<ReceiptFrameBase> self = this;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.grid = saveLinesView();
    options.afterOff = [self, result](QWidget *) {
        if (self)
            self->finishSave(result->outcome.result, result->outcome.newSaleId);
    };
    coreui::RunWindowWorker(this, options, [save, result](coreui::WorkerContext &) {
        core::HttpClient client;
        result->outcome = SendReceiptSave(client, save);
    });
}

QAbstractItemView *ReceiptFrameBase::saveLinesView() const
{
    return nullptr;
}

void ReceiptFrameBase::finishSave(const QString &result, int newSaleId)
{
    m_saving = false;
    const bool saved = result.isEmpty() || result == QLatin1String("no");
    // "no" sent nothing: nothing changed on the server.
    if (result.isEmpty())
        Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
    if (!saved) {
        // The frame keeps the bill and its line changes for another attempt.
        showMessage(result);
    } else if (!isNewBill()) {
        m_billSaved = 1;
        markUnchanged();
        Q_EMIT saveFinished(result);
        closeHost();
        return;
    } else {
        m_currentSaleId = newSaleId;
        if (m_printCheck->isChecked() && m_printStyleBox->count() > 0)
            printSavedBill();
        else if (m_printCheck->isChecked())
            // A fresh install has no print styles until they are synchronised.
            showMessage(QStringLiteral("单据已保存，但本机没有打印样式，未能打印！\r\n"
                                       "请先在导航窗口点击“需更新打印样式”同步打印样式。"));
        InitBillInfo();
    }
    Q_EMIT saveFinished(result);
}

void ReceiptFrameBase::printSavedBill()
{
    const QString printer = QString::fromLatin1(coreui::factory::BillPrint);
    if (!coreui::FactoryRegistry::has(printer)) {
        showMessage(QStringLiteral("单据已保存，但打印功能不可用，未能打印！"));
        return;
    }
    coreui::FactoryRegistry::invoke(printer,
                                    {{QStringLiteral("action"), QStringLiteral("print")},
                                     {QStringLiteral("design"), false},
                                     {QStringLiteral("billId"), m_currentSaleId},
                                     {QStringLiteral("condition"), QString()},
                                     {QStringLiteral("keyColumn"), QString()},
                                     {QStringLiteral("countFlag"), 0},
                                     {QStringLiteral("styleRecId"), m_printStyleBox->currentData().toInt()}},
                                    this);
}

QStringList ReceiptFrameBase::headerContent() const
{
    const ReceiptHeader h = currentHeader();
    return QStringList{h.billDate.toString(Qt::ISODate), h.billCode, h.zdy1, h.zdy2, h.zdy3, h.zdyNo,
                       QString::number(h.companyId), h.customerName, h.linkman, h.phone, h.address,
                       h.supervisor, h.accountant, h.payee, h.salesman, h.department, h.paymentMethod,
                       h.remark} +
           frameContent();
}

QStringList ReceiptFrameBase::linesContent()
{
    // Value by value: a receipt holds a few dozen lines at most.
    QStringList content;
    const core::MemTable &lines = saveLines();
    if (lines.isOpen())
        for (int r = 0; r < lines.rowCount(); ++r)
            for (int f = 0; f < lines.fieldCount(); ++f)
                content << lines.value(r, f).toString();
    return content;
}

void ReceiptFrameBase::markUnchanged()
{
    m_savedHeader = headerContent();
    m_savedLines = linesContent();
    m_contentKnown = true;
}

bool ReceiptFrameBase::hasUnsavedChanges()
{
    return m_contentKnown && (headerContent() != m_savedHeader || linesContent() != m_savedLines);
}

bool ReceiptFrameBase::hasUnsavedLines()
{
    return m_contentKnown && linesContent() != m_savedLines;
}

bool ReceiptFrameBase::mayDiscard()
{
    if (!hasUnsavedChanges())
        return true;
    return coreui::ShowDiscardQuestion(QStringLiteral("当前单据尚未保存，是否确定放弃修改并退出？"));
}

void ReceiptFrameBase::answerClose(QCloseEvent *event)
{
    event->setAccepted(mayDiscard());
}

void ReceiptFrameBase::closeHost()
{
    Q_EMIT closeRequested();
}

} // namespace bills
