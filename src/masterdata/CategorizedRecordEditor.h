#pragma once

#include "coreui/RecordEditor.h"
#include "masterdata/CategoryDropDown.h"
#include "masterdata/MasterDataRules.h"

#include <QMap>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace coreui
{
class ActivityIndicator;
class PickBox;
} // namespace coreui

namespace masterdata
{

// A text box of an editor's form: its column, caption and length.
struct TextBoxSpec {
    const char *column;
    const char16_t *caption;
    int maxLength;
};

// Where a record filed in a category tree lives and how its editor looks.
struct CategorizedEditorSettings {
    QString addRight;          // "0100603"
    QString modifyRight;       // "0100604"
    QString objectName;        // "customerEditor"
    QString title;             // "客户资料"
    QString listView;          // the view a record is read from ("v_aa_companylist a")
    QString keyColumn;         // "companyid"
    QString categoryTable;     // "aa_companytype"
    QString categoryKey;       // "companytypeid"
    QString labelGrid;         // the directory's grid whose captions relabel the form ("客户目录主项")
    QList<TextBoxSpec> topBoxes; // the top panel, two to a row ("name", "namecode", "tablecode", ...)
    QString codePlaceholder;   // the empty code box's hint
};
// The settings of the editor `objectName` titled `title`, whose rights, view,
// key and category tree follow the record's name ("company") and its module's
// rights code ("01006"), as its directory's do, and whose labels take the
// captions of the directory `directoryCaption` ("客户目录"). The caller adds
// the top boxes and the code box's hint.
CategorizedEditorSettings CategorizedEditorSettingsOf(const QString &record, const QString &module,
                                                      const QString &directoryCaption, const QString &objectName,
                                                      const QString &title);

// The record editor of a customer or a product: a top panel of text boxes
// (name and code in red), the page "基本信息" that the editor fills with its
// fields, two to a row, then the remark and the stop flag, and under the page
// the last update ("<operator>最后更新于<time>"). The category is picked from
// the category tree, which is read when the editor is first shown, together
// with the captions of the directory's grid; a new record may start in a
// category.
class CategorizedRecordEditor : public coreui::RecordEditor
{
    Q_OBJECT
  public:
    // The category of a new record (0 and empty: none).
    void setDefaultCategory(qint64 id, const QString &name);

    // The box of a text column; null for others.
    QLineEdit *box(const QString &column) const { return m_boxes.value(column); }
    QPlainTextEdit *remarkEdit() const { return m_remark; }
    QCheckBox *stoppedBox() const { return m_stopped; }
    CategoryDropDown *category() const { return m_category; }
    coreui::PickBox *categoryBox() const;
    QLabel *updateLogLabel() const { return m_updateLog; }

  Q_SIGNALS:
    void categoriesLoaded();

  protected:
    // Builds the top panel and the empty page.
    CategorizedRecordEditor(QWidget *parent, const CategorizedEditorSettings &settings);

    // The page: a text box or any editor with its label at `index` (two to a
    // row); the category box; then, after the fields, the remark and the
    // stop flag from `row` on.
    QLineEdit *addTextBox(const TextBoxSpec &spec, int index);
    void placeField(const QString &column, const QString &caption, QWidget *editor, int index);
    void placeCategory(const QString &labelColumn, int index);
    void finishPage(int row);
    // The top panel's boxes, first in every Enter chain.
    QList<QWidget *> topBoxChain() const;
    QWidget *page() const { return m_pagePanel; }
    const QMap<QString, QLineEdit *> &boxes() const { return m_boxes; }
    QString boxText(const QString &column) const;

    QString keyColumn() const override { return m_settings.keyColumn; }
    LoadJob prepareLoad(qint64 id) const override;
    // The text boxes and the remark from the record's columns, with the
    // category, the stop flag and the last update.
    void showShared(const core::MemTable &record, qint64 categoryId, const QString &categoryName, bool stopped);
    // The category and the stop flag as typed, into a record's fields.
    void typedShared(qint64 &categoryId, QString &categoryName, bool &stopped) const;
    // The save of what is typed over the loaded record, stamped now: `save`
    // runs on the worker with the record's id.
    template <class Record, class Save>
    SaveJob stampedSave(core::SaveMode mode, const Record &typed, const Record &original, Save save) const
    {
        const qint64 id = state().recordId();
        const AuditStamp stamp = AuditStamp::current();
        return [=](core::HttpClient &client, core::MemTable &readBack) {
            return save(client, readBack, mode, typed, original, id, stamp);
        };
    }
    void clearForNew(const QString &initialName) override;
    bool checkInput(core::SaveMode mode) override;
    void firstShown() override;

  private:
    QLineEdit *addBox(QWidget *panel, QGridLayout *grid, const TextBoxSpec &spec, int index);
    void placeOn(QWidget *panel, QGridLayout *grid, const QString &column, const QString &caption, QWidget *editor,
                 int index);

    CategorizedEditorSettings m_settings;
    QMap<QString, QLineEdit *> m_boxes;
    QMap<QString, QLabel *> m_labels;
    QWidget *m_topPanel;
    QWidget *m_pagePanel;
    QGridLayout *m_pageGrid;
    QPlainTextEdit *m_remark = nullptr;
    QCheckBox *m_stopped = nullptr;
    CategoryDropDown *m_category = nullptr;
    QLabel *m_updateLog;
    coreui::ActivityIndicator *m_labelBusy = nullptr;
    qint64 m_defaultTypeId = 0;
    QString m_defaultTypeName;
};

} // namespace masterdata
