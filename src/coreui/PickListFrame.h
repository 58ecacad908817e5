#pragma once

#include "core/MemTable.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace coreui
{

class ActivityIndicator;
class ConfiguredGrid;
class PickBox;
class PopupPanel;

// What the two pick-list frames share: the search box, the list, the buttons,
// the members set by each preparation, the search, the read, the keys, the
// close and the busy indicator. The read runs in a worker; when reads started
// by fast typing overlap, the list shows the result of the last one started.
class PickListFrame : public QWidget
{
    Q_OBJECT
  public:
    // Target kinds: 0 a pick box; any other value a field of the current row
    // of a data set shown in a grid.
    enum { BoxTarget = 0, GridTarget = 1 };

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *clearButton() const { return m_clearButton; }
    QToolButton *addButton() const { return m_addButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    ConfiguredGrid *list() const { return m_list; }
    ActivityIndicator *busyIndicator() const { return m_busyIndicator; }
    // The listed rows.
    core::MemTable &rows() { return m_rows; }
    const core::MemTable &rows() const { return m_rows; }

    // Members of one preparation.
    int TargetKind = BoxTarget;
    QPointer<PickBox> PopupEdit;
    core::MemTable *TargetDataSet = nullptr;
    QPointer<ConfiguredGrid> TargetGrid;
    QString TargetField;
    QPointer<PopupPanel> Panel;
    QString TableName;
    QString KeyField;
    QString FieldList;
    QString ExtraWhere;
    QString WhereText;
    QString PickedText;
    int PickedId = 0;
    QString EditorTable;
    bool PickBusy = false;

    // Search: every change of the search box.
    void search();
    // "清空数据" and "退出".
    virtual void clearPick() = 0;
    void closeList();
    // "新增": the table's editor through the registry of factories. The
    // editor's factory returns the saved records (a map of field values, or a
    // list of them); each is appended to the list at once, without a new read,
    // and the last one is picked.
    virtual void addRecord() = 0;
    // Enter in the search box or the list, a double click on a row.
    virtual void PickCurrentRow() = 0;

    // The grid cell editor that dropped the panel down (grid targets): closed
    // without writing before the pick writes the row.
    void setCellEditor(QWidget *editor) { m_cellEditor = editor; }

    // Reads still running.
    int loadsRunning() const { return m_loadsRunning; }
    // The list row the operator is on (-1 for none).
    int currentListRow() const;

  Q_SIGNALS:
    // A read has ended and its rows are listed.
    void rowsLoaded();

  protected:
    explicit PickListFrame(QWidget *parent);

    // The search condition for the escaped search text (" 1=1" for empty).
    virtual QString searchCondition(const QString &escapedText) const = 0;
    // What the read appends to WhereText.
    virtual QString loadConditionSuffix() const = 0;
    // The factory of the add button for EditorTable ("" when none).
    virtual QString addFactory() const = 0;

  public:
    // Enables the add button while an editor for EditorTable is registered.
    void updateAddButton();
    // Shared steps of the preparations.
    void beginPreparation(int targetKind, core::MemTable *targetDataSet, ConfiguredGrid *targetGrid,
                          const QString &targetField, PopupPanel *popupPanel, PickBox *popupEdit,
                          const QString &table, const QString &keyField, const QString &fieldList,
                          const QString &extraWhere);
    // PickLoadWorker: the read of WhereText (with the suffix appended) in a worker.
    void startLoad();

  protected:
    // Writes the picked text and id into the box and closes the drop-down.
    void writeBox();
    // The current row of the target data set, put into editing (appended
    // when the data set is empty); false when there is no data set.
    bool editTargetRow();
    // Gives the grid the focus and moves its editor to the column after
    // TargetField, or to the next row after the last column.
    void moveGridEditor();
    void closeCellEditor();
    // Appends records an editor saved and picks the last one.
    void appendSavedRecords(const QVariant &records);
    QString searchText() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *m_searchEdit;
    QToolButton *m_searchButton;
    QToolButton *m_clearButton;
    QToolButton *m_addButton;
    QToolButton *m_closeButton;
    ConfiguredGrid *m_list;
    ActivityIndicator *m_busyIndicator;
    core::MemTable m_rows;

  private:
    void setPickBusy(bool on);

    int m_generation = 0;
    int m_loadsRunning = 0;
    QPointer<QWidget> m_cellEditor;
};

// The search row of a pick list: the search box, the search button (hidden:
// every change of the box searches) and "清空数据".
struct PickSearchRow {
    QLineEdit *edit = nullptr;
    QToolButton *search = nullptr;
    QToolButton *clear = nullptr;
};
PickSearchRow MakePickSearchRow(QWidget *parent);

} // namespace coreui
