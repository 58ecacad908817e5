/*
 * Leads the operator from a chosen workbook through a field mapping to an import run, and shows
 * what the run gave. Opening the workbook and reading a sheet happen on a worker that fills a
 * shared result; takeWorkbook and takeSheet then move it into the window. m_reading blocks the
 * other steps meanwhile, and m_readTicket tells a wanted result from one that came after closing.
 * The mapping lives in the grid alone and is read back by mapping() when startRun hands it to the
 * engine, whose signals then drive the progress bar and the result lists.
 */
#include "imports/ImportWizard.h"

#include "imports/ImportTemplates.h"

#include "core/ClientSession.h"
#include "core/TransText.h"
#include "coreui/ClientEvents.h"
#include "coreui/DesktopOpen.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <new>
#include <stdexcept>
#include <utility>

namespace imports {

namespace {

QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// What the window shows and opens for each kind.
struct KindDescription
{
    int kind;
    const char16_t *entry;   // the kind box's entry
    const char16_t *caption; // the window caption
};

constexpr KindDescription kKinds[] = {
    {ProductsKind, u"产品资料1", u"导入产品资料"},
    {ProductsKind1, u"产品资料2", u"导入产品资料"},
    {CustomersKind, u"客户资料", u"导入客户资料"},
    {ReceiptsWithProductsKind, u"收据资料1", u"导入收据资料"},
    {ReceiptsWithItemsKind, u"收据资料2", u"导入收据资料"},
};

// Gives null for a kind outside the table, so callers need a fallback: KindEntryText gives an
// empty string and CaptionOfKind a general caption.
const KindDescription *DescriptionOf(int kind)
{
    for (const KindDescription &d : kKinds)
        if (d.kind == kind)
            return &d;
    return nullptr;
}

QString KindEntryText(int kind)
{
    const KindDescription *d = DescriptionOf(kind);
    return d ? QString::fromUtf16(d->entry) : QString();
}

QListWidget *ResultList(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setToolTip(QStringLiteral("单击右键操作更多......"));
    list->setAccessibleName(title);
    // With uniform sizes the view measures one item and not every one, which matters when a run
    // adds an entry for each of thousands of rows.
    list->setUniformItemSizes(true);
    return list;
}

// Holds the replacement set by ScopedWorksheetRead. An empty function means the workbook's own
// readSheet. It has no lock: readChosenSheet copies it on the UI thread before the worker starts,
// so the worker never touches the static itself.
WorksheetRead &WorksheetReadSeam()
{
    static WorksheetRead read;
    return read;
}

WorkbookOpenFunction &WorkbookOpenSeam()
{
    static WorkbookOpenFunction open;
    return open;
}

// Runs a worker's step on the workbook: whatever fails in it, running out of
// memory included, ends as "文件错误" with the reason.
template <typename Step>
bool RunReadStep(QString *error, Step step)
{
    // std::bad_alloc derives from std::exception, so its handler must stay first or the
    // out-of-memory text would never be used. A step that returns false without throwing keeps the
    // reason it wrote to *error itself; a thrown exception replaces it.
    try {
        return step();
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("文件错误：内存不足");
    } catch (const std::exception &e) {
        *error = QStringLiteral("文件错误：") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        *error = QStringLiteral("文件错误");
    }
    return false;
}

} // namespace

// What the worker's opening of the chosen workbook gave.
struct ImportWizard::WorkbookOpen
{
    // Null after a failed opening. takeWorkbook tests this pointer, not the error text, to tell
    // failure from success.
    std::unique_ptr<core::WorkbookReader> workbook;
    QStringList sheetNames;
    QString error;
};

// What the worker's read of the chosen worksheet gave.
struct ImportWizard::SheetRead
{
    // Starts false, so a result counts as a failure until the read step has returned true.
    bool ok = false;
    core::WorksheetData sheet;
    QString error;
};

// The exchange installs the new function and keeps the one it displaces, so scopes can nest: with
// A set and B set inside it, the end of B brings A back. They must end in the reverse order of
// their making, or an ended scope's function would be put back.
ScopedWorkbookOpen::ScopedWorkbookOpen(WorkbookOpenFunction open)
    : m_previous(std::exchange(WorkbookOpenSeam(), std::move(open)))
{
}

ScopedWorkbookOpen::~ScopedWorkbookOpen()
{
    WorkbookOpenSeam() = std::move(m_previous);
}

ScopedWorksheetRead::ScopedWorksheetRead(WorksheetRead read)
    : m_previous(std::exchange(WorksheetReadSeam(), std::move(read)))
{
}

ScopedWorksheetRead::~ScopedWorksheetRead()
{
    WorksheetReadSeam() = std::move(m_previous);
}

ImportWizard::ImportWizard(int kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("importWizard"));
    setWindowTitle(CaptionOfKind(kind));
    m_engine = new ImportEngine(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BoldLabel(QStringLiteral("    说明：通过Excel文件数据快速导入到系统中！"), this));
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("wizardPages"));
    // The pages are added in the order of the Page enum, because showPage and currentPage use its
    // values directly as stack indexes.
    m_pages->addWidget(buildChoosingPage());
    m_pages->addWidget(buildMappingPage());
    m_pages->addWidget(buildResultPage());
    layout->addWidget(m_pages, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setVisible(false);
    layout->addWidget(m_progress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_backButton = new QPushButton(QStringLiteral("上一步(&P)"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_nextButton = new QPushButton(QStringLiteral("下一步(&N)"), this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    for (QPushButton *b : {m_backButton, m_nextButton, m_exitButton}) {
        // In a dialog, push buttons are auto-default and Enter may click one. Turning that off
        // keeps Enter in a field from moving the wizard on or closing it through these three
        // buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(m_backButton, &QPushButton::clicked, this, &ImportWizard::goBack);
    connect(m_nextButton, &QPushButton::clicked, this, &ImportWizard::goNext);
    connect(m_exitButton, &QPushButton::clicked, this, &ImportWizard::reject);
    connect(m_engine, &ImportEngine::runStarted, this, &ImportWizard::runStarted);
    connect(m_engine, &ImportEngine::resultAdded, this, &ImportWizard::resultAdded);
    connect(m_engine, &ImportEngine::rowDone, this, &ImportWizard::rowDone);
    connect(m_engine, &ImportEngine::runFinished, this, &ImportWizard::runFinished);

    // The kinds of the opener, the opener's own one chosen.
    for (int k : KindsOfOpener(kind))
        m_kindBox->addItem(KindEntryText(k), k);
    // The box is filled and set before selectKind is connected. Otherwise the first addItem would
    // already select entry 0 and overwrite m_kind. For an opener of ReceiptsWithItemsKind,
    // findData gives 1; a kind not found gives -1, which qMax turns into 0.
    m_kindBox->setCurrentIndex(qMax(0, m_kindBox->findData(kind)));
    connect(m_kindBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ImportWizard::selectKind);

    showPage(ChoosingPage);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

ImportWizard::~ImportWizard() = default;

QWidget *ImportWizard::buildChoosingPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("choosingPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("请操作......"), page));
    layout->addWidget(new QLabel(QStringLiteral("1、请选择导入类别："), page));
    m_kindBox = new QComboBox(page);
    m_kindBox->setObjectName(QStringLiteral("kindBox"));
    layout->addWidget(m_kindBox);

    layout->addWidget(new QLabel(QStringLiteral("2、请选择文件："), page));
    auto *fileRow = new QHBoxLayout;
    m_pathEdit = new QLineEdit(page);
    m_pathEdit->setObjectName(QStringLiteral("pathEdit"));
    m_pathEdit->setReadOnly(true);
    auto *choose = new QPushButton(QStringLiteral("选择文件"), page);
    choose->setObjectName(QStringLiteral("chooseFileButton"));
    auto *templateLink = new QPushButton(QStringLiteral("查看导入模板"), page);
    templateLink->setObjectName(QStringLiteral("templateLink"));
    templateLink->setFlat(true);
    templateLink->setToolTip(QStringLiteral("查看导入模板"));
    templateLink->setCursor(Qt::PointingHandCursor);
    templateLink->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    fileRow->addWidget(m_pathEdit, 1);
    fileRow->addWidget(choose);
    fileRow->addWidget(templateLink);
    layout->addLayout(fileRow);

    layout->addWidget(new QLabel(QStringLiteral("3、请选择工作表："), page));
    m_sheetBox = new QComboBox(page);
    m_sheetBox->setObjectName(QStringLiteral("sheetBox"));
    layout->addWidget(m_sheetBox);
    auto *note = BoldLabel(QStringLiteral("提醒：可以导入Excel 97-2003工作簿(*.xls)和Excel工作簿(*.xlsx)；"
                                          "工作表的第一个非空行为列标题，其下每行为一条数据。"),
                           page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(choose, &QPushButton::clicked, this, &ImportWizard::chooseWorkbook);
    connect(templateLink, &QPushButton::clicked, this, &ImportWizard::openTemplate);
    return page;
}

QWidget *ImportWizard::buildMappingPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("mappingPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("请操作......"), page));
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("请选择系统和文件字段进行匹配："), page));
    auto *required = new QLabel(QStringLiteral("(带*号的为必选字段)"), page);
    required->setStyleSheet(QStringLiteral("color: red;"));
    title->addWidget(required);
    title->addStretch(1);
    layout->addLayout(title);
    m_mappingGrid = new QTableWidget(0, 2, page);
    m_mappingGrid->setObjectName(QStringLiteral("mappingGrid"));
    m_mappingGrid->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    m_mappingGrid->verticalHeader()->setVisible(false);
    m_mappingGrid->verticalHeader()->setDefaultSectionSize(20);
    m_mappingGrid->setColumnWidth(0, 160);
    m_mappingGrid->horizontalHeader()->setStretchLastSection(true);
    m_mappingGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mappingGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_mappingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid itself is watched as well as its combo boxes, so that Backspace and Delete work
    // whichever of them has the focus.
    m_mappingGrid->installEventFilter(this);
    layout->addWidget(m_mappingGrid, 1);
    return page;
}

QWidget *ImportWizard::buildResultPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("resultPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("请操作......"), page));
    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    m_successCaption = new QLabel(SuccessListCaption(m_kind), page);
    m_successCaption->setObjectName(QStringLiteral("successCaption"));
    left->addWidget(m_successCaption);
    m_successList = ResultList(QStringLiteral("成功信息"), QStringLiteral("successList"), page);
    left->addWidget(m_successList, 1);
    auto *right = new QVBoxLayout;
    m_failureCaption = new QLabel(FailureListCaption(m_kind), page);
    m_failureCaption->setObjectName(QStringLiteral("failureCaption"));
    right->addWidget(m_failureCaption);
    m_failureList = ResultList(QStringLiteral("错误信息"), QStringLiteral("failureList"), page);
    right->addWidget(m_failureList, 1);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);

    // Both lists share this one menu, so either export can be chosen from either list.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("resultMenu"));
    QAction *successes = menu->addAction(QStringLiteral("导出成功信息(Txt)"), this, &ImportWizard::exportSuccesses);
    successes->setObjectName(QStringLiteral("exportSuccessesAction"));
    menu->addSeparator();
    QAction *failures = menu->addAction(QStringLiteral("导出错误信息(Txt)"), this, &ImportWizard::exportFailures);
    failures->setObjectName(QStringLiteral("exportFailuresAction"));
    coreui::AttachContextMenu(m_successList, menu);
    coreui::AttachContextMenu(m_failureList, menu);
    return page;
}

namespace {

QString ImportedThings(int kind)
{
    switch (kind) {
    case ProductsKind:
    case ProductsKind1:
        return QStringLiteral("产品");
    case CustomersKind:
        return QStringLiteral("客户");
    // Every kind other than products and customers takes the word for receipts, unknown kinds
    // included.
    default:
        return QStringLiteral("单据");
    }
}

} // namespace

QString ImportWizard::SuccessListCaption(int kind)
{
    return QStringLiteral("以下成功导入的") + ImportedThings(kind) + QStringLiteral("：");
}

QString ImportWizard::FailureListCaption(int kind)
{
    return QStringLiteral("以下由于错误未成功导入的") + ImportedThings(kind) + QStringLiteral("：");
}

QString ImportWizard::CaptionOfKind(int kind)
{
    const KindDescription *d = DescriptionOf(kind);
    return d ? QString::fromUtf16(d->caption) : QStringLiteral("导入数据");
}

// Either kind of a pair gives the whole pair, so the opener's own kind is among the entries. An
// unknown kind gives no entries; the kind box then stays empty and m_kind keeps the value the
// constructor was given.
QList<int> ImportWizard::KindsOfOpener(int openerKind)
{
    switch (openerKind) {
    case ProductsKind:
    case ProductsKind1:
        return {ProductsKind, ProductsKind1};
    case CustomersKind:
        return {CustomersKind};
    case ReceiptsWithProductsKind:
    case ReceiptsWithItemsKind:
        return {ReceiptsWithProductsKind, ReceiptsWithItemsKind};
    default:
        return {};
    }
}

int ImportWizard::currentPage() const
{
    return m_pages->currentIndex();
}

// Index -1, which a combo box reports when it has no selection, is ignored. A change during a read
// is not taken over either, since takeSheet builds the mapping from m_kind when the rows arrive.
void ImportWizard::selectKind(int index)
{
    if (index >= 0 && !m_reading)
        m_kind = m_kindBox->itemData(index).toInt();
}

void ImportWizard::chooseWorkbook()
{
    if (m_reading)
        return;
    const QString path = coreui::AskOpenFileName(this, QString(), QStringLiteral("Excel文件(*.xls,*.xlsx) (*.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        coreui::ShowInfo(core::TransText(QStringLiteral("您要导入的文件不存在，请重新选择！")));
        m_pathEdit->setFocus();
        return;
    }
    // The path is shown before the opening is known to succeed. If it fails, the path stays but
    // m_workbook is null, and readChosenSheet stops there with a request for a worksheet.
    m_pathEdit->setText(path);
    openWorkbook(path);
}

void ImportWizard::openWorkbook(const QString &path)
{
    // The old workbook and its sheet names go first, so a failed opening cannot leave sheets of
    // the previous file to choose under the new path.
    m_workbook.reset();
    m_sheetBox->clear();
    // Opening reads the workbook's parts, its shared strings among them: a
    // worker does it behind the wait window, as it reads a worksheet.
    m_reading = true;
    // The number identifies this opening. It is captured by value below and compared with
    // m_readTicket when the result comes back.
    const int ticket = ++m_readTicket;
    // The worker and the callback each hold the result, so it stays valid even if the window is
    // destroyed while the worker still writes to it. The QPointer then reads as null and the
    // result is simply released.
    auto result = std::make_shared<WorkbookOpen>();
    QPointer<ImportWizard> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self, result, ticket](QWidget *) {
        if (self)
            self->takeWorkbook(ticket, *result);
    };
    WorkbookOpenFunction open = WorkbookOpenSeam();
    if (!open)
        open = [](const QString &file, QString *error) { return core::WorkbookReader::open(file, error); };
    coreui::RunWindowWorker(this, options, [path, open, result](coreui::WorkerContext &) {
        RunReadStep(&result->error, [&] {
            std::unique_ptr<core::WorkbookReader> reader = open(path, &result->error);
            if (!reader)
                return false;
            // The names are taken before the reader is moved into the result, since reader is null
            // after the move. The workbook is set last, so an exception while listing the sheets
            // leaves it null and counts as a failed opening.
            result->sheetNames = reader->sheetNames();
            result->workbook = std::move(reader);
            return true;
        });
    });
}

void ImportWizard::takeWorkbook(int ticket, WorkbookOpen &opened)
{
    // The flag falls before the ticket is checked. A result that is dropped still ends the
    // reading, and the wizard object would otherwise refuse every further step.
    m_reading = false;
    if (ticket != m_readTicket)
        return; // the wizard was closed meanwhile
    if (!opened.workbook) {
        // A reader may fail without giving a reason; the general text then stands in for the
        // details.
        coreui::ShowInfo(core::TransText(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：")) +
                         (opened.error.isEmpty() ? QStringLiteral("文件错误") : opened.error));
        return;
    }
    m_workbook = std::move(opened.workbook);
    m_sheetBox->addItems(opened.sheetNames);
    if (m_sheetBox->count() > 0)
        m_sheetBox->setCurrentIndex(0);
    m_sheetBox->setFocus();
}

void ImportWizard::openTemplate()
{
    // The template follows the kind now chosen in the box, not the one the wizard was opened with.
    const QString path = core::Session().AppPath(SampleWorkbookName(m_kind));
    if (!QFileInfo::exists(path)) {
        coreui::ShowInfo(core::TransText(QStringLiteral("导入模板不存在！")));
        return;
    }
    coreui::OpenWithDesktop(path);
}

// On the result page there is no next step, so the default branch does nothing. The two working
// steps do not change the page here: takeSheet and startRun do so once their checks have passed.
void ImportWizard::goNext()
{
    if (m_reading)
        return;
    switch (currentPage()) {
    case ChoosingPage:
        readChosenSheet();
        break;
    case MappingPage:
        startRun();
        break;
    default:
        break;
    }
}

// Going back from the results leaves the grid as it was, so the mapping can be corrected and run
// again. Going back to the first page loses it in the end, because the next step forward reads the
// sheet anew and matches from scratch.
void ImportWizard::goBack()
{
    if (m_engine->isRunning() || m_reading)
        return;
    if (currentPage() == ResultPage)
        showPage(MappingPage);
    else if (currentPage() == MappingPage)
        showPage(ChoosingPage);
}

void ImportWizard::readChosenSheet()
{
    const QString path = m_pathEdit->text();
    if (path.isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("请选择您要导入的文件！")));
        m_pathEdit->setFocus();
        return;
    }
    // The file is checked again because it may have been moved or deleted since it was chosen.
    if (!QFileInfo::exists(path)) {
        coreui::ShowInfo(core::TransText(QStringLiteral("您要导入的文件不存在，请重新选择！")));
        m_pathEdit->setFocus();
        return;
    }
    const QString sheetName = m_sheetBox->currentText();
    if (sheetName.isEmpty() || !m_workbook) {
        coreui::ShowInfo(core::TransText(QStringLiteral("请选择您要导入的工作表！")));
        m_sheetBox->setFocus();
        return;
    }
    // The new kind's rows, without choices until the sheet has been read.
    m_sheet = core::WorksheetData();
    // m_sheet is emptied before the grid is filled, since fillMappingGrid takes its choices from
    // the headings there: each box now has just the blank one. If the read fails, the wizard stays
    // on the first page and no rows of an earlier sheet remain.
    m_sheetKey.clear();
    fillMappingGrid(EmptyMapping(m_kind));

    // A large worksheet takes seconds to read: a worker reads it while the
    // wait window shows and the wizard is disabled; the rows come back to
    // the UI thread when it is done.
    m_reading = true;
    const int ticket = ++m_readTicket;
    // The key joins path and sheet name with a line feed, as in "a.xls\nSheet1", so two sheets of
    // one file count as different. The kind is not part of it: the same sheet imported as another
    // kind also brings up the question in startRun.
    const QString sheetKey = path + QLatin1Char('\n') + sheetName;
    // A second owner for the worker: m_workbook may be released with the window while readSheet is
    // still using the reader.
    const std::shared_ptr<core::WorkbookReader> workbook = m_workbook;
    WorksheetRead read = WorksheetReadSeam();
    if (!read)
        read = [](core::WorkbookReader &book, const QString &name, core::WorksheetData *out, QString *error) {
            return book.readSheet(name, out, error);
        };
    auto result = std::make_shared<SheetRead>();
    QPointer<ImportWizard> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self, result, ticket, sheetKey](QWidget *) {
        if (self)
            self->takeSheet(ticket, sheetKey, *result);
    };
    coreui::RunWindowWorker(this, options, [workbook, sheetName, read, result](coreui::WorkerContext &) {
        // The lambda refers to read, workbook and sheetName captured by the worker's own closure,
        // which outlives this synchronous call. Nothing here touches the window.
        result->ok = RunReadStep(&result->error, [&] { return read(*workbook, sheetName, &result->sheet, &result->error); });
    });
}

// Runs after the worker has finished with the result, which is why the sheet can be moved out of
// it. The key is stored only together with the rows it names, and the page changes last, when the
// grid already shows the automatic matches.
void ImportWizard::takeSheet(int ticket, const QString &sheetKey, SheetRead &read)
{
    m_reading = false;
    if (ticket != m_readTicket)
        return; // the wizard was closed while the worker read: the rows are not wanted
    if (!read.ok) {
        coreui::ShowMessage(this, QMessageBox::Critical, core::TransText(QStringLiteral("错误")),
                            read.error.isEmpty() ? core::TransText(QStringLiteral("文件错误")) : read.error);
        return;
    }
    m_sheet = std::move(read.sheet);
    m_sheetKey = sheetKey;
    Mapping mapping = EmptyMapping(m_kind);
    // The headings must be those of the new sheet: the column numbers that AutoMatch sets are used
    // as positions in m_sheet.headings by the grid.
    AutoMatch(mapping, m_sheet.headings);
    fillMappingGrid(mapping);
    showPage(MappingPage);
}

// Rebuilds one row per field with a combo box of the sheet's headings. m_sheet must already hold
// the sheet the mapping refers to.
void ImportWizard::fillMappingGrid(const Mapping &mapping)
{
    m_mappingGrid->clearContents();
    m_mappingGrid->setRowCount(static_cast<int>(mapping.size()));
    // A blank entry comes first and stands for "not mapped", so box indexes run one ahead of
    // column numbers. With headings A, B, C, a field mapped to column 1 (B) selects index 2; an
    // unmapped field selects 0.
    const QStringList choices = QStringList{QString()} + m_sheet.headings;
    for (int r = 0; r < mapping.size(); ++r) {
        const FieldMapping &row = mapping.at(r);
        auto *caption = new QTableWidgetItem(row.caption);
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_mappingGrid->setItem(r, 0, caption);
        auto *box = new QComboBox(m_mappingGrid);
        box->setObjectName(QStringLiteral("mappingColumnBox"));
        box->setMaxVisibleItems(20);
        box->addItems(choices);
        box->setCurrentIndex(row.isMapped() ? row.column + 1 : 0);
        // A focused box gets the key presses itself, so the filter on the grid would not see them.
        box->installEventFilter(this);
        m_mappingGrid->setCellWidget(r, 1, box);
    }
    if (!mapping.isEmpty())
        m_mappingGrid->setCurrentCell(0, 1);
}

// The reverse of fillMappingGrid: index 0 leaves the field unmapped and index 2 gives column 1
// with its heading. The result keeps the grid's row order, and a choice beyond the present
// headings is treated as unmapped.
Mapping ImportWizard::mapping() const
{
    Mapping out;
    for (int r = 0; r < m_mappingGrid->rowCount(); ++r) {
        FieldMapping row;
        row.caption = m_mappingGrid->item(r, 0) ? m_mappingGrid->item(r, 0)->text() : QString();
        const auto *box = qobject_cast<QComboBox *>(m_mappingGrid->cellWidget(r, 1));
        const int choice = box ? box->currentIndex() : 0;
        if (choice > 0 && choice - 1 < m_sheet.headings.size()) {
            row.column = choice - 1;
            row.columnHeading = m_sheet.headings.at(choice - 1);
        }
        out.append(row);
    }
    return out;
}

bool ImportWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            // Backspace or Delete empties the file field of the current row.
            int row = m_mappingGrid->currentRow();
            // A box can have the focus while another row is the grid's current one, so the row is
            // looked up from the box that got the key. Only for the grid itself does the current
            // row count.
            if (auto *box = qobject_cast<QComboBox *>(watched)) {
                for (int r = 0; r < m_mappingGrid->rowCount(); ++r)
                    if (m_mappingGrid->cellWidget(r, 1) == box)
                        row = r;
            } else if (watched != m_mappingGrid) {
                return QDialog::eventFilter(watched, event);
            }
            // cellWidget gives null when there is no current row, and then nothing is emptied.
            // Index 0 is the blank choice.
            if (auto *box = qobject_cast<QComboBox *>(m_mappingGrid->cellWidget(row, 1)))
                box->setCurrentIndex(0);
            // The key is reported as handled even if no box was found, so neither the box nor the
            // grid acts on it too.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImportWizard::startRun()
{
    // One snapshot of the grid serves both the check of required fields and the run, so what was
    // checked is what gets imported.
    const Mapping current = mapping();
    for (const FieldMapping &row : current) {
        if (row.isRequired() && !row.isMapped()) {
            coreui::ShowInfo(core::TransText(QStringLiteral("带*号的为必选字段，请重新选择！")));
            return;
        }
    }
    // The same rows again would be imported twice (duplicate receipts): only
    // when the operator says so.
    if (m_importedSheets.contains(m_sheetKey)
        && !coreui::ShowQuestion(core::TransText(QStringLiteral("当前工作表的数据已经导入过，再次导入会重复导入，是否继续？"))))
        return;
    // The lists are emptied only after both checks have passed; a refused start keeps the results
    // of the last run on view. The captions are set again because the kind may have changed since
    // the page was built.
    m_successList->clear();
    m_failureList->clear();
    m_successCaption->setText(SuccessListCaption(m_kind));
    m_failureCaption->setText(FailureListCaption(m_kind));
    showPage(ResultPage);
    // The sheet is marked before the run and whatever its outcome. Even if some rows fail, others
    // may have been stored, and running the sheet again must bring up the question.
    m_importedSheets.insert(m_sheetKey);
    ImportRunSetup setup;
    setup.kind = m_kind;
    setup.mapping = current;
    // The rows are copied, not moved: m_sheet must still hold them if the operator goes back and
    // runs the mapping again.
    setup.rows = m_sheet.rows;
    setup.http = core::HttpClientSettings();
    m_engine->start(std::move(setup));
}

// The sole place where the page changes, so the buttons always fit it. On the result page the back
// button is enabled even during a run; goBack itself refuses until the engine has stopped.
void ImportWizard::showPage(Page page)
{
    m_pages->setCurrentIndex(page);
    m_backButton->setEnabled(page != ChoosingPage);
    m_nextButton->setEnabled(page != ResultPage);
}

// Everything switched here is switched back in runFinished, so the two must stay in step. List
// repainting is off during the run, since a repaint for each added entry would slow down long
// imports.
void ImportWizard::runStarted(int rowCount)
{
    coreui::WaitWindow::on(this, core::Session().WaitSaveText);
    m_successList->setUpdatesEnabled(false);
    m_failureList->setUpdatesEnabled(false);
    // The range has to be set before rowDone reports anything, because rowDone limits its values
    // to this maximum. With no rows the range is 0 to 0, which Qt shows as a busy bar.
    m_progress->setRange(0, rowCount);
    m_progress->setValue(0);
    m_progress->setVisible(true);
}

void ImportWizard::resultAdded(const ImportResult &result)
{
    (result.failed ? m_failureList : m_successList)->addItem(ResultEntryText(result));
}

void ImportWizard::rowDone(int rowsDone)
{
    // QProgressBar ignores values outside its range, so a count above the maximum is cut to it: 12
    // done of 10 shows as 10.
    m_progress->setValue(qMin(rowsDone, m_progress->maximum()));
}

// Turning updates on again also repaints the lists, which makes all entries of the run appear at
// once. The wait window that runStarted opened for this window is closed here.
void ImportWizard::runFinished()
{
    m_successList->setUpdatesEnabled(true);
    m_failureList->setUpdatesEnabled(true);
    m_progress->setValue(0);
    m_progress->setVisible(false);
    coreui::WaitWindow::off(this);
    showPage(ResultPage);
    // Imported receipts change the start page's counts and totals.
    if ((m_kind == ReceiptsWithProductsKind || m_kind == ReceiptsWithItemsKind) && !m_engine->successes().isEmpty())
        Q_EMIT coreui::ClientEvents::instance().receiptsChanged();
}

void ImportWizard::exportSuccesses()
{
    exportList(m_engine->successes(), QStringLiteral("InSuccessInfo.txt"));
}

void ImportWizard::exportFailures()
{
    exportList(m_engine->failures(), QStringLiteral("InErrorInfo.txt"));
}

// With no entries no file is written and nothing opens. An empty path from WriteResultFile means
// that saving failed.
void ImportWizard::exportList(const QList<ImportResult> &entries, const QString &fileName)
{
    if (entries.isEmpty())
        return;
    const QString path = WriteResultFile(fileName, entries);
    if (path.isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("文件保存失败：")) + fileName);
        return;
    }
    coreui::OpenWithDesktop(path);
}

// A run in progress makes closing do nothing, so the window and its engine stay until the run
// ends. A read does not hold the window: if it was started with ticket 3, closing raises
// m_readTicket to 4, and takeWorkbook or takeSheet then finds 3 and drops the result.
void ImportWizard::reject()
{
    if (m_engine->isRunning())
        return;
    // Closed while the workbook is opened or a worksheet read: what the
    // worker gives is dropped when it comes.
    if (m_reading)
        ++m_readTicket;
    QDialog::reject();
}

void ImportWizard::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The minimum is enforced again only when the window has become narrower than 835 or lower
    // than 500, so ordinary resizing above that is left alone.
    if (width() < 835 || height() < 500)
        coreui::EnsureMinFormSize(this);
}

} // namespace imports
