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
template <typename Editor> void OpenEditor(OfficeListDialog *list, bool existing)
{
    Editor editor(list);
    core::TableTarget target(&list->table(), [list] { list->reload(); }, core::RowOrderOf(list->sortText()));
    editor.setTarget(&target);
    editor.setExisting(existing);
    list->runEditor(&editor);
}

OfficeListSettings DepartmentSettings()
{
    OfficeListSettings s;
    s.caption = QStringLiteral("部门目录");
    s.table = s.view = QStringLiteral("aa_department");
    s.key = QStringLiteral("departmentid");
    s.sort = QStringLiteral("name asc");
    s.columns = {OfficeColumn(u"name", u"名称", 150),        OfficeColumn(u"namecode", u"助记码", 80),
                 OfficeColumn(u"controller", u"负责人", 80), OfficeColumn(u"billmark", u"单据代号", 80),
                 OfficeColumn(u"remark", u"备注", 160),      OfficeColumn(u"useflag", u"停用标志", 80, true)};
    s.moduleCaption = QStringLiteral("部门目录");
    s.addRight = QStringLiteral("0100203");
    s.modifyRight = QStringLiteral("0100204");
    s.deleteRight = QStringLiteral("0100205");
    s.exportRight = QStringLiteral("0100210");
    return s;
}

OfficeListSettings AnnouncementSettings()
{
    OfficeListSettings s;
    s.caption = QStringLiteral("内部公告");
    s.table = QStringLiteral("oa_callboard");
    s.view = QStringLiteral("v_oa_callboard");
    s.key = QStringLiteral("callboardid");
    s.sort = QStringLiteral("callboardid desc");
    s.columns = {OfficeColumn(u"title", u"标题", 200),          OfficeColumn(u"opdate", u"发布时间", 145),
                 OfficeColumn(u"by_op", u"发布人", 80),          OfficeColumn(u"startdate", u"起始时间", 145),
                 OfficeColumn(u"enddate", u"截止时间", 145),     OfficeColumn(u"viewcnt", u"浏览次数", 70),
                 OfficeColumn(u"updatetime", u"更新时间", 145), OfficeColumn(u"by_updateop", u"更新人", 80)};
    s.moduleCaption = QStringLiteral("内部公告");
    s.addRight = QStringLiteral("0101903");
    s.modifyRight = QStringLiteral("0101904");
    s.deleteRight = QStringLiteral("0101905");
    s.exportRight = QStringLiteral("0101910");
    s.notOwnModify = QStringLiteral("该公告信息不是由您所新增，不能修改！");
    s.notOwnDelete = QStringLiteral("该公告信息不是由您所新增，不能删除！");
    s.contentPane = true;
    s.contentCaption = QStringLiteral("公告内容");
    return s;
}

OfficeListSettings NoteSettings()
{
    OfficeListSettings s;
    s.caption = QStringLiteral("记事本");
    s.table = QStringLiteral("oa_note");
    s.view = QStringLiteral("v_oa_note a");
    s.key = QStringLiteral("noteid");
    s.sort = QStringLiteral("noteid desc");
    s.columns = {OfficeColumn(u"title", u"标题", 200), OfficeColumn(u"opdate", u"记事时间", 150),
                 OfficeColumn(u"by_op", u"记事人", 80), OfficeColumn(u"updatetime", u"更新时间", 145),
                 OfficeColumn(u"by_updateop", u"更新人", 90)};
    s.moduleCaption = QStringLiteral("记事本");
    s.addRight = QStringLiteral("0101803");
    s.modifyRight = QStringLiteral("0101804");
    s.deleteRight = QStringLiteral("0101805");
    s.exportRight = QStringLiteral("0101810");
    s.notOwnModify = QStringLiteral("该记事信息不是由您所新增，不能修改！");
    s.notOwnDelete = QStringLiteral("该记事信息不是由您所新增，不能删除！");
    s.contentPane = true;
    s.contentCaption = QStringLiteral("记事内容");
    return s;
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

QString Notebook::condition() const
{
    return NoteCondition(core::Session().opid);
}

void Notebook::openEditor(bool existing)
{
    OpenEditor<NoteEditor>(this, existing);
}

AnnouncementReader::AnnouncementReader(qint64 id, QWidget *parent) : QDialog(parent), m_id(id)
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
    layout->addWidget(m_content, 1);
    resize(640, 480);
}

void AnnouncementReader::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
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
        context.ui([&]() {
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
    coreui::RunWindowWorker(this, count, [id](coreui::WorkerContext &) {
        core::HttpClient client;
        CountAnnouncementRead(client, id);
    });
}

void RegisterOfficeWindows()
{
    using coreui::FactoryRegistry;
    const auto name = [](const char *n) { return QString::fromLatin1(n); };
    FactoryRegistry::add(name(shell::factory::DepartmentList), [](const QVariantMap &, QWidget *parent) {
        DepartmentDirectory window(parent);
        window.exec();
        return QVariant();
    });
    FactoryRegistry::add(name(shell::factory::Announcements), [](const QVariantMap &, QWidget *parent) {
        AnnouncementList window(parent);
        window.exec();
        return QVariant();
    });
    FactoryRegistry::add(name(shell::factory::Notebook), [](const QVariantMap &, QWidget *parent) {
        Notebook window(parent);
        window.exec();
        return QVariant();
    });
    // The start page's links: an id that is no positive number opens nothing.
    FactoryRegistry::add(name(coreui::factory::AnnouncementReader), [](const QVariantMap &args, QWidget *parent) {
        bool ok = false;
        const qint64 id = args.value(QStringLiteral("id")).toLongLong(&ok);
        if (!ok || id <= 0)
            return QVariant();
        AnnouncementReader reader(id, parent);
        reader.exec();
        return QVariant(1);
    });
    // The department pick list's add button: a new department, its saved rows handed back.
    FactoryRegistry::add(name(coreui::factory::DepartmentEditor), [](const QVariantMap &args, QWidget *parent) {
        DepartmentEditor editor(parent);
        return coreui::ExecNewRecord(editor, args);
    });
}

} // namespace office
