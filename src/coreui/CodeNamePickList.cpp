/*
 * Offers products, customers, staff or simple name lists in a drop-down and copies the chosen
 * record to where it was asked for. PrepareCodeNamePickList binds the frame to a table and a
 * target, sets the columns and starts the load; the search and filter texts for the server are
 * built here too. A pick or a clear then takes one of two paths: into the current line of a grid's
 * data set, or into a box with its linked edits. The table name decides at each step which fields
 * are searched, shown and copied, so a new kind of list has to be added in several methods.
 */
#include "coreui/CodeNamePickList.h"

#include "core/ClientSession.h"
#include "core/Rights.h"
#include "core/SqlText.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridConfig.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "coreui/WindowHelpers.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QToolButton>

namespace coreui
{

namespace
{

// The popup's width in pixels and its columns as pairs of field name and caption, in display
// order.
struct Kind {
    int width;
    QList<QPair<const char *, const char *>> columns;
};

// Any table not named here gets the narrow list of name and "助记码", so a simple lookup table needs
// no entry of its own.
Kind kindOf(const QString &table)
{
    if (table == QLatin1String("aa_goods"))
        return {600,
                {{"tablecode", "产品编号"},
                 {"name", "产品名称"},
                 {"goodsmodal", "规格型号"},
                 {"unit_name", "单位"},
                 {"price", "单价"}}};
    if (table == QLatin1String("aa_company"))
        return {600,
                {{"tablecode", "客户编号"},
                 {"name", "客户名称"},
                 {"linkman", "联系人"},
                 {"phone", "联系电话"},
                 {"adr", "地址"}}};
    if (table == QLatin1String("v_aa_stafflist") || table == QLatin1String("aa_staff"))
        return {400,
                {{"tablecode", "员工编号"},
                 {"name", "员工姓名"},
                 {"namecode", "助记码"},
                 {"by_department", "业务部门"}}};
    return {300, {{"name", "名称"}, {"namecode", "助记码"}}};
}

// A missing column reads as empty text, so a list loaded with fewer fields still works and just
// leaves the linked edits blank.
QString fieldText(const core::MemTable &t, int row, const char16_t *name)
{
    const int col = t.fieldIndex(QStringView(name));
    return col < 0 ? QString() : t.text(row, col);
}

} // namespace

// The fields copyProduct may carry from the product list into a bill line. A field absent on
// either side is skipped there, so one list can serve bills with different columns.
const QStringList &ProductLineFields()
{
    static const QStringList fields = {
        QStringLiteral("goodsid"),    QStringLiteral("tablecode"),    QStringLiteral("name"),
        QStringLiteral("goodsmodal"), QStringLiteral("texture_name"), QStringLiteral("parea_name"),
        QStringLiteral("unit_name"),  QStringLiteral("brand_name"),   QStringLiteral("color_name"),
        QStringLiteral("price"),      QStringLiteral("barcode"),      QStringLiteral("pdays"),
        QStringLiteral("suserdef1"),  QStringLiteral("suserdef2"),    QStringLiteral("suserdef3"),
        QStringLiteral("suserdef4"),  QStringLiteral("suserdef5"),    QStringLiteral("suserdef6")};
    return fields;
}

CodeNamePickList::CodeNamePickList(QWidget *parent) : PickListFrame(parent)
{
    setObjectName(QStringLiteral("codeNamePickList"));
    m_list->view()->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Codes and names read whole; the panel scrolls sideways when they are long.
    connect(this, &PickListFrame::rowsLoaded, this, [this] { FitColumnsToContents(m_list); });
    updateAddButton();
}

bool CodeNamePickList::isStaffList() const
{
    return TableName == QLatin1String("v_aa_stafflist") || TableName == QLatin1String("aa_staff");
}

// Reads the grid's columns, appends one and sets them all again, so the order of calls is the
// order on screen. Calling it twice for the same field gives two columns.
void AddPickColumn(ConfiguredGrid *view, const QString &field, const QString &caption, int width)
{
    QList<GridColumn> columns = view->columns();
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.readOnly = true;
    // Only the price is formatted as an amount; other fields show their plain value.
    if (field == QLatin1String("price")) {
        c.kind = int(EditorKind::Currency);
        c.displayFormat = NumberDisplayFormat(1);
    }
    columns.append(c);
    view->setColumns(columns);
}

// `calcEdit` may be a QDoubleSpinBox or a QLineEdit; setPrice ignores any other widget.
void SetCodeNamePickCalcEdit(CodeNamePickList *frame, QWidget *calcEdit)
{
    frame->PriceEdit = calcEdit;
}

// One frame can be prepared again for another table or target, so settings left from the last use
// are reset here. beginPreparation comes first, and the linked edits are set before the load
// starts because loadConditionSuffix reads DepartmentBox.
void PrepareCodeNamePickList(CodeNamePickList *frame, int targetKind, core::MemTable *targetDataSet,
                       ConfiguredGrid *targetGrid, const QString &targetField, PopupPanel *popupPanel,
                       PickBox *popupEdit, QLineEdit *linkmanEdit, QLineEdit *phoneEdit,
                       QLineEdit *addressEdit, PickBox *departmentBox, const QString &table,
                       const QString &keyField, const QString &fieldList, const QString &extraWhere)
{
    frame->beginPreparation(targetKind, targetDataSet, targetGrid, targetField, popupPanel, popupEdit, table,
                            keyField, fieldList, extraWhere);
    frame->LinkmanEdit = linkmanEdit;
    frame->PhoneEdit = phoneEdit;
    frame->AddressEdit = addressEdit;
    frame->DepartmentBox = departmentBox;
    // Shown again each time, since an earlier preparation may have hidden the clear button.
    frame->clearButton()->setVisible(true);
    frame->addButton()->setVisible(true);
    frame->WhereText = QStringLiteral(" 1=1");
    // In a product-line or customer grid the list has no "清空数据".
    if (targetKind != PickListFrame::BoxTarget && (frame->isProductList() || frame->isCustomerList()))
        frame->clearButton()->setVisible(false);
    // AddPickColumn only appends, so without this the columns of the previous table would remain
    // in front.
    frame->list()->setColumns({});
    const Kind kind = kindOf(table);
    for (const auto &column : kind.columns)
        AddPickColumn(frame->list(), QString::fromLatin1(column.first), QString::fromUtf8(column.second),
                      100);
    if (popupPanel)
        popupPanel->resize(kind.width, popupPanel->height());
    frame->startLoad();
    frame->PickBusy = false;
    // The staff view is mapped to its base table because addFactory and addRecord know only
    // "aa_staff". It has to be set before updateAddButton is called.
    frame->EditorTable = table == QLatin1String("v_aa_stafflist") ? QStringLiteral("aa_staff") : table;
    frame->updateAddButton();
}

// Returns a condition with a leading space, ready to be appended to. The outer brackets matter:
// they hold the "or" parts together so that an "and" added behind applies to all of them. For "ab"
// the plain list gives " (a.name like '%ab%' or a.namecode like '%ab%')".
QString CodeNamePickList::searchCondition(const QString &t) const
{
    // A condition that is true for each row keeps the statement valid when more is joined on with
    // "and".
    if (t.isEmpty())
        return QStringLiteral(" 1=1");
    const QString like = QStringLiteral(" like '%") + t + QStringLiteral("%'");
    if (isProductList())
        return QStringLiteral(" (a.tablecode") + like + QStringLiteral(" or ") + QStringLiteral(" (a.name") +
               like + QStringLiteral(" or a.namecode") + like + QStringLiteral(") or") +
               QStringLiteral(" a.goodsmodal") + like + QStringLiteral("  or") +
               QStringLiteral(" a.providerno") + like + QStringLiteral(" or") + QStringLiteral(" a.barcode") +
               like + QStringLiteral(" or") + QStringLiteral(" a.remark") + like + QStringLiteral(")");
    if (isCustomerList())
        return QStringLiteral(" ((a.name") + like + QStringLiteral(" or a.namecode") + like +
               QStringLiteral(") or") + QStringLiteral(" a.tablecode") + like + QStringLiteral(" or") +
               QStringLiteral(" a.linkman") + like + QStringLiteral(" or") + QStringLiteral(" a.phone") +
               like + QStringLiteral(" or") + QStringLiteral(" a.adr") + like + QStringLiteral(")");
    if (isStaffList())
        return QStringLiteral(" ((a.name") + like + QStringLiteral(" or a.namecode") + like +
               QStringLiteral(") or") + QStringLiteral(" a.tablecode") + like + QStringLiteral(" or") +
               QStringLiteral(" a.phone") + like + QStringLiteral(" or") + QStringLiteral(" a.adr") + like +
               QStringLiteral(" or") + QStringLiteral(" a.remark") + like + QStringLiteral(")");
    return QStringLiteral(" (a.name") + like + QStringLiteral(" or") + QStringLiteral(" a.namecode") + like +
           QStringLiteral(")");
}

// Begins with " and", so it must follow another condition. ExtraWhere is added without brackets,
// which means an "or" inside it needs brackets of its own.
QString CodeNamePickList::loadConditionSuffix() const
{
    QString suffix = QStringLiteral(" and a.useflag=0");
    if (!ExtraWhere.isEmpty())
        suffix += QStringLiteral(" and ") + ExtraWhere;
    // The salesmen of the bill's department and those without a department.
    if (isStaffList() && DepartmentBox && !DepartmentBox->text().isEmpty() &&
        ExtraWhere == QLatin1String("ywy_flag=1"))
        suffix += QStringLiteral(" and (a.by_department='") + core::EscapeSqlText(DepartmentBox->text()) +
                  QStringLiteral("' or a.departmentid is null)");
    return suffix;
}

// Returns an empty name for tables that have no editor. The three tables here have to match the
// list in addRecord.
QString CodeNamePickList::addFactory() const
{
    if (EditorTable == QLatin1String("aa_staff"))
        return QString::fromLatin1(factory::StaffEditor);
    if (EditorTable == QLatin1String("aa_company"))
        return QString::fromLatin1(factory::CustomerEditor);
    if (EditorTable == QLatin1String("aa_goods"))
        return QString::fromLatin1(factory::ProductEditor);
    return {};
}

// A spin box limits the value to its range and decimals. A line edit gets up to 15 significant
// digits without trailing zeros, so 12.5 shows as "12.5" and rounding noise in the last binary
// digits stays hidden.
void CodeNamePickList::setPrice(double value)
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(PriceEdit.data()))
        box->setValue(value);
    else if (auto *edit = qobject_cast<QLineEdit *>(PriceEdit.data()))
        edit->setText(QString::number(value, 'g', 15));
}

