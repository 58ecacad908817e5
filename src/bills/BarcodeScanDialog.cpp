/*
 * Looks up a scanned code in a worker and adds the product found to the caller's lines on the UI
 * thread. A scan passes its state through one shared object: the worker fills in the found goods
 * and a result text, and the closing step reads them. An empty result text means success, and that
 * same text decides whether a message is shown, whether the code box is cleared and what
 * scanFinished carries.
 */
#include "bills/BarcodeScanDialog.h"

#include "bills/GoodsLines.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace bills
{

BarcodeScanDialog::BarcodeScanDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BarcodeScanDialog"));
    setWindowTitle(QStringLiteral("扫描编号条码"));
    coreui::SetFixedDialogFrame(this);
    setFixedSize(724, 331);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    QFont large = font();
    large.setPointSize(large.pointSize() + 8);
    large.setBold(true);
    m_codeBox = new QLineEdit(this);
    m_codeBox->setObjectName(QStringLiteral("codeBox"));
    m_codeBox->setMaxLength(50);
    m_codeBox->setPlaceholderText(QStringLiteral("请扫描或输入编号/条码"));
    m_codeBox->setToolTip(QStringLiteral("请扫描或输入编号/条码"));
    m_codeBox->setFont(large);
    // The box is read-only, so the operator cannot change the quantity: a scan adds 1 unless code
    // sets another text.
    m_quantityBox = new QLineEdit(QStringLiteral("1"), this);
    m_quantityBox->setObjectName(QStringLiteral("quantityBox"));
    m_quantityBox->setReadOnly(true);
    m_quantityBox->setFont(large);
    m_quantityBox->setStyleSheet(QStringLiteral("color: red;"));
    form->addRow(QStringLiteral("产品编号/产品条码："), m_codeBox);
    form->addRow(QStringLiteral("数量："), m_quantityBox);
    layout->addLayout(form);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("退出(&C)"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Enter belongs to the scan, never to a default button.
    close->setAutoDefault(false);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_codeBox, &QLineEdit::returnPressed, this, &BarcodeScanDialog::scanCode);
    connect(m_quantityBox, &QLineEdit::returnPressed, this, &BarcodeScanDialog::scanCode);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void BarcodeScanDialog::scanCode()
{
    // A line still being typed in the bill is posted before the lookup.
    if (m_callerLines && m_callerLines->state() != core::MemTable::EditState::Browse)
        m_callerLines->post();
    const QString code = m_codeBox->text();
    if (code.isEmpty()) {
        coreui::ShowInfo(QStringLiteral("请扫描或输入编号/条码！"));
        // An empty scan is reported like a failed one, so a listener waiting for the end of the
        // scan is not left waiting.
        Q_EMIT scanFinished(QStringLiteral("请扫描或输入编号/条码！"));
        return;
    }
    struct Scan
    {
        core::MemTable found;
        // A lookup that ends without an answer finds nothing.
        QString result = QStringLiteral("该编号/条码的产品不存在，请在产品目录增加！");
    };
    // Held by both the worker and the closing step, so the found goods outlive whichever of them
    // ends first.
    auto scan = std::make_shared<Scan>();
    // Read before the worker starts, because widgets may be used on the UI thread only.
    const double qty = m_quantityBox->text().toDouble();
    QPointer<BarcodeScanDialog> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_callerGrid.data();
    options.afterOff = [self, scan, qty](QWidget *) {
        // The dialog can be destroyed while the lookup runs; the guarded pointer is then null and
        // nothing is added.
        if (!self)
            return;
        QString result = scan->result;
        if (result.isEmpty() && self->m_callerLines && scan->found.rowCount() > 0) {
            // Adds the first found row (index 0). A text returned here is a refusal; it gets the
            // failure prefix and makes the scan count as failed.
            result = AddGoodsToLines(*self->m_callerLines, scan->found, 0, qty, NewLinePlace::AtEnd);
            if (!result.isEmpty())
                result = QStringLiteral("操作失败：") + result + QStringLiteral("！");
        }
        if (!result.isEmpty())
            coreui::ShowInfo(result);
        // Comes after the message so that the focus returns to the code box, ready for the next
        // scan.
        self->resetScanBox(result.isEmpty());
        Q_EMIT self->scanFinished(result);
    };
    coreui::RunWindowWorker(this, options, [scan, code](coreui::WorkerContext &) {
        core::HttpClient client;
        // Writes to the shared object alone and touches no widget, since this runs off the UI
        // thread.
        scan->result = FindGoodsByCode(client, code, scan->found);
    });
}

void BarcodeScanDialog::resetScanBox(bool success)
{
    // After a failure the code stays in the box, with the cursor behind its last character, so it
    // can be corrected.
    if (success)
        m_codeBox->clear();
    m_codeBox->setFocus();
    m_codeBox->setCursorPosition(m_codeBox->text().size());
}

} // namespace bills
