#pragma once

#include "core/PrintTemplateRules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shell {

// One current announcement of the start page.
struct WelcomeNotice {
    qint64 id = 0;
    QString title;
    QString byOp;
    QDateTime opdate;
};

// Today's and this month's receipt totals (one row of XT_Warn).
struct ReceiptTotals {
    double dayAmount = 0;
    qint64 dayCount = 0;
    double monthAmount = 0;
    qint64 monthCount = 0;
};

// What the start page shows. A count that could not be read stays empty and
// the page shows "-" in its place, so one failed request never hides the page.
struct WelcomePageData {
    QList<WelcomeNotice> notices;
    std::optional<int> outdatedTemplateCount;
    std::optional<ReceiptTotals> totals;
};

// Splits an amount for the two spans of a total: part 0 the text before the
// ".", any other part the text from the "." on (empty when there is none).
using AmountPartFormatter = std::function<QString(int part, double value)>;

// Fills the start-page template: every occurrence of each placeholder, case
// sensitive, in the fixed order; announcement titles and publishers are
// inserted as escaped text.
QString BuildWelcomeHtml(const QString &pageTemplate, const WelcomePageData &data,
                         const AmountPartFormatter &amountPart);

// Writes the page as UTF-8 without byte-order mark, lines ended by CR LF,
// replacing the file only once it is completely written.
bool WriteWelcomePage(const QString &path, const QString &html, QString *error = nullptr);

// The template's declared character set is made UTF-8, whatever it said, so
// the meta tag always matches the bytes written.
QString WithUtf8Charset(const QString &html);

// What a click on a start-page link does.
struct WelcomeLinkAction {
    enum Kind { None, Command, Announcement, TemplateSync };
    Kind kind = None;
    QString command;          // object name of the main window's action (Command)
    qint64 announcementId = 0; // Announcement
};

// The link's own name: the file-name part of its target.
QString WelcomeLinkName(const QString &target);
WelcomeLinkAction ResolveWelcomeLink(const QString &name);

// The start page counts outdated templates by the synchronisation's own rule.
using core::IsTemplateOutdated;

} // namespace shell
