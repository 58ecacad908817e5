/*
 * Defines the department, announcement and note lists, the announcement reader, and the factory
 * names under which they open. A constant spec is expanded by SettingsOf into the settings the
 * list base works from, and openEditor picks the editor class through one template. The reader
 * works apart from the lists: when first shown it starts one worker to load its announcement and
 * another to count the opening. RegisterOfficeWindows has to run before any of these windows is
 * asked for by name.
 */
#include "office/OfficeWindows.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/RecordSave.h"
#include "core/ServerRequest.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/WorkerShape.h"
#include "office/AnnouncementEditor.h"
#include "office/DepartmentEditor.h"
#include "office/NoteEditor.h"
#include "office/OfficeRules.h"
#include "shell/ShellFactoryNames.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace office
{

namespace
{
// Editor must be a QDialog built from a parent widget, with setTarget and setExisting. Editor and
// target live on the stack, which works because runEditor returns only after the editor closes.
// The target points at the list's own table, not a copy, and gets the list's reading order.
template <typename Editor> void OpenEditor(OfficeListDialog *list, bool existing)
{
    Editor editor(list);
    core::TableTarget target(&list->table(), [list] { list->reload(); }, core::RowOrderOf(list->sortText()));
    editor.setTarget(&target);
    editor.setExisting(existing);
    list->runEditor(&editor);
}

// What sets one office list apart: its caption (also the module's in the
// refusals), the table written and the view read, key and order, its
// module's rights code ("01002": add "03", modify "04", delete "05", export
// "10"), and for a list of authored records the refusals of a change and of a
// delete by another operator and the caption of the content page.
struct OfficeListSpec {
    const char16_t *caption;
    // Converted with fromLatin1, so these hold plain names and codes; the texts shown to the
    // operator are char16_t because they are Chinese.
    const char *table, *view, *key, *sort, *module;
    const char16_t *notOwnModify = nullptr, *notOwnDelete = nullptr, *contentCaption = nullptr;
};

// For module "01019" the rights become "0101903" to add, "0101904" to modify, "0101905" to delete
// and "0101910" to export. The first two must agree with the codes an editor names itself:
// NoteEditor's "0101803" and "0101804" fit the notebook's module "01018".
OfficeListSettings SettingsOf(const OfficeListSpec &spec, const QList<coreui::GridColumn> &columns)
{
    OfficeListSettings s;
    s.caption = s.moduleCaption = QString::fromUtf16(spec.caption);
    s.table = QString::fromLatin1(spec.table);
    s.view = QString::fromLatin1(spec.view);
    s.key = QString::fromLatin1(spec.key);
    s.sort = QString::fromLatin1(spec.sort);
    s.columns = columns;
    const QString module = QString::fromLatin1(spec.module);
    s.addRight = module + QStringLiteral("03");
    s.modifyRight = module + QStringLiteral("04");
    s.deleteRight = module + QStringLiteral("05");
    s.exportRight = module + QStringLiteral("10");
    // The content caption alone decides: a spec without one gets neither the content page nor the
    // author rule, even if it has refusal texts.
    if (spec.contentCaption) {
        s.notOwnModify = QString::fromUtf16(spec.notOwnModify);
        s.notOwnDelete = QString::fromUtf16(spec.notOwnDelete);
        s.contentPane = true;
        s.contentCaption = QString::fromUtf16(spec.contentCaption);
    }
    return s;
}

// The last three members stay null, so any operator with the right may change or delete any
// department, and no content page is built.
const OfficeListSpec kDepartments = {u"部门目录", "aa_department", "aa_department", "departmentid", "name asc", "01002"};
// Descending key order puts the highest announcement id at the top.
const OfficeListSpec kAnnouncements = {u"内部公告", "oa_callboard", "v_oa_callboard", "callboardid",
                                       "callboardid desc", "01019", u"该公告信息不是由您所新增，不能修改！",
                                       u"该公告信息不是由您所新增，不能删除！", u"公告内容"};
// The view carries the alias a, which NoteCondition needs for a.opid and a.flag. The table name
// has none, because it is used for writing.
const OfficeListSpec kNotes = {u"记事本", "oa_note", "v_oa_note a", "noteid", "noteid desc", "01018",
                               u"该记事信息不是由您所新增，不能修改！", u"该记事信息不是由您所新增，不能删除！",
                               u"记事内容"};

// useflag is drawn as a check box; the other columns are text.
OfficeListSettings DepartmentSettings()
{
    return SettingsOf(kDepartments,
                      {OfficeColumn(u"name", u"名称", 150), OfficeColumn(u"namecode", u"助记码", 80),
                       OfficeColumn(u"controller", u"负责人", 80), OfficeColumn(u"billmark", u"单据代号", 80),
                       OfficeColumn(u"remark", u"备注", 160), OfficeColumn(u"useflag", u"停用标志", 80, true)});
}

// The content gets no column here; it is read from the current row into the page below the grid.
OfficeListSettings AnnouncementSettings()
{
    return SettingsOf(kAnnouncements,
                      {OfficeColumn(u"title", u"标题", 200), OfficeColumn(u"opdate", u"发布时间", 145),
                       OfficeColumn(u"by_op", u"发布人", 80), OfficeColumn(u"startdate", u"起始时间", 145),
                       OfficeColumn(u"enddate", u"截止时间", 145), OfficeColumn(u"viewcnt", u"浏览次数", 70),
                       OfficeColumn(u"updatetime", u"更新时间", 145), OfficeColumn(u"by_updateop", u"更新人", 80)});
}

OfficeListSettings NoteSettings()
{
    return SettingsOf(kNotes, {OfficeColumn(u"title", u"标题", 200), OfficeColumn(u"opdate", u"记事时间", 150),
                               OfficeColumn(u"by_op", u"记事人", 80), OfficeColumn(u"updatetime", u"更新时间", 145),
                               OfficeColumn(u"by_updateop", u"更新人", 90)});
}
} // namespace

DepartmentDirectory::DepartmentDirectory(QWidget *parent) : OfficeListDialog(DepartmentSettings(), parent)
{
    setObjectName(QStringLiteral("departmentDirectory"));
}

void DepartmentDirectory::openEditor(bool existing)
{
    OpenEditor<DepartmentEditor>(this, existing);
}

AnnouncementList::AnnouncementList(QWidget *parent) : OfficeListDialog(AnnouncementSettings(), parent)
{
    setObjectName(QStringLiteral("announcementList"));
}

void AnnouncementList::openEditor(bool existing)
{
    OpenEditor<AnnouncementEditor>(this, existing);
}

Notebook::Notebook(QWidget *parent) : OfficeListDialog(NoteSettings(), parent)
{
    setObjectName(QStringLiteral("notebook"));
}

// Asked for at each reload, so the text is built from the session's operator at that moment.
QString Notebook::condition() const
{
    return NoteCondition(core::Session().opid);
}

void Notebook::openEditor(bool existing)
{
    OpenEditor<NoteEditor>(this, existing);
}

AnnouncementReader::AnnouncementReader(qint64 id, QWidget *parent) : coreui::FirstShowDialog(parent), m_id(id)
{
    setObjectName(QStringLiteral("announcementReader"));
    setWindowTitle(QStringLiteral("公告信息"));
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    m_title->setFont(big);
    m_statistics = new QLabel(this);
    m_statistics->setObjectName(QStringLiteral("statisticsLabel"));
    m_statistics->setAlignment(Qt::AlignCenter);
    m_content = new QTextEdit(this);
    m_content->setObjectName(QStringLiteral("contentView"));
    m_content->setReadOnly(true);
    layout->addWidget(m_title);
    layout->addWidget(m_statistics);
    // The stretch of 1 gives the spare height to the text, while title and statistics keep their
    // own.
    layout->addWidget(m_content, 1);
    resize(640, 480);
}

void AnnouncementReader::firstShown()
{
    // The window may be closed while a worker runs, so the workers get a copy of the id and the
    // signals go through a QPointer; neither captures this.
    const qint64 id = m_id;
    QPointer<AnnouncementReader> self(this);
    coreui::WorkerOptions load;
    load.waitText = core::Session().WaitLoadText;
    load.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->loaded();
    };
    coreui::RunWindowWorker(this, load, [self, id](coreui::WorkerContext &context) {
        core::HttpClient client;
        core::MemTable row;
        core::PostGetPackData(row, client, 0, QStringLiteral("v_oa_callboard"), QStringLiteral("*"),
                              QStringLiteral("callboardid desc"), 1, QStringLiteral("callboardid=") + QString::number(id));
        // Widgets may be touched only in the GUI thread, so filling them goes through ui. The
        // lambda refers to the worker's local row, which must stay alive until it has run.
        context.ui([&]() {
            // Nothing is filled in when the window is gone or the read brought no row; an
            // announcement that no longer exists leaves the boxes blank.
            if (!self || row.currentRow() < 0)
                return;
            self->m_title->setText(core::CurrentText(row, QStringLiteral("title")));
            self->m_statistics->setText(AnnouncementStatistics(row));
            self->m_content->setPlainText(core::CurrentText(row, QStringLiteral("content")));
        });
    });
    // Every opening counts once, whatever the read shows.
    coreui::WorkerOptions count;
    count.afterOff = [self](QWidget *) {
        if (self)
            Q_EMIT self->counted();
    };
    // Needs the id alone and has its own client, so it shares nothing with the load. It is given
    // no wait text, unlike the load.
    coreui::RunWindowWorker(this, count, [id](coreui::WorkerContext &) {
        core::HttpClient client;
        CountAnnouncementRead(client, id);
    });
}

