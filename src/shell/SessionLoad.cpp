/*
 * Reads the account settings, the owner company and the receipt defaults from the server and puts
 * them into the session. Each has two halves: a Request function that fills a record without
 * touching the session, and an Apply function that copies the record over. The slow half can so
 * run on a worker while the session changes on one thread. Whatever was not read stays out of the
 * record, and the session keeps its value for it. The last two functions work out the main
 * window's caption and least width.
 */
#include "SessionLoad.h"

#include <algorithm>
#include <cmath>

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include <QRegularExpression>

#include <climits>
#include <initializer_list>
#include <utility>

namespace shell {

namespace {

std::optional<int> WholeNumber(const QString &text)
{
    // Space around the number and a sign are allowed: " +3 " gives 3, while "3.0" and an empty
    // text give nothing.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // The pattern does not limit the length: "3000000000" matches but does not fit an int, so it
    // counts as no number.
    if (!ok)
        return std::nullopt;
    return value;
}

// Each value its request reached goes into its session field; the others keep
// what the session had.
void AssignReachedValues(std::initializer_list<std::pair<const std::optional<QString> *, QString *>> pairs)
{
    for (const auto &[value, field] : pairs) {
        // `*value` is the optional, so this asks whether it is set, not whether its text is empty.
        // An empty text that was read does overwrite the session's.
        if (*value)
            *field = **value;
    }
}

} // namespace

AccountSettingsLoad RequestAccountSettings(core::HttpClient &client)
{
    AccountSettingsLoad load;
    core::MemTable table;
    const core::PackDataResult result = core::PostGetPackData(
        table, client, 0, QStringLiteral("xt_accountset a"), QStringLiteral("cfgkey,cfgvalues"),
        QStringLiteral("accountsetid desc"), 1, QStringLiteral("typeflag=0"));
    // An answer and a loaded table are separate things: `replied` can be true with no rows, which
    // lets the caller tell an empty answer from a failed request.
    load.replied = result.Error.isEmpty();
    if (result.Loaded)
        load.rows = ReadSettingRows(table);
    return load;
}

SettingRows ReadSettingRows(const core::MemTable &table)
{
    SettingRows rows;
    if (!table.isOpen())
        return rows;
    const int key = table.fieldIndex(u"cfgkey");
    const int value = table.fieldIndex(u"cfgvalues");
    // Without either column the list is empty, and ApplyAccountSettings then changes nothing.
    if (key < 0 || value < 0)
        return rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows.append({table.text(row, key), table.text(row, value)});
    return rows;
}

void ApplyAccountSettings(const SettingRows &rows, core::ClientSession &s)
{
    // A pointer to member lets one loop serve the whole table, so a new switch needs only a line
    // in `bools`.
    struct BoolKey {
        const char16_t *key;
        bool core::ClientSession::*field;
    };
    static const BoolKey bools[] = {
        {u"printpreview", &core::ClientSession::printpreview},
        {u"useaccountname", &core::ClientSession::useaccountname},
        {u"amtminus", &core::ClientSession::amtminus},
        {u"printfixed", &core::ClientSession::printfixed},
        {u"repeatprint", &core::ClientSession::repeatprint},
        {u"lower2upper", &core::ClientSession::lower2upper},
        {u"editbillcode", &core::ClientSession::editbillcode},
        {u"editbilldate", &core::ClientSession::editbilldate},
        {u"defaultprint", &core::ClientSession::defaultprint},
        {u"showmuserdef", &core::ClientSession::showmuserdef},
        {u"autosave_billboxdata", &core::ClientSession::autosave_billboxdata},
        {u"input_companyname", &core::ClientSession::input_companyname},
    };
    // The bounds are inclusive, and INT_MIN to INT_MAX lets every int through. A value outside
    // them takes the fallback, not the nearest bound.
    struct IntKey {
        const char16_t *key;
        int core::ClientSession::*field;
        int fallback;
        int minimum;
        int maximum;
    };
    static const IntKey ints[] = {
        {u"printpicflag", &core::ClientSession::printpicflag, 0, INT_MIN, INT_MAX},
        {u"point_qty", &core::ClientSession::point_qty, 2, 0, 6},
        {u"point_price", &core::ClientSession::point_price, 2, 0, 6},
        {u"point_amt", &core::ClientSession::point_amt, 2, 0, 6},
        {u"comma_qty", &core::ClientSession::comma_qty, 1, INT_MIN, INT_MAX},
        {u"comma_price", &core::ClientSession::comma_price, 1, INT_MIN, INT_MAX},
        {u"comma_amt", &core::ClientSession::comma_amt, 1, INT_MIN, INT_MAX},
    };
    // Rows are applied in order and a repeated key overwrites the earlier result, even with a bad
    // value: point_qty "3" followed by "x" ends as 2, not 3.
    for (const auto &[key, value] : rows) {
        bool known = false;
        for (const BoolKey &b : bools) {
            if (key == QStringView(b.key)) {
                const std::optional<int> number = WholeNumber(value);
                // Any whole number but 0 switches on, "-1" included. "true" is no number and
                // switches off.
                s.*b.field = number ? *number != 0 : false;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        for (const IntKey &i : ints) {
            if (key == QStringView(i.key)) {
                const std::optional<int> number = WholeNumber(value);
                // For point_qty, "0" and "6" are kept, while "7" and "-1" both give 2.
                s.*i.field = number && *number >= i.minimum && *number <= i.maximum ? *number : i.fallback;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        // Texts are taken as they are, empty ones too; an empty softname makes MainWindowCaption
        // use the title.
        if (key == QStringLiteral("amtunit"))
            s.amtunit = value;
        else if (key == QStringLiteral("softname"))
            s.softname = value;
    }
}

OwnerCompany RequestOwnerCompany(core::HttpClient &client)
{
    OwnerCompany company;
    core::JsonBody body;
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"));
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("XT_GetUserInfo"), body);
    // Nothing is set in the record, so ApplyOwnerCompany leaves the session alone.
    if (!reply.Ok)
        return company;
    // Read in order; the first missing key ends the step, keeping those read.
    std::optional<QString> *fields[] = {&company.reg_name, &company.reg_linkman, &company.reg_tel,
                                        &company.reg_fax,  &company.reg_adr,     &company.reg_zip};
    // Matches `fields` by position, and the order decides what is kept: if reg_fax is missing,
    // reg_adr and reg_zip stay unset even when the reply has them.
    const char *keys[] = {"reg_name", "reg_linkman", "reg_tel", "reg_fax", "reg_adr", "reg_zip"};
    for (int i = 0; i < 6; ++i) {
        const std::optional<QString> value = reply.Result.text(keys[i]);
        if (!value)
            break;
        *fields[i] = *value;
    }
    return company;
}

void ApplyOwnerCompany(const OwnerCompany &c, core::ClientSession &s)
{
    AssignReachedValues({{&c.reg_name, &s.reg_name},
                         {&c.reg_linkman, &s.reg_linkman},
                         {&c.reg_tel, &s.reg_tel},
                         {&c.reg_fax, &s.reg_fax},
                         {&c.reg_adr, &s.reg_adr},
                         {&c.reg_zip, &s.reg_zip}});
}

BillDefaults RequestBillDefaults(core::HttpClient &client, const QString &operatorName)
{
    BillDefaults defaults;
    // Shared by the queries, which run one after another; each value is copied out before the next
    // request.
    core::MemTable table;
    const QString topSort = QStringLiteral("defaultflag asc,name asc");
    // One request and the place for its answer. `field` points into `defaults`, so the loop writes
    // straight into the record that is returned.
    struct Query {
        std::optional<QString> *field;
        int flag;
        const char16_t *table;
        const char16_t *fields;
        bool first; // the first row's name; otherwise only when exactly one row
        const char16_t *where;
    };
    const Query queries[] = {
        {&defaults.DefaultChargeType, 0, u"aa_chargetype a", u"top 1 name", true, u"defaultflag=1 and useflag=0"},
        {&defaults.DefaultUserDef1, 0, u"aa_userdef a", u"top 1 name", true,
         u"defaultflag=1 and typeflag=0 and useflag=0"},
        {&defaults.DefaultUserDef2, 0, u"aa_userdef a", u"top 1 name", true,
         u"defaultflag=1 and typeflag=1 and useflag=0"},
        {&defaults.DefaultUserDef3, 0, u"aa_userdef a", u"top 1 name", true,
         u"defaultflag=1 and typeflag=2 and useflag=0"},
        {&defaults.DefaultSupervisor, 3, u"aa_staff a", u"name", false, u"zg_flag=1 and useflag=0"},
        {&defaults.DefaultAccountant, 3, u"aa_staff a", u"name", false, u"kj_flag=1 and useflag=0"},
        {&defaults.DefaultCashier, 3, u"aa_staff a", u"name", false, u"sk_flag=1 and useflag=0"},
    };
    for (const Query &q : queries) {
        // Set before the request, so a staff query that fails still counts as reached. If the
        // supervisor query fails, the supervisor becomes empty in the session, while the
        // accountant and the cashier keep their old values.
        if (!q.first) // the staff defaults start empty (the cashier as the operator) before their query
            *q.field = q.field == &defaults.DefaultCashier ? operatorName : QString();
        const QString sort = q.first ? topSort : QStringLiteral("name asc");
        const core::PackDataResult result =
            core::PostGetPackData(table, client, q.flag, QString::fromUtf16(q.table), QString::fromUtf16(q.fields),
                                  sort, 1, QString::fromUtf16(q.where));
        if (!result.Error.isEmpty())
            break; // a failure ends the sequence
        // An answer without an open table is treated as one with no rows, and the sequence goes
        // on.
        const int name = table.isOpen() ? table.fieldIndex(u"name") : -1;
        const int rows = table.isOpen() ? table.rowCount() : 0;
        // These fields are set even when no row came, so a default removed on the server is
        // cleared in the session as well.
        if (q.first) {
            *q.field = rows > 0 && name >= 0 ? table.text(0, name) : QString();
        } else {
            // Only a single match is a clear choice. With none or several the starting value
            // stays: two cashiers leave the operator's name, two supervisors an empty text.
            if (rows == 1 && name >= 0)
                *q.field = table.text(0, name);
        }
    }
    return defaults;
}

void ApplyBillDefaults(const BillDefaults &d, core::ClientSession &s)
{
    AssignReachedValues({{&d.DefaultChargeType, &s.DefaultChargeType}, {&d.DefaultUserDef1, &s.DefaultUserDef1},
                         {&d.DefaultUserDef2, &s.DefaultUserDef2},     {&d.DefaultUserDef3, &s.DefaultUserDef3},
                         {&d.DefaultSupervisor, &s.DefaultSupervisor}, {&d.DefaultAccountant, &s.DefaultAccountant},
                         {&d.DefaultCashier, &s.DefaultCashier}});
}

QString MainWindowCaption(const core::ClientSession &session)
{
    // Trimmed for the test only; a softname with spaces around it is shown with them.
    if (!session.softname.trimmed().isEmpty())
        return session.softname;
    return session.ProductTitle + session.ClientVersionText();
}

int ReadableMainWindowWidth(const QList<int> &panelTextWidths, int screenWidth)
{
    constexpr int padding = 12; // the label's and the status bar's spacing
    int width = MainWindowMinimumWidth;
    // Stops at the shorter of the two lists, as a sixth text would have no share to go with.
    for (int i = 0; i < panelTextWidths.size() && i < 5; ++i) {
        if (i == 1)
            continue;
        // The width at which the panel's share just holds its text, rounded up so that no pixel is
        // lost. A text of 150 pixels needs (150 + 12) / 0.1 = 1620 in panel 0, but only 162 / 0.3
        // = 540 in panel 2.
        width = std::max(width, int(std::ceil((panelTextWidths.at(i) + padding) / StatusPanelShares[i])));
    }
    // The outer max is applied last, so the minimum wins over the screen: a width of 1620 becomes
    // 1366 on a screen of 1366, but 835 on one of 800.
    return std::max(MainWindowMinimumWidth, std::min(width, screenWidth));
}

} // namespace shell
