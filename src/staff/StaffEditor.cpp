/*
 * Edits one staff record together with the rights that belong to it. The constructor registers
 * most input widgets in maps keyed by column name; showRecord fills the form from a loaded row
 * through these maps, clearForNew empties it, and typedRecord reads it back for saving. The rights
 * travel separately: loadRights reads them into m_rights and the grid's store, and prepareSave
 * writes the changed marks back into m_rights before the request body is built. If the rights
 * could not be read, m_rightsFailed keeps them out of the save while the other data can still be
 * saved.
 */
#include "staff/StaffEditor.h"

#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/TextHelpers.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/GridCfgLoader.h"
#include "coreui/MessageBoxes.h"
#include "coreui/NamePickList.h"
#include "coreui/NullableDateEdit.h"
#include "coreui/PickBox.h"
#include "coreui/WorkerShape.h"
#include "staff/RightsGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <memory>

namespace staff
{

namespace
{
// The code that also guards the rights copy in the staff directory; here it decides whether the
// rights tab is shown.
const QString kRightsRight = QStringLiteral("0102403");

// A box of the top panel. The column serves three ends: it is the field of the record, the key in
// the maps and the stem of the object names.
struct BoxSpec {
    const char *column;
    const char16_t *caption;
    int maxLength;
};
const BoxSpec kTopBoxes[] = {{"name", u"员工姓名：", 200}, {"namecode", u"助记码：", 200},
                             {"tablecode", u"员工编号：", 50}, {"phone", u"联系电话：", 100}};

struct FlagSpec {
    const char *column;
    const char16_t *caption;
};
// The role flags of the page, three per row; the log-in flags sit beside the buttons.
const FlagSpec kPageFlags[] = {{"gly_flag", u"管理员标志"}, {"zg_flag", u"主管标志"},   {"kj_flag", u"会计标志"},
                               {"sk_flag", u"收款人标志"},  {"ywy_flag", u"业务员标志"}, {"useflag", u"离职标志"}};

} // namespace

// Builds the form from top to bottom and wires it up; no data is read here. The two codes handed
// to the base class are the add and modify rights that the staff directory checks as well.
StaffEditor::StaffEditor(QWidget *parent)
    : coreui::RecordEditor(parent, QStringLiteral("0100303"), QStringLiteral("0100304"))
{
    setObjectName(QStringLiteral("staffEditor"));
    setWindowTitle(QStringLiteral("员工资料"));
    auto *layout = new QVBoxLayout(formArea());
    QPalette red;
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);

    // Stores the label under its column, where checkInput finds the labels of the name and the
    // code.
    auto label = [this](QWidget *panel, const char *column, const QString &caption) {
        auto *l = new QLabel(caption, panel);
        l->setObjectName(QString::fromLatin1(column) + QStringLiteral("Label"));
        m_labels.insert(QString::fromLatin1(column), l);
        return l;
    };
    // Registration in m_boxes is what ties a box to the record: showRecord and clearForNew walk
    // this map, so a box left out of it would be neither filled nor cleared.
    auto lineBox = [this](QWidget *panel, const char *column, int maxLength) {
        auto *edit = new QLineEdit(panel);
        edit->setObjectName(QString::fromLatin1(column) + QStringLiteral("Edit"));
        edit->setMaxLength(maxLength);
        m_boxes.insert(QString::fromLatin1(column), edit);
        return edit;
    };

