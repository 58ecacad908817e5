/*
 * Shows a welcome page built from server data and turns clicks on its links into commands. The
 * first show starts a worker that collects announcements, outdated print templates and receipt
 * totals, then passes them back through ctx.ui(), where the HTML is written to disk and loaded
 * into the browser. Loads may overlap, so m_loadGeneration decides whose result is used. The
 * template rows of the last accepted load are kept for a later synchronisation, which starts a new
 * load when it succeeds.
 */
#include "StartPage.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ClientEvents.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/GridConfig.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"
#include "coreui/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace shell {

namespace {

// The static inside the function is created on first use and shared by all start pages. The
// returned reference is writable, which is how setCommandHandler() replaces it.
StartPage::CommandHandler &Handler()
{
    static StartPage::CommandHandler handler;
    return handler;
}

// Columns are found by name once, before the loop. A missing column leaves its field at a default,
// so a changed result set costs one field and not the whole list.
QList<WelcomeNotice> ReadNotices(core::MemTable &table)
{
    QList<WelcomeNotice> notices;
    const int title = table.fieldIndex(u"title");
    const int byOp = table.fieldIndex(u"by_op");
    const int opdate = table.fieldIndex(u"opdate");
    const int id = table.fieldIndex(u"callboardid");
    for (int row = 0; row < table.rowCount(); ++row) {
        WelcomeNotice n;
        n.id = id >= 0 ? table.integer(row, id) : 0;
        n.title = title >= 0 ? table.text(row, title) : QString();
        n.byOp = byOp >= 0 ? table.text(row, byOp) : QString();
        if (opdate >= 0) {
            const QVariant v = table.value(row, opdate);
            // The date may come as a QDateTime or as ISO text such as 2024-05-01T08:30:00; text in
            // another form gives an invalid date.
            n.opdate = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                          : QDateTime::fromString(v.toString(), Qt::ISODate);
        }
        notices << n;
    }
    return notices;
}

// The local printcfg row of a template: exists, and its postdatetime text.
bool LocalTemplateDate(const QString &printFile, QString *postDate)
{
    // False covers both a failed query and a template with no local row, and *postDate is then
    // left untouched. The file name is bound to the placeholder, so quotes in it cannot change the
    // statement.
    core::MemTable local;
    if (!coreui::ReadLocalQuery(coreui::LocalDb::PrintCfg,
                                QStringLiteral("select postdatetime from printcfg where PrintFile=?"), {printFile},
                                local) ||
        local.rowCount() == 0)
        return false;
    *postDate = local.text(0, 0);
    return true;
}

} // namespace

StartPage::StartPage(QWidget *owner) : QWidget(owner)
{
    setWindowTitle(core::TransText(QStringLiteral("导航窗口")));
    setObjectName(QStringLiteral("startPage"));
    setMinimumSize(835, 500);
    coreui::FillKnownWorkArea(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("pageBrowser"));
    // The browser must not follow links itself: a click then only emits anchorClicked, and
    // onAnchorClicked() decides what the link means.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_browser);
    // The indicator is in no layout. It floats over the browser's corner, which is why
    // ShowLoadIndicator() raises it.
    m_indicator = new coreui::ActivityIndicator(this);
    m_indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_indicator->move(8, 8);
    m_indicator->hide();
    connect(m_browser, &QTextBrowser::anchorClicked, this, &StartPage::onAnchorClicked);
    // Today's and this month's totals count the saved receipts.
    connect(&coreui::ClientEvents::instance(), &coreui::ClientEvents::receiptsChanged, this, &StartPage::reloadPage);
}

StartPage::~StartPage() = default;

// Applies to all start pages. An empty handler brings back the search for a matching QAction in
// dispatchLink().
void StartPage::setCommandHandler(CommandHandler handler) { Handler() = std::move(handler); }

QString StartPage::PagePath() { return core::Session().AppPath(QStringLiteral("Navigator/index.html")); }

QString StartPage::TemplatePath()
{
    return core::Session().AppPath(QStringLiteral("Navigator/template.html"));
}

void StartPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loaded once, when the window first appears.
    if (!m_loadStarted) {
        m_loadStarted = true;
        StartWelcomeLoad();
    }
}

void StartPage::closeEvent(QCloseEvent *event)
{
    // The start page lives as long as the program: closing only minimises it.
    event->ignore();
    // Inside an MDI area the frame around the page is what has to be minimised, not the page
    // itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->showMinimized();
    else
        showMinimized();
}

void StartPage::ShowLoadIndicator(bool on)
{
    m_indicator->setVisible(on);
    m_indicator->raise();
    m_indicator->setAnimating(on);
}

void StartPage::reloadPage()
{
    // Before the first show there is nothing to refresh; the load started by showEvent() will
    // fetch the current figures.
    if (m_loadStarted)
        StartWelcomeLoad();
}

