#pragma once

// The requests of the department, announcement and note editors and of the
// announcement reader, built from typed values apart from the windows. An
// update sends only the changed columns; when nothing changed it sends nothing.

#include "core/RecordSave.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace office
{

struct InsertRequest {
    QString columns;
    QString values;
    QString condition; // the duplicate test
};
struct UpdateRequest {
    bool nothingChanged = false;
    QString setList;
    QString checkField; // the duplicate test, or "<key><0" when the name stayed
};

// The date-time form every request uses, whatever the locale shows.
QString DateTimeText(const QDateTime &when);

// ---- Departments

struct Department {
    QString name, namecode, controller, billmark, remark;
    bool stopped = false; // useflag 1
    bool operator==(const Department &) const = default;
};
Department DepartmentOf(const core::MemTable &row);
InsertRequest DepartmentInsert(const Department &d);
UpdateRequest DepartmentUpdate(const Department &typed, const Department &original);
core::SaveResult SaveDepartment(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                                const Department &typed, const Department &original, qint64 id);

// ---- Announcements

struct Announcement {
    QString title, content;
    QDateTime start, end; // invalid: not set
};
Announcement AnnouncementOf(const core::MemTable &row);
// Why the typed announcement cannot be saved; nothing when it can. The empty
// fields in the order of the boxes, then an end before the start.
std::optional<QString> AnnouncementProblem(const Announcement &a);
InsertRequest AnnouncementInsert(const Announcement &a, const QString &now, int operatorId);
UpdateRequest AnnouncementUpdate(const Announcement &typed, const Announcement &original, const QString &now,
                                 int operatorId);
core::SaveResult SaveAnnouncement(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                                  const Announcement &typed, const Announcement &original, qint64 id);
// The reader's statistics line.
QString AnnouncementStatistics(const core::MemTable &row);
// The reader's count of one opening (its reply is not looked at).
void CountAnnouncementRead(core::HttpClient &client, qint64 id);

// ---- Notes

struct Note {
    QString title, content;
    bool isPrivate = true; // flag 1: only its author reads it
};
Note NoteOf(const core::MemTable &row);
InsertRequest NoteInsert(const Note &n, const QString &now, int operatorId);
UpdateRequest NoteUpdate(const Note &typed, const Note &original, const QString &now, int operatorId);
core::SaveResult SaveNote(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode, const Note &typed,
                          const Note &original, qint64 id);
// The notebook's where text: the operator's own notes and the others' shared ones.
QString NoteCondition(int operatorId);

} // namespace office
