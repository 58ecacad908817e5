/*
 * Lays out the form for one product and moves its contents between a table row and a
 * ProductRecord. Showing a row goes through ProductRecordOf into the boxes. Saving goes the other
 * way: checkInput settles the price box first, then prepareSave reads the boxes through
 * typedRecord and sets them against the loaded row as the original. The five dictionary boxes
 * share one pop-up list, which is prepared again for whichever box opens it.
 */
#include "masterdata/ProductEditor.h"

#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/NumberBox.h"
#include "coreui/PickBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace masterdata
{

namespace
{
CategorizedEditorSettings ProductSettings()
{
    CategorizedEditorSettings s =
        CategorizedEditorSettingsOf(QStringLiteral("goods"), QStringLiteral("01009"), QStringLiteral("产品目录"),
                                    QStringLiteral("productEditor"), QStringLiteral("产品资料"));
    s.topBoxes = {{"name", u"产品名称：", 200},
                  {"namecode", u"助记码：", 200},
                  {"tablecode", u"产品编号：", 50},
                  {"goodsmodal", u"规格型号：", 100}};
    s.codePlaceholder = QStringLiteral("产品编号为空，保存新增时系统自动编号");
    return s;
}

// The dictionaries whose names the product keeps: column, caption, table, key.
struct DictionarySpec {
    // Also the key in m_dictionaryBoxes and in ProductRecord::texts, so it must match a name in
    // ProductTextColumns.
    const char *column;
    const char16_t *caption;
    const char *table;
    const char *key;
};
// The order here sets both the order on the page and the order of the Enter chain.
const DictionarySpec kDictionaries[] = {{"texture_name", u"材质：", "aa_texture", "textureid"},
                                        {"parea_name", u"产地：", "aa_parea", "pareaid"},
                                        {"unit_name", u"单位：", "aa_unit", "unitid"},
                                        {"brand_name", u"品牌：", "aa_brand", "brandid"},
                                        {"color_name", u"颜色：", "aa_color", "colorid"}};
// Walked twice by the constructor, to place the boxes and to chain them. A column added here also
// has to be added to ProductTextColumns, ProductInsert and ProductUpdate, or it is shown but not
// saved.
const TextBoxSpec kAfterPrice[] = {{"barcode", u"条码：", 50},      {"suserdef1", u"自定义1：", 50},
                                   {"suserdef2", u"自定义2：", 50}, {"suserdef3", u"自定义3：", 50},
                                   {"suserdef4", u"自定义4：", 50}, {"suserdef5", u"自定义5：", 50},
                                   {"suserdef6", u"自定义6：", 50}};
} // namespace

ProductEditor::ProductEditor(QWidget *parent) : CategorizedRecordEditor(parent, ProductSettings())
{
    // Running position of the next field on the page; each placing call takes one number, so
    // moving a call moves its field.
    int i = 0;
    addTextBox({"providerno", u"原厂编号：", 50}, i++);
    placeCategory(QStringLiteral("goodstypeid"), i++);

    // One one-column pick list serves the five dictionary boxes.
    m_namePanel = new coreui::PopupPanel(this);
    m_nameList = new coreui::NamePickList;
    m_namePanel->setFrame(m_nameList);
    for (const DictionarySpec &spec : kDictionaries) {
        const QString column = QString::fromLatin1(spec.column);
        auto *box = new coreui::PickBox(page());
        box->setObjectName(column + QStringLiteral("Box"));
        // Read-only, so a name comes from the dictionary list and not from typing; the double
        // click is the way to empty the box again.
        box->setReadOnly(true);
        box->setDoubleClickClears();
        box->setPopupPanel(m_namePanel);
        // The two properties carry the table and key to prepareDictionary, which knows nothing but
        // the box it is given.
        box->setProperty("dictionaryTable", QString::fromLatin1(spec.table));
        box->setProperty("dictionaryKey", QString::fromLatin1(spec.key));
        // The box pointer is captured by value, so each connection keeps its own box after the
        // loop has moved on.
        connect(box, &coreui::PickBox::popupRequested, this, [this, box] { prepareDictionary(box); });
        placeField(column, QString::fromUtf16(spec.caption), box, i++);
        m_dictionaryBoxes.insert(column, box);
    }
    addTextBox({"pdays", u"保质期：", 50}, i++);
    m_price = new coreui::NumberBox(1, page());
    m_price->setObjectName(QStringLiteral("priceEdit"));
    placeField(QStringLiteral("price"), QStringLiteral("单价："), m_price, i++);
    for (const TextBoxSpec &spec : kAfterPrice)
        addTextBox(spec, i++);
    // Half the number of fields, rounded up: the 16 fields placed above give 8, and a 17th would
    // give 9.
    finishPage((i + 1) / 2);
    // Has to follow the dictionary loop, since the texture box does not exist in the map before
    // it.
    category()->setNextFocus(m_dictionaryBoxes.value(QStringLiteral("texture_name")));

    setNameBoxes(box(QStringLiteral("name")), box(QStringLiteral("namecode")));
    QList<QWidget *> chain = topBoxChain();
    chain << box(QStringLiteral("providerno")) << categoryBox();
    for (const DictionarySpec &spec : kDictionaries)
        chain << m_dictionaryBoxes.value(QString::fromLatin1(spec.column));
    chain << box(QStringLiteral("pdays")) << m_price;
    for (const TextBoxSpec &spec : kAfterPrice)
        chain << box(QString::fromLatin1(spec.column));
    setEnterChain(chain);
    resize(760, 560);
}

// Runs at each opening because the list is shared: it may still be set up for another box's table,
// and the box passed here becomes the new target.
void ProductEditor::prepareDictionary(coreui::PickBox *box)
{
    coreui::PrepareNamePickList(m_nameList, coreui::PickListFrame::BoxTarget, nullptr, nullptr, QString(),
                                m_namePanel, box, box->property("dictionaryTable").toString(),
                                box->property("dictionaryKey").toString(), QStringLiteral("*"), QString());
}

// Fills only the dictionary boxes and the price itself; the row, the category and the stop flag go
// to showShared.
void ProductEditor::showRecord(const core::MemTable &record)
{
    const ProductRecord r = ProductRecordOf(record);
    showShared(record, r.goodstypeid, r.goodstype, r.stopped);
    for (auto it = m_dictionaryBoxes.cbegin(); it != m_dictionaryBoxes.cend(); ++it)
        it.value()->setText(r.text(it.key()));
    m_price->setValue(r.price);
}

// The base class knows nothing of the dictionary boxes and the price, so without these lines a new
// product would start with the values of the one shown before.
void ProductEditor::clearForNew(const QString &initialName)
{
    CategorizedRecordEditor::clearForNew(initialName);
    for (coreui::PickBox *box : std::as_const(m_dictionaryBoxes))
        box->clear();
    m_price->setValue(0);
}

// Merges three sources into one map by column: the plain boxes, the dictionary boxes and the
// remark, which is a multi-line edit and so is read apart. Texts are taken untrimmed.
ProductRecord ProductEditor::typedRecord() const
{
    ProductRecord r;
    for (auto it = boxes().cbegin(); it != boxes().cend(); ++it)
        r.texts.insert(it.key(), it.value()->text());
    for (auto it = m_dictionaryBoxes.cbegin(); it != m_dictionaryBoxes.cend(); ++it)
        r.texts.insert(it.key(), it.value()->text());
    r.texts.insert(QStringLiteral("remark"), remarkEdit()->toPlainText());
    // checkInput refuses a price that cannot be read before anything is saved.
    r.price = m_price->value().value_or(0);
    typedShared(r.goodstypeid, r.goodstype, r.stopped);
    return r;
}

// The shared checks go first, and their refusal ends the save. A price without a readable value is
// refused with the focus put back in its box.
bool ProductEditor::checkInput(core::SaveMode mode)
{
    if (!CategorizedRecordEditor::checkInput(mode))
        return false;
    const std::optional<double> price = m_price->value();
    if (!price) {
        coreui::ShowInfo(core::TransText(QStringLiteral("单价格式不正确，请重新输入！")));
        m_price->setFocus();
        return false;
    }
    // The price box shows what is saved: a negative price only where the account set allows it.
    m_price->setValue(ClampedPrice(*price, core::Session().amtminus));
    return true;
}

// The original comes from the loaded row through the same ProductRecordOf that filled the form, so
// ProductUpdate compares like with like. For an insert the original is not used.
coreui::RecordEditor::SaveJob ProductEditor::prepareSave(core::SaveMode mode)
{
    return stampedSave(mode, typedRecord(), ProductRecordOf(loadedRow()), SaveProduct);
}

} // namespace masterdata
