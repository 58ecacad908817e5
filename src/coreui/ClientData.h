#pragma once

#include "core/MemTable.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>

class QWidget;

namespace coreui
{

class ConfiguredGrid;

// The shared client data: made once at start-up, before the connection
// dialog, and kept until the program ends. It sets the update values of the
// session, checks and opens the local print-configuration database, holds the
// print tables of the bill printing and the image lists of the grids, and runs
// the export of receipts as picture or document files.
class ClientData : public QObject
{
    Q_OBJECT
  public:
    // The construction steps. A print-configuration database that cannot be
    // opened raises std::runtime_error with the reason (start-up reports it).
    explicit ClientData(QObject *owner = nullptr);
    ~ClientData() override;

    // The one instance (null before it is made).
    static ClientData *instance();

    // The local databases are files in the program folder, opened per thread
    // (see LocalDatabase.h); this checks that the print database opens on the
    // UI thread. False with the reason when it does not.
    bool ConnectPrintDatabase(QString *error = nullptr);
    void DefineLocalConnections();
    // No report functions are registered here: the report engine adds the
    // three user functions itself, calling the functions above.

    // The five print data sets of the bill printing.
    core::MemTable &printTable(int n) { return m_print.at(n - 1); }

    // Image lists of 24 x 24 images for the image columns of grids.
    enum class ImageList { PrintStatus, BillStatus, BillSource };
    QList<QIcon> images(ImageList list) const;

    // --- the print-image export; the bill query sets these before each export
    QPointer<ConfiguredGrid> ExportSourceGrid; // its selected rows are exported
    core::MemTable *ExportSourceTable = nullptr;
    QString ExportKeyColumn = QStringLiteral("saleid");
    int ExportPageNo = 1;

    // Exports the selected bills of ExportSourceGrid as files into the
    // session's ExportFolder, in the session's ExportFormatIndex, through the
    // bill printing's factory; the main window is disabled meanwhile. Does
    // nothing while no bill printing is registered.
    //
    // What the factory factory::BillPrint is asked, by "action":
    //  - "prepare" (worker thread): billId, keyColumn, countFlag 1, styleRecId;
    //    loads the template and the bill's print data into printTable(1..5)
    //    without printing; a failure is raised or returned as false.
    //  - "prepareSelected" (worker thread, printfixed): billIds (last selected
    //    first), keyColumn, styleRecId; prepares one combined report.
    //  - "export" (UI thread): fileName, formatIndex, combined, billIds; writes
    //    the prepared report to the file and gives the export filters their
    //    interactive settings back; returns true when written, and then the
    //    rows of billIds in ExportSourceTable get printqty + 1.
    // Besides these, the bill printing answers (UI thread, returning at once):
    //  - "print": styleRecId, billId, design (bool), condition, alwaysPreview,
    //    and for the print count countFlag 1, keyColumn, listTable
    //    (core::MemTable * as void *) and listOwner (QObject *, guards the table);
    //  - "printSelected": billIds (last selected first), styleRecId, keyColumn,
    //    listTable, listOwner: the merged print.
    void ExportPrintImages(QWidget *mainWindow);

    // The base name of one export file: with printfixed the date and time
    // "yyyyMMddhhmmss", otherwise "单据编号", "收款日期" and "客户名称" of the
    // first print table's current row joined by "_".
    static QString ExportBaseName(bool printfixed, const QDateTime &now, const core::MemTable &header);
    // The file: folder + page + "_" + position + "_" + base name + the
    // format's extension; empty for a format outside 0..7. The name is made
    // safe for the file system and always stays inside the folder.
    static QString ExportFilePath(const QString &folder, int pageNo, int position, const QString &baseName,
                                  int formatIndex);
    // ".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx"; empty otherwise.
    static QString ExportExtension(int formatIndex);
    // The path itself when no file has it yet, else the first free
    // "name (2).ext", "name (3).ext", ...: an export never replaces a file.
    static QString FreeFilePath(const QString &path);

  private:
    bool exportReportFile(int position, const QString &baseName, const QVariantList &billIds);

    std::array<core::MemTable, 5> m_print;
};

// A text made safe as part of a file name: path separators, the characters
// Windows forbids and control characters become "_", and a name of only dots
// cannot step out of its folder.
QString SafeFileNamePart(const QString &text);

} // namespace coreui
