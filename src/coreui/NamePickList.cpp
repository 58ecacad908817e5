/*
 * Fills a drop-down with name and mnemonic-code rows, and writes the chosen name back to a box or
 * to a grid's data set. PrepareNamePickList binds the frame to its target and starts the read. The
 * inherited frame takes its search text and fixed restrictions from the overrides here, and a pick
 * or a clear then branches on TargetKind. EditorTable, set during preparation, decides which
 * editor addRecord may open, and the same test of it picks the factory name.
 */
#include "coreui/NamePickList.h"

#include "core/ClientSession.h"
#include "core/DictionaryCategories.h"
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

// The dictionary tables whose entries the frame can add: the categories of
// the system dictionary kept in a table of their own, except the template names.
const core::DictionaryCategory *dictionaryOf(const QString &table)
{
    // A null result means the table has no dictionary editor. An unknown table, a category whose
    // typeflag is 0 or more, and the excluded table all end that way, and callers test only for
    // null.
    const core::DictionaryCategory *c = core::DictionaryCategoryByTable(table);
    if (!c || c->typeflag >= 0 || c->table == QLatin1String("aa_chargemodal"))
        return nullptr;
    return c;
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
    // Called from this constructor's body, not the base's, because virtual calls reach this
    // class's overrides only once the base part is built.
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
    // A condition that holds for all rows, so that texts starting with " and " can follow it. It
    // equals what searchCondition gives for an empty search.
    frame->WhereText = QStringLiteral(" 1=1");
    frame->startLoad();
    frame->PickBusy = false;
    frame->EditorTable = table;
    // For a dictionary table the category's own key replaces the keyField passed in; for other
    // tables, departments among them, the caller's key stays.
    if (const core::DictionaryCategory *d = dictionaryOf(table)) {
        frame->KeyField = d->key;
        frame->ItemCaption = d->item;
        frame->ListCaption = d->caption;
    } else {
        // The frame can be prepared again for another table, so captions of the previous one must
        // not stay behind.
        frame->ItemCaption.clear();
        frame->ListCaption.clear();
    }
    // Must follow the EditorTable assignment, as addFactory decides by that field.
    frame->updateAddButton();
}

QString NamePickList::searchCondition(const QString &t) const
{
    if (t.isEmpty())
        return QStringLiteral(" 1=1");
    // The brackets keep the two alternatives together when " and a.useflag=0" follows; without
    // them the restriction would bind to the namecode half alone. The text "ab" gives " (a.name
    // like '%ab%' or a.namecode like '%ab%')".
    return QStringLiteral(" (a.name like '%") + t + QStringLiteral("%' or a.namecode like '%") + t +
           QStringLiteral("%')");
}

QString NamePickList::loadConditionSuffix() const
{
    // Each part brings its own leading " and ", so the suffix fits only behind a condition that is
    // already there, such as " 1=1".
    QString suffix = QStringLiteral(" and a.useflag=0");
    if (!ExtraWhere.isEmpty())
        suffix += QStringLiteral(" and ") + ExtraWhere;
    if (TableName == QLatin1String("aa_department")) {
        // An operator kept to his own department lists only it.
        const QString own = core::DepartmentCondition(QString());
        // An empty condition adds nothing, since a bare " and " would break the query text.
        if (!own.isEmpty())
            suffix += QStringLiteral(" and ") + own;
    }
    return suffix;
}

// The tests here must stay in step with the branches of addRecord. An empty name means that no
// editor can add to this table.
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
        // With no current row the typed text is kept as the pick only when the session setting
        // allows it; otherwise the pick is empty. The id is 0 in both cases.
        PickedText = core::Session().autosave_billboxdata ? m_searchEdit->text() : QString();
        PickedId = 0;
    } else {
        PickedText = m_rows.text(row, m_rows.fieldIndex(u"name"));
        const int key = m_rows.fieldIndex(KeyField);
        // A result without the key column still gives a name, with id 0.
        PickedId = key < 0 ? 0 : int(m_rows.integer(row, key));
    }
    if (TargetKind == BoxTarget) {
        writeBox();
        return;
    }
    // Only the name is written; no id field of the row changes.
    closeCellEditor();
    // If the row cannot be put into editing nothing is written, yet the grid editor still moves
    // on.
    if (editTargetRow()) {
        TargetDataSet->setFieldValue(TargetField, PickedText);
        TargetDataSet->post();
    }
    moveGridEditor();
}

// Unlike a pick, clearing a grid cell also sets the key field to 0 when the data set has one, so
// no id is left behind an empty name. A box loses its text and its tag together for the same
// reason.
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
        // The search text is handed over as the initial name, so the user need not type it again.
        // The editor's result goes to appendSavedRecords below.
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
        // The editor serves many tables, so it is told the table, key and captions that
        // PrepareNamePickList stored for the current one.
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