// The caller must have put the target line into editing with editTargetRow and has to post it
// afterwards. Values are copied as they are, not as text, so numbers keep their type.
void CodeNamePickList::copyProduct(int row)
{
    for (const QString &field : ProductLineFields()) {
        const int from = m_rows.fieldIndex(field);
        if (from >= 0 && TargetDataSet->hasField(field))
            TargetDataSet->setFieldValue(field, m_rows.value(row, from));
    }
    // Picking a product resets the line's quantity to 1, also when the line already had another
    // one.
    TargetDataSet->setFieldValue(u"qty", 1);
}

void CodeNamePickList::PickCurrentRow()
{
    const int row = currentListRow();
    const bool autosave = core::Session().autosave_billboxdata;
    // A grid target ends in its own return below: PickedText, PickedId and the linked edits belong
    // to box targets only.
    if (TargetKind != BoxTarget) {
        closeCellEditor();
        if (row >= 0) {
            if (editTargetRow()) {
                if (isCustomerList()) {
                    const int id = m_rows.fieldIndex(u"companyid");
                    // If the list has no companyid column the id is emptied rather than left, so
                    // the new name does not stand beside the old customer's id.
                    TargetDataSet->setFieldValue(u"companyid", id < 0 ? QVariant() : m_rows.value(row, id));
                    TargetDataSet->setFieldValue(TargetField, fieldText(m_rows, row, u"name"));
                } else if (isProductList()) {
                    copyProduct(row);
                } else {
                    TargetDataSet->setFieldValue(TargetField, fieldText(m_rows, row, u"name"));
                }
                TargetDataSet->post();
            }
        } else if (autosave && editTargetRow()) {
            TargetDataSet->setFieldValue(u"goodsid", 0);
            TargetDataSet->setFieldValue(u"tablecode", m_searchEdit->text());
            TargetDataSet->post();
        }
        // Runs whether or not something was written, so the grid editor moves on after an empty
        // pick too.
        moveGridEditor();
        return;
    }

    if (row < 0) {
        // Both are emptied first, so the previous pick does not survive when nothing matches.
        PickedText.clear();
        PickedId = 0;
        // Staff are left out: a typed name that matches no one is dropped even with the setting
        // on.
        if (autosave && !isStaffList()) {
            PickedText = m_searchEdit->text();
            if (isProductList()) {
                // Set before the target line is asked for, so the price edit becomes 0 even when
                // there is no line to edit.
                setPrice(0);
                if (editTargetRow()) {
                    TargetDataSet->setFieldValue(u"goodsid", 0);
                    TargetDataSet->setFieldValue(u"name", m_searchEdit->text());
                    TargetDataSet->post();
                }
            }
        }
    } else {
        PickedText = fieldText(m_rows, row, u"name");
        if (isCustomerList()) {
            PickedId = int(m_rows.integer(row, m_rows.fieldIndex(u"companyid")));
            if (LinkmanEdit)
                LinkmanEdit->setText(fieldText(m_rows, row, u"linkman"));
            if (PhoneEdit)
                PhoneEdit->setText(fieldText(m_rows, row, u"phone"));
            if (AddressEdit)
                AddressEdit->setText(fieldText(m_rows, row, u"adr"));
        } else if (isStaffList()) {
            PickedId = int(m_rows.integer(row, m_rows.fieldIndex(u"staffid")));
            const QString department = fieldText(m_rows, row, u"by_department");
            // An empty department does not overwrite the one already in the box, and only the
            // salesman list passes a department on.
            if (DepartmentBox && !department.isEmpty() && ExtraWhere == QLatin1String("ywy_flag=1"))
                DepartmentBox->setText(department);
        } else if (isProductList()) {
            PickedId = int(m_rows.integer(row, m_rows.fieldIndex(u"goodsid")));
            setPrice(m_rows.number(row, m_rows.fieldIndex(u"price")));
            if (editTargetRow()) {
                copyProduct(row);
                TargetDataSet->post();
            }
        } else {
            // Lists without a rule of their own take the id from KeyField; 0 stands for no id when
            // the column is missing.
            const int key = m_rows.fieldIndex(KeyField);
            PickedId = key < 0 ? 0 : int(m_rows.integer(row, key));
        }
    }
    // Comes after all box branches, when PickedText and PickedId both hold the new pick.
    writeBox();
}

