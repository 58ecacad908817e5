/*
 * Runs the entry of a receipt that has a typed total instead of product lines, with m_lines
 * holding the one detail row behind it. Data comes in on two paths: the header record fills the
 * total and capitals boxes, while startLinesLoader reads the detail row and the choice lists on a
 * worker. A change of the total box rewrites the capitals, so code that shows stored capitals has
 * to set the total first. At save, checkBill tests the boxes and forms the row from the total once
 * every test has passed.
 */
#include "bills/ReceiptTotalFrame.h"

#include "bills/PriceHistoryWindow.h"
#include "bills/ReceiptClipboardText.h"
#include "core/ReceiptLineRule.h"
#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "coreui/CodeNamePickList.h"
#include "coreui/MessageBoxes.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace bills
{

namespace
{

// Labels draw their text with the WindowText role and line edits with Text, so both are set and
// one helper serves either kind.
void Redden(QWidget *widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    p.setColor(QPalette::Text, Qt::red);
    widget->setPalette(p);
}

// The caption without its last character, the full-width colon, for use inside a message: "总金额："
// gives "总金额". An empty caption is chopped by 0, since chopped() may not take more than there is.
QString CaptionStem(const QLabel *label)
{
    return label->text().chopped(label->text().isEmpty() ? 0 : 1);
}

} // namespace

ReceiptTotalFrame::ReceiptTotalFrame(QWidget *parent) : ReceiptFrameBase(parent)
{
    setObjectName(QStringLiteral("receiptTotalFrame"));
    auto *area = new QWidget(this);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(4, 4, 4, 4);
    auto *grid = new QGridLayout;
    m_productLabel = new QLabel(QStringLiteral("产品名称："), area);
    m_productLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Redden(m_productLabel);
    m_productBox = new coreui::PickBox(area);
    m_productBox->setObjectName(QStringLiteral("productBox"));
    m_productBox->setPopupPanel(codeNamePanel());
    m_totalLabel = new QLabel(QStringLiteral("总金额："), area);
    m_totalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Redden(m_totalLabel);
    m_totalEdit = new QLineEdit(area);
    m_totalEdit->setObjectName(QStringLiteral("totalEdit"));
    Redden(m_totalEdit);
    QFont bold = m_totalEdit->font();
    bold.setBold(true);
    m_totalEdit->setFont(bold);
    auto *capitalsLabel = new QLabel(QStringLiteral("大写金额："), area);
    capitalsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_capitalsEdit = new QLineEdit(area);
    m_capitalsEdit->setObjectName(QStringLiteral("capitalsEdit"));
    m_capitalsEdit->setReadOnly(true);
    // The limit applies to setText as well as to typing, so the capitals sent from this box have
    // at most 50 characters.
    m_capitalsEdit->setMaxLength(50);
    grid->addWidget(m_productLabel, 0, 0);
    grid->addWidget(m_productBox, 0, 1);
    grid->addWidget(m_totalLabel, 1, 0);
    grid->addWidget(m_totalEdit, 1, 1);
    grid->addWidget(capitalsLabel, 2, 0);
    grid->addWidget(m_capitalsEdit, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    row->addLayout(grid, 1);
    // The copies of the printed form, one character a line.
    auto *legend = new QLabel(area);
    legend->setObjectName(QStringLiteral("copiesLegend"));
    QStringList characters;
    for (const QChar c : QStringLiteral("①存根(白)②客户(红)③财务(黄)"))
        characters << QString(c);
    legend->setText(characters.join(QLatin1Char('\n')));
    row->addWidget(legend);

    core::InstallLineAmountRule(m_lines);
    buildLayout(area);
    extendEnterChain({m_productBox, m_totalEdit, m_capitalsEdit});

    connect(m_productBox, &coreui::PickBox::popupRequested, this, &ReceiptTotalFrame::prepareProductPick);
    // The capitals of the total as it will be stored, rounded to the amount
    // decimals, so that words, digit boxes and total always agree.
    connect(m_totalEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // QLineEdit sets its modified flag when the user types and clears it in setText, which is
        // how the test below tells the two apart.
        m_capitalsEdit->setText(CapitalsOf(TypedReceiptTotal(text)));
        // A total put in by a pick or a read (not typed) shows as it will be
        // saved at once.
        if (!m_totalEdit->isModified())
            showTotalAsSaved();
    });
    // Typing is left alone; leaving the box shows the total as it will be
    // saved and printed, rounded to the amount decimals.
    connect(m_totalEdit, &QLineEdit::editingFinished, this, &ReceiptTotalFrame::showTotalAsSaved);

    auto *priceHistory = new QAction(QStringLiteral("产品历史价格"), this);
    priceHistory->setObjectName(QStringLiteral("priceHistoryAction"));
    connect(priceHistory, &QAction::triggered, this, &ReceiptTotalFrame::showPriceHistory);
    addAction(priceHistory);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto *copyText = new QAction(QStringLiteral("导出收款信息到粘贴板"), this);
    copyText->setObjectName(QStringLiteral("copyReceiptTextAction"));
    connect(copyText, &QAction::triggered, this, &ReceiptTotalFrame::copyReceiptText);
    addAction(copyText);
    // The context menu is made of the widget's own actions, in the order in which they were added
    // above.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// With two amount decimals "12.345" becomes "12.35", "1,200" becomes "1200" and a text that is no
// number becomes "0". The comparison is needed: setText fires textChanged, whose handler calls
// back here, and the chain ends because the rounded text rounds to itself.
void ReceiptTotalFrame::showTotalAsSaved()
{
    const QString saved = core::RoundAmountText(TypedReceiptTotal(m_totalEdit->text()));
    if (m_totalEdit->text() != saved)
        m_totalEdit->setText(saved);
}

QString ReceiptTotalFrame::printStyleCondition() const
{
    return QStringLiteral("flag1=0 and flag2=1");
}

QString ReceiptTotalFrame::productCaption() const
{
    return CaptionStem(m_productLabel);
}

// The order matters: setting the total can fire textChanged, which writes derived capitals, and
// the stored ones must then replace them.
void ReceiptTotalFrame::showTotals(double total, const QString &capitals)
{
    // The capitals as stored, not as the total would give them.
    m_totalEdit->setText(core::RoundAmountText(total));
    m_capitalsEdit->setText(capitals);
}

void ReceiptTotalFrame::resetNewBillBoxes()
{
    // The product box is the lines loader's, which runs beside this one.
    m_totalEdit->setText(QStringLiteral("0"));
    // Set directly because textChanged does not fire when the total box already held "0", and old
    // capitals would then stay.
    m_capitalsEdit->setText(core::AmountToCN(0));
}

void ReceiptTotalFrame::showLoadedBoxes(const ReceiptRecord &record)
{
    showTotals(record.totalAmt, record.cnAmt);
}

// The product is not set here: it belongs to the detail row, which startLinesLoader copies.
void ReceiptTotalFrame::copyHeaderBoxes(const ReceiptRecord &record)
{
    userDefBox(0)->setCurrentText(record.header.zdy1);
    userDefBox(1)->setCurrentText(record.header.zdy2);
    userDefBox(2)->setCurrentText(record.header.zdy3);
    userDefNoEdit()->setText(record.header.zdyNo);
    showTotals(record.totalAmt, record.cnAmt);
}

// Runs at each popup request and points the pick list at this frame's table, product box and goods
// table. The total box is handed over as well, so a pick can put an amount into it.
void ReceiptTotalFrame::prepareProductPick()
{
    coreui::PrepareCodeNamePickList(codeNameList(), coreui::PickListFrame::BoxTarget, &m_lines, nullptr, QString(),
                                    codeNamePanel(), m_productBox, nullptr, nullptr, nullptr, nullptr,
                                    QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("*"),
                                    QString());
    coreui::SetCodeNamePickCalcEdit(codeNameList(), m_totalEdit);
}

// The product box carries three values of the current row: the name as text, the code as
// placeholder and the goods id as tag. Without a valid row, or when a column is missing, each
// falls back to empty or 0, so nothing of an earlier product stays visible.
void ReceiptTotalFrame::showProductOfCurrentLine()
{
    const int row = m_lines.currentRow();
    const bool any = m_lines.isOpen() && row >= 0 && row < m_lines.rowCount();
    const int name = m_lines.fieldIndex(u"name");
    const int code = m_lines.fieldIndex(u"tablecode");
    const int goods = m_lines.fieldIndex(u"goodsid");
    m_productBox->setText(any && name >= 0 ? m_lines.text(row, name) : QString());
    m_productBox->setPlaceholderText(any && code >= 0 ? m_lines.text(row, code) : QString());
    m_productBox->setTag(any && goods >= 0 ? int(m_lines.integer(row, goods)) : 0);
}

// The sale id and the copy id are taken before the worker starts, so the worker uses its own
// values and never reads the session for them.
void ReceiptTotalFrame::startLinesLoader()
{
    const int saleId = currentSaleId();
    const int copyDetailId = core::Session().CopyDetailId;
    // Used once, also when the read fails.
    core::Session().CopyDetailId = 0;
    // Cleared here, before either loader runs, and filled from the line read.
    m_productBox->clear();
    m_productBox->setTag(0);
    m_productBox->setPlaceholderText(QString());
    // The frame can be closed while the worker reads. The guarded pointer turns null then, and
    // both callbacks test it before touching a member.
    QPointer<ReceiptTotalFrame> self = this;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        // Comes after the boxes are filled, so what the load put in is part of the unchanged
        // state. The signal is last, when that state is set.
        self->focusCustomer();
        self->markUnchanged();
        Q_EMIT self->linesLoaded();
    };
    coreui::RunWindowWorker(this, options, [self, saleId, copyDetailId](coreui::WorkerContext &context) {
        core::MemTable lines;
        core::MemTable copy;
        ReadReceiptLines(saleId, copyDetailId, lines, copy);
        const HeaderChoices choices = ReadHeaderChoices();
        // Widgets and m_lines are touched only inside this call. It holds the worker's local
        // tables by reference, so they must live until it has ended.
        context.ui([&]() {
            if (!self)
                return;
            self->applyHeaderChoices(choices);
            self->m_lines.takeOver(lines);
            // A receipt without lines has one line: a copy takes the first.
            if (self->m_lines.isOpen() && copy.isOpen() && copy.rowCount() > 0)
                CopyLineRow(self->m_lines, copy, 0);
            self->m_lines.first();
            self->showProductOfCurrentLine();
        });
    });
}

// Tests run in the order customer, product, total, and the first that fails ends the save. The
// input and the detail row are written after the last test, so a refused receipt keeps its row as
// it was, apart from a pending edit being posted.
bool ReceiptTotalFrame::checkBill(ReceiptSaveInput &input)
{
    if (m_lines.state() == core::MemTable::EditState::Edit || m_lines.state() == core::MemTable::EditState::Insert)
        m_lines.post();
    if (customerMissing())
        return false;
    // A detail table that did not open is refused with the same message, since there is no row to
    // carry the product.
    if (m_productBox->text().isEmpty() || !m_lines.isOpen()) {
        showMessage(productCaption() + QStringLiteral("不能为空，请重新选择！"));
        return false;
    }
    // Rounded here so the master total and the line's amount are one number.
    const double total = TypedReceiptTotal(m_totalEdit->text());
    const QString tooLarge = core::CheckReceiptAmount(total, CaptionStem(m_totalLabel));
    if (!tooLarge.isEmpty()) {
        showMessage(tooLarge);
        return false;
    }
    if (total < 0 && !core::Session().amtminus) {
        showMessage(CaptionStem(m_totalLabel) + QStringLiteral("不能为负数！"));
        return false;
    }
    input.totalQty = 1;
    input.totalAmt = total;
    // Taken from the box and not derived again, so a stored receipt whose total is untouched keeps
    // its stored words.
    input.cnAmt = m_capitalsEdit->text();
    FormSingleLine(m_lines, total);
    return true;
}

// Works from what the boxes show, saved or not. A total typed as "1,200" is passed on as the
// number 1200.
QString ReceiptTotalFrame::BuildReceiptClipboardText() const
{
    return ReceiptClipboardText(currentHeader(), SingleItemClipboardBlock(m_productBox->text(),
                                                                         core::AmountTextValue(m_totalEdit->text())));
}

void ReceiptTotalFrame::showPriceHistory()
{
    // The product picked is the receipt's one line; a receipt without it has no history to show.
    PriceHistoryWindow::Open(this, currentHeader().companyId, m_lines);
}

void ReceiptTotalFrame::copyReceiptText()
{
    PutReceiptTextOnClipboard(BuildReceiptClipboardText());
}

// The raw box texts, so "12.5" and "12.50" count as different content.
QStringList ReceiptTotalFrame::frameContent() const
{
    return {m_productBox->text(), m_totalEdit->text(), m_capitalsEdit->text()};
}

} // namespace bills