namespace
{
// The ribbon's command `name` runs the list, modal.
template <typename List> void RegisterList(const char *name)
{
    // The list is built afresh at each call and lives until exec returns, so nothing is carried
    // over from the last opening. List needs a constructor that takes just the parent.
    coreui::FactoryRegistry::add(QString::fromLatin1(name), [](const QVariantMap &, QWidget *parent) {
        List list(parent);
        list.exec();
        return QVariant();
    });
}
} // namespace

void RegisterOfficeWindows()
{
    using coreui::FactoryRegistry;
    const auto name = [](const char *n) { return QString::fromLatin1(n); };
    RegisterList<DepartmentDirectory>(shell::factory::DepartmentList);
    RegisterList<AnnouncementList>(shell::factory::Announcements);
    RegisterList<Notebook>(shell::factory::Notebook);
    // The start page's links: an id that is no positive number opens nothing.
    FactoryRegistry::add(name(coreui::factory::AnnouncementReader), [](const QVariantMap &args, QWidget *parent) {
        bool ok = false;
        const qint64 id = args.value(QStringLiteral("id")).toLongLong(&ok);
        // Both tests are needed: a missing id or "abc" fails the conversion, while "0" and "-3"
        // convert well and are stopped by the range.
        if (!ok || id <= 0)
            return QVariant();
        AnnouncementReader reader(id, parent);
        reader.exec();
        // The 1 tells the caller that the reader was shown; a refused id returns an empty
        // QVariant.
        return QVariant(1);
    });
    // The department pick list's add button: a new department, its saved rows handed back.
    FactoryRegistry::add(name(coreui::factory::DepartmentEditor), [](const QVariantMap &args, QWidget *parent) {
        // No list stands behind this editor, so it gets no TableTarget here, unlike in OpenEditor;
        // the caller receives whatever ExecNewRecord returns.
        DepartmentEditor editor(parent);
        return coreui::ExecNewRecord(editor, args);
    });
}

} // namespace office
