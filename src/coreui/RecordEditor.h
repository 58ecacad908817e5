#pragma once

#include "core/MemTable.h"
#include "core/RecordSave.h"
#include "coreui/FirstShowDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace core
{
class HttpClient;
}

namespace coreui
{

// The modal record editor that every editor of the master data, the staff and
// the office windows is built on. It owns what they share:
// - the three buttons "保存新增(&S)", "保存退出(&A)", "取消退出(&C)", the first
//   enabled by the module's add right, the second by its modify right, in both
//   modes; Esc and the third close without saving;
// - the Enter chain through the boxes, ending on the first enabled button;
// - the mnemonic code filled from the name when the name or the code box is
//   left with the code empty (names upper-cased first where the account set
//   asks for it);
// - the record read in a worker under the wait window when the dialog opens;
// - the save in a worker under the wait window, its typed result, and what
//   follows it (core::EditorState): the saved row read back into the opener's
//   list, or that list read again when the read-back failed; the next new
//   record after "保存新增" (in new mode, whatever the editor was opened on);
//   the refusal shown and the boxes kept.
//
// A concrete editor puts its boxes into formArea() and implements the hooks.
// The typed values are taken on the UI thread (prepareSave); only the job's
// requests run in the worker.
class RecordEditor : public FirstShowDialog
{
    Q_OBJECT
  public:
    ~RecordEditor() override;

    // Set by the opener before showing.
    void setTarget(core::RecordTarget *target) { m_target = target; }
    void setExisting(bool existing);
    void setInitialName(const QString &name) { m_initialName = name; }

    const core::EditorState &state() const { return m_state; }
    // The record as read on opening or read back after the last save.
    const core::MemTable &loadedRow() const { return m_loaded; }
    // The record read on opening is in the boxes (recordShown was sent).
    bool isReady() const { return m_ready; }
    // Saves that ended in Saved since the dialog opened.
    int savedCount() const { return m_savedCount; }

    QPushButton *saveNewButton() const { return m_saveNew; }
    QPushButton *saveCloseButton() const { return m_saveClose; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The two save buttons (their rights are checked by their enabling).
    void saveAndNew();
    void saveAndClose();

  Q_SIGNALS:
    // The record read on opening has been shown (or the boxes reset).
    void recordShown();
    // A save has ended: its core::SaveResult::Kind.
    void saveFinished(int kind);

  protected:
    RecordEditor(QWidget *parent, const QString &addRight, const QString &modifyRight);

    // The area left of the buttons where the editor puts its boxes.
    QWidget *formArea() const { return m_form; }
    // The column of buttons (an editor may add its own below the three).
    QBoxLayout *buttonColumn() const { return m_buttons; }

    // The name box (focused on opening and after a save) and the code box it fills.
    void setNameBoxes(QLineEdit *name, QLineEdit *code, bool upperCaseNames = false);
    QLineEdit *nameBox() const { return m_name; }
    // Enter moves along these widgets; the last moves to the first enabled button.
    void setEnterChain(const QList<QWidget *> &chain);
    // The mandatory boxes of a save: the name always, the code when an
    // existing record is saved. A blank box shows its label's caption without
    // the colon + "不能为空，请重新输入！" and takes the focus; false then.
    bool checkNameAndCode(core::SaveMode mode, QLineEdit *name, const QLabel *nameLabel, QLineEdit *code,
                          const QLabel *codeLabel);

    // The record's key column in the opener's list and on the server.
    virtual QString keyColumn() const = 0;
    // UI thread: the worker's job that reads the record with the given id
    // into its table (an id of 0 reads no row, only the columns).
    using LoadJob = std::function<void(core::HttpClient &client, core::MemTable &into)>;
    virtual LoadJob prepareLoad(qint64 id) const = 0;
    // The job that reads the row of `view` whose `key` is id.
    static LoadJob rowByKey(const QString &view, const QString &key, qint64 id);
    // UI thread: the boxes from the record read (existing record).
    virtual void showRecord(const core::MemTable &record) = 0;
    // UI thread: the boxes for a new record.
    virtual void clearForNew(const QString &initialName) = 0;
    // UI thread: the mandatory checks before a save; false after showing why.
    virtual bool checkInput(core::SaveMode mode) = 0;
    // UI thread: takes the typed values and returns the request job for the
    // worker, which reads the saved row back into `readBack`.
    using SaveJob = std::function<core::SaveResult(core::HttpClient &client, core::MemTable &readBack)>;
    virtual SaveJob prepareSave(core::SaveMode mode) = 0;

    void firstShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void startLoad();
    void runSave(core::SaveButton button);
    void focusName();
    void fillCode();

    QWidget *m_form;
    QBoxLayout *m_buttons;
    QPushButton *m_saveNew;
    QPushButton *m_saveClose;
    QPushButton *m_cancel;
    QPointer<QLineEdit> m_name;
    QPointer<QLineEdit> m_code;
    bool m_upperCaseNames = false;
    QList<QPointer<QWidget>> m_chain;

    core::RecordTarget *m_target = nullptr;
    core::EditorState m_state;
    QString m_initialName;
    core::MemTable m_loaded;
    bool m_ready = false;
    int m_savedCount = 0;
};

// A pick list's add button: the editor runs modally on a new record named
// args "initialName"; returns the rows it saved (a QVariantList of maps).
QVariant ExecNewRecord(RecordEditor &editor, const QVariantMap &args);

} // namespace coreui
