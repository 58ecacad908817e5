/*
 * Lets the user edit a PageSetup. The constructor copies the given values into widgets and page()
 * builds a new PageSetup from them, so the caller's object is never changed. The buttons just
 * close the dialog with a result, and the caller has to check it before using page(). The paper
 * and printer lists pair a display label with a data value, and it is the data value that page()
 * returns.
 */
#include "PageSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace report {

namespace {
// Keeps one decimal and clamps to the range, so 12.34 is shown, and later returned, as 12.3.
QDoubleSpinBox *mmBox(double value, double max, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}
} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup &page, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    m_paper = new QComboBox(this);
    // The stored name stays the data even where the label is translated, so lookups and the custom
    // test do not depend on the display language.
    for (const PaperSize &p : KnownPaperSizes())
        m_paper->addItem(p.name == u"Custom" ? QStringLiteral("自定义") : p.name, p.name);
    // findData gives -1 for an unknown paper, which then falls back to the first entry.
    m_paper->setCurrentIndex(std::max(0, m_paper->findData(page.paper)));
    m_width = mmBox(page.width, 5000, this);
    m_height = mmBox(page.height, 5000, this);
    // Raising the minimum also lifts a smaller value already set, so a width of 0 becomes 10.
    m_width->setMinimum(10);
    m_height->setMinimum(10);
    m_landscape = new QCheckBox(QStringLiteral("横向"), this);
    m_landscape->setChecked(page.landscape);
    m_left = mmBox(page.marginLeft, 500, this);
    m_top = mmBox(page.marginTop, 500, this);
    m_right = mmBox(page.marginRight, 500, this);
    m_bottom = mmBox(page.marginBottom, 500, this);
    m_printer = new QComboBox(this);
    m_printer->addItem(QStringLiteral("（默认打印机）"), QString());
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        m_printer->addItem(name, name);
    // Keeps a configured printer that is not installed here as an entry of its own. Otherwise the
    // selection would fall back to the default printer, and accepting the dialog would lose the
    // setting.
    if (!page.printer.isEmpty() && m_printer->findData(page.printer) < 0)
        m_printer->addItem(page.printer + QStringLiteral("（未安装）"), page.printer);
    m_printer->setCurrentIndex(std::max(0, m_printer->findData(page.printer)));
    m_copies = new QSpinBox(this);
    m_copies->setRange(1, 999);
    m_copies->setValue(page.copies);

    // Connected after the initial selection, so opening the dialog keeps the given width and
    // height instead of replacing them with the paper's listed size.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = m_paper->currentData().toString();
        for (const PaperSize &p : KnownPaperSizes()) {
            // A paper without a positive width leaves the current size in place as a starting
            // point.
            if (p.name == name && p.width > 0) {
                m_width->setValue(p.width);
                m_height->setValue(p.height);
            }
        }
        const bool custom = name == u"Custom";
        m_width->setEnabled(custom);
        m_height->setEnabled(custom);
    });
    // The handler has not run for the initial selection, so the enabled state is set here by hand.
    const bool custom = m_paper->currentData().toString() == u"Custom";
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("纸张："), m_paper);
    form->addRow(QStringLiteral("宽度："), m_width);
    form->addRow(QStringLiteral("高度："), m_height);
    form->addRow(QString(), m_landscape);
    form->addRow(QStringLiteral("左边距："), m_left);
    form->addRow(QStringLiteral("上边距："), m_top);
    form->addRow(QStringLiteral("右边距："), m_right);
    form->addRow(QStringLiteral("下边距："), m_bottom);
    form->addRow(QStringLiteral("打印机："), m_printer);
    form->addRow(QStringLiteral("份数："), m_copies);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Starts from a default PageSetup, so a field not assigned here would not carry over from the one
// given to the constructor. The landscape box is passed on as a flag; width and height are
// returned as shown, not swapped.
PageSetup PageSetupDialog::page() const
{
    PageSetup p;
    p.paper = m_paper->currentData().toString();
    p.width = m_width->value();
    p.height = m_height->value();
    p.landscape = m_landscape->isChecked();
    p.marginLeft = m_left->value();
    p.marginTop = m_top->value();
    p.marginRight = m_right->value();
    p.marginBottom = m_bottom->value();
    p.printer = m_printer->currentData().toString();
    p.copies = m_copies->value();
    return p;
}

} // namespace report
