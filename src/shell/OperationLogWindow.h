#pragma once

#include "coreui/FirstShowDialog.h"

class QPushButton;

namespace core {
class MemTable;
}
namespace coreui {
class ConfiguredGrid;
}

namespace shell {

// "操作日志": every logged operation on one record (a product, kind 1, or a
// receipt, kind 2), oldest first, exportable.
class OperationLogWindow : public coreui::FirstShowDialog
{
    Q_OBJECT
public:
    explicit OperationLogWindow(QWidget *owner = nullptr);
    ~OperationLogWindow() override;

    qint64 RecordId = 0;
    int RecordKind = 0;

    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable *rows() const { return m_rows; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *closeButton() const { return m_close; }

    // The where text of the read: "billid=<id> and logflag=<kind>".
    static QString RecordCondition(qint64 recordId, int recordKind);

Q_SIGNALS:
    void loadFinished();

protected:
    void firstShown() override;

private:
    void LoadRecordLog();

    coreui::ConfiguredGrid *m_grid;
    core::MemTable *m_rows;
    QPushButton *m_export;
    QPushButton *m_close;
};

} // namespace shell
