/*
 * Gathers consecutive worksheet rows into one receipt at a time and saves each complete one to the
 * server. The first row of a receipt opens it, giving its row count, kind and header; every row
 * then adds detail lines to an in-memory table, looking up or creating products on the way. When
 * the count runs out, the receipt is checked, its customer is found or created, and the whole is
 * posted and reported. A single message field carries the state of the open receipt: while it is
 * empty all is well, and once it is set the remaining rows are only counted off.
 */
#include "imports/ReceiptImport.h"

#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/GenericRequests.h"
#include "core/JsonBody.h"
#include "core/ReceiptLineRule.h"
#include "core/ReceiptSaveRequest.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "core/SqlText.h"
#include "core/TextHelpers.h"

#include <cmath>
#include <memory>

namespace imports {

namespace {

using core::SqlLiteral;
using core::SqlNumber;

// Mapping rows 1 and 2 of both receipt kinds, read by position; the header
// runs to row 16.
constexpr int kRowCountRow = 0;
constexpr int kReceiptKindRow = 1;
// Mapping positions 0 to 15 are header fields and those from 16 on are line fields. The split goes
// by position, so moving a mapping row across this border changes how it is read.
constexpr int kHeaderRows = 16;

// A failed receipt is reported without text when its reason is just this
// (the entry already says it).
const QString kImportFailed = QStringLiteral("导入失败！");

// Ties a header caption of the mapping to the receipt column it fills.
struct HeaderField
{
    const char16_t *caption;
    const char *column; // nullptr: the bill number, sent on its own
};
// Captions are compared in full, the leading asterisk included, so an entry has to match the
// mapping's spelling exactly to take effect.
const HeaderField kHeaderFields[] = {
    {u"单据编号", nullptr},         {u"开单日期", "billdate"}, {u"开单人", "op_name"},
    {u"*客户名称", "kh_name"},      {u"联系人", "linkman"},    {u"联系电话", "phone"},
    {u"地址", "adr"},               {u"主管", "zg_name"},      {u"会计", "kj_name"},
    {u"收款人", "skr_name"},        {u"业务员", "ywy_name"},   {u"业务部门", "department_name"},
    {u"收款方式", "skfs_name"},     {u"备注", "m_remark"},
};

// Two results are needed because nullptr is a valid answer: the bill number is known yet has no
// column. Callers therefore test known before they look at the pointer.
const char *HeaderColumn(const QString &caption, bool *known)
{
    for (const HeaderField &f : kHeaderFields) {
        if (caption == QStringView(f.caption)) {
            *known = true;
            return f.column;
        }
    }
    *known = false;
    return nullptr;
}

// Takes whole numbers only. "3" gives 3, while an empty cell, "3.5" or a word gives nothing, which
// lets callers tell a missing number from a zero.
std::optional<int> IntegerCell(const QString &cell)
{
    bool ok = false;
    const int value = cell.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A number cell: empty gives the default, a text that is no finite number nothing.
std::optional<double> NumberCell(const QString &cell, double empty)
{
    if (cell.isEmpty())
        return empty;
    bool ok = false;
    const double value = cell.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A date cell: "yyyy-mm-dd" with an optional time; a time alone is no date.
QString DateCell(const QString &cell)
{
    // The hyphen is looked for before parsing, so a cell such as "08:30" is refused whatever the
    // parser would make of it. "2024-03-05 08:30" comes back as "2024-03-05", and an empty result
    // means the cell is no date.
    if (!cell.contains(QLatin1Char('-')))
        return QString();
    QDateTime parsed;
    if (!core::ParseSessionDateTime(cell, &parsed))
        return QString();
    return parsed.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Shifts only a to z: "abc Ltd" becomes "ABC LTD". QString::toUpper would also change accented and
// other letters, which the setting does not cover.
QString Capitalised(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString RowPrefix(int rowNumber)
{
    return QStringLiteral("第(") + QString::number(rowNumber) + QStringLiteral(")行");
}

// Reads the first row of a lookup result. A missing column, an empty table and a null all give an
// empty text, so callers need no tests of their own.
QString TextAt(const core::MemTable &table, const char16_t *column)
{
    const int col = table.fieldIndex(QStringView(column));
    return col < 0 || table.rowCount() == 0 || table.isNull(0, col) ? QString() : table.text(0, col);
}

// As TextAt, with 0 standing for "no id"; after a creation the callers treat an id of 0 or less as
// a failed read-back.
qint64 IdAt(const core::MemTable &table, const char16_t *column)
{
    const int col = table.fieldIndex(QStringView(column));
    return col < 0 || table.rowCount() == 0 || table.isNull(0, col) ? 0 : table.integer(0, col);
}

bool Found(const core::PackDataResult &read, const core::MemTable &table)
{
    return read.Loaded && table.rowCount() > 0;
}

} // namespace

ReceiptImportSettings ReceiptImportSettings::FromSession()
{
    const core::ClientSession &s = core::Session();
    ReceiptImportSettings settings;
    settings.operatorName = s.OperatorName;
    settings.lower2upper = s.lower2upper;
    settings.amtminus = s.amtminus;
    settings.amountDecimals = s.point_amt;
    settings.currencySign = s.amtunit;
    return settings;
}

// Each run gets a sink of its own, and the session settings are read as that sink is made. A
// setting changed during a run therefore reaches the next run, not the current one.
void RegisterReceiptImport()
{
    SetReceiptRowSinkFactory(
        [](int kind, const Mapping &mapping) { return std::make_unique<ReceiptImport>(kind, mapping); });
}

// Both texts go through SqlLiteral because they come straight from worksheet cells or column
// headings. For code "A1" and name "Desk" the condition is on A1 alone, even if the name would
// match another product.
QString ProductLookupCondition(const QString &code, const QString &name)
{
    // By the code alone when there is one: a product found by its name may
    // carry another code, and an empty code would match every product
    // without one.
    if (!code.isEmpty())
        return QStringLiteral("tablecode=") + SqlLiteral(code);
    if (!name.isEmpty())
        return QStringLiteral("name=") + SqlLiteral(name);
    return QString();
}

ReceiptImport::ReceiptImport(int kind, const Mapping &mapping)
    : ReceiptImport(kind, mapping, ReceiptImportSettings::FromSession())
{
}

ReceiptImport::ReceiptImport(int kind, const Mapping &mapping, const ReceiptImportSettings &settings)
    : m_kind(kind), m_mapping(mapping), m_settings(settings),
      m_linesClient(core::HttpClientSettings::LongLoad())
{
}

// Dates and timestamps of the import go through here, so a clock put into the settings governs the
// default bill date as well as the creation times.
QDateTime ReceiptImport::now() const
{
    return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTime();
}

QDate ReceiptImport::today() const
{
    return now().date();
}

// An empty message changes nothing, which lets a check's result be passed in directly, whether it
// found a fault or not.
void ReceiptImport::fail(const QString &message)
{
    // The first reason stays: it is the one the operator has to mend.
    if (m_message.isEmpty())
        m_message = message;
}

// With a declared count of 3, the remaining rows go 2, 1, 0 and the third row completes the
// receipt. A count of 0 or 1 completes on the row that opened it.
void ReceiptImport::addRow(const QStringList &cells, int rowNumber, const Report &report)
{
    if (!m_open)
        openReceipt(cells, rowNumber);
    else
        m_firstRow = false;
    // Counted after openReceipt, which sets the counter to zero; the opening row would be lost the
    // other way round.
    ++m_rowsRead;

    RowValues values;
    for (int i = 0; i < m_mapping.size(); ++i) {
        const FieldMapping &row = m_mapping.at(i);
        // The first two mapping rows were already read by openReceipt. Unmapped fields are
        // skipped, so they keep the RowValues defaults, such as a quantity of 1.
        if (!row.isMapped() || i == kRowCountRow || i == kReceiptKindRow)
            continue;
        const QString cell = MappedCell(cells, row);
        if (i < kHeaderRows) {
            // The header comes from the receipt's first row only, in both kinds.
            if (m_firstRow)
                readHeaderField(row.caption, cell, rowNumber);
        } else {
            readLineField(row.caption, row, cell, rowNumber, values);
        }
    }
    // Counts down for a failed receipt too. Its remaining rows have to be used up, or the next one
    // would be taken for the start of a new receipt.
    --m_remainingRows;
    // Runs only after the whole row has been read, so a bad cell anywhere in the row stops its
    // products from being looked up or created.
    addLines(values, rowNumber);
    if (m_remainingRows <= 0)
        completeReceipt(report);
}

// Clears everything the previous receipt left behind and reads the two control cells. It can leave
// the receipt already failed; addRow carries on regardless and reports it once its rows are used
// up.
void ReceiptImport::openReceipt(const QStringList &cells, int rowNumber)
{
    m_open = true;
    m_message.clear();
    m_headerColumns.clear();
    m_headerValues.clear();
    m_billId.clear();
    m_customer = Customer();
    m_rowsRead = 0;
    m_firstSheetRow = rowNumber;
    // The columns are fetched once and reused for later receipts. If the fetch fails, the list
    // stays empty and the next receipt tries again.
    if (!m_lineColumns.isEmpty() || loadLineColumns())
        m_lines.create(m_lineColumns);
    else
        m_lines.close();
    const int decimals = m_settings.amountDecimals;
    const QString sign = m_settings.currencySign;
    // Runs the amount rule as each line is posted, so line amounts are in place before
    // completeReceipt adds them up. The decimals and sign are captured as copies and do not depend
    // on this object.
    m_lines.setBeforePost([decimals, sign](core::MemTable &lines) {
        core::ApplyLineAmountRule(lines, decimals, sign);
        return true;
    });

    const QString count = m_mapping.size() > kRowCountRow ? MappedCell(cells, m_mapping.at(kRowCountRow)) : QString();
    if (const std::optional<int> rows = IntegerCell(count)) {
        m_remainingRows = *rows;
        m_declaredRows = *rows;
        m_firstRow = true;
    } else {
        // Without a usable count the receipt ends on this same row, and the next row opens another
        // one. With m_firstRow false its header cells are not read either.
        m_remainingRows = 0;
        m_declaredRows = 0;
        m_firstRow = false;
        fail(QStringLiteral("明细行数错误！"));
    }
    const QString kind = m_mapping.size() > kReceiptKindRow ? MappedCell(cells, m_mapping.at(kReceiptKindRow))
                                                            : QString();
    const std::optional<int> receiptKind = IntegerCell(kind);
    // Any whole number other than 0 gives 1. An empty cell, a text or 0 gives 0, and none of these
    // fails the receipt.
    m_receiptKind = receiptKind && *receiptKind != 0 ? 1 : 0;
    // Tested last, so a wrong row count found above remains the reported reason.
    if (!m_lines.isOpen())
        fail(RowPrefix(rowNumber) + QStringLiteral("收据明细表读取失败！"));
}

// Asks for the lines of saleid 0 because only the column definitions are wanted. The reply lands
// in m_lines itself, which openReceipt then rebuilds from the stored columns.
bool ReceiptImport::loadLineColumns()
{
    const core::PackDataResult read =
        core::PostGetPackData(m_lines, m_linesClient, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                              QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=0"));
    if (!read.Loaded || m_lines.fieldCount() == 0)
        return false;
    m_lineColumns = m_lines.fields();
    return true;
}

// Adds one column name and its value to two parallel comma-separated lists. Both must grow
// together, which is why a wrong date returns before either is touched.
void ReceiptImport::readHeaderField(const QString &caption, const QString &cell, int rowNumber)
{
    bool known = false;
    const char *column = HeaderColumn(caption, &known);
    if (!known)
        return;
    // The bill number is kept out of the column lists and is sent as a separate entry of the
    // request body.
    if (!column) {
        m_billId = cell;
        return;
    }
    const QLatin1String name(column);
    QString value = cell;
    if (name == QLatin1String("billdate")) {
        // An empty date cell means today, whereas a filled cell that is no date fails the receipt.
        if (cell.isEmpty()) {
            value = today().toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            value = DateCell(cell);
            if (value.isEmpty()) {
                fail(RowPrefix(rowNumber) + QStringLiteral("开单日期错误：") + cell);
                return;
            }
        }
    } else if (name == QLatin1String("op_name") || name == QLatin1String("skr_name")) {
        if (cell.isEmpty())
            value = m_settings.operatorName;
    } else if (name == QLatin1String("kh_name")) {
        // Capitalised before it is stored, so the customer lookup, a newly created customer and
        // the receipt all use the same spelling.
        if (m_settings.lower2upper)
            value = Capitalised(cell);
        m_customer.name = value;
    } else if (name == QLatin1String("linkman")) {
        m_customer.linkman = cell;
    } else if (name == QLatin1String("phone")) {
        m_customer.phone = cell;
    } else if (name == QLatin1String("adr")) {
        m_customer.address = cell;
    }
    m_headerColumns += name + QLatin1Char(',');
    m_headerValues += SqlLiteral(value) + QLatin1Char(',');
}

// Kind 4 fields are handled first and return; the product fields below are for the other kind.
// Captions that match nothing are ignored.
void ReceiptImport::readLineField(const QString &caption, const FieldMapping &row, const QString &cell,
                                  int rowNumber, RowValues &values)
{
    if (m_kind == ReceiptsWithItemsKind) {
        if (caption == u"说明") {
            values.description = cell;
            return;
        }
        const QString item = caption.startsWith(QLatin1Char('*')) ? caption.mid(1) : caption;
        if (!item.startsWith(QStringLiteral("项目")))
            return;
        // "*项目3" loses its asterisk, the digit after the two characters gives 3, and k becomes 2.
        // A missing or unreadable number gives -1, and 9 gives 8; both are ignored.
        const int k = item.mid(2).toInt() - 1;
        if (k < 0 || k >= 8)
            return;
        const std::optional<double> amount = NumberCell(cell, 0);
        if (!amount) {
            fail(RowPrefix(rowNumber) + row.columnHeading + QStringLiteral("金额错误：") + cell);
            return;
        }
        // The column heading becomes the product name of the line, so renaming a column in the
        // worksheet leads to a different product.
        values.itemNames[size_t(k)] = row.columnHeading;
        values.itemAmounts[size_t(k)] = *amount;
        return;
    }
    struct TextField
    {
        const char16_t *caption;
        QString RowValues::*member;
    };
    static const TextField kTexts[] = {
        {u"*产品编号", &RowValues::code},      {u"*产品名称", &RowValues::name},
        {u"规格型号", &RowValues::model},      {u"材质", &RowValues::material},
        {u"产地", &RowValues::origin},         {u"单位", &RowValues::unit},
        {u"品牌", &RowValues::brand},          {u"颜色", &RowValues::colour},
        {u"说明", &RowValues::description},    {u"条码", &RowValues::barcode},
        {u"保质期", &RowValues::shelfLife},
    };
    // Each caption is paired with a pointer to the member it fills, so a further text field needs
    // one table entry and no new branch.
    for (const TextField &f : kTexts) {
        if (caption == QStringView(f.caption)) {
            values.*f.member = cell;
            return;
        }
    }
    for (int n = 0; n < 6; ++n) {
        if (caption == QStringLiteral("自定义") + QString::number(n + 1)) {
            values.custom[size_t(n)] = cell;
            return;
        }
    }
    // An empty quantity counts as 1 and an empty price as 0. Only a filled cell that is no finite
    // number fails the receipt.
    if (caption == u"数量") {
        if (const std::optional<double> qty = NumberCell(cell, 1))
            values.qty = *qty;
        else
            fail(RowPrefix(rowNumber) + QStringLiteral("数量错误：") + cell);
    } else if (caption == u"单价") {
        if (const std::optional<double> price = NumberCell(cell, 0))
            values.price = *price;
        else
            fail(RowPrefix(rowNumber) + QStringLiteral("单价错误：") + cell);
    }
    // "金额" is never read: every line amount is computed.
}

void ReceiptImport::addLines(const RowValues &values, int rowNumber)
{
    // A receipt that has failed sends nothing more, not even products.
    if (!m_message.isEmpty())
        return;
    if (m_kind != ReceiptsWithItemsKind) {
        // A row with neither code nor name adds no line, yet it still counts towards the declared
        // rows.
        if (!values.code.isEmpty() || !values.name.isEmpty())
            addLine(values, rowNumber);
        return;
    }
    // The message is tested again on each pass because addLine can fail; the items after a failed
    // one must not create products.
    for (size_t k = 0; k < 8 && m_message.isEmpty(); ++k) {
        // An empty item cell was read as 0, so it makes no line. Negative amounts do pass here and
        // are judged by the total later.
        if (values.itemNames[k].isEmpty() || values.itemAmounts[k] == 0)
            continue;
        // An item has no code, so its product is found by name. Quantity 1 at the item amount
        // makes the price carry the full value: a cell of 250 becomes 1 at 250.
        RowValues item;
        item.name = values.itemNames[k];
        item.description = values.description;
        item.qty = 1;
        item.price = values.itemAmounts[k];
        addLine(item, rowNumber);
    }
}

// Finds or creates the product, then adds one line to m_lines. The values are taken as a copy
// because missing codes and names are filled in from the server's answer.
void ReceiptImport::addLine(RowValues values, int rowNumber)
{
    // Fixed before the code is filled in, so messages name the product the way the worksheet does.
    const QString what = values.code.isEmpty() ? values.name : values.code;
    const core::PackDataResult read =
        core::PostGetPackData(m_lookup, m_client, 0, QStringLiteral("aa_goods a"), QStringLiteral("top 1 *"),
                              QStringLiteral("goodsid asc"), 1, ProductLookupCondition(values.code, values.name));
    // A failed query must not pass for "not found", or an existing product would be created a
    // second time.
    if (!read.Error.isEmpty()) {
        fail(RowPrefix(rowNumber) + QStringLiteral("产品") + what + QStringLiteral("查询失败！"));
        return;
    }
    qint64 goodsId = 0;
    if (Found(read, m_lookup)) {
        goodsId = IdAt(m_lookup, u"goodsid");
        if (values.code.isEmpty())
            values.code = TextAt(m_lookup, u"tablecode");
        if (values.name.isEmpty())
            values.name = TextAt(m_lookup, u"name");
    } else {
        // Reached with a code that matched nothing and no name to create a product under.
        if (values.name.isEmpty()) {
            fail(RowPrefix(rowNumber) + QStringLiteral("产品编号") + values.code +
                 QStringLiteral("不存在，产品名称为空，不能新增产品！"));
            return;
        }
        // Taken once, so the start date and the update time of the new product cannot fall on
        // different sides of midnight.
        const QDateTime when = now();
        // The worksheet's code goes with the new product; without one the
        // server numbers it.
        QString insertValues = SqlLiteral(values.name) + QLatin1Char(',') + SqlLiteral(core::MakeNameCode(values.name));
        // The order has to follow the column list of the insert, from goodsmodal to barcode.
        for (const QString *text : {&values.model, &values.material, &values.origin, &values.unit, &values.brand,
                                    &values.colour, &values.barcode})
            insertValues += QLatin1Char(',') + SqlLiteral(*text);
        insertValues += QLatin1Char(',') + SqlNumber(values.price) + QLatin1Char(',') +
                   SqlLiteral(when.date().toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(',') +
                   SqlLiteral(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) + QLatin1Char(',') +
                   SqlLiteral(m_settings.operatorName);
        // The code is the last column of the list, so leaving its value off does not shift the
        // others.
        if (!values.code.isEmpty())
            insertValues += QLatin1Char(',') + SqlLiteral(values.code);
        m_created.close(); // what an earlier creation read back is not this product
        const QString msg = core::PostInsert(
            1, m_created, m_client, QStringLiteral("aa_goods"),
            QStringLiteral("name,namecode,goodsmodal,texture_name,parea_name,unit_name,brand_name,color_name,"
                           "barcode,price,startdate,updatetime,updateop,tablecode"),
            insertValues, QStringLiteral("goodsid<0"), QStringLiteral("产品编号"), QStringLiteral("goodsid"), 1, 1, 0,
            QStringLiteral("v_aa_goodslist"));
        if (!msg.isEmpty()) {
            fail(RowPrefix(rowNumber) + QStringLiteral("产品") + what + QStringLiteral("新增失败：") + msg);
            return;
        }
        // The id comes from the row the insert read back into m_created. Without a positive id the
        // line could not refer to its product, so the receipt fails.
        goodsId = IdAt(m_created, u"goodsid");
        if (goodsId <= 0) {
            fail(RowPrefix(rowNumber) + QStringLiteral("产品") + what + QStringLiteral("新增后读取失败！"));
            return;
        }
        // The code read back replaces the one from the worksheet, which also fills it in when the
        // server assigned it.
        values.code = TextAt(m_created, u"tablecode");
    }

    // Quantity and price have to be set before the post, since the amount rule hooked to it works
    // from them. Nothing is sent here; the line waits in memory for receiptBody.
    m_lines.append();
    m_lines.setFieldValue(u"goodsid", goodsId);
    m_lines.setFieldValue(u"qty", values.qty);
    m_lines.setFieldValue(u"price", values.price);
    struct LineText
    {
        const char16_t *column;
        const QString *value;
    };
    const LineText texts[] = {
        {u"tablecode", &values.code},        {u"name", &values.name},           {u"goodsmodal", &values.model},
        {u"unit_name", &values.unit},        {u"barcode", &values.barcode},     {u"d_remark", &values.description},
        {u"texture_name", &values.material}, {u"parea_name", &values.origin},   {u"brand_name", &values.brand},
        {u"color_name", &values.colour},     {u"pdays", &values.shelfLife},     {u"suserdef1", &values.custom[0]},
        {u"suserdef2", &values.custom[1]},   {u"suserdef3", &values.custom[2]}, {u"suserdef4", &values.custom[3]},
        {u"suserdef5", &values.custom[4]},   {u"suserdef6", &values.custom[5]},
    };
    // Empty texts stay null, so the change set carries only what was read.
    for (const LineText &t : texts)
        if (!t.value->isEmpty())
            m_lines.setFieldValue(QStringView(t.column), *t.value);
    // Cancelling drops the unfinished row, so the table is not left in the middle of an edit.
    if (!m_lines.post()) {
        m_lines.cancel();
        fail(RowPrefix(rowNumber) + QStringLiteral("产品") + what + QStringLiteral("明细保存失败！"));
    }
}

// Returns the id of the customer with exactly this name, creating it when there is none. Contact,
// phone and address are used only for a new customer; an existing one is not updated. Failures set
// the message, and that is what the caller tests.
qint64 ReceiptImport::resolveCustomer()
{
    const core::PackDataResult read = core::PostGetPackData(
        m_lookup, m_client, 0, QStringLiteral("aa_company a"), QStringLiteral("top 1 *"),
        QStringLiteral("companyid asc"), 1, QStringLiteral("name=") + SqlLiteral(m_customer.name));
    if (!read.Error.isEmpty()) {
        fail(QStringLiteral("客户") + m_customer.name + QStringLiteral("查询失败！"));
        return 0;
    }
    if (Found(read, m_lookup))
        return IdAt(m_lookup, u"companyid");
    const QDateTime when = now();
    const QString values = SqlLiteral(m_customer.name) + QLatin1Char(',') +
                           SqlLiteral(core::MakeNameCode(m_customer.name)) + QLatin1Char(',') +
                           SqlLiteral(m_customer.linkman) + QLatin1Char(',') + SqlLiteral(m_customer.phone) +
                           QLatin1Char(',') + SqlLiteral(m_customer.address) + QLatin1Char(',') +
                           SqlLiteral(when.date().toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(',') +
                           SqlLiteral(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) + QLatin1Char(',') +
                           SqlLiteral(m_settings.operatorName);
    // Emptied for the same reason as before a product insert: a row from an earlier creation must
    // not be read as this customer.
    m_created.close();
    const QString msg = core::PostInsert(
        1, m_created, m_client, QStringLiteral("aa_company"),
        QStringLiteral("name,namecode,linkman,phone,adr,startdate,updatetime,updateop,tablecode"), values,
        QStringLiteral("companyid<0"), QStringLiteral("客户编号"), QStringLiteral("companyid"), 1, 2, 0,
        QStringLiteral("v_aa_companylist"));
    if (!msg.isEmpty()) {
        fail(QStringLiteral("客户") + m_customer.name + QStringLiteral("新增失败：") + msg);
        return 0;
    }
    const qint64 id = IdAt(m_created, u"companyid");
    if (id <= 0)
        fail(QStringLiteral("客户") + m_customer.name + QStringLiteral("新增后读取失败！"));
    return id;
}

// Builds the save request from the header lists, the computed totals and the pending lines. The
// column and value lists must keep the same order and length, as they are matched by position.
QByteArray ReceiptImport::receiptBody(qint64 companyId, double totalQty, double totalAmt)
{
    QString columns = m_headerColumns;
    QString values = m_headerValues;
    // A sheet without the 开单人 column: the importing operator issued the receipt.
    if (!m_headerColumns.split(QLatin1Char(',')).contains(QLatin1String("op_name"))) {
        columns += QStringLiteral("op_name,");
        values += SqlLiteral(m_settings.operatorName) + QLatin1Char(',');
    }
    // The header lists end with a comma, and so does this block. The boxes that follow put commas
    // only between themselves, so the finished lists have none at the end.
    columns += QStringLiteral("billsource,billtype,companyid,totalqty,totalamt,cnamt,");
    values += QStringLiteral("0,") + QString::number(m_receiptKind) + QLatin1Char(',') +
                     QString::number(companyId) + QLatin1Char(',') + SqlNumber(totalQty) + QLatin1Char(',') +
                     SqlNumber(totalAmt) + QLatin1Char(',') + SqlLiteral(core::AmountToCN(totalAmt)) +
                     QLatin1Char(',');
    // The total split into its separate boxes; box k goes into the column of the same index.
    const auto boxes = core::AmountBoxes(totalAmt, m_settings.currencySign);
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (k > 0) {
            columns += QLatin1Char(',');
            values += QLatin1Char(',');
        }
        columns += QLatin1String(core::kAmountBoxColumns[k]);
        values += SqlLiteral(boxes[k]);
    }
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("modalflag"), QStringLiteral("1"))
        .addString(QStringLiteral("billflag"), QStringLiteral("0"))
        .addString(QStringLiteral("updateflag"), QStringLiteral("1"))
        .addString(QStringLiteral("tbid"), QStringLiteral("0"))
        .addString(QStringLiteral("masterpk"), QStringLiteral("saleid"))
        .addString(QStringLiteral("masterfldname"), columns)
        .addString(QStringLiteral("masterfldcontent"), values)
        .addString(QStringLiteral("passflag"), QStringLiteral("0"))
        .addString(QStringLiteral("tbcnt"), QStringLiteral("1"))
        .addString(QStringLiteral("picfilecnt"), QStringLiteral("0"))
        .addString(QStringLiteral("billid"), m_billId);
    core::DetailChangeSet changes;
    changes.AddDeltaToJson(m_lines, body, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    changes.ResetDeltaCounters();
    return body.toBytes();
}

// The checks that need no server come first and the customer is resolved last, so a receipt
// refused for its content creates no customer. Products were already created row by row and are
// not taken back.
void ReceiptImport::completeReceipt(const Report &report)
{
    // Closed before anything else, so the next row starts a new receipt whether this one succeeds
    // or fails.
    m_open = false;
    m_remainingRows = 0;
    if (m_message.isEmpty()) {
        if (m_customer.name.isEmpty()) {
            fail(QStringLiteral("客户名称为空！"));
        } else if (m_lines.rowCount() == 0) {
            fail(QStringLiteral("产品明细为空！"));
        } else {
            const core::BillTotals totals = core::SumBillLines(m_lines);
            if (!m_settings.amtminus && totals.amt < 0)
                fail(QStringLiteral("总金额不能为负数！"));
            else
                fail(core::CheckBillAmounts(m_lines, totals.amt));
            // Still empty only if the total was acceptable and CheckBillAmounts returned no text.
            if (m_message.isEmpty()) {
                const qint64 companyId = resolveCustomer();
                if (m_message.isEmpty()) {
                    // A reply that is not the envelope leaves the failure standing.
                    const QByteArray body = receiptBody(companyId, totals.qty, totals.amt);
                    m_message = core::PostReceiptSave(m_client, body, kImportFailed, true).result;
                }
            }
        }
    }
    ImportResult result;
    result.number = m_firstSheetRow;
    // An empty message is the only sign of success, including the result text that came back from
    // the save.
    result.failed = !m_message.isEmpty();
    result.text = m_message == kImportFailed ? QString() : m_message;
    m_lines.close();
    if (report)
        report(result);
}

// Settles a receipt cut short without contacting the server. If 5 rows were declared and the sheet
// ended after 3, the text gives both numbers, unless an earlier failure already set the reason.
void ReceiptImport::finish(RunEnd end, const Report &report)
{
    if (!m_open)
        return;
    // The run ended inside a receipt: it is incomplete and not sent, but it
    // is reported, so the operator knows which receipt is missing.
    const QString declared = QStringLiteral("明细行数(") + QString::number(m_declaredRows) + QLatin1Char(')');
    if (end == RunEnd::LastRow)
        fail(declared + QStringLiteral("超出工作表的末尾，只有") + QString::number(m_rowsRead) + QStringLiteral("行！"));
    else
        fail(declared + QStringLiteral("只读取了") + QString::number(m_rowsRead) +
             QStringLiteral("行，导入已中断，收据未保存！"));
    m_open = false;
    m_remainingRows = 0;
    m_lines.close();
    ImportResult result;
    result.number = m_firstSheetRow;
    result.failed = true;
    result.text = m_message;
    if (report)
        report(result);
}

} // namespace imports
