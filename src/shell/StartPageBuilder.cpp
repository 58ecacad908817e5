/*
 * Turns the start page's template into finished HTML and maps clicked links back to actions.
 * BuildWelcomeHtml fills the placeholders from WelcomePageData, and WriteWelcomePage stores the
 * text with its charset declaration adjusted by WithUtf8Charset. In the other direction,
 * WelcomeLinkName cuts the name out of a link target and ResolveWelcomeLink turns that name into
 * an action. The two directions meet in the announcement links: the id NoticeItems writes after
 * the prefix is the one ResolveWelcomeLink reads back. The functions share no state.
 */
#include "StartPageBuilder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace shell {

namespace {

QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

QString NoticeItems(const QList<WelcomeNotice> &notices)
{
    // The placeholder entry carries id 0, which ResolveWelcomeLink resolves to None, so clicking
    // it does nothing.
    if (notices.isEmpty())
        return QStringLiteral("<li><a href=\"ShowForm_NBGG0\" title=\"暂无内部公告\">暂无内部公告！</a></li>");
    QString items;
    int n = 1;
    for (const WelcomeNotice &notice : notices) {
        // The link carries the database id while the visible number just counts from 1: a first
        // notice with id 42 links to ShowForm_NBGG42 and is shown as "1、".
        items += QStringLiteral("<li><a href=\"ShowForm_NBGG") % QString::number(notice.id) %
                 QStringLiteral("\" title=\"点击查看详细内容\">") % QString::number(n++) % QStringLiteral("、") %
                 Escaped(notice.title) % QStringLiteral("(") % Escaped(notice.byOp) % QStringLiteral(" 发布于 ") %
                 notice.opdate.toString(QStringLiteral("yyyy-MM-dd HH:mm")) % QStringLiteral(")</a></li>");
    }
    return items;
}

} // namespace

QString BuildWelcomeHtml(const QString &pageTemplate, const WelcomePageData &data,
                         const AmountPartFormatter &amountPart)
{
    static const QString unknown = QStringLiteral("-");
    QString html = pageTemplate;
    html.replace(QStringLiteral("$nbgg$"), NoticeItems(data.notices), Qt::CaseSensitive);

    const QString count = data.outdatedTemplateCount ? QString::number(*data.outdatedTemplateCount) : unknown;
    html.replace(QStringLiteral("$xt_warn1$"), QLatin1Char(' ') + count + QLatin1Char(' '), Qt::CaseSensitive);

    // w201 and w401 start empty rather than as "-", so a missing total shows one dash and not one
    // in each of its two spans.
    QString w2 = unknown, w201, w3 = unknown, w4 = unknown, w401, w5 = unknown;
    if (data.totals) {
        const ReceiptTotals &t = *data.totals;
        w2 = amountPart(0, t.dayAmount);
        w201 = amountPart(1, t.dayAmount);
        w3 = QString::number(t.dayCount);
        w4 = amountPart(0, t.monthAmount);
        w401 = amountPart(1, t.monthAmount);
        w5 = QString::number(t.monthCount);
    }
    const QChar sp(QLatin1Char(' '));
    // Spaces go only on the outer sides of a split amount, so its two spans join without a gap: an
    // amount formatted as 12.50 becomes " 12" and ".50 ".
    html.replace(QStringLiteral("$xt_warn2$"), sp + w2, Qt::CaseSensitive);
    html.replace(QStringLiteral("$xt_warn2_01$"), w201 + sp, Qt::CaseSensitive);
    html.replace(QStringLiteral("$xt_warn3$"), sp + w3 + sp, Qt::CaseSensitive);
    html.replace(QStringLiteral("$xt_warn4$"), sp + w4, Qt::CaseSensitive);
    html.replace(QStringLiteral("$xt_warn4_01$"), w401 + sp, Qt::CaseSensitive);
    html.replace(QStringLiteral("$xt_warn5$"), sp + w5 + sp, Qt::CaseSensitive);
    return html;
}

QString WithUtf8Charset(const QString &html)
{
    // Matches the name up to the first character outside letters, digits, "_" and "-", so
    // "text/html; charset=gb2312" becomes "text/html; charset=utf-8".
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?[A-Za-z0-9_\\-]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(charset, QStringLiteral("charset=utf-8"));
    return out;
}

bool WriteWelcomePage(const QString &path, const QString &html, QString *error)
{
    QString text = html;
    // Everything is first reduced to a bare LF, then expanded. Expanding directly would turn an
    // existing CR LF into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file and renames it in commit, so a failure leaves the
    // previous page in place. A failed write also makes commit return false, which is why write
    // itself is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(WithUtf8Charset(text).toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString WelcomeLinkName(const QString &target)
{
    const QUrl url(target);
    QString name = url.isValid() ? url.fileName() : QString();
    // A target that is no valid URL, or has no file-name part, is cut by hand after its last slash
    // or backslash; without either it is the name as a whole.
    if (name.isEmpty()) {
        name = target;
        const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        if (slash >= 0)
            name = name.mid(slash + 1);
    }
    return name;
}

WelcomeLinkAction ResolveWelcomeLink(const QString &name)
{
    struct Entry {
        const char *link;
        const char *command;
    };
    static const Entry commands[] = {
        {"ShowForm_KHML", "B_B_CustomerList"},      {"ShowForm_CPML", "B_B_GoodsList"},
        {"ShowForm_YMXSJKD", "B_Y_NewYmx"}, {"ShowForm_PLDRSJ", "B_Y_Input_Bill"},
        {"ShowForm_SJCX", "B_Y_BillCx"},          {"ShowForm_SJMXTJ", "B_Y_BillMxTj"},
        {"ShowForm_WMXSJKD", "B_Y_NewWmx"}, {"ShowForm_SJHZTJ", "B_Y_BillHzTj"},
        {"ShowForm_XTSZ", "B_S_SysSet"},     {"ShowForm_WDSZ", "B_T_Wdsz"},
        {"ShowForm_DYPZ", "B_O_Dypz"},
    };
    WelcomeLinkAction action;
    for (const Entry &entry : commands) {
        // Whole names are compared, case sensitive, unlike the announcement links below, which
        // carry a varying id.
        if (name == QLatin1String(entry.link)) {
            action.kind = WelcomeLinkAction::Command;
            action.command = QString::fromLatin1(entry.command);
            return action;
        }
    }
    if (name.contains(QStringLiteral("ShowForm_NBGG"))) {
        bool ok = false;
        // The prefix ShowForm_NBGG is 13 characters long, so ShowForm_NBGG42 yields 42. Text that
        // is not a number, or the id 0, leaves the action at None.
        const qint64 id = name.mid(13).toLongLong(&ok);
        if (ok && id != 0) {
            action.kind = WelcomeLinkAction::Announcement;
            action.announcementId = id;
        }
        return action;
    }
    if (name == QStringLiteral("ShowForm_DYYS"))
        action.kind = WelcomeLinkAction::TemplateSync;
    return action;
}

} // namespace shell
