#pragma once

#include "coreui/FirstShowDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace printing
{

// "导出打印图片": before the bill query exports the selected bills as files,
// the operator picks the receipt template, the format and the folder. The
// dialog only records the choice in the session (ExportStyleRecId,
// ExportFormatIndex, ExportFolder, ExportConfirmed); the export is the data
// module's.
class PrintImageExportDialog : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    explicit PrintImageExportDialog(QWidget *parent = nullptr);

    QComboBox *styleBox() const { return m_styleBox; }
    QComboBox *formatBox() const { return m_formatBox; }
    QLineEdit *folderEdit() const { return m_folderEdit; }
    QToolButton *folderButton() const { return m_folderButton; }
    QPushButton *confirmButton() const { return m_confirmButton; }
    QPushButton *exitButton() const { return m_exitButton; }

  public Q_SLOTS:
    // The folder picker "请选择导出路径：".
    void chooseFolder();
    // "确定(&O)".
    void confirmChoice();

  Q_SIGNALS:
    // The template list has been read (also after a failure).
    void stylesLoaded();

  protected:
    void firstShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void loadStyles();

    QComboBox *m_styleBox;
    QComboBox *m_formatBox;
    QLineEdit *m_folderEdit;
    QToolButton *m_folderButton;
    QPushButton *m_confirmButton;
    QPushButton *m_exitButton;
};

} // namespace printing
