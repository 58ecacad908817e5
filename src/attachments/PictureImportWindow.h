#pragma once

#include "attachments/PictureImportRules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;

namespace coreui {
class ActivityIndicator;
}

namespace attachments {

class UploadRowModel;

// "导入产品图文": many files attached to products at once. Each picked file
// is a row; its name, without the extension and optionally cut at a
// separator, is the key by which the server finds the product (by code,
// name, model or barcode) or makes a new one. A save sends the pending and
// failed rows, one request each, and each row shows its outcome.
class PictureImportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PictureImportWindow(int ownerKind, QWidget *parent = nullptr);

    UploadRowModel *rowModel() const { return m_model; }
    // True while an import runs.
    bool isBusy() const { return m_busy; }
    // The choice a save would send now (match mode, separator, naming).
    PictureImportChoice currentChoice() const;

public Q_SLOTS:
    void pickFiles();
    void deleteCurrentRow();
    void clearRows();
    void importRows();

private:
    int m_ownerKind;
    QString m_itemNoun;
    bool m_busy = false;
    QList<PictureMatchMode> m_modes;
    UploadRowModel *m_model;
    QLabel *m_explanation;
    coreui::ActivityIndicator *m_indicator;
    QProgressBar *m_progress;
    QComboBox *m_matchModes;
    QLineEdit *m_separator;
    QComboBox *m_namings;
    QTableView *m_grid;
};

// Registers the window for the main window's command.
void RegisterPictureImportWindow();

} // namespace attachments
