#include "coreui/NamePickList.h"

#include "core/ClientSession.h"
#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"

#include <QLineEdit>

namespace coreui
{

namespace
{

struct Dictionary {
    const char16_t *table, *key, *item, *list;
};

// The dictionary tables the frame knows: key field and the editor's captions.
const Dictionary kDictionaries[] = {
    {u"aa_texture", u"textureid", u"材质", u"材质列表"},
    {u"aa_parea", u"pareaid", u"产地", u"产地列表"},
    {u"aa_unit", u"unitid", u"单位", u"计量单位"},
    {u"aa_brand", u"brandid", u"品牌", u"品牌列表"},
    {u"aa_color", u"colorid", u"颜色", u"颜色列表"},
    {u"aa_chargetype", u"chargetypeid", u"方式", u"收款方式"},
    {u"aa_printway", u"printwayid", u"通道", u"打印通道"},
};

const Dictionary *dictionaryOf(const QString &table)
{
    for (const Dictionary &d : kDictionaries)
        if (table == QStringView(d.table))
            return &d;
    return nullptr;
}

GridColumn listColumn(const char *field, int width)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.width = width;
    return c;
}

} // namespace

NamePickList::NamePickList(QWidget *parent) : PickListFrame(parent)
{
    setObjectName(QStringLiteral("namePickList"));
    m_list->setColumns({listColumn("name", 165), listColumn("namecode", 90)});
    updateAddButton();
}

void PrepareNamePickList(NamePickList *frame, int targetKind, core::MemTable *targetDataSet,
                       ConfiguredGrid *targetGrid, const QString &targetField, PopupPanel *popupPanel,
                       PickBox *popupEdit, const QString &table, const QString &keyField,
                       const QString &fieldList, const QString &extraWhere)
{
    frame->beginPreparation(targetKind, targetDataSet, targetGrid, targetField, popupPanel, popupEdit, table,
                            keyField, fieldList, extraWhere);
    if (popupPanel)
        popupPanel->resize(400, popupPanel->height());
    frame->WhereText = QStringLiteral(" 1=1");
    frame->startLoad();
    frame->PickBusy = false;
    frame->EditorTable = table;
    if (const Dictionary *d = dictionaryOf(table)) {
        frame->KeyField = QString::fromUtf16(d->key);
        frame->ItemCaption = QString::fromUtf16(d->item);
        frame->ListCaption = QString::fromUtf16(d->list);
    } else {
        frame->ItemCaption.clear();
        frame->ListCaption.clear();
    }
    frame->updateAddButton();
}

QString NamePickList::searchCondition(const QString &t) const
{
    if (t.isEmpty())
        return QStringLiteral(" 1=1");
    return QStringLiteral(" (a.name like '%") + t + QStringLiteral("%' or a.namecode like '%") + t +
           QStringLiteral("%')");
}

QString NamePickList::loadConditionSuffix() const
{
    QString suffix = QStringLiteral(" and a.useflag=0");
    if (!ExtraWhere.isEmpty())
        suffix += QStringLiteral(" and ") + ExtraWhere;
    if (TableName == QLatin1String("aa_department")) {
        // An operator kept to his own department lists only it.
        const QString own = core::DepartmentCondition(QString());
        if (!own.isEmpty())
            suffix += QStringLiteral(" and ") + own;
    }
    return suffix;
}

QString NamePickList::addFactory() const
{
    if (EditorTable == QLatin1String("aa_department"))
        return QString::fromLatin1(factory::DepartmentEditor);
    if (dictionaryOf(EditorTable))
        return QString::fromLatin1(factory::DictionaryEditor);
    return {};
}

void NamePickList::PickCurrentRow()
{
    const int row = currentListRow();
    if (row < 0) {
        PickedText = core::Session().autosave_billboxdata ? m_searchEdit->text() : QString();
        PickedId = 0;
    } else {
        PickedText = m_rows.text(row, m_rows.fieldIndex(u"name"));
        const int key = m_rows.fieldIndex(KeyField);
        PickedId = key < 0 ? 0 : int(m_rows.integer(row, key));
    }
    if (TargetKind == BoxTarget) {
        writeBox();
        return;
    }
    // Only the name is written; no id field of the row changes.
    closeCellEditor();
    if (editTargetRow()) {
        TargetDataSet->setFieldValue(TargetField, PickedText);
        TargetDataSet->post();
    }
    moveGridEditor();
}

void NamePickList::clearPick()
{
    if (TargetKind == BoxTarget) {
        if (PopupEdit) {
            PopupEdit->setText(QString());
            PopupEdit->setTag(0);
        }
    } else {
        closeCellEditor();
        // The row stays in editing for the grid to post.
        if (editTargetRow()) {
            TargetDataSet->setFieldValue(TargetField, QString());
            if (TargetDataSet->hasField(KeyField))
                TargetDataSet->setFieldValue(KeyField, 0);
        }
    }
    closeList();
}

void NamePickList::addRecord()
{
    QVariant saved;
    if (EditorTable == QLatin1String("aa_department")) {
        if (!core::HasRight(QStringLiteral("0100203"))) {
            ShowInfo(QStringLiteral(
                "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                "部门目录中添加【新增】权限！"));
            return;
        }
        saved = FactoryRegistry::invoke(
            QString::fromLatin1(factory::DepartmentEditor),
            {{QStringLiteral("mode"), 0}, {QStringLiteral("initialName"), m_searchEdit->text()}}, this);
    } else if (dictionaryOf(EditorTable)) {
        if (!core::HasRight(QStringLiteral("0100103"))) {
            ShowInfo(core::TransText(
                QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->"
                               "员工资料->系统字典中添加【新增】权限！")));
            return;
        }
        saved = FactoryRegistry::invoke(QString::fromLatin1(factory::DictionaryEditor),
                                        {{QStringLiteral("mode"), 0},
                                         {QStringLiteral("table"), EditorTable},
                                         {QStringLiteral("nameField"), QStringLiteral("name")},
                                         {QStringLiteral("keyField"), KeyField},
                                         {QStringLiteral("itemCaption"), ItemCaption},
                                         {QStringLiteral("listCaption"), ListCaption},
                                         {QStringLiteral("initialName"), m_searchEdit->text()}},
                                        this);
    } else {
        return;
    }
    appendSavedRecords(saved);
}

} // namespace coreui
