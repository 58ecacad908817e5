#include "masterdata/ProductEditor.h"

#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "core/TextHelpers.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/PickBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace masterdata
{

namespace
{
struct BoxSpec {
    const char *column;
    const char16_t *caption;
    int maxLength;
};
const BoxSpec kTopBoxes[] = {{"name", u"产品名称：", 200},
                             {"namecode", u"助记码：", 200},
                             {"tablecode", u"产品编号：", 50},
                             {"goodsmodal", u"规格型号：", 100}};
// The dictionaries whose names the product keeps: column, caption, table, key.
struct DictionarySpec {
    const char *column;
    const char16_t *caption;
    const char *table;
    const char *key;
};
const DictionarySpec kDictionaries[] = {{"texture_name", u"材质：", "aa_texture", "textureid"},
                                        {"parea_name", u"产地：", "aa_parea", "pareaid"},
                                        {"unit_name", u"单位：", "aa_unit", "unitid"},
                                        {"brand_name", u"品牌：", "aa_brand", "brandid"},
                                        {"color_name", u"颜色：", "aa_color", "colorid"}};
const BoxSpec kAfterPrice[] = {{"barcode", u"条码：", 50},      {"suserdef1", u"自定义1：", 50},
                               {"suserdef2", u"自定义2：", 50}, {"suserdef3", u"自定义3：", 50},
                               {"suserdef4", u"自定义4：", 50}, {"suserdef5", u"自定义5：", 50},
                               {"suserdef6", u"自定义6：", 50}};
} // namespace

ProductEditor::ProductEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0100903"), QStringLiteral("0100904"))
{
    setObjectName(QStringLiteral("productEditor"));
    setWindowTitle(QStringLiteral("产品资料"));
    auto *layout = new QVBoxLayout(formArea());
    QPalette red;
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);

    // Each field as label and editor, two to a row.
    auto place = [this](QWidget *panel, QGridLayout *grid, const QString &column, const QString &caption,
                        QWidget *editor, int index) {
        auto *label = new QLabel(caption, panel);
        label->setObjectName(column + QStringLiteral("Label"));
        grid->addWidget(label, index / 2, (index % 2) * 2, Qt::AlignRight);
        grid->addWidget(editor, index / 2, (index % 2) * 2 + 1);
        m_labels.insert(column, label);
    };
    auto addBox = [this, &place, &red](QWidget *panel, QGridLayout *grid, const BoxSpec &spec, int index) {
        const QString column = QString::fromLatin1(spec.column);
        auto *edit = new QLineEdit(panel);
        edit->setObjectName(column + QStringLiteral("Edit"));
        edit->setMaxLength(spec.maxLength);
        place(panel, grid, column, QString::fromUtf16(spec.caption), edit, index);
        if (column == QLatin1String("name") || column == QLatin1String("tablecode")) {
            m_labels.value(column)->setPalette(red);
            edit->setPalette(red);
        }
        m_boxes.insert(column, edit);
        return edit;
    };

    m_topPanel = new QWidget(formArea());
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    auto *top = new QGridLayout(m_topPanel);
    int i = 0;
    for (const BoxSpec &spec : kTopBoxes)
        addBox(m_topPanel, top, spec, i++);
    m_boxes.value(QStringLiteral("tablecode"))->setPlaceholderText(QStringLiteral("产品编号为空，保存新增时系统自动编号"));
    layout->addWidget(m_topPanel);

    auto *pages = new QTabWidget(formArea());
    m_pagePanel = new QWidget(pages);
    m_pagePanel->setObjectName(QStringLiteral("basicInfoPage"));
    auto *grid = new QGridLayout(m_pagePanel);
    i = 0;
    addBox(m_pagePanel, grid, {"providerno", u"原厂编号：", 50}, i++);
    m_category = new CategoryDropDown(this, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
    connect(m_category, &CategoryDropDown::loaded, this, &ProductEditor::categoriesLoaded);
    place(m_pagePanel, grid, QStringLiteral("goodstypeid"), QStringLiteral("类别："), m_category->box(), i++);

    // One one-column pick list serves the five dictionary boxes.
    m_namePanel = new coreui::PopupPanel(this);
    m_nameList = new coreui::NamePickList;
    m_namePanel->setFrame(m_nameList);
    for (const DictionarySpec &spec : kDictionaries) {
        const QString column = QString::fromLatin1(spec.column);
        auto *box = new coreui::PickBox(m_pagePanel);
        box->setObjectName(column + QStringLiteral("Box"));
        box->setReadOnly(true);
        box->setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
        box->setPopupPanel(m_namePanel);
        box->setProperty("dictionaryTable", QString::fromLatin1(spec.table));
        box->setProperty("dictionaryKey", QString::fromLatin1(spec.key));
        connect(box, &coreui::PickBox::popupRequested, this, [this, box] { prepareDictionary(box); });
        place(m_pagePanel, grid, column, QString::fromUtf16(spec.caption), box, i++);
        m_dictionaryBoxes.insert(column, box);
    }
    addBox(m_pagePanel, grid, {"pdays", u"保质期：", 50}, i++);
    m_price = new QLineEdit(m_pagePanel);
    m_price->setObjectName(QStringLiteral("priceEdit"));
    m_price->setAlignment(Qt::AlignRight);
    place(m_pagePanel, grid, QStringLiteral("price"), QStringLiteral("单价："), m_price, i++);
    for (const BoxSpec &spec : kAfterPrice)
        addBox(m_pagePanel, grid, spec, i++);
    const int row = (i + 1) / 2;
    auto *remarkLabel = new QLabel(QStringLiteral("备注："), m_pagePanel);
    remarkLabel->setObjectName(QStringLiteral("remarkLabel"));
    m_remark = new QPlainTextEdit(m_pagePanel);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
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
    m_category->setNextFocus(m_dictionaryBoxes.value(QStringLiteral("texture_name")));

    setNameBoxes(m_boxes.value(QStringLiteral("name")), m_boxes.value(QStringLiteral("namecode")));
    QList<QWidget *> chain;
    for (const BoxSpec &spec : kTopBoxes)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    chain << m_boxes.value(QStringLiteral("providerno")) << m_category->box();
    for (const DictionarySpec &spec : kDictionaries)
        chain << m_dictionaryBoxes.value(QString::fromLatin1(spec.column));
    chain << m_boxes.value(QStringLiteral("pdays")) << m_price;
    for (const BoxSpec &spec : kAfterPrice)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    setEnterChain(chain);
    resize(760, 560);
}

void ProductEditor::setDefaultCategory(qint64 id, const QString &name)
{
    m_defaultTypeId = id;
    m_defaultTypeName = name;
}

void ProductEditor::showEvent(QShowEvent *event)
{
    RecordEditor::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    m_category->load();
    // A caption changed in the directory's grid configuration changes the label here.
    coreui::StartLabelCfgLoad(this, {m_topPanel, m_pagePanel}, QStringLiteral("产品目录主项"), m_labelBusy);
}

void ProductEditor::prepareDictionary(coreui::PickBox *box)
{
    coreui::PrepareNamePickList(m_nameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, QString(),
                                m_namePanel, box, box->property("dictionaryTable").toString(),
                                box->property("dictionaryKey").toString(), QStringLiteral("*"), QString());
}

coreui::RecordEditor::LoadJob ProductEditor::prepareLoad(qint64 id) const
{
    return [id](core::HttpClient &client, core::MemTable &into) {
        core::PostGetPackData(into, client, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("*"),
                              QStringLiteral("goodsid asc"), 1, QStringLiteral("goodsid=") + QString::number(id));
    };
}

void ProductEditor::showRecord(const core::MemTable &record)
{
    const ProductRecord r = ProductRecordOf(record);
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(r.text(it.key()));
    for (auto it = m_dictionaryBoxes.cbegin(); it != m_dictionaryBoxes.cend(); ++it)
        it.value()->setText(r.text(it.key()));
    m_remark->setPlainText(r.text(QStringLiteral("remark")));
    m_price->setText(core::DecimalText(r.price));
    m_category->set(r.goodstypeid, r.goodstype);
    m_stopped->setChecked(r.stopped);
    m_updateLog->setText(core::CurrentText(record, QStringLiteral("updateop")) + QStringLiteral("最后更新于") +
                         core::CurrentText(record, QStringLiteral("updatetime")));
    m_updateLog->show();
}

void ProductEditor::clearForNew(const QString &initialName)
{
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    for (coreui::PickBox *box : std::as_const(m_dictionaryBoxes))
        box->clear();
    m_boxes.value(QStringLiteral("name"))->setText(initialName);
    m_remark->clear();
    m_price->setText(QStringLiteral("0"));
    m_stopped->setChecked(false);
    m_category->set(m_defaultTypeId, m_defaultTypeName);
    m_updateLog->hide();
}

ProductRecord ProductEditor::typedRecord() const
{
    ProductRecord r;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        r.texts.insert(it.key(), it.value()->text());
    for (auto it = m_dictionaryBoxes.cbegin(); it != m_dictionaryBoxes.cend(); ++it)
        r.texts.insert(it.key(), it.value()->text());
    r.texts.insert(QStringLiteral("remark"), m_remark->toPlainText());
    // A price that cannot be read counts as 0.
    r.price = m_price->text().trimmed().toDouble();
    r.goodstypeid = m_category->id();
    r.goodstype = m_category->name();
    r.stopped = m_stopped->isChecked();
    return r;
}

bool ProductEditor::checkInput(core::SaveMode mode)
{
    if (!checkNameAndCode(mode, m_boxes.value(QStringLiteral("name")), m_labels.value(QStringLiteral("name")),
                          m_boxes.value(QStringLiteral("tablecode")), m_labels.value(QStringLiteral("tablecode"))))
        return false;
    // The price box shows what is saved: a negative price only where the account set allows it.
    m_price->setText(core::DecimalText(ClampedPrice(m_price->text().trimmed().toDouble(), core::Session().amtminus)));
    return true;
}

coreui::RecordEditor::SaveJob ProductEditor::prepareSave(core::SaveMode mode)
{
    const ProductRecord typed = typedRecord();
    const ProductRecord original = ProductRecordOf(loadedRow());
    const qint64 id = state().recordId();
    const AuditStamp stamp = AuditStamp::current();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveProduct(client, readBack, mode, typed, original, id, stamp);
    };
}

} // namespace masterdata
