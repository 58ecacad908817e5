#pragma once

#include "printing/PrintTemplateStore.h"

#include "core/MemTable.h"

#include <QDialog>
#include <QMap>
#include <functional>
#include <optional>

class QPushButton;
class QTreeWidget;

namespace coreui {
class ConfiguredGrid;
}

namespace printing {

// "打印配置": the receipt templates of this client, one receipt kind at a time,
// with the buttons that design, add, retitle, import, export, restore, delete,
// preview and upload them. Modal; the ribbon opens it after its browse right.
class PrintTemplateListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrintTemplateListDialog(QWidget *owner = nullptr);

    coreui::ConfiguredGrid *grid() const { return m_grid; }
    QTreeWidget *kindTree() const { return m_tree; }
    // The buttons by caption ("编辑样式", "新增样式", ..., "上传样式", "退出(&C)").
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    core::MemTable &table() { return m_table; }
    // The template on which the grid stands; nothing on an empty list.
    std::optional<PrintTemplate> currentTemplate() const;
    int kind() const { return m_kind; }

    // Seam for tests: the file "导入样式" opens, without a dialog (empty: cancelled).
    using ImportChooser = std::function<QString(QWidget *parent)>;
    static void setImportChooser(ImportChooser chooser);

    // Reads the rows of the selected kind (in a worker).
    void loadPrintCfgList();
    void selectKind(int kind);

Q_SIGNALS:
    void listLoaded();
    void uploadFinished(const QString &message);

private:
    bool allowed(const QString &right, const QString &action);
    bool hasRows() const;
    // The current row's style name as a question names it ("【标准样式】").
    QString styleCaption() const;
    void designTemplate();
    void addTemplate();
    void retitleTemplate();
    void importTemplate();
    void exportTemplate();
    void restoreTemplate();
    void deleteTemplate();
    void previewTemplate();
    void uploadTemplate();
    void showRow(const PrintTemplate &t);

    QTreeWidget *m_tree;
    coreui::ConfiguredGrid *m_grid;
    core::MemTable m_table;
    QMap<QString, QPushButton *> m_buttons;
    int m_family = 0;
    int m_kind = 0;
    QString m_baseCondition = QStringLiteral(" 1=1");
    QString m_condition;
};

} // namespace printing
