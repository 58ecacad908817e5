/*
 * Turns a chosen product template into the lines shared by a batch of receipts and checks them
 * before the batch runs. Starting a batch announces it, reads the grid set-up in a worker, applies
 * it on the UI thread and then loads the first template's lines. Later choices in the template box
 * load lines directly. The flag m_gridReady separates the two paths, so filling the box does not
 * start loads of its own.
 */
#include "bills/BatchReceiptFrame.h"

#include "bills/BatchReceiptSave.h"
#include "core/ReceiptLineRule.h"
#include "bills/ReceiptTemplateLines.h"
#include "core/DetailChangeSet.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridHelpers.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace bills
{

BatchReceiptFrame::BatchReceiptFrame(QWidget *parent) : LineGridFrame(parent)
{
    setObjectName(QStringLiteral("batchReceiptFrame"));
    QVBoxLayout *area = lineAreaLayout();
    auto *templateBar = new QHBoxLayout;
    QLabel *templateLabel = nullptr;
    m_templateBox = TemplateChooser(lineArea(), &templateLabel);
    templateBar->addWidget(templateLabel);
    templateBar->addWidget(m_templateBox);
    templateBar->addStretch(1);
    area->addLayout(templateBar);

    addLinesGrid();
    grid()->view()->setSortingEnabled(false);

    auto *progressRow = new QHBoxLayout;
    m_progressLabel = new QLabel(lineArea());
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressBar = new QProgressBar(lineArea());
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    progressRow->addWidget(m_progressLabel);
    progressRow->addWidget(m_progressBar, 1);
    area->addLayout(progressRow);
    hideProgress();

    buildLayout(lineArea());
    dropPerBillBoxes();

    // The batch has a save of its own: the window runs it over the checked customers.
    disconnect(saveButton(), &QPushButton::clicked, this, &ReceiptFrameBase::saveReceipt);
    connect(saveButton(), &QPushButton::clicked, this, &BatchReceiptFrame::saveRequested);
    connect(m_templateBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Refilling the list while the grids are built is no choice.
        if (!m_gridReady)
            return;
        // An index of -1 means no template is chosen and is kept as id 0.
        m_currentTemplateId = index < 0 ? 0 : m_templateBox->itemData(index).toInt();
        loadTemplateLines();
    });
}

void BatchReceiptFrame::startLinesLoader()
{
    // Sent before the loader starts, so the listening window can empty its customer list first.
    Q_EMIT newBatchStarted();
    QPointer<BatchReceiptFrame> self = this;
    // At the end, also after a failure, the template's lines are read.
    const auto atEnd = [self] {
        self->hideProgress();
        self->readTemplateLines(true);
    };
    runLinesLoader(atEnd, [self](coreui::WorkerContext &context) {
        // The lists are read here, off the UI thread, and applied with the grid.
        auto setUp = std::make_shared<GridSetUp>(ReadGridSetUp(true));
        // Back on the UI thread, where widgets may be changed; the set-up was read before this
        // call.
        context.ui([&]() {
            if (self)
                self->applyDetailGridCfg(*setUp);
        });
    });
}

void BatchReceiptFrame::applyDetailGridCfg(const GridSetUp &setUp)
{
    // Clearing and filling the box fires currentIndexChanged. With the flag down the handler
    // ignores it; otherwise lines would be loaded for a box still being filled.
    m_gridReady = false;
    applyHeaderChoices(setUp.header);
    // No empty item: the first template's lines are the batch's at first.
    m_templateBox->clear();
    for (const auto &t : setUp.templates)
        m_templateBox->addItem(t.first, t.second);
    m_templateBox->setCurrentIndex(m_templateBox->count() > 0 ? 0 : -1);
    // Set by hand because the handler was silent during the refill. The lines themselves are read
    // once, when the loader ends.
    m_currentTemplateId = m_templateBox->count() > 0 ? m_templateBox->itemData(0).toInt() : 0;
    grid()->buildColumns(setUp.config);
    m_gridReady = true;
}

void BatchReceiptFrame::loadTemplateLines()
{
    // A template picked later is not marked as unchanged, unlike the one loaded at the batch's
    // start.
    readTemplateLines(false);
}

void BatchReceiptFrame::readTemplateLines(bool batchStart)
{
    startTemplateLinesLoad(grid(), &lines(), m_currentTemplateId, [this, batchStart] {
        // Runs once the lines have been loaded, and before linesLoaded, so listeners already find
        // the batch in its unchanged state.
        if (batchStart)
            markUnchanged();
        Q_EMIT linesLoaded();
    });
}

bool BatchReceiptFrame::checkBatchLines(double &totalQty, double &totalAmt)
{
    // Posts the line being typed first, so that the checks and totals below include it.
    postPendingLine();
    if (lines().rowCount() == 0) {
        showMessage(QStringLiteral("产品明细不能为空，请选择产品模板！"));
        return false;
    }
    // A batch line names its product by its code.
    const QString empty = core::FindEmptyDetailRow(QStringLiteral("产品明细"), lines(), QStringLiteral("tablecode"));
    if (!empty.isEmpty()) {
        showMessage(empty);
        return false;
    }
    // The checks stop at the first refusal, so this function hands the totals on to be filled only
    // when lines exist and each has a product code.
    return checkLineTotals(totalQty, totalAmt);
}

bool BatchReceiptFrame::checkBill(ReceiptSaveInput &input)
{
    // The base class's check takes the same path, so both ways of saving apply one set of rules.
    return checkBatchLines(input.totalQty, input.totalAmt);
}

void BatchReceiptFrame::showProgress(int done, int total)
{
    m_progressLabel->setText(BatchProgressText(done, total));
    // The range must come before the value, because QProgressBar ignores a value outside its
    // range: with the default 0 to 100, bill 120 of 150 would not show.
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(done);
    m_progressLabel->show();
    m_progressBar->show();
}

void BatchReceiptFrame::hideProgress()
{
    // Also called from the constructor, so the label and bar stay out of sight until a batch
    // reports progress.
    m_progressLabel->hide();
    m_progressBar->hide();
}

} // namespace bills
