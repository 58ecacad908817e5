/*
 * A dialog for editing a report text with bracketed expressions. The constructor fills a tree with
 * the report's data sets, variables and functions, and stores in each usable item the snippet to
 * insert and a help line. Selecting an item shows its help, and double-clicking puts the snippet
 * into the text. OK runs the text through TextTemplate::parse and closes the dialog only if no
 * error comes back.
 */
#include "ExpressionEditor.h"

#include "Expression.h"
#include "Report.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

namespace {
// Both roles are kept in column 0. An item without InsertRole, such as a group heading, can be
// selected but inserts nothing.
constexpr int InsertRole = Qt::UserRole + 1;
constexpr int HelpRole = Qt::UserRole + 2;
} // namespace

ExpressionEditor::ExpressionEditor(const Report &report, const QString &text, QWidget *parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("expressionEditor"));
    setWindowTitle(QStringLiteral("表达式编辑"));
    resize(760, 480);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("expressionText"));
    m_edit->setPlainText(text);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("expressionItems"));
    m_tree->setHeaderLabels({QStringLiteral("名称")});
    m_help = new QLabel(this);
    m_help->setWordWrap(true);
    m_help->setMinimumHeight(48);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("expressionStatus"));
    m_status->setStyleSheet(QStringLiteral("color: #b00020"));

    auto *dataRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("数据集")});
    for (const QString &name : report.dataSetNames()) {
        auto *dsItem = new QTreeWidgetItem(dataRoot, {name});
        const ReportDataSet *ds = report.dataSet(name);
        // Field names are read only from an open data set. Otherwise the entry stays without
        // children and its help line says why.
        if (!ds || !ds->isOpen()) {
            dsItem->setData(0, HelpRole, QStringLiteral("此数据集未取数，字段未知"));
            continue;
        }
        for (const QString &field : ds->fieldNames()) {
            auto *f = new QTreeWidgetItem(dsItem, {field});
            // The field name is quoted so that names with spaces parse: Orders and Unit Price give
            // [Orders."Unit Price"]. Passing both values in one arg() call keeps a "%2" inside a
            // name from being replaced.
            f->setData(0, InsertRole, QStringLiteral("[%1.\"%2\"]").arg(name, field));
            f->setData(0, HelpRole, QStringLiteral("%1 的字段“%2”").arg(name, field));
        }
    }
    auto *varRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("变量")});
    // These names must also be in the variable table of Expression.cpp, or check() would refuse
    // the inserted text.
    const struct {
        const char *name;
        const char *help;
    } vars[] = {{"Page", "当前页号"},       {"TotalPages", "总页数"}, {"Line", "数据区段中的行号"},
                {"Date", "当前日期"},       {"Time", "当前时间"},     {"Now", "当前日期和时间"}};
    for (const auto &v : vars) {
        auto *item = new QTreeWidgetItem(varRoot, {QLatin1String(v.name)});
        item->setData(0, InsertRole, QStringLiteral("[%1]").arg(QLatin1String(v.name)));
        item->setData(0, HelpRole, QString::fromUtf8(v.help));
    }
    auto *fnRoot = new QTreeWidgetItem(m_tree, {QStringLiteral("函数")});
    QHash<QString, QTreeWidgetItem *> categories;
    for (const auto &f : report.functions().functions()) {
        // A reference into the hash: a new category starts as null, and assigning to `cat` stores
        // the created item there, so later functions of that category share it.
        QTreeWidgetItem *&cat = categories[f->category];
        if (!cat)
            cat = new QTreeWidgetItem(fnRoot, {f->category});
        auto *item = new QTreeWidgetItem(cat, {f->name});
        item->setToolTip(0, f->declaration);
        // Inserted with empty parentheses; a function that needs arguments is refused by check()
        // until they are filled in.
        item->setData(0, InsertRole, QStringLiteral("[%1()]").arg(f->name));
        item->setData(0, HelpRole, QString(f->declaration + QLatin1Char(0x0a) + f->description));
    }
    dataRoot->setExpanded(true);
    fnRoot->setExpanded(true);

    // The item is null when nothing is current any more, and the help is then cleared.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { m_help->setText(item ? item->data(0, HelpRole).toString() : QString()); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { insertItem(item); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    // Leads to this class's accept(), which validates before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &ExpressionEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExpressionEditor::reject);

    auto *split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(m_edit);
    // Index 1 is m_edit, so this depends on the order of the addWidget calls above.
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(m_help);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
}

QString ExpressionEditor::text() const
{
    return m_edit->toPlainText();
}

void ExpressionEditor::setText(const QString &text)
{
    // Replaces the whole content and also resets the undo history, unlike insertItem.
    m_edit->setPlainText(text);
}

void ExpressionEditor::insertItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString insert = item->data(0, InsertRole).toString();
    if (insert.isEmpty())
        return;
    // Goes in at the cursor and replaces a selection if there is one. Focus then returns to the
    // text so that typing can continue.
    m_edit->insertPlainText(insert);
    m_edit->setFocus();
}

// Returns an empty string when the text parses. The parsed template is thrown away, and since
// parsing does not look up data sets or fields, a misspelt field name passes.
QString ExpressionEditor::check() const
{
    QString error;
    TextTemplate::parse(text(), m_report.functions(), &error);
    return error;
}

// With an error the message appears in m_status and the dialog stays open with the text untouched.
void ExpressionEditor::accept()
{
    const QString problem = check();
    if (!problem.isEmpty()) {
        m_status->setText(problem);
        return;
    }
    QDialog::accept();
}

} // namespace report
