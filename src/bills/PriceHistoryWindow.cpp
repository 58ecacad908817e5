#include "bills/PriceHistoryWindow.h"

#include "bills/GoodsLines.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/GridExport.h"
#include "coreui/GridHelpers.h"
#include "coreui/WindowHelpers.h"
#include "coreui/WorkerShape.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace bills
{

namespace
{
const QString kGridName = QStringLiteral("历史价格主项");

QString LineText(const core::MemTable &lines, QStringView column)
{
    const int col = lines.fieldIndex(column);
    const int row = lines.currentRow();
    return col < 0 || row < 0 ? QString() : lines.text(row, col);
}
} // namespace

PriceHistoryWindow::PriceHistoryWindow(QWidget *parent) : coreui::FirstShowDialog(parent)
{
    setObjectName(QStringLiteral("PriceHistoryWindow"));
    setWindowTitle(QStringLiteral("产品历史价格"));
    resize(844, 455);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_allCustomers = new QCheckBox(QStringLiteral("显示全部客户"), this);
    m_allCustomers->setObjectName(QStringLiteral("allCustomersBox"));
    top->addWidget(m_allCustomers);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("headingLabel"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    top->addWidget(m_heading, 1);
    QPushButton *exportButton = coreui::CommandButton(QStringLiteral("导出"), "exportButton", this);
    QPushButton *closeButton = coreui::CommandButton(QStringLiteral("退出"), "closeButton", this);
    top->addWidget(exportButton);
    top->addWidget(closeButton);
    layout->addLayout(top);

    m_grid = new coreui::ConfiguredGrid(this);
    m_grid->setObjectName(QStringLiteral("historyGrid"));
    m_grid->setTable(&m_rows);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setToolTip(QStringLiteral("单击右键更多操作......"));
    coreui::ApplyGridStyles(m_grid->view());
    layout->addWidget(m_grid, 1);

    m_gridMenu = new QMenu(this);
    coreui::AddRefreshAction(m_gridMenu, this, [this] { reloadHistory(); });
    m_gridMenu->addAction(QStringLiteral("表格列配置"), this, [this] {
        if (coreui::OpenGridColumnConfig(kGridName, this))
            applyGridCfg();
    });
    coreui::AttachContextMenu(m_grid->view(), m_gridMenu);

    connect(m_allCustomers, &QCheckBox::toggled, this, &PriceHistoryWindow::allCustomersToggled);
    connect(exportButton, &QPushButton::clicked, this, &PriceHistoryWindow::exportRows);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

PriceHistoryWindow::~PriceHistoryWindow()
{
    m_grid->setTable(nullptr);
}

void PriceHistoryWindow::Open(QWidget *owner, int customerId, const core::MemTable &lines)
{
    if (!lines.isOpen() || lines.rowCount() == 0)
        return;
    PriceHistoryWindow window(owner);
    window.setCustomerId(customerId);
    window.setCallerLines(&lines);
    window.setProductCode(LineText(lines, u"tablecode"));
    window.exec();
}

void PriceHistoryWindow::firstShown()
{
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
    // Not loaded yet: this change of the box loads nothing.
    m_allCustomers->setChecked(m_customerId == 0);
    if (m_callerLines)
        m_heading->setText(LineText(*m_callerLines, u"tablecode") + QLatin1Char(' ') +
                           LineText(*m_callerLines, u"name") + QLatin1Char(' ') +
                           LineText(*m_callerLines, u"goodsmodal"));
    applyGridCfg();
}

void PriceHistoryWindow::applyGridCfg()
{
    QPointer<PriceHistoryWindow> self(this);
    coreui::StartGridCfgLoad(this, m_grid, kGridName, [self](const QString &) {
        if (!self)
            return;
        coreui::SetBillImageComboItems(self->m_grid);
        self->reloadHistory();
    });
}

void PriceHistoryWindow::allCustomersToggled()
{
    if (m_loaded)
        reloadHistory();
}

void PriceHistoryWindow::reloadHistory()
{
    m_condition = PriceHistoryCondition(m_allCustomers->isChecked(), m_customerId, m_productCode);
    auto read = std::make_shared<core::MemTable>();
    const QString condition = m_condition;
    QPointer<PriceHistoryWindow> self(this);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.grid = m_grid->view();
    options.gridFlag = 0;
    options.afterOff = [self](QWidget *) {
        if (!self)
            return;
        self->m_loaded = true;
        Q_EMIT self->historyReloaded();
    };
    coreui::RunWindowWorker(this, options, [self, read, condition](coreui::WorkerContext &context) {
        core::HttpClient client;
        LoadPriceHistory(*read, client, condition);
        context.ui([&]() {
            self->m_rows.takeOver(*read);
            coreui::ClearGridSort(self->m_grid);
            coreui::FitColumnsToContents(self->m_grid);
        });
    });
}

void PriceHistoryWindow::exportRows()
{
    coreui::ExportGrid(this, m_grid);
}

} // namespace bills
