/*
 * Edits one dictionary entry with a single form for whichever category it is given: the category
 * supplies the title, the field label, the length limit, the table and the key. A record is loaded
 * by key or the form is cleared for a new one, the name is checked, and then a save job is
 * prepared from copies of the form's values.
 */
#include "masterdata/DictionaryEntryEditor.h"

#include "core/ServerRequest.h"
#include "coreui/MessageBoxes.h"
#include "masterdata/MasterDataRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace masterdata
{

DictionaryEntryEditor::DictionaryEntryEditor(const core::DictionaryCategory &category, QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0100103"), QStringLiteral("0100104")), m_category(category)
{
    setObjectName(QStringLiteral("dictionaryEntryEditor"));
    setWindowTitle(category.item);
    auto *form = new QFormLayout(formArea());
    m_nameEdit = new QLineEdit(formArea());
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_codeEdit = new QLineEdit(formArea());
    m_codeEdit->setObjectName(QStringLiteral("codeEdit"));
    // The name and the mnemonic code share the category's one length limit.
    for (QLineEdit *e : {m_nameEdit, m_codeEdit})
        e->setMaxLength(category.maxLength);
    m_defaultBox = new QCheckBox(QStringLiteral("默认标志"), formArea());
    m_defaultBox->setObjectName(QStringLiteral("defaultBox"));
    m_stoppedBox = new QCheckBox(QStringLiteral("停用标志"), formArea());
    m_stoppedBox->setObjectName(QStringLiteral("stoppedBox"));
    form->addRow(category.item + QStringLiteral("："), m_nameEdit);
    form->addRow(QStringLiteral("助记码："), m_codeEdit);
    form->addRow(QString(), m_defaultBox);
    form->addRow(QString(), m_stoppedBox);
    setNameBoxes(m_nameEdit, m_codeEdit);
    setEnterChain({m_nameEdit, m_codeEdit});
    resize(420, 180);
}

coreui::RecordEditor::LoadJob DictionaryEntryEditor::prepareLoad(qint64 id) const
{
    return rowByKey(m_category.table, m_category.key, id);
}

void DictionaryEntryEditor::showRecord(const core::MemTable &record)
{
    const DictionaryEntry entry = DictionaryEntryOf(record);
    m_nameEdit->setText(entry.name);
    m_codeEdit->setText(entry.code);
    m_defaultBox->setChecked(entry.isDefault);
    m_stoppedBox->setChecked(entry.stopped);
}

void DictionaryEntryEditor::clearForNew(const QString &initialName)
{
    m_nameEdit->setText(initialName);
    m_codeEdit->clear();
    m_defaultBox->setChecked(false);
    m_stoppedBox->setChecked(false);
}

// The mode is ignored, so inserts and updates both need a name. On refusal the focus goes back to
// the name box.
bool DictionaryEntryEditor::checkInput(core::SaveMode)
{
    if (!m_nameEdit->text().isEmpty())
        return true;
    coreui::ShowInfo(m_category.item + QStringLiteral("不能为空，请重新输入！"));
    m_nameEdit->setFocus();
    return false;
}

coreui::RecordEditor::SaveJob DictionaryEntryEditor::prepareSave(core::SaveMode mode)
{
    const DictionaryEntry typed{m_nameEdit->text(), m_codeEdit->text(), m_defaultBox->isChecked(),
                                m_stoppedBox->isChecked()};
    // The loaded row is the baseline of the change-only update; an insert uses the typed entry
    // alone.
    const DictionaryEntry original = DictionaryEntryOf(loadedRow());
    // Naming m_category inside the lambda would capture this and make the job read the window's
    // field when it runs. The local copies let the job work from the values as they stood when the
    // save was prepared.
    const core::DictionaryCategory c = m_category;
    const qint64 id = state().recordId();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveDictionaryEntry(client, readBack, c, mode, typed, original, id);
    };
}

} // namespace masterdata
