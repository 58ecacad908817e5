#pragma once

#include <sqlite3.h>

#include <string>

namespace server {

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    // A statement its connection keeps for later requests: when done with, it
    // is reset and its values cleared instead of finalized.
    static Statement kept(sqlite3_stmt *stmt)
    {
        Statement s(stmt);
        s.m_kept = true;
        return s;
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept : m_stmt(other.m_stmt), m_kept(other.m_kept) { other.m_stmt = nullptr; }
    Statement &operator=(Statement &&other) noexcept
    {
        std::swap(m_stmt, other.m_stmt);
        std::swap(m_kept, other.m_kept);
        return *this;
    }
    ~Statement()
    {
        if (!m_kept) {
            sqlite3_finalize(m_stmt);
        } else if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    // Gives the statement up to the caller (who finalizes it).
    sqlite3_stmt *release()
    {
        sqlite3_stmt *s = m_stmt;
        m_stmt = nullptr;
        return s;
    }

    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    Statement &bind(int index, long long value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement &bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    Statement &bind(int index, double value)
    {
        sqlite3_bind_double(m_stmt, index, value);
        return *this;
    }
    Statement &bind(int index, const std::string &value)
    {
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, const char *value) { return bind(index, std::string(value)); }
    Statement &bindNull(int index)
    {
        sqlite3_bind_null(m_stmt, index);
        return *this;
    }

    // Steps once: true while a row is there. Throws MethodError on an error.
    bool step();
    // Runs to the end, for statements without rows.
    void run();

    long long integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double real(int col) const { return sqlite3_column_double(m_stmt, col); }
    std::string text(int col) const
    {
        const unsigned char *t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }
    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    bool m_kept = false;
};

} // namespace server
