#pragma once

#include "bills/ReceiptRecord.h"
#include "bills/ReceiptSave.h"
#include "core/MemTable.h"

#include <QList>
#include <QPair>

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace coreui
{
class ActivityIndicator;
class CodeNamePickList;
class ConfiguredGrid;
class FieldGrid;
struct WorkerOptions;
class NamePickList;
class PickBox;
class PopupPanel;
} // namespace coreui

namespace bills
{

// A choice list read from a dictionary: names with their ids (0 when the
// table has no id column the reader asked for).
using Choices = QList<QPair<QString, int>>;
// One choice list ("defaultflag desc,name asc"); empty when the read fails.
// Any thread.
Choices ReadChoices(const QString &table, const QString &fields, const QString &condition);
QStringList NamesOf(const Choices &choices);
// The header's choice lists: user-defined values of kinds 0..2 and the
// header remarks. Any thread.
struct HeaderChoices
{
    Choices userDef[3];
    Choices remarks;
};
HeaderChoices ReadHeaderChoices();
// Reads the detail rows of receipt `saleId` (none for 0) and, for a copy id
// above 0, those of the receipt being copied. Any thread.
void ReadReceiptLines(int saleId, int copyDetailId, core::MemTable &lines, core::MemTable &copy);
// Appends a copy of source row `row` to the detail table and posts it: every
// column but saleid and saledetailid, by the type of the detail column.
void CopyLineRow(core::MemTable &lines, const core::MemTable &source, int row);

// What the receipt entry frames share, with product lines or without: the
// header with its pick boxes and user-defined panel, the print row and the
// buttons, the start of a bill (InitBillInfo) with the header loaders, the
// lock of a receipt that may not change, the Enter chain and the save road
// from the rights check to what follows the reply. A frame adds its line
// area, its checks and its lines loader.
//
// A host sets the edit flag and the sale id, then calls InitBillInfo().
class ReceiptFrameBase : public QWidget
{
    Q_OBJECT
  public:
    ~ReceiptFrameBase() override;

    // 0 a new receipt, 1 a stored one.
    void setEditBillFlag(int flag) { m_editBillFlag = flag; }
    int editBillFlag() const { return m_editBillFlag; }
    void setCurrentSaleId(int id) { m_currentSaleId = id; }
    int currentSaleId() const { return m_currentSaleId; }
    // 1 once a stored receipt was saved (or had nothing to save).
    int billSaved() const { return m_billSaved; }
    bool isNewBill() const { return m_editBillFlag == 0; }
    // The loaded master row of a stored receipt.
    const core::MemTable &masterTable() const { return m_master; }

    // The header as the controls show it.
    ReceiptHeader currentHeader() const;

    // A header field or a line changed since the frame was opened (its
    // loaders ended) or last saved.
    bool hasUnsavedChanges();
    // The same for the lines alone.
    bool hasUnsavedLines();
    // A host is about to close: true when nothing is unsaved or the operator
    // agrees to drop it; "否" keeps everything as it was.
    bool mayDiscard();
    // A host window's close (Esc, "退出(&C)", the tab's close button): taken
    // when mayDiscard agrees, ignored otherwise.
    void answerClose(QCloseEvent *event);
    // What the frame shows now is what it holds unchanged (a loader ended, a
    // save went through).
    void markUnchanged();

  public Q_SLOTS:
    // Starts a bill: the entry settings, then the header (or new-bill) loader
    // and the frame's lines loader at the same time.
    void InitBillInfo();
    // "保存(&S)": rights, checks, audit question, then the request in a worker.
    void saveReceipt();
    // "退出(&C)" and the close after a stored receipt was saved.
    void closeHost();

  Q_SIGNALS:
    // The host closes itself.
    void closeRequested();
    // The header loader (stored receipt or new-bill defaults) has ended.
    void headerLoaded();
    // A save has ended with this result ("" saved, else what was shown).
    void saveFinished(const QString &result);

  protected:
    explicit ReceiptFrameBase(QWidget *parent);

    // Builds the header and the bottom row around the frame's line area
    // (null for none); call once from the derived constructor.
    void buildLayout(QWidget *lineArea);

    // The frame's part of a save: post pending lines, check the bill and set
    // the totals into `input`; false after showing the refusal.
    virtual bool checkBill(ReceiptSaveInput &input) = 0;
    // The detail table whose change log the save sends.
    virtual core::MemTable &saveLines() = 0;
    // Starts the lines loader of InitBillInfo (reads the copy ids it uses).
    virtual void startLinesLoader() = 0;
    // Line commands and line editing off (a receipt that may not change).
    virtual void lockLines() = 0;
    // New bills only: the controls a stored receipt hides (template list).
    virtual void setNewBillControlsVisible(bool visible);
    // The print templates the frame offers ("flag1=0 and flag2=0" with lines).
    virtual QString printStyleCondition() const = 0;
    virtual bool withLines() const = 0;

