/*
 * Builds and fills the form parts that the customer and product editors share. The constructor
 * makes the top panel and an empty page; a derived editor then adds its fields, calls
 * placeCategory() and finally finishPage(), all before the first show, because firstShown() uses
 * the widgets they create. Text boxes are kept in a map keyed by column name, which lets loading
 * and clearing run over them without knowing the fields. Other editors placed with placeField()
 * are not in that map, so the derived class has to load and clear them itself.
 */
#include "masterdata/CategorizedRecordEditor.h"

#include "coreui/ActivityIndicator.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/PickBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace masterdata
{

// Leaves topBoxes and codePlaceholder empty. For record "goods" the view is "v_aa_goodslist a" and
// the category key "goodstypeid"; the rights are the module code followed by 03 and 04.
CategorizedEditorSettings CategorizedEditorSettingsOf(const QString &record, const QString &module,
                                                      const QString &directoryCaption, const QString &objectName,
                                                      const QString &title)
{
    CategorizedEditorSettings s;
    s.addRight = module + QStringLiteral("03");
    s.modifyRight = module + QStringLiteral("04");
    s.objectName = objectName;
    s.title = title;
    s.listView = QStringLiteral("v_aa_") + record + QStringLiteral("list a");
    s.keyColumn = record + QStringLiteral("id");
    s.categoryTable = QStringLiteral("aa_") + record + QStringLiteral("type");
    s.categoryKey = record + QStringLiteral("typeid");
    s.labelGrid = directoryCaption + QStringLiteral("主项");
    return s;
}

CategorizedRecordEditor::CategorizedRecordEditor(QWidget *parent, const CategorizedEditorSettings &settings)
    : coreui::RecordEditor(parent, settings.addRight, settings.modifyRight), m_settings(settings)
{
    setObjectName(settings.objectName);
    setWindowTitle(settings.title);
    auto *layout = new QVBoxLayout(formArea());

    m_topPanel = new QWidget(formArea());
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    auto *top = new QGridLayout(m_topPanel);
    int i = 0;
    // The position in topBoxes is the grid index, so the list's order is the order on screen.
    for (const TextBoxSpec &spec : settings.topBoxes)
        addBox(m_topPanel, top, spec, i++);
    // The top boxes must include "tablecode", as its box is used here without a null check.
    // clearForNew() relies on "name" in the same way.
    m_boxes.value(QStringLiteral("tablecode"))->setPlaceholderText(settings.codePlaceholder);
    layout->addWidget(m_topPanel);

    auto *pages = new QTabWidget(formArea());
    m_pagePanel = new QWidget(pages);
    m_pagePanel->setObjectName(QStringLiteral("basicInfoPage"));
    m_pageGrid = new QGridLayout(m_pagePanel);
    pages->addTab(m_pagePanel, QStringLiteral("基本信息"));
    layout->addWidget(pages, 1);

    m_updateLog = new QLabel(formArea());
    m_updateLog->setObjectName(QStringLiteral("updateLogLabel"));
    m_updateLog->setAlignment(Qt::AlignRight);
    QPalette maroon;
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    m_updateLog->setPalette(maroon);
    layout->addWidget(m_updateLog);
}

// Puts a label and its editor side by side in a grid of four columns, two pairs to a row. Index 3,
// for example, gives row 1 with the label in column 2 and the editor in column 3.
void CategorizedRecordEditor::placeOn(QWidget *panel, QGridLayout *grid, const QString &column,
                                      const QString &caption, QWidget *editor, int index)
{
    auto *label = new QLabel(caption, panel);
    label->setObjectName(column + QStringLiteral("Label"));
    grid->addWidget(label, index / 2, (index % 2) * 2, Qt::AlignRight);
    grid->addWidget(editor, index / 2, (index % 2) * 2 + 1);
    m_labels.insert(column, label);
}

QLineEdit *CategorizedRecordEditor::addBox(QWidget *panel, QGridLayout *grid, const TextBoxSpec &spec, int index)
{
    const QString column = QString::fromLatin1(spec.column);
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(column + QStringLiteral("Edit"));
    edit->setMaxLength(spec.maxLength);
    // Has to come before the colouring below, which looks the label up in m_labels.
    placeOn(panel, grid, column, QString::fromUtf16(spec.caption), edit, index);
    // The two mandatory boxes stand out in red.
    if (column == QLatin1String("name") || column == QLatin1String("tablecode")) {
        // WindowText colours the label and Text colours what is typed in the box, so one palette
        // serves both.
        QPalette red;
        red.setColor(QPalette::WindowText, Qt::red);
        red.setColor(QPalette::Text, Qt::red);
        m_labels.value(column)->setPalette(red);
        edit->setPalette(red);
    }
    m_boxes.insert(column, edit);
    return edit;
}

QLineEdit *CategorizedRecordEditor::addTextBox(const TextBoxSpec &spec, int index)
{
    return addBox(m_pagePanel, m_pageGrid, spec, index);
}

void CategorizedRecordEditor::placeField(const QString &column, const QString &caption, QWidget *editor, int index)
{
    placeOn(m_pagePanel, m_pageGrid, column, caption, editor, index);
}

// Must run before finishPage(), which adds this drop-down's busy indicator to the button column.
void CategorizedRecordEditor::placeCategory(const QString &labelColumn, int index)
{
    m_category = new CategoryDropDown(this, m_settings.categoryTable, m_settings.categoryKey);
    connect(m_category, &CategoryDropDown::loaded, this, &CategorizedRecordEditor::categoriesLoaded);
    placeField(labelColumn, QStringLiteral("类别："), m_category->box(), index);
}

// Pass the first row below the fields: with five fields at indexes 0 to 4, rows 0 to 2 are taken
// and row is 3. The remark then spans columns 1 to 3 of that row, and the stop flag goes into row
// 4.
void CategorizedRecordEditor::finishPage(int row)
{
    auto *remarkLabel = new QLabel(QStringLiteral("备注："), m_pagePanel);
    remarkLabel->setObjectName(QStringLiteral("remarkLabel"));
    m_remark = new QPlainTextEdit(m_pagePanel);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
    m_remark->setMaximumHeight(60);
    m_pageGrid->addWidget(remarkLabel, row, 0, Qt::AlignRight | Qt::AlignTop);
    m_pageGrid->addWidget(m_remark, row, 1, 1, 3);
    m_stopped = new QCheckBox(QStringLiteral("停用标志："), m_pagePanel);
    m_stopped->setObjectName(QStringLiteral("stoppedBox"));
    m_pageGrid->addWidget(m_stopped, row + 1, 1);

    m_labelBusy = new coreui::ActivityIndicator(this);
    coreui::ShowBusy(m_labelBusy, false);
    buttonColumn()->addWidget(m_category->busy());
    buttonColumn()->addWidget(m_labelBusy);
}

QList<QWidget *> CategorizedRecordEditor::topBoxChain() const
{
    QList<QWidget *> chain;
    // Walks the settings rather than m_boxes, because a QMap iterates by key and would lose the
    // order on screen.
    for (const TextBoxSpec &spec : m_settings.topBoxes)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    return chain;
}

// An unknown column gives an empty string.
QString CategorizedRecordEditor::boxText(const QString &column) const
{
    QLineEdit *box = m_boxes.value(column);
    return box ? box->text() : QString();
}

// Only stored here; clearForNew() puts it into the category box, so it must be set before the form
// is cleared for a new record.
void CategorizedRecordEditor::setDefaultCategory(qint64 id, const QString &name)
{
    m_defaultTypeId = id;
    m_defaultTypeName = name;
}

coreui::PickBox *CategorizedRecordEditor::categoryBox() const
{
    return m_category->box();
}

// Starts the category read and the caption read separately, each with its own busy indicator.
void CategorizedRecordEditor::firstShown()
{
    RecordEditor::firstShown();
    m_category->load();
    // A caption changed in the directory's grid configuration changes the label here.
    coreui::StartLabelCfgLoad(this, {m_topPanel, m_pagePanel}, m_settings.labelGrid, m_labelBusy);
}

coreui::RecordEditor::LoadJob CategorizedRecordEditor::prepareLoad(qint64 id) const
{
    return rowByKey(m_settings.listView, m_settings.keyColumn, id);
}

void CategorizedRecordEditor::showShared(const core::MemTable &record, qint64 categoryId,
                                         const QString &categoryName, bool stopped)
{
    // The map's key is the record's column name, so boxes added later through addTextBox() are
    // filled here too.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(core::CurrentText(record, it.key()));
    m_remark->setPlainText(core::CurrentText(record, QStringLiteral("remark")));
    m_category->set(categoryId, categoryName);
    m_stopped->setChecked(stopped);
    m_updateLog->setText(core::UpdateLogText(record, QStringLiteral("updateop")));
    // Needed because clearForNew() hides the label.
    m_updateLog->show();
}

// Reads back the same three values that showShared() takes from its caller rather than from the
// record.
void CategorizedRecordEditor::typedShared(qint64 &categoryId, QString &categoryName, bool &stopped) const
{
    categoryId = m_category->id();
    categoryName = m_category->name();
    stopped = m_stopped->isChecked();
}

// Resets the shared widgets for a new record, with the given name already typed in and the default
// category set. With no default the id is 0 and the name empty, which leaves the category blank.
void CategorizedRecordEditor::clearForNew(const QString &initialName)
{
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    m_boxes.value(QStringLiteral("name"))->setText(initialName);
    m_remark->clear();
    m_stopped->setChecked(false);
    m_category->set(m_defaultTypeId, m_defaultTypeName);
    m_updateLog->hide();
}

// The labels go along with the boxes to the base class check, so both must be registered under
// "name" and "tablecode".
bool CategorizedRecordEditor::checkInput(core::SaveMode mode)
{
    return checkNameAndCode(mode, m_boxes.value(QStringLiteral("name")), m_labels.value(QStringLiteral("name")),
                            m_boxes.value(QStringLiteral("tablecode")), m_labels.value(QStringLiteral("tablecode")));
}

} // namespace masterdata
