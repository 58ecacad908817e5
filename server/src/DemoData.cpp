/*
 * Fills a new data folder with two account sets of sample data, the second a smaller cut of the
 * same tables. fill sets the company details, hashes the two passwords once, then creates each
 * account set and hands its id to fillAccount, which runs the fixed SQL first and adds passwords,
 * products, customers, template lines, notices and receipts in one transaction. Later steps refer
 * to earlier rows by id and take products and customers as numbered from 1 in insertion order, so
 * the order of steps and tables matters. Pictures and print templates are written as files through
 * FileStore.
 */
#include "DemoData.h"

#include "Database.h"
#include "FileStore.h"
#include "Numbering.h"
#include "Passwords.h"
#include "SqlFunctions.h"

#include "core/AmountRules.h"
#include "core/TextHelpers.h"

#include <QString>

#include <cmath>

namespace server {

// A const object at namespace scope has internal linkage by default, so the definitions of these
// strings need a declaration with extern as well, or the linker will not find them.
extern const char *const kDemoSql;
extern const char *const kDemoTemplateWithLines;
extern const char *const kDemoTemplateWithoutLines;

namespace {

std::string nameCode(const std::string &name)
{
    return core::MakeNameCode(QString::fromStdString(name)).toStdString();
}

// Moves a date by whole days and keeps the time of day of base. mktime normalises a day outside
// the month: 3 March 2024 with -10 gives day -7 of March, which becomes 22 February 2024.
SqlFunctions::DateTime daysFrom(const SqlFunctions::DateTime &base, int days)
{
    // Noon avoids any question of day boundaries.
    std::tm tm{};
    tm.tm_year = base.year - 1900;
    tm.tm_mon = base.month - 1;
    tm.tm_mday = base.day + days;
    tm.tm_hour = 12;
    std::mktime(&tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, base.hour, base.minute, base.second};
}

struct Product
{
    const char *name;
    const char *model;
    const char *unit;
    double price;
    int type;
};

// The position in this table plus one is what the template lines, sample receipts and pictures use
// as goodsid. Inserting or reordering rows changes what those documents contain; new products
// belong at the end.
const Product kProducts[] = {
    {"物业管理费", "住宅", "月", 2.5, 2},      {"停车管理费", "地面车位", "月", 150, 2},
    {"水费", "居民用水", "吨", 3.2, 2},        {"电费", "居民用电", "度", 0.56, 2},
    {"垃圾清运费", "", "月", 20, 2},           {"电梯维护费", "", "月", 35, 2},
    {"维修服务费", "上门", "次", 80, 3},       {"空调清洗", "挂机", "次", 120, 3},
    {"管道疏通", "", "次", 150, 3},            {"门锁更换", "防盗门", "次", 260, 3},
    {"A4打印纸", "70克", "件", 125, 5},        {"签字笔", "0.5毫米", "个", 2.5, 5},
    {"文件夹", "A4双夹", "个", 8.8, 5},        {"订书机", "中号", "个", 25, 5},
    {"计算器", "12位", "个", 45, 5},           {"笔记本", "B5", "本", 6.5, 5},
    {"白板笔", "黑色", "支", 3, 5},            {"墨盒", "黑色", "个", 168, 5},
    {"硒鼓", "通用", "个", 320, 5},            {"洗手液", "500毫升", "瓶", 18.9, 6},
    {"抽纸", "三层", "包", 4.5, 6},            {"垃圾袋", "大号", "卷", 9.9, 6},
    {"拖把", "旋转", "把", 59, 6},             {"雨伞", "折叠", "把", 39, 6},
    {"电池", "5号", "节", 2, 6},               {"插线板", "五孔", "个", 49, 6},
    {"台灯", "护眼", "台", 129, 6},            {"办公椅", "网布", "把", 399, 5},
    {"文件柜", "铁皮", "个", 680, 5},          {"桶装饮用水", "18.9升", "桶", 18, 6},
};

const char *const kCities[] = {"北京", "上海", "广州", "深圳", "杭州", "南京", "成都", "武汉", "西安"};
const char *const kFirms[] = {"华远科技有限公司", "恒达贸易有限公司", "星光物业管理有限公司", "金桥餐饮有限公司"};
const char *const kPeople[] = {"刘洋", "陈静", "杨帆", "黄磊", "周敏", "吴刚", "徐丽", "孙浩", "马超", "朱红", "胡军", "郭芳"};
const char *const kLinkmen[] = {"王经理", "李主任", "张会计", "陈先生", "刘女士", "赵老师"};

void fillAccount(Database &db, int accountId, int customerCount, int productCount, const std::string &adminHash,
                 const std::string &clerkHash)
{
    Connection c = db.account(accountId);
    Transaction t(c);
    c.exec(kDemoSql);
    {
        Statement s = c.prepare("INSERT INTO xt_password (staffid, pwdhash) VALUES (?, ?)");
        s.bind(1, 1).bind(2, adminHash);
        s.run();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. A
        // reset keeps the old bindings, so each parameter that differs must be bound again.
        sqlite3_reset(s.get());
        s.bind(1, 2).bind(2, clerkHash);
        s.run();
    }
    // Taken once, so that all rows of the account agree on the date even if the fill runs past
    // midnight.
    const auto today = SqlFunctions::now();
    const std::string todayText = SqlFunctions::formatDate(today);

    Statement goods = c.prepare(
        "INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, goodstypeid, unit_name, parea_name, brand_name, "
        "price, barcode, useflag, startdate, updatetime, updateop) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The table's size caps productCount. The receipts below compare goods ids with productCount
    // itself, so a larger count would let them ask for products that were not inserted.
    for (int i = 0; i < productCount && i < static_cast<int>(std::size(kProducts)); ++i) {
        const Product &p = kProducts[i];
        sqlite3_reset(goods.get());
        goods.bind(1, Numbering::next(c, Numbering::Product, "aa_goods", "tablecode", today));
        goods.bind(2, p.name).bind(3, nameCode(p.name)).bind(4, p.model).bind(5, p.type).bind(6, p.unit);
        goods.bind(7, i % 3 == 0 ? "北京" : i % 3 == 1 ? "上海" : "广州");
        goods.bind(8, i % 2 == 0 ? "华光" : "东方").bind(9, p.price);
        // Eleven digits behind "69" give thirteen characters, different for each product: i = 1
        // gives 6910000007919.
        goods.bind(10, "69" + std::to_string(10000000000LL + i * 7919LL));
        // This is the last product asked for: the 30th in the first account set, the 10th in the
        // second.
        goods.bind(11, i == productCount - 1 ? 1 : 0); // one product out of use
        goods.bind(12, "2023-01-01").bind(13, todayText + " 08:00:00").bind(14, "管理员");
        goods.run();
    }

    Statement company = c.prepare(
        "INSERT INTO aa_company (tablecode, name, namecode, phone, companytypeid, linkman, adr, zip, remark, useflag, "
        "startdate, updatetime, updateop) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < customerCount; ++i) {
        std::string name;
        int type = 0;
        // The first 24 customers are firms, the rest persons. City and firm lists have 9 and 4
        // entries, which share no factor, so the pairs would repeat only after 36 and the 24 names
        // differ. The 12 personal names start at i = 24 and would repeat from i = 36.
        if (i < 24) {
            name = std::string(kCities[i % std::size(kCities)]) + kFirms[i % std::size(kFirms)];
            type = i % 3 == 0 ? 2 : 1;
        } else {
            name = kPeople[(i - 24) % std::size(kPeople)];
            type = i % 2 == 0 ? 4 : 3;
        }
        sqlite3_reset(company.get());
        company.bind(1, Numbering::next(c, Numbering::Customer, "aa_company", "tablecode", today));
        company.bind(2, name).bind(3, nameCode(name)).bind(4, "0" + std::to_string(1062000000LL + i * 137LL));
        company.bind(5, type).bind(6, kLinkmen[i % std::size(kLinkmen)]);
        company.bind(7, std::string(kCities[i % std::size(kCities)]) + "市示范路" + std::to_string(i + 1) + "号");
        // The sixth customer is the one out of use; none of the sample receipts below names
        // customer 6.
        company.bind(8, "100" + std::to_string(100 + i)).bind(9, "").bind(10, i == 5 ? 1 : 0);
        company.bind(11, "2023-01-01").bind(12, todayText + " 08:00:00").bind(13, "管理员");
        company.run();
    }

    // The template "物业费模板" with two lines.
    c.exec("INSERT INTO aa_chargemodaldetail (chargemodalid, goodsid, tablecode, name, goodsmodal, unit_name, qty, "
           "price, amt, d_remark) SELECT 1, goodsid, tablecode, name, goodsmodal, unit_name, 1, price, price, '' "
           "FROM aa_goods WHERE goodsid IN (1, 2) ORDER BY goodsid");
    // The second template takes quantity 2, so its amount is twice the price: product 11 at 125
    // gives 250. In an account set without products 11 and 12 the SELECT finds no row and the
    // template simply gets no lines.
    c.exec("INSERT INTO aa_chargemodaldetail (chargemodalid, goodsid, tablecode, name, goodsmodal, unit_name, qty, "
           "price, amt, d_remark) SELECT 2, goodsid, tablecode, name, goodsmodal, unit_name, 2, price, 2 * price, '' "
           "FROM aa_goods WHERE goodsid IN (11, 12) ORDER BY goodsid");

    {
        Statement s = c.prepare("INSERT INTO oa_callboard (title, content, opdate, opid, startdate, enddate, viewcnt, "
                                "updatetime, updateopid) VALUES (?, ?, ?, 1, ?, ?, 0, ?, 1)");
        // The notices run from the start of the day ten days ago to the last second of the day
        // thirty days ahead, so both are current when the data is made.
        const std::string start = SqlFunctions::formatDate(daysFrom(today, -10)) + " 00:00:00";
        const std::string end = SqlFunctions::formatDate(daysFrom(today, 30)) + " 23:59:59";
        const std::string now = SqlFunctions::formatDateTime(today);
        s.bind(1, "关于调整收款时间的通知").bind(2, "自下月起，前台收款时间调整为每天8:30至17:30。");
        s.bind(3, now).bind(4, start).bind(5, end).bind(6, now);
        s.run();
        sqlite3_reset(s.get());
        s.bind(1, "系统使用说明").bind(2, "收据开具后请及时审核；作废的收据请在备注中写明原因。");
        s.bind(3, now).bind(4, start).bind(5, end).bind(6, now);
        s.run();
    }

    // Receipts: three waiting, three audited, two voided, one without lines.
    struct Bill
    {
        int customer;
        int state;
        int type;
        int daysAgo;
        std::vector<std::pair<int, double>> lines; // goodsid, qty
    };
    // Each entry reads customer, state, type, days ago, lines. {4, 1, 0, 2, ...} is an audited
    // receipt of customer 4 from two days ago. State 0 waits, 1 is audited and 2 is voided.
    const std::vector<Bill> bills = {
        {1, 0, 0, 0, {{1, 120}, {2, 1}}}, {2, 0, 0, 0, {{11, 2}, {12, 10}}}, {3, 0, 1, 1, {{7, 1}}},
        {4, 1, 0, 2, {{1, 95.5}, {5, 1}}}, {7, 1, 0, 5, {{14, 1}, {15, 2}, {16, 5}}}, {25, 1, 1, 8, {{8, 1}}},
        {9, 2, 0, 3, {{19, 1}}},          {10, 2, 0, 12, {{3, 18}, {4, 230}}}};
    // The customer's name, contact, phone and address are copied into the receipt, so later edits
    // of the customer leave it as it was. The parameters are numbered because the SELECT mixes
    // them with columns: 9 to 22 are the fourteen digit columns, 27 picks the customer.
    Statement sale = c.prepare(
        "INSERT INTO ss_sale (billcode, billdate, billsource, billtype, billstate, op_name, opid, opdate, companyid, "
        "kh_name, linkman, phone, adr, ywy_name, department_name, skfs_name, skr_name, totalqty, totalamt, cnamt, "
        "f1, j1, y1, s1, b1, q1, w1, sw1, bw1, qw1, yy1, sy1, by1, qy1, emp_name, emp_date, zf_name, zf_date) "
        "SELECT ?1, ?2, 0, ?3, ?4, '张三', 2, ?5, companyid, name, linkman, phone, adr, '张三', '销售部', '现金', "
        "'张三', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, "
        "?26 FROM aa_company WHERE companyid = ?27");
    Statement line = c.prepare(
        "INSERT INTO ss_saledetail (saleid, goodsid, tablecode, name, goodsmodal, unit_name, parea_name, brand_name, "
        "barcode, qty, price, amt, d_remark, f1, j1, y1, s1, b1, q1, w1, sw1, bw1, qw1, yy1, sy1, by1, qy1) "
        "SELECT ?1, goodsid, tablecode, name, goodsmodal, unit_name, parea_name, brand_name, barcode, ?2, price, ?3, "
        "'', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17 FROM aa_goods WHERE goodsid = ?18");
    Statement priceOf = c.prepare("SELECT price FROM aa_goods WHERE goodsid = ?");
    for (const Bill &b : bills) {
        // The INSERT takes its row from aa_company, so an unknown customer would insert nothing,
        // and lastInsertId would then return the id of some earlier row for the lines to hang on.
        if (b.customer > customerCount)
            continue;
        const auto day = daysFrom(today, -b.daysAgo);
        std::vector<std::pair<int, double>> lines;
        std::vector<double> amounts;
        double totalQty = 0, totalAmt = 0;
        for (const auto &[goodsId, qty] : b.lines) {
            // Lines of products this account set lacks are dropped, and a receipt left with none
            // is skipped. With 12 customers and 10 products only the receipts of customers 1, 3, 4
            // and 10 remain.
            if (goodsId > productCount)
                continue;
            sqlite3_reset(priceOf.get());
            priceOf.bind(1, goodsId);
            priceOf.step();
            // Each line is rounded before it is summed, so the total equals the sum of the stored
            // line amounts. The first receipt has 120 x 2.5 = 300 and 1 x 150 = 150, in total 450
            // for a quantity of 121.
            const double amt = core::RoundAmount(2, qty * priceOf.real(0));
            lines.emplace_back(goodsId, qty);
            amounts.push_back(amt);
            totalQty += qty;
            totalAmt += amt;
        }
        if (lines.empty())
            continue;
        const std::string when = SqlFunctions::formatDate(day) + " 10:30:00";
        sqlite3_reset(sale.get());
        // The number is drawn for the receipt's own day, not for today, so that it goes with the
        // bill date.
        sale.bind(1, Numbering::next(c, Numbering::Receipt, "ss_sale", "billcode", day));
        sale.bind(2, SqlFunctions::formatDate(day)).bind(3, b.type).bind(4, b.state).bind(5, when);
        sale.bind(6, b.type == 1 ? 1.0 : totalQty).bind(7, totalAmt);
        sale.bind(8, core::AmountToCN(totalAmt).toStdString());
        // k runs in the order of the columns in the INSERT: k = 0 fills f1 through parameter 9, k
        // = 13 fills qy1 through parameter 22. Changing either order puts digits in the wrong
        // columns.
        for (int k = 0; k < 14; ++k)
            sale.bind(9 + k, core::AmountDigitWithSign(k, totalAmt, QStringLiteral("￥")).toStdString());
        // A voided receipt has been audited too, so states 1 and 2 both carry the auditor. The
        // NULLs are bound explicitly because the values of the previous receipt survive the reset.
        if (b.state >= 1)
            sale.bind(23, "管理员").bind(24, when);
        else
            sale.bindNull(23).bindNull(24);
        if (b.state == 2)
            sale.bind(25, "管理员").bind(26, when);
        else
            sale.bindNull(25).bindNull(26);
        sale.bind(27, b.customer);
        sale.run();
        // Read before the lines go in, since each line inserted changes the last insert id.
        const long long saleid = c.lastInsertId();
        for (size_t i = 0; i < lines.size(); ++i) {
            sqlite3_reset(line.get());
            line.bind(1, saleid).bind(2, lines[i].second).bind(3, amounts[i]);
            for (int k = 0; k < 14; ++k)
                line.bind(4 + k, core::AmountDigitWithSign(k, amounts[i], QStringLiteral("￥")).toStdString());
            line.bind(18, lines[i].first);
            line.run();
        }
    }
    t.commit();
}

// The pictures of products 2 to 4: a row each in aa_picfile (the
// product's default picture), written as the attachment editor writes one (the
// product's id as owner and detail, the extension with its point, the size in
// whole kilobytes), and the picture with its small copies ("l_" for the
// attachment list, "s_" for the product directory) in the attachment store.
void addProductPictures(Database &db, int accountId)
{
    static const char kPng[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
        "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\xf0"
        "\x1f\x00\x05\x05\x02\x00\x5f\xc8\xf1\xd2\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end; the minus one drops the literal's terminator.
    const std::string png(kPng, sizeof kPng - 1);
    Connection c = db.account(accountId);
    Statement s = c.prepare("INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, "
                            "defaultflag, username, filename, remark, filetype, filesize, upstatus, showflag) "
                            "VALUES (1, '2023-09-01 10:00:00', 0, ?1, ?1, 1, '管理员', ?2, '', '.png', ?3, 1, 1)");
    const auto store = db.fileStore() / "attach";
    for (int goodsId = 2; goodsId <= 4; ++goodsId) {
        // The eleven zeros and one digit make up the twelve-digit last group of a GUID, which
        // holds only while goodsId has a single digit. The name also passes
        // FileStore::isAttachmentName, with or without its prefix.
        const std::string name = "{6D0C1E2A-0000-4000-8000-00000000000" + std::to_string(goodsId) + "}.png";
        sqlite3_reset(s.get());
        // Whole division: a picture of less than 1024 bytes, like this one, is recorded as "0K".
        s.bind(1, goodsId).bind(2, name).bind(3, std::to_string(png.size() / 1024) + "K");
        s.run();
        FileStore::write(store / name, png);
        FileStore::write(store / ("l_" + name), png);
        FileStore::write(store / ("s_" + name), png);
    }
}

} // namespace

void DemoData::fill(Database &db, std::vector<std::string> &log)
{
    {
        Connection c = db.system();
        c.exec("UPDATE xt_reginfo SET reg_name = '演示科技有限公司', reg_linkman = '王五', reg_tel = '010-62000000', "
               "reg_fax = '010-62000001', reg_adr = '北京市海淀区示范路1号', reg_zip = '100080' WHERE reginfoid = 1");
    }
    // One salted hash per password serves both account sets.
    const std::string adminHash = Passwords::hash(kAdminPassword);
    const std::string clerkHash = Passwords::hash(kClerkPassword);
    const int first = db.createAccountSet("演示账套");
    fillAccount(db, first, 36, 30, adminHash, clerkHash);
    // Runs after fillAccount has committed, on a connection of its own; the picture rows refer to
    // products that must exist by then.
    addProductPictures(db, first);
    fillAccount(db, db.createAccountSet("演示账套二"), 12, 10, adminHash, clerkHash);
    // The files of the demo's template rows (PR_Warn lists them, AA_GetFile serves them).
    const auto store = db.fileStore() / "print";
    FileStore::write(store / "ss_receipt_y1-demo.fr3", kDemoTemplateWithLines);
    FileStore::write(store / "ss_receipt_n1-demo.fr3", kDemoTemplateWithoutLines);
    log.push_back(std::string("演示数据已建立：账套“演示账套”“演示账套二”；登录：") + kAdminName + " / " +
                  kAdminPassword + "（管理员），" + kClerkName + " / " + kClerkPassword + "（操作员）");
}

} // namespace server
