/*
 * Lets the user write or change one announcement with a title, a period and plain text, on top of
 * the load and save steps of RecordEditor. Loading fills the boxes from a record, and
 * typedRecord() reads them back for both the input check and the save job. The start and end times
 * use a small box that can be empty, which it represents internally by a fixed lowest date. An
 * event filter leads the Enter key from box to box.
 */
#include "office/AnnouncementEditor.h"

#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "office/NoteEditor.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace office
{

namespace
{
// Stands for "no time" inside the box, as QDateTimeEdit always holds some date. It must stay equal
// to the minimum, because the special text is shown only for the minimum value.
const QDateTime kEmpty(QDate(1900, 1, 1), QTime(0, 0));
}

OptionalDateTimeBox::OptionalDateTimeBox(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QDateTimeEdit(this);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m_edit->setMinimumDateTime(kEmpty);
    // A single space makes the box look blank. An empty text would switch the special display off
    // in Qt and show 1900-01-01 00:00:00.
    m_edit->setSpecialValueText(QStringLiteral(" "));
    m_edit->setDateTime(kEmpty);
    row->addWidget(m_edit, 1);
    auto *clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a box could
    // then press this one.
    clear->setAutoDefault(false);
    auto *now = new QPushButton(QStringLiteral("当前"), this);
    now->setObjectName(QStringLiteral("nowButton"));
    now->setAutoDefault(false);
    row->addWidget(clear);
    row->addWidget(now);
    connect(clear, &QPushButton::clicked, this, [this] { setValue({}); });
    connect(now, &QPushButton::clicked, this, [this] { setValue(QDateTime::currentDateTime()); });
}

QDateTime OptionalDateTimeBox::value() const
{
    // Turns the placeholder back into an invalid QDateTime. Midnight of 1900-01-01 can therefore
    // not be entered as a real time.
    return m_edit->dateTime() == kEmpty ? QDateTime() : m_edit->dateTime();
}

void OptionalDateTimeBox::setValue(const QDateTime &when)
{
    // Any invalid time empties the box, which is how the clear button works with its default
    // QDateTime.
    m_edit->setDateTime(when.isValid() ? when : kEmpty);
}

AnnouncementEditor::AnnouncementEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0101903"), QStringLiteral("0101904"))
{
    setObjectName(QStringLiteral("announcementEditor"));
    setWindowTitle(QStringLiteral("公告资料"));
    auto *grid = new QGridLayout(formArea());
    m_title = new QLineEdit(formArea());
    m_title->setObjectName(QStringLiteral("titleEdit"));
    m_title->setMaxLength(50);
    grid->addWidget(new QLabel(QStringLiteral("标题："), formArea()), 0, 0, Qt::AlignRight);
    grid->addWidget(m_title, 0, 1, 1, 3);
    m_start = new OptionalDateTimeBox(formArea());
    m_start->setObjectName(QStringLiteral("startBox"));
    m_end = new OptionalDateTimeBox(formArea());
    m_end->setObjectName(QStringLiteral("endBox"));
    grid->addWidget(new QLabel(QStringLiteral("起始时间："), formArea()), 1, 0, Qt::AlignRight);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("截止时间："), formArea()), 1, 2, Qt::AlignRight);
    grid->addWidget(m_end, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("内容："), formArea()), 2, 0, Qt::AlignRight | Qt::AlignTop);
    m_count = new QLabel(formArea());
    m_count->setObjectName(QStringLiteral("charCountLabel"));
    grid->addWidget(m_count, 3, 0);
    m_content = new QTextEdit(formArea());
    m_content->setObjectName(QStringLiteral("contentEdit"));
    // typedRecord() keeps plain text only, so formatting is refused on pasting instead of being
    // lost on saving.
    m_content->setAcceptRichText(false);
    // The content spans rows 2 and 3, which leaves room for the character count below its caption
    // in the first column.
    grid->addWidget(m_content, 2, 1, 2, 3);
    m_updateLog = new QLabel(formArea());
    m_updateLog->setObjectName(QStringLiteral("updateLogLabel"));
    m_updateLog->setAlignment(Qt::AlignRight);
    grid->addWidget(m_updateLog, 4, 1, 1, 3);
    connect(m_content, &QTextEdit::textChanged, this, [this] { ShowCharCount(m_count, m_content); });
    // textChanged has not fired yet, so the count is set once by hand.
    ShowCharCount(m_count, m_content);
    setNameBoxes(m_title, nullptr);
    // The filter goes on the inner date-time edits, since they receive the keys, not the boxes
    // around them. The content edit is left out so that it keeps Enter for itself.
    for (QWidget *w : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_start->edit()),
                       static_cast<QWidget *>(m_end->edit())})
        w->installEventFilter(this);
    resize(720, 460);
}

