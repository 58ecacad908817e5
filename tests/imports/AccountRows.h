#pragma once

// Rows of an account set's database read outside the server, every value as
// text ("<null>" for a null), for the import tests that read back what a run
// stored.

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace importstest {

class AccountRows
{
public:
    explicit AccountRows(const std::string &path) { sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr); }
    ~AccountRows() { sqlite3_close(m_db); }
    AccountRows(const AccountRows &) = delete;
    AccountRows &operator=(const AccountRows &) = delete;

    std::vector<std::map<std::string, std::string>> rows(const std::string &sql) const
    {
        std::vector<std::map<std::string, std::string>> out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::map<std::string, std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char *t = sqlite3_column_text(s, i);
                row[sqlite3_column_name(s, i)] = t ? reinterpret_cast<const char *>(t) : "<null>";
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace importstest
