#include "masterdata/CustomerEditor.h"

#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/CategoryTree.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

namespace masterdata
{

namespace
{
struct BoxSpec {
    const char *column;
    const char16_t *caption;
    int maxLength;
};
// The top panel, then the page "基本信息", in the order of the Enter chain.
const BoxSpec kTopBoxes[] = {
    {"name", u"客户名称：", 200}, {"namecode", u"助记码：", 200}, {"tablecode", u"客户编号：", 50},
    {"phone", u"联系电话：", 100}};
const BoxSpec kPageBoxes[] = {
    {"linkman", u"联系人：", 50}, {"wxcode", u"微信：", 50},   {"zip", u"邮编：", 10},     {"adr", u"地址：", 100},
    {"url", u"网址：", 50},       {"e_mail", u"邮箱：", 50},   {"qq", u"QQ：", 50},        {"fax", u"传真：", 50},
    {"taxno", u"税号：", 50},     {"bankno", u"开户帐号：", 50}, {"bank", u"开户行：", 100}};
} // namespace

CustomerEditor::CustomerEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0100603"), QStringLiteral("0100604"))
{
    setObjectName(QStringLiteral("customerEditor"));
    setWindowTitle(QStringLiteral("客户资料"));
    auto *layout = new QVBoxLayout(formArea());
    QPalette red;
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);

    auto addBox = [this, &red](QWidget *panel, QGridLayout *grid, const BoxSpec &spec, int index) {
        const QString column = QString::fromLatin1(spec.column);
        auto *label = new QLabel(QString::fromUtf16(spec.caption), panel);
        label->setObjectName(column + QStringLiteral("Label"));
        auto *edit = new QLineEdit(panel);
        edit->setObjectName(column + QStringLiteral("Edit"));
        edit->setMaxLength(spec.maxLength);
        if (column == QLatin1String("name") || column == QLatin1String("tablecode")) {
            label->setPalette(red);
            edit->setPalette(red);
        }
        grid->addWidget(label, index / 2, (index % 2) * 2, Qt::AlignRight);
        grid->addWidget(edit, index / 2, (index % 2) * 2 + 1);
        m_boxes.insert(column, edit);
        m_labels.insert(column, label);
    };

    m_topPanel = new QWidget(formArea());
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    auto *top = new QGridLayout(m_topPanel);
    int i = 0;
    for (const BoxSpec &spec : kTopBoxes)
        addBox(m_topPanel, top, spec, i++);
    m_boxes.value(QStringLiteral("tablecode"))->setPlaceholderText(QStringLiteral("客户编号为空，保存新增时系统自动编号"));
    layout->addWidget(m_topPanel);

    auto *pages = new QTabWidget(formArea());
    m_pagePanel = new QWidget(pages);
    m_pagePanel->setObjectName(QStringLiteral("basicInfoPage"));
    auto *grid = new QGridLayout(m_pagePanel);
    auto *categoryLabel = new QLabel(QStringLiteral("类别："), m_pagePanel);
    categoryLabel->setObjectName(QStringLiteral("categoryLabel"));
    m_category = new CategoryDropDown(this, QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"));
    connect(m_category, &CategoryDropDown::loaded, this, &CustomerEditor::categoriesLoaded);
    grid->addWidget(categoryLabel, 0, 0, Qt::AlignRight);
    grid->addWidget(m_category->box(), 0, 1);
    i = 1;
    for (const BoxSpec &spec : kPageBoxes)
        addBox(m_pagePanel, grid, spec, i++);
    const int row = i / 2 + 1;
    auto *remarkLabel = new QLabel(QStringLiteral("备注："), m_pagePanel);
    remarkLabel->setObjectName(QStringLiteral("remarkLabel"));
    m_remark = new QPlainTextEdit(m_pagePanel);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
    m_remark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_remark->setMaximumHeight(60);
    grid->addWidget(remarkLabel, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_remark, row, 1, 1, 3);
    m_stopped = new QCheckBox(QStringLiteral("停用标志："), m_pagePanel);
    m_stopped->setObjectName(QStringLiteral("stoppedBox"));
    grid->addWidget(m_stopped, row + 1, 1);
    pages->addTab(m_pagePanel, QStringLiteral("基本信息"));
    layout->addWidget(pages, 1);

    m_updateLog = new QLabel(formArea());
    m_updateLog->setObjectName(QStringLiteral("updateLogLabel"));
    m_updateLog->setAlignment(Qt::AlignRight);
    QPalette maroon;
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    m_updateLog->setPalette(maroon);
    layout->addWidget(m_updateLog);

    m_labelBusy = new coreui::ActivityIndicator(this);
    coreui::ShowBusy(m_labelBusy, false);
    buttonColumn()->addWidget(m_category->busy());
    buttonColumn()->addWidget(m_labelBusy);
    m_category->setNextFocus(m_boxes.value(QStringLiteral("linkman")));

    auto *name = m_boxes.value(QStringLiteral("name"));
    setNameBoxes(name, m_boxes.value(QStringLiteral("namecode")), true);
    QList<QWidget *> chain;
    for (const BoxSpec &spec : kTopBoxes)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    chain << m_category->box();
    for (const BoxSpec &spec : kPageBoxes)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    setEnterChain(chain);
    resize(720, 480);
}

void CustomerEditor::setDefaultCategory(qint64 id, const QString &name)
{
    m_defaultTypeId = id;
    m_defaultTypeName = name;
}

void CustomerEditor::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    m_category->load();
    // A caption changed in the directory's grid configuration changes the label here.
    coreui::StartLabelCfgLoad(this, {m_topPanel, m_pagePanel}, QStringLiteral("客户目录主项"), m_labelBusy);
}