    m_topPanel = new QWidget(formArea());
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    auto *top = new QGridLayout(m_topPanel);
    int i = 0;
    for (const BoxSpec &spec : kTopBoxes) {
        QLabel *l = label(m_topPanel, spec.column, QString::fromUtf16(spec.caption));
        QLineEdit *edit = lineBox(m_topPanel, spec.column, spec.maxLength);
        // Red marks the two fields that checkInput hands to the name and code check. The columns
        // are C strings, so strcmp is needed to compare their text and not their addresses.
        if (std::strcmp(spec.column, "name") == 0 || std::strcmp(spec.column, "tablecode") == 0) {
            l->setPalette(red);
            edit->setPalette(red);
        }
        // Two pairs of label and box per row. The fourth box, i = 3, lands in row 1 with its label
        // in column 2 and its box in column 3.
        top->addWidget(l, i / 2, (i % 2) * 2, Qt::AlignRight);
        top->addWidget(edit, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    m_boxes.value(QStringLiteral("tablecode"))->setPlaceholderText(QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    layout->addWidget(m_topPanel);

    m_pages = new QTabWidget(formArea());
    m_pages->setObjectName(QStringLiteral("staffPages"));
    m_basicPage = new QWidget(m_pages);
    m_basicPage->setObjectName(QStringLiteral("basicInfoPage"));
    auto *grid = new QGridLayout(m_basicPage);
    // Six columns: label, box, three times per row.
    auto place = [grid](int row, int slot, QWidget *l, QWidget *box, int span = 1) {
        grid->addWidget(l, row, slot * 2, Qt::AlignRight);
        grid->addWidget(box, row, slot * 2 + 1, 1, span);
    };
    // Dates have a map of their own because they are read and written through dateText and
    // setDateText, not as plain line text.
    auto dateBox = [this](const char *column) {
        auto *d = new coreui::NullableDateEdit(m_basicPage);
        d->setObjectName(QString::fromLatin1(column) + QStringLiteral("Edit"));
        m_dates.insert(QString::fromLatin1(column), d);
        return d;
    };
    m_sex = new QComboBox(m_basicPage);
    m_sex->setObjectName(QStringLiteral("sexBox"));
    // The empty first entry stands for a value not given; clearForNew goes back to it by index 0,
    // so it has to stay in front.
    m_sex->addItems({QString(), QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    m_education = new QComboBox(m_basicPage);
    m_education->setObjectName(QStringLiteral("educationBox"));
    m_education->addItem(QString());
    for (const char16_t *e : {u"小学", u"中学", u"高中", u"技校", u"中专", u"大专", u"本科", u"硕士", u"博士", u"其它"})
        m_education->addItem(QString::fromUtf16(e));
    // The box shows the department's name and carries its id in the tag. Read-only keeps the
    // operator from typing a name that the id does not belong to.
    m_department = new coreui::PickBox(m_basicPage);
    m_department->setObjectName(QStringLiteral("departmentBox"));
    m_department->setReadOnly(true);
    m_department->setToolTip(QStringLiteral("下拉选择"));

    place(0, 0, label(m_basicPage, "birthday", QStringLiteral("出生日期：")), dateBox("birthday"));
    place(0, 1, label(m_basicPage, "sex", QStringLiteral("性别：")), m_sex);
    place(0, 2, label(m_basicPage, "place", QStringLiteral("籍贯：")), lineBox(m_basicPage, "place", 50));
    place(1, 0, label(m_basicPage, "education", QStringLiteral("学历：")), m_education);
    place(1, 1, label(m_basicPage, "professional", QStringLiteral("专业：")), lineBox(m_basicPage, "professional", 50));
    place(1, 2, label(m_basicPage, "school", QStringLiteral("毕业院校：")), lineBox(m_basicPage, "school", 50));
    place(2, 0, label(m_basicPage, "job", QStringLiteral("职务：")), lineBox(m_basicPage, "job", 50));
    place(2, 1, label(m_basicPage, "departmentid", QStringLiteral("部门：")), m_department);
    place(2, 2, label(m_basicPage, "entrydate", QStringLiteral("入职日期：")), dateBox("entrydate"));
    place(3, 0, label(m_basicPage, "leavedate", QStringLiteral("离职日期：")), dateBox("leavedate"));
    // From slot 1 the box starts in column 3, and a span of 3 takes it to column 5, the right edge
    // of the page.
    place(3, 1, label(m_basicPage, "idcard", QStringLiteral("身份证号：")), lineBox(m_basicPage, "idcard", 50), 3);
    place(4, 0, label(m_basicPage, "zip", QStringLiteral("邮编：")), lineBox(m_basicPage, "zip", 50));
    place(4, 1, label(m_basicPage, "adr", QStringLiteral("地址：")), lineBox(m_basicPage, "adr", 50), 3);
    place(5, 0, label(m_basicPage, "wxcode", QStringLiteral("微信：")), lineBox(m_basicPage, "wxcode", 50));
    place(5, 1, label(m_basicPage, "e_mail", QStringLiteral("邮箱：")), lineBox(m_basicPage, "e_mail", 50));
    place(5, 2, label(m_basicPage, "qq", QStringLiteral("QQ：")), lineBox(m_basicPage, "qq", 50));
    m_remark = new QPlainTextEdit(m_basicPage);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
    m_remark->setMaximumHeight(70);
    grid->addWidget(label(m_basicPage, "remark", QStringLiteral("备注：")), 6, 0, Qt::AlignRight | Qt::AlignTop);
    // Takes rows 6 to 8 and columns 1 to 5, which is why the flags below start in row 9.
    grid->addWidget(m_remark, 6, 1, 3, 5);
    i = 0;
    for (const FlagSpec &f : kPageFlags) {
        auto *check = new QCheckBox(QString::fromUtf16(f.caption), m_basicPage);
        check->setObjectName(QString::fromLatin1(f.column) + QStringLiteral("Box"));
        m_flags.insert(QString::fromLatin1(f.column), check);
        // Three flags per row, placed in the box columns 1, 3 and 5. The fifth flag, i = 4, goes
        // to row 10, column 3; the six flags fill rows 9 and 10 and leave row 11 to the update
        // note.
        grid->addWidget(check, 9 + i / 3, 1 + (i % 3) * 2);
        ++i;
    }
    m_updateLog = new QLabel(m_basicPage);
    m_updateLog->setObjectName(QStringLiteral("updateLogLabel"));
    grid->addWidget(m_updateLog, 11, 1, 1, 5, Qt::AlignRight);
    m_pages->addTab(m_basicPage, QStringLiteral("基本信息"));

    m_rightsPage = new QWidget(m_pages);
    m_rightsPage->setObjectName(QStringLiteral("rightsPage"));
    auto *rightsLayout = new QVBoxLayout(m_rightsPage);
    m_rightsMessage = new QLabel(m_rightsPage);
    m_rightsMessage->setObjectName(QStringLiteral("rightsMessage"));
    m_rightsMessage->setPalette(red);
    // Stays hidden until rightsFailed gives it a text.
    m_rightsMessage->hide();
    rightsLayout->addWidget(m_rightsMessage);
    m_rightsGrid = new RightsGrid(m_rightsPage);
    rightsLayout->addWidget(m_rightsGrid, 1);
    m_pages->addTab(m_rightsPage, QStringLiteral("权限设置"));
    layout->addWidget(m_pages, 1);

    // Beside the buttons: the log-in flags and the busy indicators.
    auto *pcLogin = new QCheckBox(QStringLiteral("电脑登陆标志"), this);
    pcLogin->setObjectName(QStringLiteral("loginflag_pBox"));
    QFont bold = pcLogin->font();
    bold.setBold(true);
    pcLogin->setFont(bold);
    pcLogin->setPalette(red);
    m_flags.insert(QStringLiteral("loginflag_p"), pcLogin);
    auto *mobileLogin = new QCheckBox(QStringLiteral("手机登陆标志"), this);
    mobileLogin->setObjectName(QStringLiteral("loginflag_mBox"));
    // Hidden, yet registered as a flag: showRecord still sets it and typedRecord reads it, so the
    // stored value survives a save that the operator cannot see it in.
    mobileLogin->hide();
    m_flags.insert(QStringLiteral("loginflag_m"), mobileLogin);
    // Two indicators, because the rights and the label captions load independently and may end in
    // either order.
    m_rightsBusy = new coreui::ActivityIndicator(this);
    m_labelBusy = new coreui::ActivityIndicator(this);
    coreui::ShowBusy(m_rightsBusy, false);
    coreui::ShowBusy(m_labelBusy, false);
    buttonColumn()->insertWidget(0, pcLogin);
    buttonColumn()->insertWidget(1, mobileLogin);
    buttonColumn()->insertWidget(2, m_rightsBusy);
    buttonColumn()->insertWidget(3, m_labelBusy);

    // The department: the one-column list of aa_department, dropped from the box.
    m_departmentPanel = new coreui::PopupPanel(this);
    m_departmentList = new coreui::NamePickList;
    m_departmentPanel->setFrame(m_departmentList);
    m_department->setPopupPanel(m_departmentPanel);
    // The list is prepared at each opening, not once with the form.
    connect(m_department, &coreui::PickBox::popupRequested, this, [this] {
        coreui::PrepareNamePickList(m_departmentList, 0, nullptr, nullptr, QString(), m_departmentPanel,
                                    m_department, QStringLiteral("aa_department"), QStringLiteral("departmentid"),
                                    QStringLiteral("*"), QString());
    });
    // Lets eventFilter see the keys pressed in the box before the box itself does.
    m_department->installEventFilter(this);
    connect(m_boxes.value(QStringLiteral("idcard")), &QLineEdit::editingFinished, this,
            &StaffEditor::takeBirthDateFromIdCard);

    setNameBoxes(m_boxes.value(QStringLiteral("name")), m_boxes.value(QStringLiteral("namecode")));
    // The order follows the page row by row, and the check boxes are left out. A new box must be
    // entered here by hand; the keys must be registered ones, as value() gives a null pointer for
    // an unknown column.
    QList<QWidget *> chain;
    for (const BoxSpec &spec : kTopBoxes)
        chain << m_boxes.value(QString::fromLatin1(spec.column));
    chain << m_dates.value(QStringLiteral("birthday")) << m_sex << m_boxes.value(QStringLiteral("place"))
          << m_education << m_boxes.value(QStringLiteral("professional")) << m_boxes.value(QStringLiteral("school"))
          << m_boxes.value(QStringLiteral("job")) << m_department << m_dates.value(QStringLiteral("entrydate"))
          << m_dates.value(QStringLiteral("leavedate")) << m_boxes.value(QStringLiteral("idcard"))
          << m_boxes.value(QStringLiteral("zip")) << m_boxes.value(QStringLiteral("adr"))
          << m_boxes.value(QStringLiteral("wxcode")) << m_boxes.value(QStringLiteral("e_mail"))
          << m_boxes.value(QStringLiteral("qq")) << m_remark;
    setEnterChain(chain);

    // Without the rights right the operator sees no rights and makes no administrator.
    if (!core::HasRight(kRightsRight)) {
        // Disabled, not removed: the flag still shows the loaded value, and typedRecord passes it
        // on as it was.
        m_flags.value(QStringLiteral("gly_flag"))->setEnabled(false);
        // The page is hidden but remains in the tab widget, so indexOf still finds it and
        // rightsTabShown can ask for its state.
        m_pages->setTabVisible(m_pages->indexOf(m_rightsPage), false);
    }
    resize(844, 521);
}

// The tab's visibility is the single record of whether rights are in play, and loadRights relies
// on it. It does not tell whether the tab is the one in front.
bool StaffEditor::rightsTabShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_rightsPage));
}

void StaffEditor::openExisting(bool existing)
{
    setExisting(existing);
    // A staff member being changed is not the start of a run of new ones.
    saveNewButton()->setVisible(!existing);
}

// Only remembers the values; the form takes them when clearForNew next runs, also for further new
// records in the same editor.
void StaffEditor::setDefaultDepartment(qint64 id, const QString &name)
{
    m_defaultDepartmentId = id;
    m_defaultDepartmentName = name;
}

// After the base class has done its part, the rights and the configured captions are fetched on
// their own, each with its own indicator.
void StaffEditor::firstShown()
{
    RecordEditor::firstShown();
    loadRights(state().recordId());
    coreui::StartLabelCfgLoad(this, {m_topPanel, m_basicPage}, QStringLiteral("员工目录主项"), m_labelBusy);
}

// Reads the rights in a worker and fills the grid when it is done. With the tab hidden nothing is
// requested and rightsLoaded is not emitted; m_rights then stays closed, and a save carries no
// rights rows.
void StaffEditor::loadRights(qint64 staffId)
{
    if (!rightsTabShown()) {
        m_rightsReady = true;
        return;
    }
    struct Read {
        core::MemTable rows;
        bool ok = false;
    };
    // The worker fills this object and afterOff empties it after the worker has ended, so the two
    // do not use it at the same time. Shared ownership keeps it alive even when the editor is
    // closed first.
    auto read = std::make_shared<Read>();
    QPointer<StaffEditor> self(this);
    coreui::WorkerOptions options; // the grid's own indicator
    options.afterOff = [self, read](QWidget *) {
        // The editor may have been closed during the read; the rows are then dropped.
        if (!self)
            return;
        coreui::ShowBusy(self->m_rightsBusy, false);
        if (read->ok) {
            // The order matters: the store is loaded from m_rights, the same table that
            // prepareSave later applies it to, and the cells are drawn from the store last.
            self->m_rights.takeOver(read->rows);
            self->m_rightsGrid->store().load(self->m_rights);
            self->m_rightsGrid->showMarks();
        } else {
            self->rightsFailed();
        }
        // Set after a failure too, as it says that the read has ended and not that it succeeded.
        self->m_rightsReady = true;
        Q_EMIT self->rightsLoaded();
    };
    m_rightsGrid->clearMarks();
    coreui::ShowBusy(m_rightsBusy, true);
    coreui::RunWindowWorker(this, options, [read, staffId](coreui::WorkerContext &) {
        core::HttpClient client;
        read->ok = LoadStaffRights(client, read->rows, staffId);
    });
}

void StaffEditor::rightsFailed()
{
    // An empty grid saved as it stands would grant again what is held and
    // withdraw nothing: the rights stay untouched until the editor is opened again.
    m_rightsFailed = true;
    // Closing the table and setting the flag both make prepareSave send the staff record without
    // rights; disabling the grid stops further presses on it.
    m_rights.close();
    m_rightsGrid->clearMarks();
    m_rightsGrid->setEnabled(false);
    m_rightsMessage->setText(QStringLiteral("权限读取失败，本次不能修改权限，请关闭后重新打开！"));
    m_rightsMessage->show();
}

void StaffEditor::clearRights()
{
    // The next new staff member starts without rights.
    if (m_rights.isOpen()) {
        while (m_rights.rowCount() > 0) {
            // Rows are taken from the end until none is left; the table itself stays open, so that
            // apply can append the next person's grants.
            m_rights.last();
            m_rights.remove();
        }
        // Settles the deletions just made. Otherwise they would remain in the change log, which is
        // the detail of the next save, and go out with the new staff member.
        m_rights.acceptChanges();
    }
    m_rightsGrid->clearMarks();
}

bool StaffEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, because an event is a QKeyEvent only for key events.
    // Returning true uses up the key, so the box does not handle it as well.
    if (watched == m_department && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        m_department->showPopup();
        return true;
    }
    return RecordEditor::eventFilter(watched, event);
}

// The job captures the id alone and touches no widget, so it can run away from the window.
coreui::RecordEditor::LoadJob StaffEditor::prepareLoad(qint64 id) const
{
    return [id](core::HttpClient &client, core::MemTable &into) { LoadStaffRow(client, into, id); };
}

// The map keys are column names, so the three loops need no list of fields. The combo boxes, the
// remark and the department are outside the maps and are filled one by one from the record.
void StaffEditor::showRecord(const core::MemTable &record)
{
    const StaffRecord r = StaffRecordOf(record);
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setText(core::CurrentText(record, it.key()));
    for (auto it = m_dates.cbegin(); it != m_dates.cend(); ++it)
        it.value()->setDateText(core::CurrentText(record, it.key()));
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
        it.value()->setChecked(core::CurrentFlag(record, it.key()));
    m_sex->setCurrentText(r.sex);
    m_education->setCurrentText(r.education);
    m_remark->setPlainText(r.remark);
    // Id and name are set together, since typedRecord reads the id from the tag and the name from
    // the text.
    m_department->setTag(int(r.departmentid));
    m_department->setText(r.department);
    m_updateLog->setText(core::UpdateLogText(record, QStringLiteral("by_updateop")));
    m_updateLog->setVisible(!m_updateLog->text().isEmpty());
}

// Empties the form for a new record and then puts in the starting values. These come after the
// loops, which would wipe them again.
void StaffEditor::clearForNew(const QString &initialName)
{
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    m_boxes.value(QStringLiteral("name"))->setText(initialName);
    for (coreui::NullableDateEdit *d : std::as_const(m_dates))
        d->setNull();
    for (QCheckBox *flag : std::as_const(m_flags))
        flag->setChecked(false);
    // The one flag that a new staff member starts with.
    m_flags.value(QStringLiteral("sk_flag"))->setChecked(true);
    m_sex->setCurrentIndex(0);
    m_education->setCurrentIndex(0);
    m_remark->clear();
    m_department->setTag(int(m_defaultDepartmentId));
    m_department->setText(m_defaultDepartmentName);
    m_updateLog->hide();
    // After a failed read the table is closed and the grid disabled; both stay so for the
    // following new records.
    if (!m_rightsFailed)
        clearRights();
}

void StaffEditor::takeBirthDateFromIdCard()
{
    const QString birth = core::BirthDateFromIdCard(m_boxes.value(QStringLiteral("idcard"))->text().trimmed());
    // An empty result leaves the date as it stands; a date found in the number replaces one typed
    // before.
    if (!birth.isEmpty())
        m_dates.value(QStringLiteral("birthday"))->setDateText(birth);
}

// Collects the form into a record without checking or trimming it. The three helpers look widgets
// up by column and use the result at once, so each name must be one that the constructor
// registered; a misspelt one would be a null pointer.
StaffRecord StaffEditor::typedRecord() const
{
    StaffRecord r;
    auto text = [this](const char *column) { return m_boxes.value(QString::fromLatin1(column))->text(); };
    auto date = [this](const char *column) { return m_dates.value(QString::fromLatin1(column))->dateText(); };
    auto flag = [this](const char *column) { return m_flags.value(QString::fromLatin1(column))->isChecked(); };
    r.name = text("name");
    r.namecode = text("namecode");
    r.tablecode = text("tablecode");
    r.phone = text("phone");
    r.birthday = date("birthday");
    r.sex = m_sex->currentText();
    r.place = text("place");
    r.education = m_education->currentText();
    r.professional = text("professional");
    r.school = text("school");
    r.job = text("job");
    // Comes from the tag that showRecord, clearForNew or the drop-down list has left in the box,
    // not from the visible name.
    r.departmentid = m_department->tag();
    r.department = m_department->text();
    r.entrydate = date("entrydate");
    r.leavedate = date("leavedate");
    r.idcard = text("idcard");
    r.zip = text("zip");
    r.adr = text("adr");
    r.wxcode = text("wxcode");
    r.e_mail = text("e_mail");
    r.qq = text("qq");
    r.remark = m_remark->toPlainText();
    r.useflag = flag("useflag");
    r.loginflag_p = flag("loginflag_p");
    r.loginflag_m = flag("loginflag_m");
    r.gly_flag = flag("gly_flag");
    r.zg_flag = flag("zg_flag");
    r.kj_flag = flag("kj_flag");
    r.sk_flag = flag("sk_flag");
    r.ywy_flag = flag("ywy_flag");
    return r;
}

bool StaffEditor::checkInput(core::SaveMode mode)
{
    return checkNameAndCode(mode, m_boxes.value(QStringLiteral("name")), m_labels.value(QStringLiteral("name")),
                            m_boxes.value(QStringLiteral("tablecode")), m_labels.value(QStringLiteral("tablecode")));
}

// Does the work that needs the form now and returns a job that only sends. Failures on the way are
// returned as jobs too, so the caller gets them as save results like any other. The marks are
// settled here, before the sending, while the body is built from m_rights: changes applied for an
// attempt that failed are still in the table at the next one.
coreui::RecordEditor::SaveJob StaffEditor::prepareSave(core::SaveMode mode)
{
    // The grid's changes go into the rights table first; a table that could
    // not take them is not sent, and nothing is saved.
    if (!m_rightsFailed && m_rightsGrid->store().countChanged().any() && !m_rightsGrid->store().apply(m_rights)) {
        return [](core::HttpClient &, core::MemTable &) {
            return core::SaveResult::failed(QStringLiteral("权限保存失败！"));
        };
    }
    core::MemTable noRights; // closed: the detail goes with no rows
    // Both choices are variables of the same type, so the reference binds to one of them and no
    // table is copied.
    core::MemTable &rights = m_rights.isOpen() && !m_rightsFailed ? m_rights : noRights;
    auto body = std::make_shared<core::JsonBody>();
    // Receives the typed values beside those of the loaded row, and the rights table last. It
    // reads widgets through typedRecord, so it has to run here and not inside the job.
    const bool encoded = StaffSaveBody(*body, mode, typedRecord(), StaffRecordOf(loadedRow()), state().recordId(),
                                       StaffStamp::current(), rights);
    const bool inserts = core::EditorState::inserts(mode);
    const qint64 id = state().recordId();
    if (!encoded) {
        return [](core::HttpClient &, core::MemTable &) {
            return core::SaveResult::failed(QStringLiteral("保存失败！"));
        };
    }
    // The body is shared, so copies of the job refer to the same data. Mode and id are captured as
    // values; the job holds no reference to the editor or to the rights table.
    return [body, inserts, id](core::HttpClient &client, core::MemTable &readBack) {
        return SaveStaff(client, readBack, *body, inserts, id, nullptr);
    };
}

} // namespace staff
