/*
 * Lets the user pick files, choose how they are matched to products, and send them row by row. The
 * picked files become rows of m_model, which the grid shows and the upload worker goes through.
 * importRows freezes the settings into a PictureImportChoice and passes it along with each row to
 * SendPictureImportRow. From then until the worker's closing callback, m_busy keeps the rows from
 * being picked, deleted, cleared or sent a second time.
 */
#include "attachments/PictureImportWindow.h"

#include "attachments/AttachmentRequests.h"
#include "attachments/UploadRowModel.h"
#include "attachments/UploadWidgets.h"

#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "shell/ShellFactoryNames.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace attachments {

PictureImportWindow::PictureImportWindow(int ownerKind, QWidget *parent)
    : QDialog(parent), m_ownerKind(ownerKind), m_itemNoun(QStringLiteral("产品")),
      m_modes(PictureMatchModes(m_itemNoun)), m_model(new UploadRowModel(this))
{
    setObjectName(QStringLiteral("PictureImportWindow"));
    // Captions are translated for display only; m_modes keeps the untranslated text.
    const auto tr = [](const QString &text) { return core::TransText(text); };
    setWindowTitle(tr(QStringLiteral("导入") + m_itemNoun + QStringLiteral("图文")));
    SetUploadStatusIcons(m_model, this);

    m_explanation = new QLabel(tr(QStringLiteral("    说明：通过文件数据快速导入到系统中！如匹配成功，则添加到相应的") +
                                  m_itemNoun + QStringLiteral("中；如匹配不成功，则自动新增") + m_itemNoun +
                                  QStringLiteral("！")));
    m_explanation->setObjectName(QStringLiteral("explanationLabel"));
    m_indicator = new coreui::ActivityIndicator;
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    coreui::ShowBusy(m_indicator, false);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setVisible(false);
    QWidget *notePanel = MakeUploadNotePanel(this, m_explanation, {m_indicator, m_progress});

    QPushButton *add = coreui::CommandButton(QStringLiteral("选择图文"), "pickFilesButton", this);
    QPushButton *remove = coreui::CommandButton(QStringLiteral("删除"), "deleteButton", this);
    QPushButton *clear = coreui::CommandButton(QStringLiteral("清空"), "clearButton", this);
    connect(add, &QPushButton::clicked, this, &PictureImportWindow::pickFiles);
    connect(remove, &QPushButton::clicked, this, &PictureImportWindow::deleteCurrentRow);
    connect(clear, &QPushButton::clicked, this, &PictureImportWindow::clearRows);

    m_matchModes = new QComboBox(this);
    m_matchModes->setObjectName(QStringLiteral("matchModeBox"));
    // The box is filled in the order of m_modes, because currentChoice finds the mode by its
    // index.
    for (const PictureMatchMode &mode : m_modes)
        m_matchModes->addItem(tr(mode.caption));
    m_matchModes->setCurrentIndex(0);
    m_separator = new QLineEdit(this);
    m_separator->setObjectName(QStringLiteral("separatorEdit"));
    m_separator->setMaximumWidth(80);
    m_namings = new QComboBox(this);
    m_namings->setObjectName(QStringLiteral("newItemNamingBox"));
    for (const QString &naming : NewItemNamings(m_itemNoun))
        m_namings->addItem(tr(naming));
    // A new item takes the picture's name as its own name unless the user switches to the code.
    m_namings->setCurrentIndex(kNewItemTakesName);

    auto *commandRow = new QHBoxLayout;
    commandRow->addWidget(add);
    commandRow->addWidget(remove);
    commandRow->addWidget(clear);
    commandRow->addStretch(1);
    commandRow->addWidget(new QLabel(tr(QStringLiteral("匹配方式：")), this));
    commandRow->addWidget(m_matchModes);
    commandRow->addWidget(new QLabel(tr(QStringLiteral("分隔符：")), this));
    commandRow->addWidget(m_separator);
    commandRow->addWidget(new QLabel(tr(QStringLiteral("新增") + m_itemNoun + QStringLiteral("时图片名称作为：")), this));
    commandRow->addWidget(m_namings);

    m_grid = MakeUploadGrid(this, m_model, QStringLiteral("pictureGrid"));

    LayOutUploadWindow(this, notePanel, commandRow, m_grid, [this] { importRows(); });

    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

PictureImportChoice PictureImportWindow::currentChoice() const
{
    PictureImportChoice choice;
    // An index outside the list, such as -1 for no selection, falls back to the first mode. Index
    // 2, for example, is the code with separator: column tablecode, cut at the separator.
    choice.mode = m_modes.value(m_matchModes->currentIndex(), m_modes.first());
    choice.separator = m_separator->text();
    // The position in the box is itself the flag: 0 for the code, 1 for the name, as
    // kNewItemTakesName expects. Reordering NewItemNamings would change what is sent.
    choice.addflag = m_namings->currentIndex();
    return choice;
}

void PictureImportWindow::pickFiles()
{
    if (m_busy)
        return;
    // A cancelled dialog gives an empty list and leaves the rows as they are.
    const QStringList files = coreui::AskOpenFileNames(this);
    if (files.isEmpty())
        return;
    coreui::ShowBusy(m_indicator, true);
    AppendPickedFiles(m_model, files, m_ownerKind, m_progress);
    coreui::ShowBusy(m_indicator, false);
}

void PictureImportWindow::deleteCurrentRow()
{
    if (!m_busy)
        AskRemoveUploadRow(m_model, CurrentUploadRow(m_grid));
}

void PictureImportWindow::clearRows()
{
    if (!m_busy)
        AskClearUploadRows(m_model);
}

void PictureImportWindow::importRows()
{
    if (m_busy || !HasRowsToSend(m_model))
        return;
    // Read once, in the UI thread, so the worker does not touch the widgets and every row of this
    // run is sent with the same settings, even if the boxes are changed meanwhile.
    const PictureImportChoice choice = currentChoice();
    // A separator of spaces is a separator; only an empty box is refused.
    if (choice.mode.cutAtSeparator && choice.separator.isEmpty()) {
        coreui::ShowInfo(core::TransText(QStringLiteral("分隔符不能为空！")));
        m_separator->setFocus();
        return;
    }
    // Set only after the checks have passed: an early return above would otherwise leave the
    // window locked, as the closing callback is what clears it.
    m_busy = true;
    coreui::ShowBusy(m_indicator, true);
    QPointer<PictureImportWindow> self = this;
    StartUploadWorker(
        this, m_grid, m_model, m_progress,
        [choice](core::HttpClient &client, const AttachmentRow &row) {
            // Called with one row at a time; choice was captured by value and outlives importRows.
            return SendPictureImportRow(client, row, choice);
        },
        {},
        [self] {
            // Undoes both steps taken before the start, so that the rows can be edited and sent
            // again.
            self->m_busy = false;
            coreui::ShowBusy(self->m_indicator, false);
        });
}

void RegisterPictureImportWindow()
{
    // Makes the window available by name, so a caller needs no access to this class. It runs
    // modally and returns an empty QVariant, so the caller learns nothing about the outcome. A
    // missing ownerKind argument becomes 0.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::PictureImport),
                                 [](const QVariantMap &args, QWidget *parent) {
                                     PictureImportWindow window(args.value(QStringLiteral("ownerKind")).toInt(), parent);
                                     window.exec();
                                     return QVariant();
                                 });
}

} // namespace attachments