bool AnnouncementEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Title, start, end, then the content, where Enter is a new line.
            QWidget *next = watched == m_title            ? static_cast<QWidget *>(m_start->edit())
                            : watched == m_start->edit() ? static_cast<QWidget *>(m_end->edit())
                            : watched == m_end->edit()   ? static_cast<QWidget *>(m_content)
                                                         : nullptr;
            if (next) {
                next->setFocus();
                // Reports the key as handled, so that Enter moves the focus without also reaching
                // the dialog's default button.
                return true;
            }
        }
    }
    return RecordEditor::eventFilter(watched, event);
}

// The content stands before the two times here, unlike on the form. Start and end have the same
// type, so swapping them would compile without complaint.
Announcement AnnouncementEditor::typedRecord() const
{
    return {m_title->text(), m_content->toPlainText(), m_start->value(), m_end->value()};
}

coreui::RecordEditor::LoadJob AnnouncementEditor::prepareLoad(qint64 id) const
{
    return rowByKey(QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid"), id);
}

void AnnouncementEditor::showRecord(const core::MemTable &record)
{
    const Announcement a = AnnouncementOf(record);
    m_title->setText(a.title);
    if (a.start.isValid())
        m_start->setValue(a.start);
    if (a.end.isValid())
        m_end->setValue(a.end);
    m_content->setPlainText(a.content);
    // The log line belongs to a stored record. clearForNew() hides it, so it has to be shown again
    // here.
    m_updateLog->setText(core::UpdateLogText(record, QStringLiteral("by_updateop")));
    m_updateLog->show();
}

void AnnouncementEditor::clearForNew(const QString &)
{
    // The period stays for the next announcement.
    m_title->clear();
    m_content->clear();
    m_updateLog->hide();
}

// Returns true when AnnouncementProblem() finds nothing. Otherwise it shows the problem and moves
// the focus to the box concerned.
bool AnnouncementEditor::checkInput(core::SaveMode)
{
    const std::optional<QString> problem = AnnouncementProblem(typedRecord());
    if (!problem)
        return true;
    coreui::ShowInfo(*problem);
    const Announcement a = typedRecord();
    // The first empty box in form order gets the focus: with a title but neither time, that is the
    // start. If all four are filled, the focus goes to the end time.
    QWidget *box = a.title.isEmpty()    ? static_cast<QWidget *>(m_title)
                   : !a.start.isValid() ? static_cast<QWidget *>(m_start->edit())
                   : !a.end.isValid()   ? static_cast<QWidget *>(m_end->edit())
                   : a.content.isEmpty() ? static_cast<QWidget *>(m_content)
                                         : static_cast<QWidget *>(m_end->edit());
    box->setFocus();
    return false;
}

coreui::RecordEditor::SaveJob AnnouncementEditor::prepareSave(core::SaveMode mode)
{
    // The typed values, the loaded ones and the id are copied into the job now, so it does not
    // read the boxes when it runs and later typing cannot change what it saves.
    const Announcement typed = typedRecord();
    const Announcement original = AnnouncementOf(loadedRow());
    const qint64 id = state().recordId();
    return [=](core::HttpClient &client, core::MemTable &readBack) {
        return SaveAnnouncement(client, readBack, mode, typed, original, id);
    };
}

} // namespace office