// Works along the same two paths as a pick. In a grid it empties the target field and sets the key
// to 0; for a box it resets the box and, in a product list, also the price and the target line.
void CodeNamePickList::clearPick()
{
    if (TargetKind != BoxTarget) {
        closeCellEditor();
        if (editTargetRow()) {
            TargetDataSet->setFieldValue(TargetField, QString());
            // The key field is optional in the target, so it is checked before it is written.
            if (TargetDataSet->hasField(KeyField))
                TargetDataSet->setFieldValue(KeyField, 0);
        }
    } else {
        if (PopupEdit) {
            PopupEdit->setTag(0);
            PopupEdit->setText(QString());
        }
        if (isProductList()) {
            setPrice(0);
            if (editTargetRow()) {
                if (TargetDataSet->hasField(KeyField))
                    TargetDataSet->setFieldValue(KeyField, 0);
                // Every text field after the first, except the "by_" ones, is emptied.
                const auto &fields = TargetDataSet->fields();
                // Starts at 1 to keep the first field. Numeric fields are not touched by this
                // loop: of "saleid", "name", "qty" and "by_department" it empties only "name", if
                // that is a text field.
                for (int i = 1; i < fields.size(); ++i)
                    if (core::IsTextKind(fields[i].kind) && !fields[i].name.contains(QLatin1String("by_")))
                        TargetDataSet->setValue(i, QString());
                TargetDataSet->post();
            }
        }
    }
    closeList();
}

