/*
 * Fills a form with one note and turns what is typed there into a save. showRecord and clearForNew
 * put a loaded or a blank note into the boxes, and checkInput refuses an empty title or content.
 * prepareSave then packs the typed note, the loaded one and the id into a job for SaveNote, which
 * builds the request. The character count hangs on the content box's change signal, so filling the
 * box from code updates it as well as typing.
 */
#include "office/NoteEditor.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace office
{

// Counts UTF-16 units of the plain text: a line break is one, so "ab", a break and "c" give 4,
// while a character outside the basic plane, such as most emoji, counts as 2.
void ShowCharCount(QLabel *label, const QTextEdit *content)
{
    label->setText(core::TransText(QStringLiteral("字符数：")) + QString::number(content->toPlainText().size()));
}

NoteEditor::NoteEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0101803"), QStringLiteral("0101804"))
{
    setObjectName(QStringLiteral("noteEditor"));
    setWindowTitle(QStringLiteral("记事本资料"));
    auto *grid = new QGridLayout(formArea());
    m_title = new QLineEdit(formArea());
    m_title->setObjectName(QStringLiteral("titleEdit"));
    m_title->setMaxLength(50);
    grid->addWidget(new QLabel(QStringLiteral("标题："), formArea()), 0, 0, Qt::AlignRight);
    grid->addWidget(m_title, 0, 1);
    m_private = new QCheckBox(QStringLiteral("私有"), formArea());
    m_private->setObjectName(QStringLiteral("privateBox"));
    grid->addWidget(m_private, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("内容："), formArea()), 1, 0, Qt::AlignRight | Qt::AlignTop);
    m_content = new QTextEdit(formArea());
    m_content->setObjectName(QStringLiteral("contentEdit"));
    // Pasted formatting is dropped on entry, since typedRecord keeps plain text alone.
    m_content->setAcceptRichText(false);
    grid->addWidget(m_content, 1, 1, 1, 2);
    m_count = new QLabel(formArea());
    m_count->setObjectName(QStringLiteral("charCountLabel"));
    grid->addWidget(m_count, 2, 1);
    m_updateLog = new QLabel(formArea());
    m_updateLog->setObjectName(QStringLiteral("updateLogLabel"));
    m_updateLog->setAlignment(Qt::AlignRight);
    grid->addWidget(m_updateLog, 2, 2);
    connect(m_content, &QTextEdit::textChanged, this, [this] { ShowCharCount(m_count, m_content); });
    // The connection reacts to later changes only, so the label gets its first count, 0, here.
    ShowCharCount(m_count, m_content);
    setNameBoxes(m_title, nullptr);
    // Enter in the title goes on to the content, where Enter is a new line.
    connect(m_title, &QLineEdit::returnPressed, m_content, qOverload<>(&QWidget::setFocus));
    resize(620, 420);
}

Note NoteEditor::typedRecord() const
{
    return {m_title->text(), m_content->toPlainText(), m_private->isChecked()};
}

coreui::RecordEditor::LoadJob NoteEditor::prepareLoad(qint64 id) const
{
    return rowByKey(QStringLiteral("v_oa_note"), QStringLiteral("noteid"), id);
}

void NoteEditor::showRecord(const core::MemTable &record)
{
    const Note n = NoteOf(record);
    m_title->setText(n.title);
    m_content->setPlainText(n.content);
    m_private->setChecked(n.isPrivate);
    m_updateLog->setText(core::UpdateLogText(record, QStringLiteral("by_updateop")));
    // clearForNew hides this label, so a record shown after a new one has to bring it back.
    m_updateLog->show();
}

void NoteEditor::clearForNew(const QString &)
{
    m_title->clear();
    m_content->clear();
    // A new note starts private, as Note::isPrivate does; sharing it takes a deliberate click.
    m_private->setChecked(true);
    m_updateLog->hide();
}

// Stops at the first empty box and puts the focus there, so one message appears at a time. The
// mode is not looked at: adding and modifying follow the same rule.
bool NoteEditor::checkInput(core::SaveMode)
{
    if (m_title->text().isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("标题不能为空，请重新输入！")));
        m_title->setFocus();
        return false;
    }
    if (m_content->toPlainText().isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("内容不能为空，请重新输入！")));
        m_content->setFocus();
        return false;
    }
    return true;
}

// The boxes are read here and the values copied into the job, so running it touches no widget. For
// an insert, the original and the id have no effect on what is sent.
coreui::RecordEditor::SaveJob NoteEditor::prepareSave(core::SaveMode mode)
{
    const Note typed = typedRecord();
    const Note original = NoteOf(loadedRow());
    const qint64 id = state().recordId();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveNote(client, readBack, mode, typed, original, id);
    };
}

} // namespace office
