/*
 * Edits one department through a column of text boxes and a check box for the stopped flag, on top
 * of the load and save steps of RecordEditor. The boxes are created from a small table and kept in
 * a map under their column names, which is how loading, reading and clearing find them. A save
 * needs a name, and then works on copies of the typed and the loaded values.
 */
#include "office/DepartmentEditor.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace office
{

namespace
{
// The column text serves as the key in m_boxes, as the record column to read and as the start of
// the object name, so "name" gives "nameEdit".
struct BoxSpec {
    const char *column;
    const char16_t *caption;
    int maxLength;
};
// In the order of the Enter chain.
const BoxSpec kBoxes[] = {{"name", u"名称：", 50},
                          {"namecode", u"助记码：", 50},
                          {"controller", u"负责人：", 50},
                          {"billmark", u"单据代号：", 10},
                          {"remark", u"备注：", 100}};
} // namespace

DepartmentEditor::DepartmentEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0100203"), QStringLiteral("0100204"))
{
    setObjectName(QStringLiteral("departmentEditor"));
    setWindowTitle(QStringLiteral("部门资料"));
    auto *grid = new QGridLayout(formArea());
    int row = 0;
    QList<QWidget *> chain;
    for (const BoxSpec &spec : kBoxes) {
        const QString column = QString::fromLatin1(spec.column);
        auto *edit = new QLineEdit(formArea());
        edit->setObjectName(column + QStringLiteral("Edit"));
        edit->setMaxLength(spec.maxLength);
        grid->addWidget(new QLabel(QString::fromUtf16(spec.caption), formArea()), row, 0, Qt::AlignRight);
        // The row advances with each box, so the five boxes take rows 0 to 4 and the check box
        // below lands in row 5.
        grid->addWidget(edit, row++, 1);
        m_boxes.insert(column, edit);
        chain << edit;
    }
    m_stopped = new QCheckBox(QStringLiteral("停用标志"), formArea());
    m_stopped->setObjectName(QStringLiteral("stoppedBox"));
    grid->addWidget(m_stopped, row, 1);
    setNameBoxes(m_boxes.value(QStringLiteral("name")), m_boxes.value(QStringLiteral("namecode")));
    setEnterChain(chain);
    resize(420, 240);
}

Department DepartmentEditor::typedRecord() const
{
    // The key must be one of the columns in kBoxes. For an unknown one value() returns a null
    // pointer, which is used here without a test.
    auto text = [this](const char *column) { return m_boxes.value(QString::fromLatin1(column))->text(); };
    // Five texts in a row are matched by position alone, so their order must follow the members of
    // Department.
    return {text("name"), text("namecode"), text("controller"), text("billmark"), text("remark"),
            m_stopped->isChecked()};
}

coreui::RecordEditor::LoadJob DepartmentEditor::prepareLoad(qint64 id) const
{
    return rowByKey(QStringLiteral("aa_department"), QStringLiteral("departmentid"), id);
}

void DepartmentEditor::showRecord(const core::MemTable &record)
{
    // The map runs in key order, not form order, which does not matter as each box takes the
    // column it is stored under.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(core::CurrentText(record, it.key()));
    // A set useflag means stopped, so it ticks the box.
    m_stopped->setChecked(core::CurrentFlag(record, QStringLiteral("useflag")));
}

void DepartmentEditor::clearForNew(const QString &initialName)
{
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    // Has to follow the clearing loop, which would otherwise wipe the initial name.
    m_boxes.value(QStringLiteral("name"))->setText(initialName);
    m_stopped->setChecked(false);
}

// The name is the one required entry. If it is empty, the user is told and the focus returns to
// its box.
bool DepartmentEditor::checkInput(core::SaveMode)
{
    QLineEdit *name = m_boxes.value(QStringLiteral("name"));
    if (!name->text().isEmpty())
        return true;
    coreui::ShowInfo(core::TransText(QStringLiteral("名称不能为空，请重新输入！")));
    name->setFocus();
    return false;
}

coreui::RecordEditor::SaveJob DepartmentEditor::prepareSave(core::SaveMode mode)
{
    // The job gets copies of everything it needs, so it does not depend on the boxes when it runs.
    const Department typed = typedRecord();
    const Department original = DepartmentOf(loadedRow());
    const qint64 id = state().recordId();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveDepartment(client, readBack, mode, typed, original, id);
    };
}

} // namespace office
