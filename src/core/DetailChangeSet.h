#pragma once

#include <QString>
#include <QStringList>

namespace core
{

class JsonBody;
class MemTable;

// The change-set encoder of master/detail saves: turns the change log of a
// detail table into the SQL-text pieces (column, value and assignment lists,
// key conditions) that a save request carries per detail table, under the
// keys "detailtbname"+i, "insertcnt"+i, "insertdata"+k, "editcnt"+i,
// "editdata"+k, "delcnt"+i and "deldata"+k.
//
// One object serves one request: the running numbers k count across the
// detail tables of that request only, so two windows saving at once never mix
// their lines. ResetDeltaCounters() after the request (whether it succeeded or
// failed) starts the numbering at 0 again for the next one.
class DetailChangeSet
{
  public:
    // Clears the lists and counts, posts the row still being edited, then
    // appends the texts of every changed row in table order (five per
    // inserted row, four per modified row, one per deleted row). Returns
    // false when the key column is missing or the pending row could not be
    // posted; the lists then hold what could be encoded.
    bool CollectDeltaLists(MemTable &table, const QString &keyColumn);
    // Runs CollectDeltaLists and adds the keys of detail table `detailNo` to
    // the body, advancing the running numbers. Same result as CollectDeltaLists.
    bool AddDeltaToJson(MemTable &table, JsonBody &body, int detailNo, const QString &serverTable,
                        const QString &keyColumn);
    // Running numbers back to 0, lists cleared.
    void ResetDeltaCounters();

    const QStringList &InsertList() const { return m_insertList; }
    const QStringList &UpdateList() const { return m_updateList; }
    const QStringList &DeleteList() const { return m_deleteList; }
    int InsertCount() const { return m_insertCount; }
    int UpdateCount() const { return m_updateCount; }
    int DeleteCount() const { return m_deleteCount; }
    int InsertDataNo() const { return m_insertDataNo; }
    int EditDataNo() const { return m_editDataNo; }
    int DelDataNo() const { return m_delDataNo; }

  private:
    QStringList m_insertList;
    QStringList m_updateList;
    QStringList m_deleteList;
    int m_insertCount = 0;
    int m_updateCount = 0;
    int m_deleteCount = 0;
    int m_insertDataNo = 0;
    int m_editDataNo = 0;
    int m_delDataNo = 0;
};

// The message of the first shown row whose value in `column` is null or an
// empty text: label + "：第(" + position from 1 + ")行为空，请删除！"; empty when
// every row has a value or the table has no such column.
QString FindEmptyDetailRow(const QString &label, const MemTable &table, const QString &column);
// The text without its last character (the colon of a field label).
QString DropLastChar(const QString &text);

} // namespace core