// Finds the editor by EditorTable, checks the user's right and passes the typed search text on as
// the initial name. Tables without an entry do nothing.
void CodeNamePickList::addRecord()
{
    // One line per table: the right needed, the editor's factory, the module named in the refusal,
    // and the two argument names that differ between the editors.
    struct Editor {
        const char *table, *right, *factoryName;
        const char16_t *module;
        const char *presetId, *presetName;
    };
    static const Editor editors[] = {
        {"aa_staff", "0100303", factory::StaffEditor, u"员工目录", "departmentId", "departmentName"},
        {"aa_company", "0100603", factory::CustomerEditor, u"客户目录", "categoryId", "categoryName"},
        {"aa_goods", "0100903", factory::ProductEditor, u"产品目录", "categoryId", "categoryName"},
    };
    for (const Editor &e : editors) {
        if (EditorTable != QLatin1String(e.table))
            continue;
        // Checked before the editor opens, so a user without the right sees the reason instead of
        // a form.
        if (!core::HasRight(QString::fromLatin1(e.right))) {
            ShowInfo(
                QStringLiteral(
                    "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") +
                QString::fromUtf16(e.module) + QStringLiteral("中添加【新增】权限！"));
            return;
        }
        const QVariant saved =
            FactoryRegistry::invoke(QString::fromLatin1(e.factoryName),
                                    {{QStringLiteral("mode"), 0},
                                     {QString::fromLatin1(e.presetId), 0},
                                     {QString::fromLatin1(e.presetName), QString()},
                                     {QStringLiteral("initialName"), m_searchEdit->text()}},
                                    this);
        // Takes the editor's answer as it comes, so that a newly saved record can be picked
        // without another search.
        appendSavedRecords(saved);
        return;
    }
}

} // namespace coreui
