#pragma once

#include "Statement.h"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace server {

// What a statement prepared from a client's SQL pieces may do. The
// connection's authorizer enforces it while the statement is compiled:
// a read may read the account set's tables and views (never the password
// store) and call the functions of a short list; a write may in addition
// change the one table the method names. Nothing else passes: no ATTACH,
// PRAGMA, schema change, transaction control or other function.
class Database;

struct Fence
{
    enum class Mode { Trusted, Read, Write };
    Mode mode = Mode::Trusted;
    std::string writeTable;
    const std::set<std::string> *readable = nullptr;

    // What the connection's statements touch, for the cached page orders: the
    // tables a fenced statement reads (when asked to note them) and the tables
    // its transaction has changed so far.
    Database *owner = nullptr;
    int accountId = 0;
    std::set<std::string> *tablesRead = nullptr;
    std::set<std::string> written;
    // Tables and views the request's operator may not read, not even from a
    // sub-query of a client's piece or through a view; kept for one request.
    std::set<std::string> hidden;
    const char *lastWritten = nullptr;

    // Statements the connection keeps prepared from one request to the next,
    // by what they were compiled under and their text; finalized before the
    // connection closes.
    std::map<std::string, sqlite3_stmt *> kept;
    void finalizeKept()
    {
        for (auto &[key, stmt] : kept)
            sqlite3_finalize(stmt);
        kept.clear();
    }
};

// One connection of the pool, lent for the length of one request.
class Connection
{
public:
    Connection(Database *owner, int accountId, sqlite3 *db, Fence *fence)
        : m_owner(owner), m_accountId(accountId), m_db(db), m_fence(fence)
    {
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Connection(Connection &&other) noexcept;
    ~Connection();

    sqlite3 *handle() const { return m_db; }
    Database &database() const { return *m_owner; }

    // The server's own SQL: prepared without the fence.
    Statement prepare(const std::string &sql);
    void exec(const std::string &sql);

    // SQL built from a client's pieces: one statement, compiled inside the fence.
    Statement prepareFenced(const std::string &sql, Fence::Mode mode, const std::string &writeTable = {});
    // A read inside the fence that also names the tables (and the tables
    // behind the views) it reads.
    Statement prepareFencedRead(const std::string &sql, std::set<std::string> &tablesRead);
    // A statement of the server's own, of a fixed text, asked for at every
    // request (the operator, the page size): kept prepared by the connection.
    Statement prepareKept(const std::string &sql);
    // A statement built from a client's pieces whose values are all bound: the
    // same as prepareFenced, but the statement is kept by the connection and
    // found again by the next one of the same text (a receipt's lines, the
    // pages of a list).
    Statement prepareFencedKept(const std::string &sql, const std::string &writeTable,
                                Fence::Mode mode = Fence::Mode::Write);
    // Fenced statements of this request may not read these tables or views.
    void hideFromReads(std::set<std::string> tables) { m_fence->hidden = std::move(tables); }

    // Ends an open transaction, whatever the fence was left at.
    void rollback();

    long long lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int changes() const { return sqlite3_changes(m_db); }
    // Whether the open transaction has changed rows of the table.
    bool wrote(const std::string &table) const { return m_fence && m_fence->written.count(table) > 0; }
    int accountId() const { return m_accountId; }

private:
    Database *m_owner;
    int m_accountId;
    sqlite3 *m_db;
    Fence *m_fence;
};

// One write = one transaction: rolled back unless commit() is reached. A
// commit that would leave an account set's staff without an enabled
// administrator who may log in is refused (MethodError) and rolled back,
// whichever method made the change.
class Transaction
{
public:
    explicit Transaction(Connection &c);
    ~Transaction();
    void commit();

private:
    Connection &m_c;
    bool m_done = false;
};

struct AccountSet
{
    int id = 0;
    std::string name;
    bool enabled = true;
};

// The server's data folder: "system.db" (the account sets and the owner
// company) and one database per account set ("account<id>.db") with the whole
// schema. Connections are pooled per database; each runs in WAL mode.
class Database
{
public:
    explicit Database(std::filesystem::path folder);
    ~Database();

