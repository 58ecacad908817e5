#pragma once

#include "coreui/PagedDirectory.h"

#include <memory>

class QDialog;

namespace masterdata
{

class CategorizedRecordEditor;

// The rights and the table of a directory's records.
struct DirectoryRecords {
    QString table;       // "aa_company"
    QString addRight;    // "0100603"
    QString modifyRight; // "0100604"
    QString deleteRight; // "0100605"
};

// One kind of categorised record: its list view, key, category tree, table
// and rights all follow the record's name ("company", "goods") and its
// module's rights code ("01006", "01009").
struct CategorizedKind {
    QString caption; // "客户目录"
    QString record;  // "company"
    QString module;  // "01006"
    QList<core::SearchMode> searchModes;
};
coreui::DirectorySettings CategorizedSettings(const CategorizedKind &kind);
DirectoryRecords CategorizedRecords(const CategorizedKind &kind);

// The paged directory of customers or products: add and change through the
// record's editor (a new record starts in the selected category; the saved
// row goes back into the list, or the page is read again), delete over the
// checked rows after the question, each command after its right.
class CategorizedDirectory : public coreui::PagedDirectory
{
    Q_OBJECT
  Q_SIGNALS:
    // The editor is about to open (tests fill it in).
    void editorOpening(QDialog *editor);

  protected:
    CategorizedDirectory(const coreui::DirectorySettings &settings, const DirectoryRecords &records,
                         QWidget *parent);

    virtual std::unique_ptr<CategorizedRecordEditor> createEditor() = 0;

    // The right, or the missing-right notice and false.
    bool allowed(const QString &right, const QString &action);
    // The grid's current row made the table's; false when there is none.
    bool selectCurrentRow();
    // Picks a node of the category tree `table`; false when none was confirmed.
    // The root "全部" gives 0 and an empty name: the category taken away.
    bool chooseCategory(const QString &table, qint64 &id, QString &name);

    void addRecord() override;
    void modifyRecord() override;
    void deleteRecords() override;

  private:
    void runEditor(bool existing);

    QString m_moduleCaption;
    DirectoryRecords m_records;
};

} // namespace masterdata
