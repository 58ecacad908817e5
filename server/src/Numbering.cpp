/*
 * Builds the next code for a new record from a numbering rule. next() reads the rule's row, lets
 * pattern() turn it into a prefix, a series text and a serial width, then scans the table for the
 * highest serial of that series and counts up until a code is free. It only reads: nothing
 * reserves the code, so two calls before the insert return the same one.
 */
#include "Numbering.h"

#include "MethodError.h"

#include <cstdio>

namespace server {

namespace {
std::string two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}
} // namespace

// Example: mark "CP", separator "-", type "年月日", start "001", no date separator, on 5 March 2024:
// the prefix is "CP-20240305-" and the width 3. The series equals the prefix, or is just "CP-"
// when continuous.
Numbering::Pattern Numbering::pattern(const std::string &billmark, const std::string &codetypeIn,
                                      const std::string &separator, const std::string &startnoIn,
                                      bool dateSeparator, bool continuous, const SqlFunctions::DateTime &today)
{
    static const char *const kTypes[] = {"年", "年月", "月年", "年月日", "月日年", "自定义"};
    static const char *const kStarts[] = {"01", "001", "0001", "00001", "000001", "0000001", "00000001"};
    // A code type outside the list falls back to this one, which has no date part; an unlisted
    // start number likewise becomes "0001".
    std::string codetype = "自定义";
    for (const char *t : kTypes)
        if (codetypeIn == t)
            codetype = t;
    std::string startno = "0001";
    for (const char *s : kStarts)
        if (startnoIn == s)
            startno = s;
    const std::string yyyy = std::to_string(today.year);
    const std::string mm = two(today.month), dd = two(today.day);
    const std::string s = dateSeparator ? separator : std::string();
    std::string date;
    if (codetype == "年")
        date = yyyy;
    else if (codetype == "年月")
        date = yyyy + s + mm;
    else if (codetype == "月年")
        date = mm + s + yyyy;
    else if (codetype == "年月日")
        date = yyyy + s + mm + s + dd;
    else if (codetype == "月日年")
        date = mm + s + dd + s + yyyy;
    Pattern p;
    p.prefix = billmark + separator + (date.empty() ? std::string() : date + separator);
    p.series = continuous ? billmark + separator : p.prefix;
    p.width = static_cast<int>(startno.size());
    // Each listed start is 1 with leading zeros, so the choice really sets only the width.
    p.start = std::stoll(startno);
    if (p.start < 1)
        p.start = 1;
    return p;
}

int Numbering::ruleOfBillId(long long billid)
{
    // These ids are not the Rule values: billid 1 means Product, which is 2.
    switch (billid) {
    case 1:
        return Product;
    case 2:
        return Customer;
    case 3:
        return Staff;
    default:
        return 0;
    }
}

bool Numbering::numberedColumn(int rule, const std::string &table, const std::string &column)
{
    if (column != "tablecode")
        return false;
    return (rule == Product && table == "aa_goods") || (rule == Customer && table == "aa_company") ||
           (rule == Staff && table == "aa_staff");
}

std::string Numbering::next(Connection &c, int rule, const std::string &table, const std::string &column,
                            const SqlFunctions::DateTime &today)
{
    Statement r = c.prepare("SELECT ifnull(billmark,''), ifnull(codetype,''), ifnull(separator,''), "
                            "ifnull(startno,''), ifnull(dateseparator,0), ifnull(notype,0) "
                            "FROM xt_billconfig WHERE billconfigid = ?");
    r.bind(1, rule);
    Pattern p;
    if (r.step())
        p = pattern(r.text(0), r.text(1), r.text(2), r.text(3), r.integer(4) != 0, r.integer(5) != 0, today);
    else
        p = pattern("", "自定义", "", "0001", false, true, today);

    // The highest serial of the series so far: the digits at the end of every
    // code that begins with the series' text.
    Statement s = c.prepare("SELECT " + column + " FROM " + table + " WHERE substr(" + column +
                            ", 1, length(?1)) = ?1 COLLATE NOCASE");
    // One bind serves both uses of ?1. Comparing with substr() instead of LIKE keeps a % or _ in
    // the mark literal.
    s.bind(1, p.series);
    // One below the start, so a series without codes begins at the start number itself.
    long long highest = p.start - 1;
    while (s.step()) {
        const std::string code = s.text(0);
        size_t digits = 0;
        while (digits < code.size() && std::isdigit(static_cast<unsigned char>(code[code.size() - 1 - digits])))
            ++digits;
        // Up to 18 digits always fit a long long; a longer run could make stoll throw.
        if (digits == 0 || digits > 18)
            continue;
        // The digits must not reach back into the series text: with series "A1", code "A12" ends
        // in "12", which is not its serial.
        if (code.size() - digits < p.series.size())
            continue;
        highest = std::max(highest, std::stoll(code.substr(code.size() - digits)));
    }
    Statement exists = c.prepare("SELECT 1 FROM " + table + " WHERE " + column + " = ?");
    // The scan skips some codes, so each candidate is still looked up. With width 4, serial 7
    // becomes "0007", while 12345 keeps all its digits.
    for (long long serial = highest + 1;; ++serial) {
        std::string number = std::to_string(serial);
        if (static_cast<int>(number.size()) < p.width)
            number.insert(0, static_cast<size_t>(p.width) - number.size(), '0');
        const std::string code = p.prefix + number;
        // SQLite refuses a new bind on a statement that has been stepped and not reset.
        sqlite3_reset(exists.get());
        exists.bind(1, code);
        if (!exists.step())
            return code;
    }
}

} // namespace server