void StartPage::StartWelcomeLoad()
{
    coreui::WorkerOptions options; // the page keeps working: its own indicator, no wait window
    // Becomes null when the page is destroyed. The callbacks below test it when they run, since
    // the page may go while the server is being asked.
    QPointer<StartPage> self(this);
    // Captured by value as this load's number. If load 2 starts while load 1 is still running, the
    // member is 2 when load 1 delivers, and its data is dropped.
    const int generation = ++m_loadGeneration;
    coreui::RunWindowWorker(this, options, [self, generation](coreui::WorkerContext &ctx) {
        ctx.ui([self] {
            if (self)
                self->ShowLoadIndicator(true);
        });
        WelcomePageData data;
        QByteArray serverTemplates;
        // The steps run in order under one try block. What is already stored in data survives an
        // exception, while the steps after it are skipped and their parts stay unset.
        try {
            // Announcements current today.
            core::HttpClient callboardClient;
            core::MemTable notices;
            // Style 23 turns the dates into yyyy-mm-dd text, so the comparison is by day and both
            // end days count: an enddate of 2024-05-03 00:00 is still current at 15:00 that day.
            core::PostGetPackData(notices, callboardClient, 0, QStringLiteral("v_oa_callboard"),
                                  QStringLiteral("title,by_op,opdate,callboardid"), QStringLiteral("callboardid desc"),
                                  1,
                                  QStringLiteral("convert(nvarchar(20),startdate,23)<=convert(nvarchar(20),getdate(),23) "
                                                 "and convert(nvarchar(20),enddate,23)>=convert(nvarchar(20),getdate(),23)"));
            data.notices = ReadNotices(notices);

            // Print templates missing or out of date locally.
            core::HttpClient printClient;
            const core::ServerReply print =
                core::PostServerRequest(printClient, QStringLiteral("PR_Warn"), core::RequestHead());
            if (print.Ok) {
                core::MemTable rows;
                int outdated = 0;
                if (core::LoadTableFromReplyKey(rows, print.Result, "datacontent")) {
                    const int fileCol = rows.fieldIndex(u"PrintFile");
                    const int dateCol = rows.fieldIndex(u"postdatetime");
                    for (int row = 0; row < rows.rowCount(); ++row) {
                        QString localDate;
                        const QString file = fileCol >= 0 ? rows.text(row, fileCol) : QString();
                        const bool exists = LocalTemplateDate(file, &localDate);
                        const QVariant serverValue = dateCol >= 0 ? rows.value(row, dateCol) : QVariant();
                        // Brought to text because the local date is text too. A QDateTime needs
                        // the fixed format, as its default conversion would look different.
                        const QString serverDate =
                            serverValue.typeId() == QMetaType::QDateTime
                                ? serverValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                : serverValue.toString();
                        if (IsTemplateOutdated(exists, localDate, serverDate))
                            ++outdated;
                    }
                    // All the server's rows are packed, not just the outdated ones, so that
                    // StartTemplateSync() can pass them on without asking the server again.
                    serverTemplates = core::DataSetPayloadWriter::WritePayload(rows);
                }
                // An Ok reply sets the count, even to 0; after a refused request it stays unset.
                data.outdatedTemplateCount = outdated;
            }

            // Today's and this month's totals.
            core::HttpClient warnClient;
            const core::ServerReply warn =
                core::PostServerRequest(warnClient, QStringLiteral("XT_Warn"), core::RequestHead());
            core::MemTable totals;
            if (warn.Ok && core::LoadTableFromReplyKey(totals, warn.Result, "datacontent") && totals.rowCount() > 0) {
                // A missing column counts as 0. The receipt counts pass through a double as well,
                // which holds whole numbers exactly up to 2^53.
                auto number = [&](const char16_t *name) {
                    const int col = totals.fieldIndex(QStringView(name));
                    return col >= 0 ? totals.number(0, col) : 0.0;
                };
                data.totals = ReceiptTotals{number(u"d_totalamt"), qint64(number(u"d_billcnt")),
                                            number(u"m_totalamt"), qint64(number(u"m_billcnt"))};
            }
        } catch (...) {
            // A failed step leaves its part unknown; the page still shows.
        }
        ctx.ui([self, data, serverTemplates, generation] {
            // A later load, started meanwhile, has the newer figures.
            if (!self || generation != self->m_loadGeneration)
                return;
            // An unknown count is stored as 0, which makes the synchronisation link do nothing.
            self->m_outdatedCount = data.outdatedTemplateCount.value_or(0);
            self->m_serverTemplates = serverTemplates;
            self->BuildWelcomePage(data);
        });
        // Kept apart from the callback above, whose early return for an outdated load would
        // otherwise skip hiding the indicator and emitting loadFinished().
        ctx.ui([self] {
            if (!self)
                return;
            self->ShowLoadIndicator(false);
            Q_EMIT self->loadFinished();
        });
    });
}

