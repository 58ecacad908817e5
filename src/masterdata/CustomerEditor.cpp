/*
 * Builds the customer form from tables of box specs and converts between its boxes and a
 * CustomerRecord. The constructor lays out the boxes and links them for the Enter key. A loaded
 * row fills the controls, and a save pairs the typed record with one rebuilt from that row, so the
 * update can send just what differs.
 */
#include "masterdata/CustomerEditor.h"

#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "coreui/PickBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace masterdata
{

namespace
{
// The page "基本信息" after the category, in the order of the Enter chain.
const TextBoxSpec kPageBoxes[] = {
    {"linkman", u"联系人：", 50}, {"wxcode", u"微信：", 50},   {"zip", u"邮编：", 10},     {"adr", u"地址：", 100},
    {"url", u"网址：", 50},       {"e_mail", u"邮箱：", 50},   {"qq", u"QQ：", 50},        {"fax", u"传真：", 50},
    {"taxno", u"税号：", 50},     {"bankno", u"开户帐号：", 50}, {"bank", u"开户行：", 100}};

CategorizedEditorSettings CustomerSettings()
{
    CategorizedEditorSettings s =
        CategorizedEditorSettingsOf(QStringLiteral("company"), QStringLiteral("01006"), QStringLiteral("客户目录"),
                                    QStringLiteral("customerEditor"), QStringLiteral("客户资料"));
    s.topBoxes = {{"name", u"客户名称：", 200}, {"namecode", u"助记码：", 200}, {"tablecode", u"客户编号：", 50},
                  {"phone", u"联系电话：", 100}};
    s.codePlaceholder = QStringLiteral("客户编号为空，保存新增时系统自动编号");
    return s;
}
} // namespace

CustomerEditor::CustomerEditor(QWidget *parent) : CategorizedRecordEditor(parent, CustomerSettings())
{
    placeCategory(QStringLiteral("category"), 0);
    // Slot 0 belongs to the category, so the eleven boxes take slots 1 to 11. i ends at 12, and
    // finishPage gets 12 / 2 + 1 = 7.
    int i = 1;
    for (const TextBoxSpec &spec : kPageBoxes)
        addTextBox(spec, i++);
    // One row left free between the fields and the remark.
    finishPage(i / 2 + 1);
    remarkEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // box() finds its widget by column name, so this has to follow the loop that adds the page
    // boxes.
    category()->setNextFocus(box(QStringLiteral("linkman")));

    setNameBoxes(box(QStringLiteral("name")), box(QStringLiteral("namecode")), true);
    QList<QWidget *> chain = topBoxChain();
    chain << categoryBox();
    for (const TextBoxSpec &spec : kPageBoxes)
        chain << box(QString::fromLatin1(spec.column));
    setEnterChain(chain);
    resize(720, 480);
}

void CustomerEditor::showRecord(const core::MemTable &record)
{
    const CustomerRecord r = CustomerRecordOf(record);
    showShared(record, r.companytypeid, r.companytype, r.stopped);
}

CustomerRecord CustomerEditor::typedRecord() const
{
    CustomerRecord r;
    SetCustomerTexts(r, [this](const QString &column) { return boxText(column); });
    // The sixteen text columns read above include the remark, which has no box spec. Its member is
    // therefore set again here, from the multi-line edit.
    r.remark = remarkEdit()->toPlainText();
    typedShared(r.companytypeid, r.companytype, r.stopped);
    return r;
}

coreui::RecordEditor::SaveJob CustomerEditor::prepareSave(core::SaveMode mode)
{
    return stampedSave(mode, typedRecord(), CustomerRecordOf(loadedRow()), SaveCustomer);
}

} // namespace masterdata