coreui::PickBox *CustomerEditor::categoryBox() const
{
    return m_category->box();
}

QTreeWidget *CustomerEditor::categoryTree() const
{
    return m_category->tree();
}

void CustomerEditor::pickCategory(QTreeWidgetItem *item)
{
    m_category->pick(item);
}

void CustomerEditor::clearCategory()
{
    m_category->clear();
}

coreui::RecordEditor::LoadJob CustomerEditor::prepareLoad(qint64 id) const
{
    return [id](core::HttpClient &client, core::MemTable &into) {
        core::PostGetPackData(into, client, 0, QStringLiteral("v_aa_companylist a"), QStringLiteral("*"),
                              QStringLiteral("companyid asc"), 1, QStringLiteral("companyid=") + QString::number(id));
    };
}

void CustomerEditor::showRecord(const core::MemTable &record)
{
    const CustomerRecord r = CustomerRecordOf(record);
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(core::CurrentText(record, it.key()));
    m_remark->setPlainText(r.remark);
    m_category->set(r.companytypeid, r.companytype);
    m_stopped->setChecked(r.stopped);
    m_updateLog->setText(core::CurrentText(record, QStringLiteral("updateop")) + QStringLiteral("最后更新于") +
                         core::CurrentText(record, QStringLiteral("updatetime")));
    m_updateLog->show();
}

void CustomerEditor::clearForNew(const QString &initialName)
{
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    m_boxes.value(QStringLiteral("name"))->setText(initialName);
    m_remark->clear();
    m_stopped->setChecked(false);
    m_category->set(m_defaultTypeId, m_defaultTypeName);
    m_updateLog->hide();
}

CustomerRecord CustomerEditor::typedRecord() const
{
    CustomerRecord r;
    SetCustomerTexts(r, [this](const QString &column) {
        QLineEdit *box = m_boxes.value(column);
        return box ? box->text() : QString();
    });
    r.remark = m_remark->toPlainText();
    r.companytypeid = m_category->id();
    r.companytype = m_category->name();
    r.stopped = m_stopped->isChecked();
    return r;
}

bool CustomerEditor::checkInput(core::SaveMode mode)
{
    return checkNameAndCode(mode, m_boxes.value(QStringLiteral("name")), m_labels.value(QStringLiteral("name")),
                            m_boxes.value(QStringLiteral("tablecode")), m_labels.value(QStringLiteral("tablecode")));
}

coreui::RecordEditor::SaveJob CustomerEditor::prepareSave(core::SaveMode mode)
{
    const CustomerRecord typed = typedRecord();
    const CustomerRecord original = CustomerRecordOf(loadedRow());
    const qint64 id = state().recordId();
    const AuditStamp stamp = AuditStamp::current();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveCustomer(client, readBack, mode, typed, original, id, stamp);
    };
}

} // namespace masterdata