    // Header hooks of the frame's own boxes: a new bill's defaults, a stored
    // receipt's master row, a copied receipt's master row.
    virtual void resetNewBillBoxes() {}
    virtual void showLoadedBoxes(const ReceiptRecord &) {}
    virtual void copyHeaderBoxes(const ReceiptRecord &) {}
    // Fills the header's choice lists, keeping the texts they show.
    void applyHeaderChoices(const HeaderChoices &choices);
    // Refills an editable list, keeping the text it shows.
    static void RefillList(QComboBox *box, const Choices &choices);
    // The product-template list "产品模板：" (bold red) with its caption.
    static QComboBox *TemplateChooser(QWidget *parent, QLabel **caption);
    // The line grid of a frame with lines ("linesGrid") showing `lines`,
    // whose every post follows the line amount rule.
    static coreui::ConfiguredGrid *MakeLinesGrid(QWidget *lineArea, core::MemTable *lines);
    // Reads the lines of product template `templateId` in a worker (the grid
    // holds its painting, no wait window) and puts them in place of `lines`
    // (ReplaceWithTemplateLines); at the end the grid takes the focus and
    // `done` runs, also after a failure.
    void startTemplateLinesLoad(coreui::ConfiguredGrid *grid, core::MemTable *lines, int templateId,
                                std::function<void()> done);

    // The customer caption without its colon, for the empty-customer message.
    QString customerCaption() const;
    // The customer check of every save: true (after the message) when empty.
    bool customerMissing() const;
    // A frame's own boxes that count as changes besides the header and lines.
    virtual QStringList frameContent() const { return {}; }
    // The line view, which stops repainting while a save runs (none: null).
    virtual QAbstractItemView *saveLinesView() const;
    // A text shown on the UI thread, through the message seam.
    static void showMessage(const QString &text);
    // The header worker's lock: save off and the lines locked when the
    // stored receipt is not waiting for its audit.
    void applyBillState(int billState);

    coreui::PickBox *customerBox() const { return m_customerBox; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *exitButton() const { return m_exitButton; }
    QWidget *headerPanel() const { return m_headerPanel; }
    coreui::PopupPanel *codeNamePanel() const { return m_codeNamePanel; }
    coreui::PopupPanel *namePanel() const { return m_namePanel; }
    coreui::CodeNamePickList *codeNameList() const { return m_codeNameList; }
    coreui::NamePickList *nameList() const { return m_nameList; }
    QComboBox *userDefBox(int n) const { return m_userDefBoxes[n]; }
    QComboBox *remarkBox() const { return m_remarkBox; }
    QLineEdit *userDefNoEdit() const { return m_userDefNo; }
    QLineEdit *linkmanEdit() const { return m_linkmanEdit; }
    QLineEdit *phoneEdit() const { return m_phoneEdit; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    coreui::PickBox *payeeBox() const { return m_payeeBox; }
    // A frame that issues many bills at once: no number, customer, contacts or
    // print row of its own, the user-defined panel always shown.
    void dropPerBillBoxes();
    // Appends a frame's boxes to the Enter chain (after the remark).
    void extendEnterChain(const QList<QWidget *> &widgets);
    // Focus on the customer box with the caret after its text.
    void focusCustomer();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QStringList headerContent() const;
    QStringList linesContent();
    // The end of both header loaders: the indicator off, then headerLoaded.
    coreui::WorkerOptions headerLoaderOptions();
    void startHeaderLoader();
    void startNewBillLoader();
    void showBillMaster();
    void setNewBillDefaults(const QList<QPair<QString, int>> &styles);
    // The local print styles of a condition, as the list offers them (name, RecID).
    static QList<QPair<QString, int>> ReadPrintStyles(const QString &condition);
    void fillPrintStyles(const QList<QPair<QString, int>> &styles);
    // The styles read again after a synchronisation changed them.
    void reloadPrintStyles();
    void copyBillHeader(const core::MemTable &source);
    void preparePick(coreui::PickBox *box);
    void startSave(const ReceiptSaveInput &input);
    void finishSave(const QString &result, int newSaleId);
    void printSavedBill();
    void focusNextInChain(QWidget *from);

    int m_editBillFlag = 0;
    int m_currentSaleId = 0;
    int m_billSaved = 0;
    int m_passFlag = 0;
    bool m_saving = false;
    bool m_perBillBoxes = true;
    core::MemTable m_master;
    QStringList m_savedHeader; // what markUnchanged saw
    QStringList m_savedLines;
    bool m_contentKnown = false;

    QWidget *m_headerPanel = nullptr;
    coreui::FieldGrid *m_headerFields = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_customerLabel = nullptr;
    QDateEdit *m_billDate = nullptr;
    QLineEdit *m_billCode = nullptr;
    QLineEdit *m_operatorEdit = nullptr;
    QWidget *m_userDefPanel = nullptr;
    QComboBox *m_userDefBoxes[3] = {};
    QLineEdit *m_userDefNo = nullptr;
    coreui::PickBox *m_customerBox = nullptr;
    QLineEdit *m_linkmanEdit = nullptr;
    QLineEdit *m_phoneEdit = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    coreui::PickBox *m_supervisorBox = nullptr;
    coreui::PickBox *m_accountantBox = nullptr;
    coreui::PickBox *m_payeeBox = nullptr;
    coreui::PickBox *m_salesmanBox = nullptr;
    coreui::PickBox *m_departmentBox = nullptr;
    coreui::PickBox *m_paymentBox = nullptr;
    QComboBox *m_remarkBox = nullptr;
    coreui::ActivityIndicator *m_labelBusy = nullptr;
    coreui::ActivityIndicator *m_headerBusy = nullptr;

    QWidget *m_printRow = nullptr;
    QComboBox *m_printStyleBox = nullptr;
    QCheckBox *m_printCheck = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_exitButton = nullptr;

    coreui::PopupPanel *m_codeNamePanel = nullptr;
    coreui::PopupPanel *m_namePanel = nullptr;
    coreui::CodeNamePickList *m_codeNameList = nullptr;
    coreui::NamePickList *m_nameList = nullptr;
    QList<QWidget *> m_enterChain;
};

} // namespace bills
