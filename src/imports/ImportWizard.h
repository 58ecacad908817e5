#pragma once

#include "imports/ImportEngine.h"
#include "imports/ImportMapping.h"

#include "core/WorkbookReader.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace imports {

// Reads one worksheet of an open workbook; the wizard calls it on its worker.
using WorksheetRead = std::function<bool(core::WorkbookReader &workbook, const QString &sheetName,
                                         core::WorksheetData *out, QString *error)>;

// While it lives, the wizard reads worksheets through `read` instead of the
// workbook's own reader (tests: a read that waits or fails). Made and ended on
// the UI thread.
class ScopedWorksheetRead
{
public:
    explicit ScopedWorksheetRead(WorksheetRead read);
    ~ScopedWorksheetRead();
    ScopedWorksheetRead(const ScopedWorksheetRead &) = delete;
    ScopedWorksheetRead &operator=(const ScopedWorksheetRead &) = delete;

private:
    WorksheetRead m_previous;
};

// Opens a workbook; the wizard calls it on its worker.
using WorkbookOpenFunction = std::function<std::unique_ptr<core::WorkbookReader>(const QString &path, QString *error)>;

// While it lives, the wizard opens workbooks through `open` instead of the
// workbook reader (tests: an opening that waits or fails). Made and ended on
// the UI thread.
class ScopedWorkbookOpen
{
public:
    explicit ScopedWorkbookOpen(WorkbookOpenFunction open);
    ~ScopedWorkbookOpen();
    ScopedWorkbookOpen(const ScopedWorkbookOpen &) = delete;
    ScopedWorkbookOpen &operator=(const ScopedWorkbookOpen &) = delete;

private:
    WorkbookOpenFunction m_previous;
};

// "导入数据": imports products, customers or receipts from one worksheet of a
// workbook in three steps on one modal window: the kind, the file and the
// worksheet; the mapping of the system's fields to the worksheet's columns;
// the run, with the rows imported and the rows that failed.
class ImportWizard : public QDialog
{
    Q_OBJECT
public:
    enum Page { ChoosingPage = 0, MappingPage = 1, ResultPage = 2 };

    // kind: what the opener imports (0 products, 2 customers, 3 receipts); the
    // kind box offers the kinds of that opener.
    explicit ImportWizard(int kind, QWidget *parent = nullptr);
    ~ImportWizard() override;

    int importKind() const { return m_kind; }
    int currentPage() const;
    // The mapping as the grid shows it now.
    Mapping mapping() const;
    ImportEngine *engine() const { return m_engine; }
    // True while a worker opens the chosen workbook (from choosing it until
    // its worksheets are listed) or reads the chosen worksheet (from
    // "下一步" on page 1 until its rows are here).
    bool isReadingWorkbook() const { return m_reading; }

    // The window caption of a kind.
    static QString CaptionOfKind(int kind);
    // The captions over the result lists: what a run of the kind imports
    // (产品, 客户, 单据).
    static QString SuccessListCaption(int kind);
    static QString FailureListCaption(int kind);
    // The kinds the kind box offers to an opener.
    static QList<int> KindsOfOpener(int openerKind);

public Q_SLOTS:
    void chooseWorkbook();
    void openTemplate();
    void goNext();
    void goBack();
    void exportSuccesses();
    void exportFailures();

    // Closing (退出, Esc, the close button) waits for a run to end; while the
    // worksheet is read it closes, and the rows are dropped when they come.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildChoosingPage();
    QWidget *buildMappingPage();
    QWidget *buildResultPage();
    void selectKind(int index);
    void openWorkbook(const QString &path);
    struct WorkbookOpen;
    void takeWorkbook(int ticket, WorkbookOpen &opened);
    struct SheetRead;
    void readChosenSheet();
    void takeSheet(int ticket, const QString &sheetKey, SheetRead &read);
    void fillMappingGrid(const Mapping &mapping);
    void startRun();
    void showPage(Page page);
    void runStarted(int rowCount);
    void resultAdded(const ImportResult &result);
    void rowDone(int rowsDone);
    void runFinished();
    void exportList(const QList<ImportResult> &entries, const QString &fileName);

    int m_kind = ProductsKind;
    // Shared with a worker reading one of its sheets, which may outlive the window.
    std::shared_ptr<core::WorkbookReader> m_workbook;
    core::WorksheetData m_sheet;
    QString m_sheetKey;             // file and worksheet the mapping was built from
    QSet<QString> m_importedSheets; // the file and worksheet keys runs have gone over
    bool m_reading = false;         // a worker opens the workbook or reads the chosen worksheet
    int m_readTicket = 0;           // the worker whose result is wanted; moved on when the window closes
    ImportEngine *m_engine = nullptr;

    QStackedWidget *m_pages = nullptr;
    QComboBox *m_kindBox = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QComboBox *m_sheetBox = nullptr;
    QTableWidget *m_mappingGrid = nullptr;
    QListWidget *m_successList = nullptr;
    QListWidget *m_failureList = nullptr;
    QLabel *m_successCaption = nullptr;
    QLabel *m_failureCaption = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_exitButton = nullptr;
};

} // namespace imports