// If the template cannot be opened or the finished page cannot be written, the browser keeps what
// it shows and pageLoaded() is not emitted.
void StartPage::BuildWelcomePage(const WelcomePageData &data)
{
    QFile templateFile(TemplatePath());
    if (!templateFile.open(QIODevice::ReadOnly))
        return;
    const QString html = BuildWelcomeHtml(QString::fromUtf8(templateFile.readAll()), data, [](int part, double value) {
        return coreui::FormatNumberPart(part, 2, value);
    });
    if (!WriteWelcomePage(PagePath(), html))
        return;
    // The same address again would only scroll: the rewritten file is read anew.
    const QUrl page = QUrl::fromLocalFile(PagePath());
    if (m_browser->source() == page) {
        m_browser->reload();
    } else {
        m_browser->clearHistory();
        m_browser->setSource(page, QTextDocument::HtmlResource);
    }
    Q_EMIT pageLoaded();
}

void StartPage::onAnchorClicked(const QUrl &link)
{
    const QString name = WelcomeLinkName(link.toString());
    // A name with "html" anywhere in it is not treated as a command.
    if (name.contains(QStringLiteral("html")))
        return;
    dispatchLink(name);
}

void StartPage::dispatchLink(const QString &name)
{
    const WelcomeLinkAction action = ResolveWelcomeLink(name);
    switch (action.kind) {
    case WelcomeLinkAction::None:
        return;
    case WelcomeLinkAction::Command:
        // A handler that has been set takes over completely; the search below is then not tried.
        if (Handler()) {
            Handler()(action.command);
            return;
        }
        // Looks through each top-level window for a QAction whose object name equals the command
        // and triggers the first one found. A disabled action ignores trigger(), and a command
        // without a match does nothing.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *command = top->findChild<QAction *>(action.command)) {
                command->trigger();
                return;
            }
        }
        return;
    case WelcomeLinkAction::Announcement:
        coreui::FactoryRegistry::invoke(QString::fromLatin1(coreui::factory::AnnouncementReader),
                                        {{QStringLiteral("id"), action.announcementId}}, this);
        return;
    case WelcomeLinkAction::TemplateSync:
        // The count is tested first, so the user is not asked when no template is outdated or the
        // count is unknown.
        if (m_outdatedCount.load() > 0 && coreui::ShowQuestion(core::TransText(QStringLiteral("是否确定同步打印样式？"))))
            StartTemplateSync();
        return;
    }
}

void StartPage::StartTemplateSync()
{
    struct Outcome {
        QString text;
        bool ok = false;
    };
    // Shared by both lambdas, which outlive this function: the worker fills it in and afterOff
    // reads it.
    auto outcome = std::make_shared<Outcome>();
    coreui::WorkerOptions options;
    options.waitText = core::TransText(QStringLiteral("正在同步打印样式，请稍候......"));
    // The result is shown once the wait window is off and the page enabled.
    options.afterOff = [outcome](QWidget *owner) {
        // Even a sync that failed part way may have brought styles.
        Q_EMIT coreui::ClientEvents::instance().printTemplatesChanged();
        coreui::ShowInfo(outcome->text);
        // Success loads the page again to renew the count and the kept rows. After a failure both
        // stay as they are, so the link can be tried again.
        if (auto *page = qobject_cast<StartPage *>(owner); page && outcome->ok)
            page->StartWelcomeLoad();
    };
    // Copied before the worker starts, because a load that finishes meanwhile may replace the
    // member.
    const QByteArray rows = m_serverTemplates;
    coreui::RunWindowWorker(this, options, [outcome, rows](coreui::WorkerContext &) {
        // The failure text is set first and stands unless a synchronisation is registered and
        // gives its own answer.
        outcome->text = core::TransText(QStringLiteral("同步失败！详细信息：")) +
                        core::TransText(QStringLiteral("打印样式同步功能不可用！"));
        if (coreui::FactoryRegistry::has(QString::fromLatin1(coreui::factory::PrintTemplateSync))) {
            // The printing area's synchronisation: not cleared first, the server rows of the count.
            const QVariant answer = coreui::FactoryRegistry::invoke(
                QString::fromLatin1(coreui::factory::PrintTemplateSync),
                {{QStringLiteral("clearFirst"), 0}, {QStringLiteral("rows"), rows}}, nullptr);
            outcome->text = answer.toString();
        }
        // An empty answer means success and is replaced by the success text; other text is shown
        // to the user as it is.
        outcome->ok = outcome->text.isEmpty();
        if (outcome->ok)
            outcome->text = core::TransText(QStringLiteral("同步成功！"));
    });
}

} // namespace shell
