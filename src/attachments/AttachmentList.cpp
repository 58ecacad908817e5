/*
 * Shows one owner's attachments as thumbnails and runs the commands on them. The first show builds
 * the where text and calls reload, which reads the rows on a worker thread and then adds one item
 * per row as its picture arrives. Each item stores its index into m_rows, and the commands find
 * their attachment through that index, so items and rows must be replaced together. m_loading
 * guards this: reload and delete set it, and the commands that use rows return while it is set.
 * Adding, editing and deleting end in a reload once something has changed on the server.
 */
#include "attachments/AttachmentList.h"

#include "attachments/AttachmentEditor.h"
#include "attachments/AttachmentRequests.h"
#include "attachments/DownloadPanels.h"
#include "attachments/PdfViewer.h"
#include "attachments/PictureImportWindow.h"
#include "attachments/PictureViewer.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/BatchOperation.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/FileDialogs.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "coreui/WindowHelpers.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace attachments {

namespace {
// Item data under this role is an index into m_rows, not a picfileid, and holds only until the
// next reload.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kThumbnailEdge = 256;

} // namespace

// Returns a QImage because reload calls this on its worker thread, where a QPixmap must not be
// made.
QImage FileTypeIcon(const QString &filetype)
{
    const QDir folder(core::Session().AppPath(QStringLiteral("Filetype")));
    for (const QString &name : {FileTypeIconName(filetype), QStringLiteral(".new.png")}) {
        const QImage icon(folder.filePath(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

AttachmentList::AttachmentList(int ownerKind, qint64 ownerId, qint64 detailId, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_ownerKind(ownerKind), m_ownerId(ownerId), m_detailId(detailId)
{
    setObjectName(QStringLiteral("AttachmentList"));
    setWindowTitle(QStringLiteral("图文管理"));
    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto button = [&](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        return AddToolbarButton(toolbar, name, text, icon);
    };
    connect(button("addButton", QStringLiteral("新增"), QStyle::SP_FileDialogNewFolder), &QPushButton::clicked, this,
            &AttachmentList::addAttachments);
    connect(button("editButton", QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView), &QPushButton::clicked,
            this, &AttachmentList::editChecked);
    connect(button("deleteButton", QStringLiteral("删除"), QStyle::SP_TrashIcon), &QPushButton::clicked, this,
            &AttachmentList::deleteChecked);
    connect(button("closeButton", QStringLiteral("    退出    "), QStyle::SP_DialogCloseButton),
            &QPushButton::clicked, this, &QDialog::close);

    m_view = new QListWidget(this);
    m_view->setObjectName(QStringLiteral("thumbnailView"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setIconSize(QSize(kThumbnailEdge, kThumbnailEdge));
    m_view->setResizeMode(QListView::Adjust);
    // Items cannot be dragged, so the view keeps the order in which the server returned the rows.
    m_view->setMovement(QListView::Static);
    m_view->setWordWrap(true);
    m_view->setToolTip(QStringLiteral("单击右键更多操作......"));
    connect(m_view, &QListWidget::itemDoubleClicked, this, &AttachmentList::openItem);
    connect(m_view, &QListWidget::currentRowChanged, this, [this] { updateStatus(); });

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("thumbnailMenu"));
    QAction *refresh = menu->addAction(QStringLiteral("刷新"), this, &AttachmentList::reload);
    refresh->setShortcut(Qt::Key_F5);
    // Adding the action to the window as well lets F5 work while the menu is closed.
    addAction(refresh);
    menu->addSeparator();
    menu->addAction(QStringLiteral("全选"), this, [this] { setAllChecked(true); });
    menu->addAction(QStringLiteral("全清"), this, [this] { setAllChecked(false); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("导出图文"), this, &AttachmentList::exportSelected);
    coreui::AttachContextMenu(m_view, menu);

    m_progress = new DownloadProgressPanel(this);
    m_countLabel = new QLabel(QStringLiteral("总数：0"), this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_currentLabel = new QLabel(QStringLiteral("当前：0"), this);
    m_currentLabel->setObjectName(QStringLiteral("currentLabel"));
    m_countLabel->setFixedWidth(105);
    m_currentLabel->setFixedWidth(105);
    auto *status = new QStatusBar(this);
    status->addWidget(m_progress);
    status->addPermanentWidget(m_countLabel);
    status->addPermanentWidget(m_currentLabel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(m_view, 1);
    layout->addWidget(status);
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

void AttachmentList::firstShown()
{
    // Kind 2, owner 15 and detail 0 give "referbilltype=2 and refermasterid=15 and
    // referdetailid=0"; a user without the right below gets " and bm=0" after it. reload sends
    // this text unchanged, so it has to be complete before the first call.
    m_condition = QStringLiteral("referbilltype=") + QString::number(m_ownerKind) +
                  QStringLiteral(" and refermasterid=") + QString::number(m_ownerId) +
                  QStringLiteral(" and referdetailid=") + QString::number(m_detailId);
    // The server leaves confidential rows out by itself; the list asks the same.
    if (!core::HasRight(QStringLiteral("0102302")))
        m_condition += QStringLiteral(" and bm=0");
    reload();
}

// Tells the user itself when the answer is no, so callers just return. They test m_loading and the
// current item first, which avoids a message for a command that could not run anyway.
bool AttachmentList::allowed(AttachmentCommand command) const
{
    const QString right = AttachmentCommandRight(command, m_ownerKind);
    // Indexed by the value of the command, so the order here must follow the AttachmentCommand
    // enum; a new command needs its text added at the matching place.
    static const char16_t *const kActions[] = {u"新增", u"修改", u"删除", u"导出"};
    if (right.isEmpty()) {
        // An owner of another kind has no rights to check: nothing is allowed.
        coreui::ShowInfo(core::MissingRightMessage(QString::fromUtf16(core::kMasterDataMenuPath),
                                                   AttachmentModuleCaption(m_ownerKind),
                                                   QString::fromUtf16(kActions[int(command)])));
        return false;
    }
    return coreui::HasRightOrTell(right, AttachmentModuleCaption(m_ownerKind), QString::fromUtf16(kActions[int(command)]));
}

void AttachmentList::reload()
{
    // A second reload during the first would append its items among those of the first, with
    // indexes into a list that has been replaced.
    if (m_loading)
        return;
    m_loading = true;
    // Items go before the rows they point into.
    m_view->clear();
    m_rows.clear();
    const QString condition = m_condition;
    QPointer<AttachmentList> self = this;
    coreui::StartWorker(this, [self, condition](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitLoadText); });
        core::HttpClient client;
        QList<AttachmentRow> rows;
        {
            // Only the table is confined to this block. The client stays open outside it because
            // the same one fetches all the pictures below.
            core::MemTable table;
            core::PostGetPackData(table, client, 0, QStringLiteral("v_aa_picfilelist a"), QStringLiteral("*"),
                                  QStringLiteral("defaultflag desc,picfileid asc"), 1, condition);
            rows = AttachmentRowsOf(table);
        }
        coreui::RunOnUiThread(ref, [&] {
            // The rows must be in place before the first thumbnail, as appendThumbnail looks its
            // row up in m_rows.
            self->m_rows = rows;
            self->m_progress->start(rows.size());
        });
        // One small picture after the other; a row whose picture cannot be
        // had still gets an item, so the rows after it stay reachable.
        for (int i = 0; i < rows.size(); ++i) {
            const AttachmentRow &row = rows.at(i);
            QImage picture;
            const QByteArray bytes = core::PostGetPictureFile(client, ListThumbnailName(row.filename));
            // Only rows with showflag 1 show their own picture; the others get the icon of their
            // file type. Bytes that do not decode leave the picture null, and appendThumbnail then
            // falls back to the style's file icon.
            if (row.showflag == 1) {
                picture.loadFromData(bytes);
            } else {
                picture = FileTypeIcon(row.filetype);
            }
            // The longer edge becomes 256 and the ratio is kept: 4000 x 3000 turns into 256 x 192,
            // and a 64 x 64 icon is enlarged to 256 x 256. Scaling here keeps that work off the UI
            // thread.
            if (!picture.isNull())
                picture = picture.scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Each picture is handed over at once, so the list fills while the rest still loads.
            // The result tells whether the window is still there; when it is not, the remaining
            // pictures are not fetched.
            const bool alive = coreui::RunOnUiThread(ref, [&] {
                self->appendThumbnail(i, picture);
                self->m_progress->setReceived(i + 1);
            });
            if (!alive)
                return;
        }
        coreui::RunOnUiThread(ref, [&] {
            self->m_progress->finish();
            // Released only after the last item is in, since commands before that would work on a
            // half-filled view.
            self->m_loading = false;
            if (self->m_view->count() > 0)
                self->m_view->setCurrentRow(0);
            // Selecting a row already updates the labels through currentRowChanged, but an empty
            // list selects nothing and needs this call to show zero.
            self->updateStatus();
            coreui::WaitWindow::off(self);
        });
    });
}

void AttachmentList::appendThumbnail(int row, const QImage &picture)
{
    const AttachmentRow &r = m_rows.at(row);
    // The pixmap is made here because this method runs on the UI thread.
    QIcon icon = picture.isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : QIcon(QPixmap::fromImage(picture));
    // A single space stands in for an empty name or remark, so every caption keeps two lines. A
    // default row named A without a remark reads "【√】A", then a line holding one space.
    const QString name = r.username.isEmpty() ? QStringLiteral(" ") : r.username;
    const QString remark = r.remark.isEmpty() ? QStringLiteral(" ") : r.remark;
    auto *item = new QListWidgetItem(icon, (r.defaultflag ? QStringLiteral("【√】") : QString()) + name +
                                               QLatin1Char('\n') + remark);
    item->setData(kRowRole, row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setToolTip(remark);
    m_view->addItem(item);
}

// The total comes from m_rows, so during a reload it can already show the full number while items
// are still arriving.
void AttachmentList::updateStatus()
{
    m_countLabel->setText(core::TransText(QStringLiteral("总数：")) + QString::number(m_rows.size()));
    const int current = m_view->currentRow();
    // Rows count from 1 for the user: index 2 shows 3. A filled view without a current item shows
    // 1, an empty one 0.
    m_currentLabel->setText(core::TransText(QStringLiteral("当前：")) +
                            QString::number(m_view->count() > 0 ? std::max(current, 0) + 1 : 0));
}

// Returns copies, so a worker can go through them whatever happens to m_rows later. An item whose
// stored index lies outside the list is left out.
QList<AttachmentRow> AttachmentList::checkedRows() const
{
    QList<AttachmentRow> out;
    for (int i = 0; i < m_view->count(); ++i) {
        const QListWidgetItem *item = m_view->item(i);
        const int row = item->data(kRowRole).toInt();
        if (item->checkState() == Qt::Checked && row >= 0 && row < m_rows.size())
            out.append(m_rows.at(row));
    }
    return out;
}

void AttachmentList::setAllChecked(bool checked)
{
    for (int i = 0; i < m_view->count(); ++i)
        m_view->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void AttachmentList::runEditor(int mode, const QString &condition)
{
    // The dialog runs modally on the stack, so its saved flag is read before it is destroyed. The
    // reload that follows rebuilds the items and thereby clears the check marks.
    AttachmentEditor editor({m_ownerKind, m_ownerId, m_detailId}, AttachmentEditor::Mode(mode), condition, this);
    editor.exec();
    if (editor.wasSaved())
        reload();
}

void AttachmentList::addAttachments()
{
    if (m_loading || !allowed(AttachmentCommand::Add))
        return;
    // The editor reads nothing from the server in add mode, so this condition is passed along but
    // not used for a query.
    runEditor(AttachmentEditor::AddMode, QStringLiteral("picfileid<0"));
}

void AttachmentList::editChecked()
{
    if (m_loading || !allowed(AttachmentCommand::Edit))
        return;
    const QList<AttachmentRow> checked = checkedRows();
    if (!coreui::RequireChecked(checked.size()))
        return;
    QString condition;
    // Joins the ids into one where text: rows 7 and 9 give " picfileid=7 or picfileid=9". The
    // empty case cannot reach the editor, because RequireChecked has already turned it away.
    for (const AttachmentRow &row : checked)
        condition += (condition.isEmpty() ? QStringLiteral(" picfileid=") : QStringLiteral(" or picfileid=")) +
                     QString::number(row.picfileid);
    runEditor(AttachmentEditor::EditMode, condition);
}

void AttachmentList::deleteChecked()
{
    if (m_loading || !allowed(AttachmentCommand::Delete))
        return;
    const QList<AttachmentRow> checked = checkedRows();
    if (!coreui::RequireChecked(checked.size()))
        return;
    if (!coreui::ShowDiscardQuestion(coreui::DeleteRowsQuestion(checked.size())))
        return;
    // Shares the flag with reload: the closing step below looks rows up by the indexes stored in
    // the items, so neither may be replaced while the requests run.
    m_loading = true;
    QPointer<AttachmentList> self = this;
    coreui::StartWorker(this, [self, checked](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitDeleteText); });
        core::HttpClient client;
        QList<qint64> deleted;
        QStringList failures;
        // Each reply counts for its own item: only what the server deleted leaves the view.
        for (const AttachmentRow &row : checked) {
            const PostFileAnswer answer =
                PostAttachmentFile(client, AttachmentDeleteBody(row.picfileid, row.filename), false);
            // Three outcomes: accepted, refused with the server's own message, or no answer at
            // all, which gets a fixed text. A failure does not stop the loop, so the remaining
            // rows are still tried.
            if (answer.accepted())
                deleted << row.picfileid;
            else
                failures << (answer.answered ? core::TransText(answer.msg)
                                             : core::TransText(QStringLiteral("删除失败！")));
        }
        coreui::RunOnUiThread(ref, [&] {
            // Runs from the end because taking an item out moves the later ones down by one.
            // takeItem gives up ownership, hence the delete. m_rows is not shortened here, so the
            // indexes in the remaining items stay right until the reload.
            for (int i = self->m_view->count() - 1; i >= 0; --i) {
                const int row = self->m_view->item(i)->data(kRowRole).toInt();
                if (deleted.contains(self->m_rows.at(row).picfileid))
                    delete self->m_view->takeItem(i);
            }
            // Must be cleared before the reload below, which would otherwise return at once.
            self->m_loading = false;
            coreui::WaitWindow::off(self);
            // Rows that failed for the same reason share one line: five requests without an answer
            // show the text once.
            failures.removeDuplicates();
            if (!failures.isEmpty())
                coreui::ShowInfo(failures.join(QStringLiteral("\r\n")));
            // When nothing was deleted the view is left as it is, with its check marks, so the
            // user can try again.
            if (!deleted.isEmpty())
                self->reload();
        });
    });
}

void AttachmentList::exportSelected()
{
    // Export takes the current item, not the checked ones, so it handles one attachment per call.
    QListWidgetItem *item = m_view->currentItem();
    if (!item || m_loading || !allowed(AttachmentCommand::Export))
        return;
    if (coreui::ShowQuestion(QStringLiteral("是否确定下载图文？")))
        download(m_rows.at(item->data(kRowRole).toInt()));
}

void AttachmentList::openItem(QListWidgetItem *item)
{
    if (!item || m_loading)
        return;
    // A copy rather than a reference, because the viewers and the question below run their own
    // event loops and the row has to stay valid throughout.
    const AttachmentRow row = m_rows.at(item->data(kRowRole).toInt());
    // Pictures are tested first, then PDF in any letter case, so ".pdf" and ".PDF" are alike.
    // Neither viewer asks for the export right here; only the remaining types do, since they can
    // be seen only by saving them to disk.
    if (row.opensAsPicture()) {
        // Gets the whole list along with the id of the row to start from.
        PictureViewer viewer(m_ownerKind, m_rows, row.picfileid, this);
        viewer.exec();
    } else if (row.filetype.toUpper() == QLatin1String(".PDF")) {
        PdfViewer viewer(row, this);
        viewer.exec();
    } else if (allowed(AttachmentCommand::Export) &&
               coreui::ShowQuestion(QStringLiteral("该文档需下载后浏览，是否继续？"))) {
        download(row);
    }
}

// Does not set m_loading, so the list can be used while the file is fetched; the worker holds its
// own copy of the row and does not depend on m_rows.
void AttachmentList::download(const AttachmentRow &row)
{
    QPointer<AttachmentList> self = this;
    coreui::StartWorker(this, [self, row](const coreui::OwnerRef &ref) {
        coreui::RunOnUiThread(ref, [&] { coreui::WaitWindow::on(self, core::Session().WaitLoadText); });
        core::HttpClient client;
        const QByteArray bytes = core::PostGetPictureFile(client, row.filename);
        coreui::RunOnUiThread(ref, [&] {
            // The wait popup has to go before the save dialog opens, and it also goes when nothing
            // was received.
            coreui::WaitWindow::off(self);
            // An empty result ends the download without asking for a file name, so no empty file
            // is written.
            if (bytes.isEmpty())
                return;
            int filter = 0;
            const QString name = coreui::AskSaveFileName(self, row.username, {}, QString(), &filter);
            if (name.isEmpty())
                return;
            // QSaveFile writes to a temporary file and replaces the target only on commit. If
            // opening fails or fewer bytes are written than received, commit is not reached and a
            // file already under that name keeps its content.
            QSaveFile file(name);
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
                file.commit();
        });
    });
}

void AttachmentList::setOwnerName(const QString &owner)
{
    setWindowTitle(owner.isEmpty() ? QStringLiteral("图文管理") : QStringLiteral("图文管理 - ") + owner);
}

void RegisterAttachmentWindows()
{
    coreui::FactoryRegistry::add(QString::fromLatin1(coreui::factory::AttachmentList),
                                 [](const QVariantMap &args, QWidget *parent) {
                                     // A key missing from the arguments reads as 0, or as an empty
                                     // owner name, which leaves the plain caption. The list lives
                                     // on the stack for the modal run, so the caller gets control
                                     // back, with an empty value, only after it is closed.
                                     AttachmentList list(args.value(QStringLiteral("ownerKind")).toInt(),
                                                         args.value(QStringLiteral("ownerId")).toLongLong(),
                                                         args.value(QStringLiteral("detailId")).toLongLong(), parent);
                                     list.setOwnerName(args.value(QStringLiteral("owner")).toString());
                                     list.exec();
                                     return QVariant();
                                 });
    RegisterPictureImportWindow();
}

} // namespace attachments
