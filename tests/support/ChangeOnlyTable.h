#pragma once

// A table of one-field changes to a record whose every column is filled, and
// the one check every row goes through: the editor is opened on the record,
// the row's field is changed, the record saved, and the change-only update
// the save sent (seen by a recording relay in front of the server) carries
// that field's piece and no other, apart from the pieces every update
// carries (update time, operator). An unchanged field sent again, or a
// change sent under another column, fails its row. Header-only: test
// programs that link the record editors include it.

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/RecordSave.h"
#include "core/ServerRequest.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/RecordEditor.h"
#include "support/RecordingHttpServer.h"
#include "support/SignalWait.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace testsupport {

// The session's requests go through a recording relay to the server it
// pointed at before.
class SessionRelay
{
  public:
    SessionRelay()
    {
        const QUrl target(core::Session().BaseUrl);
        RelayTo(m_relay, target.port());
        QUrl base = target;
        base.setPort(m_relay.port());
        core::Session().BaseUrl = base.toString();
    }
    RecordingHttpServer &relay() { return m_relay; }

  private:
    RecordingHttpServer m_relay;
};

// Sets the listed columns ("name='x'", "useflag=0") of one row of a table at once.
inline void FillRow(const QString &table, const QString &key, const QStringList &assignments, const QString &view,
                    const QString &keyColumn)
{
    core::HttpClient client;
    core::MemTable unused;
    ASSERT_EQ(core::PostUpdate(0, unused, client, table, assignments.join(QLatin1Char(',')), key,
                               keyColumn + QStringLiteral("<0"), key, view, keyColumn),
              QString());
}

// The list an editor is opened from: the record's row of a view, current.
class OpenerRow
{
  public:
    OpenerRow(const QString &view, const QString &key, const QString &keyColumn)
    {
        core::HttpClient client;
        core::PostGetPackData(m_table, client, 0, view, QStringLiteral("*"), keyColumn + QStringLiteral(" asc"), 1, key);
        m_table.first();
    }
    core::RecordTarget *target() { return &m_target; }

  private:
    core::MemTable m_table;
    core::TableTarget m_target{&m_table};
};

// A new editor opened on the row, shown, its record in the boxes.
template <typename Editor> void OpenOn(std::unique_ptr<Editor> &editor, OpenerRow &row)
{
    editor = std::make_unique<Editor>();
    editor->setTarget(row.target());
    editor->setExisting(true);
    QSignalSpy shown(editor.get(), &coreui::RecordEditor::recordShown);
    editor->show();
    ASSERT_TRUE(WaitFor(shown));
}

// Saves with "保存退出" (questions answered Yes), expects a save that sent
// something, and closes the editor.
template <typename Editor> void SaveAndClose(std::unique_ptr<Editor> &editor)
{
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    QSignalSpy finished(editor.get(), &coreui::RecordEditor::saveFinished);
    editor->saveCloseButton()->click();
    ASSERT_TRUE(WaitFor(finished));
    EXPECT_EQ(finished.first().first().toInt(), int(core::SaveResult::Saved)) << answers.texts().join(u'|').toStdString();
    editor.reset();
}

struct FieldChange {
    std::function<void()> change; // types the new value into the open editor
    QString piece;                // the piece the update carries ("phone='PHONE2'"), also the trace
};

// The pieces of a set text ("a='x,y',b=2"): split at the commas outside quotes.
inline QStringList SetPieces(const QString &setText)
{
    QStringList pieces;
    QString piece;
    bool quoted = false;
    for (const QChar ch : setText) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char(',') && !quoted) {
            pieces << piece;
            piece.clear();
        } else {
            piece += ch;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

// For each row: open() shows the editor on the filled record, the row's
// change is made, save() saves and waits for the end. The update sent with
// `method` has in its "fldcontent" the row's piece alone, once the pieces of
// the `always` columns are left out.
inline void ExpectEachChangeSentAlone(const QList<FieldChange> &table, RecordingHttpServer &relay,
                                      const std::string &method, const std::function<void()> &open,
                                      const std::function<void()> &save, const QStringList &always)
{
    for (const FieldChange &row : table) {
        SCOPED_TRACE(row.piece.toStdString());
        open();
        relay.clearRequests();
        row.change();
        save();
        coreui::WaitForWorkers(30000);
        QStringList sent;
        int updates = 0;
        for (const RecordedRequest &request : relay.requests()) {
            if (request.Path.find(method) == std::string::npos)
                continue;
            ++updates;
            const nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, false);
            const QString content = body.is_object() ? QString::fromStdString(body.value("fldcontent", std::string()))
                                                     : QString();
            for (const QString &piece : SetPieces(content))
                if (!always.contains(piece.section(QLatin1Char('='), 0, 0)))
                    sent << piece;
        }
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(sent, QStringList{row.piece});
    }
}

// The table run on an editor of kind Editor opened each time on the record
// `key` of `view` and saved with "保存退出"; `opened` waits for what the
// editor reads besides its record.
template <typename Editor>
void ExpectEachEditorChangeSentAlone(const QList<FieldChange> &table, SessionRelay &relayed,
                                     const std::string &method, std::unique_ptr<Editor> &editor, const QString &view,
                                     const QString &key, const QString &keyColumn, const QStringList &always,
                                     const std::function<void()> &opened = {})
{
    std::unique_ptr<OpenerRow> row;
    ExpectEachChangeSentAlone(
        table, relayed.relay(), method,
        [&] {
            row = std::make_unique<OpenerRow>(view, key, keyColumn);
            OpenOn(editor, *row);
            if (opened)
                opened();
        },
        [&] { SaveAndClose(editor); }, always);
}

} // namespace testsupport