    // Sets SQLite up for many threads before its first use: no memory
    // statistics, whose lock every allocation of every thread would take.
    static void configureSqlite();

    // Opens the folder, creating what is missing. A new folder gets one account
    // set with an administrator; with demo set, a new folder gets the demo
    // company instead. Returns the log lines for the console (e.g. the
    // generated administrator password of a new folder).
    std::vector<std::string> open(bool demo);

    const std::filesystem::path &folder() const { return m_folder; }
    std::filesystem::path fileStore() const { return m_folder / "files"; }
    std::filesystem::path backupFolder() const { return m_folder / "backup"; }
    // Removes the partial files ("*.part") of writes that never ended.
    void removePartialFiles();
    // The databases hold the password hashes: the data folder is the server
    // user's only (0700), and so are the database files (0600), also the ones
    // an earlier version made readable to others.
    void makeFilesPrivate();

    std::vector<AccountSet> accountSets();
    bool hasAccountSet(int id);
    // Throws MethodError when the account set does not exist.
    Connection account(int id);
    Connection system();

    // The tables and views of an account set's schema that a read may reach.
    const std::set<std::string> &readableTables() const { return m_readable; }
    // The one table of the system database a read may reach (the account sets).
    const std::set<std::string> &systemReadableTables() const { return m_systemReadable; }
    // Columns of a table or view, in order (empty when unknown).
    std::vector<std::string> columnsOf(const std::string &table) const;
    // The declared type of a table's column, lower-cased ("bit", "int",
    // "nvarchar(50)" ...); empty when the table has no such column.
    std::string declaredType(const std::string &table, const std::string &column) const;
    bool isTable(const std::string &name) const { return m_tables.count(name) != 0; }

    // Makes a new, empty account set with the schema; returns its id.
    int createAccountSet(const std::string &name);

    void giveBack(int accountId, sqlite3 *db, Fence *fence);

    // The ordered keys of paged reads, kept per account set and read while
    // none of the tables they were read from has changed. Every committed
    // change counts up the version of its tables (a change the connection could
    // not name, e.g. of the schema, that of all its account set's tables).
    using KeyList = std::shared_ptr<const std::vector<long long>>;
    struct TableVersions
    {
        unsigned long long all = 0;
        std::vector<std::pair<std::string, unsigned long long>> tables;
    };
    // The versions now; read them before the rows they describe.
    TableVersions versionsOf(int accountId, const std::set<std::string> &tables) const;
    KeyList cachedKeys(int accountId, const std::string &key) const;
    void storeKeys(int accountId, const std::string &key, TableVersions versions, KeyList keys);
    // After a commit: the tables it changed (empty: it changed something unnamed).
    void tablesChanged(int accountId, const std::set<std::string> &tables);
    // The database file of an account set (0: the system database).
    std::filesystem::path pathOf(int accountId) const;

private:
    struct Pooled
    {
        sqlite3 *db;
        std::unique_ptr<Fence> fence;
    };
    Connection lease(int accountId);
    sqlite3 *openFile(const std::filesystem::path &path, Fence *fence);
    void learnSchema();

    std::filesystem::path m_folder;
    std::mutex m_mutex;
    std::map<int, std::vector<Pooled>> m_idle; // account id (0 = system) -> idle connections
    std::set<int> m_knownAccounts;             // account sets found to exist
    std::vector<std::unique_ptr<Fence>> m_fences;
    std::set<std::string> m_readable;
    std::set<std::string> m_systemReadable{"xt_sysinfo"};
    std::set<std::string> m_tables;
    std::map<std::string, std::vector<std::string>> m_columns;
    std::map<std::pair<std::string, std::string>, std::string> m_declaredTypes;
    struct AccountVersions
    {
        unsigned long long all = 0;
        std::map<std::string, unsigned long long> tables;
    };
    struct CachedKeys
    {
        TableVersions versions;
        KeyList keys;
    };
    bool current(int accountId, const TableVersions &versions) const;
    mutable std::shared_mutex m_cacheMutex;
    std::map<int, AccountVersions> m_versions;
    std::map<std::pair<int, std::string>, CachedKeys> m_keyCache;
    size_t m_cachedKeyCount = 0;
};

} // namespace server
