/*
 * Runs the data folder: it opens the SQLite files, pools their connections and decides what each
 * statement may touch. A request leases a Connection, prepares SQL either as the server's own or
 * inside a Fence, and gives the connection back when the object ends. The Fence travels with its
 * connection and is shared by the SQLite callbacks: the authorizer reads its rules, and the row,
 * commit and rollback hooks collect the changed tables in it. Each commit turns those tables into
 * new version numbers, which decide whether a cached key list may still be used. open() has to
 * finish before fenced SQL is prepared, because it fills the sets of readable tables.
 */
#include "Database.h"

#include "AttachmentStore.h"
#include "StaffRules.h"

#include "DemoData.h"
#include "MethodError.h"
#include "Passwords.h"
#include "QueryBudget.h"
#include "SqlFunctions.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace server {

extern const char *const kSchemaSql;

namespace {

// Run at every start, so each statement must be harmless on a filled database. The CHECK on
// reginfoid together with INSERT OR IGNORE keeps xt_reginfo at exactly one row, and a later start
// leaves its edited values alone.
const char *const kSystemSchemaSql = R"(
CREATE TABLE IF NOT EXISTS xt_sysinfo (
  sysinfoid INTEGER PRIMARY KEY,
  accountname nvarchar(100) COLLATE NOCASE NOT NULL,
  useflag bit DEFAULT 0,
  remark nvarchar(200) COLLATE NOCASE
);
CREATE TABLE IF NOT EXISTS xt_reginfo (
  reginfoid INTEGER PRIMARY KEY CHECK (reginfoid = 1),
  reg_name nvarchar(100), reg_linkman nvarchar(50), reg_tel nvarchar(50),
  reg_fax nvarchar(50), reg_adr nvarchar(200), reg_zip nvarchar(20)
);
INSERT OR IGNORE INTO xt_reginfo (reginfoid, reg_name, reg_linkman, reg_tel, reg_fax, reg_adr, reg_zip)
  VALUES (1, '', '', '', '', '', '');
)";

// Functions a client's SQL piece may call.
const std::set<std::string> kAllowedFunctions = {
    "count", "sum", "avg", "min", "max", "total", "abs", "round", "length", "lower", "upper", "substr",
    "substring", "trim", "ltrim", "rtrim", "replace", "ifnull", "coalesce", "nullif", "instr", "iif",
    "like", "date", "datetime", "strftime", "getdate", "datediff", "dateadd", "convert_sql", "group_concat"};

// SQLite calls this while it compiles a statement, once for each thing the statement wants to do,
// and one SQLITE_DENY makes the whole compilation fail with SQLITE_AUTH. Nothing is asked when a
// compiled statement is merely run again, which is why prepareFencedKept puts the rules into its
// key.
int authorize(void *userData, int action, const char *a1, const char *a2, const char *dbName, const char *inner)
{
    Fence *fence = static_cast<Fence *>(userData);
    if (fence->mode == Fence::Mode::Trusted)
        return SQLITE_OK;
    auto lower = [](const char *s) {
        std::string out = s ? s : "";
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
        return out;
    };
    // Temporary and attached databases are refused here by name. Actions that carry no database
    // name, such as SQLITE_SELECT and SQLITE_FUNCTION, go on to the switch.
    if (dbName && std::strcmp(dbName, "main") != 0)
        return SQLITE_DENY;
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ: {
        // Noted in lower case, as rowChanged notes written tables, so that the names a cached list
        // depends on match the names whose versions go up.
        if (fence->tablesRead && a1)
            fence->tablesRead->insert(lower(a1));
        // Inside one of our own views the view's definition decides.
        const std::string table = lower(a1);
        // This has to come before the pass for views below: a hidden table stays closed even when
        // a view reads it, and a hidden view is closed through the name in inner.
        if (!fence->hidden.empty() && (fence->hidden.count(table) || (inner && fence->hidden.count(lower(inner)))))
            return SQLITE_DENY;
        if (inner && *inner)
            return SQLITE_OK;
        // Reached only by a direct read. With an account set's list, aa_staff is found and passes,
        // while xt_password was left out by learnSchema and is denied. Without any list everything
        // is denied.
        return fence->readable && fence->readable->count(table) ? SQLITE_OK : SQLITE_DENY;
    }
    case SQLITE_FUNCTION:
        return kAllowedFunctions.count(lower(a2)) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // A change made from inside a trigger has inner set and is refused, so a trigger that
        // writes would make a fenced write to its table fail. The comparison relies on writeTable
        // having been lower-cased when the fence was set.
        if (fence->mode == Fence::Mode::Write && !(inner && *inner) && lower(a1) == fence->writeTable)
            return SQLITE_OK;
        return SQLITE_DENY;
    default:
        // PRAGMA, ATTACH, DETACH, schema changes, transactions, savepoints,
        // ANALYZE, recursive queries and everything else.
        return SQLITE_DENY;
    }
}

// Notes the table of every changed row; the names stay valid while the
// statement runs, so a run of rows of one table costs one comparison each.
void rowChanged(void *userData, int, const char *, const char *table, sqlite3_int64)
{
    Fence *fence = static_cast<Fence *>(userData);
    // Compares the pointers, not the texts: 500 rows of one table in a row lower-case and insert
    // its name once. A repeated insert would do no harm, as written is a set.
    if (fence->lastWritten != table) {
        std::string name = table ? table : "";
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        fence->written.insert(std::move(name));
        fence->lastWritten = table;
    }
}

// After each commit (in WAL mode): the changed tables get new versions. Then
// what SQLite's own hook does: a passive checkpoint once the log is long.
int committed(void *userData, sqlite3 *db, const char *dbName, int pages)
{
    Fence *fence = static_cast<Fence *>(userData);
    // An empty set is passed on as well; tablesChanged takes it as a change to anything. The set
    // is cleared only afterwards, so that the next transaction starts with nothing noted.
    if (fence->owner)
        fence->owner->tablesChanged(fence->accountId, fence->written);
    fence->written.clear();
    fence->lastWritten = nullptr;
    // Installing a WAL hook replaces SQLite's automatic checkpoint, so without this call the log
    // would keep growing. A passive checkpoint copies what it can without waiting for readers or
    // writers.
    if (pages >= 1000)
        sqlite3_wal_checkpoint_v2(db, dbName, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// Undone changes must not count up any version, so the cached lists of those tables stay usable.
void rolledBack(void *userData)
{
    Fence *fence = static_cast<Fence *>(userData);
    fence->written.clear();
    fence->lastWritten = nullptr;
}

} // namespace

// The null handle marks the source as empty: its destructor then does nothing, and the connection
// goes back to the pool once. A moved-from Connection must not be used again.
Connection::Connection(Connection &&other) noexcept
    : m_owner(other.m_owner), m_accountId(other.m_accountId), m_db(other.m_db), m_fence(other.m_fence)
{
    other.m_db = nullptr;
}

Connection::~Connection()
{
    // The next request gets this same connection, so an open transaction is ended and the
    // operator's hidden tables are forgotten before it returns to the pool. After giveBack another
    // thread may already be using it.
    if (m_db) {
        rollback();
        m_fence->hidden.clear();
        m_owner->giveBack(m_accountId, m_db, m_fence);
    }
}

void Connection::rollback()
{
    // ROLLBACK passes the authorizer too, and a fence left in Read or Write mode would deny it.
    // Outside a transaction autocommit is on and there is nothing to undo.
    m_fence->mode = Fence::Mode::Trusted;
    if (!sqlite3_get_autocommit(m_db)) {
        QueryBudget::Suspend unlimited;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

Statement Connection::prepare(const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    m_fence->mode = Fence::Mode::Trusted;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("数据库错误：") + sqlite3_errmsg(m_db));
    return Statement(stmt);
}

// The text may hold several statements. The first failure stops the run, and what earlier
// statements did stays unless a transaction is open around them. An interrupted statement is
// reported as a MethodError with the budget's message, other failures as a DatabaseError.
void Connection::exec(const std::string &sql)
{
    m_fence->mode = Fence::Mode::Trusted;
    char *err = nullptr;
    QueryBudget::statementStarts();
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        if (rc == SQLITE_INTERRUPT)
            throw MethodError(QueryBudget::stoppedMessage());
        throw DatabaseError("数据库错误：" + msg);
    }
}

namespace {
// Statements a connection keeps prepared, at most.
constexpr size_t kMostKeptStatements = 64;
} // namespace

Statement Connection::prepareKept(const std::string &sql)
{
    // The prefix keeps these apart from fenced statements, whose keys begin with "r " or "w ": the
    // same text compiled without the fence can never be found by a fenced request.
    const std::string key = "t\n" + sql;
    m_fence->mode = Fence::Mode::Trusted;
    const auto found = m_fence->kept.find(key);
    // A busy statement is still being stepped by someone on this connection. Handing it out again
    // would disturb that reader, so a second one is compiled for this call.
    if (found != m_fence->kept.end() && !sqlite3_stmt_busy(found->second))
        return Statement::kept(found->second);
    Statement s = prepare(sql);
    // Either the key is taken by the busy statement or the limit is reached. The new statement is
    // then not kept, and nothing already kept is thrown out.
    if (found != m_fence->kept.end() || m_fence->kept.size() >= kMostKeptStatements)
        return s;
    // From here the handle belongs to the fence, whose finalizeKept ends it when the pool is
    // closed.
    sqlite3_stmt *stmt = s.release();
    m_fence->kept.emplace(key, stmt);
    return Statement::kept(stmt);
}

Statement Connection::prepareFencedKept(const std::string &sql, const std::string &writeTable, Fence::Mode mode)
{
    // What the statement was compiled under is part of its key: the fence's
    // mode, the table it may write and the tables this operator may not read.
    std::string key = mode == Fence::Mode::Read ? "r " : "w ";
    // A write to aa_staff while t1 and t2 are hidden gets the key "w aa_staff t1 t2", a line break
    // and the SQL. Hidden tables come out of a set in sorted order, so equal rules give equal
    // keys. Without them, a statement compiled for an operator with wider rights would be found by
    // one with narrower rights.
    key += writeTable;
    for (const std::string &table : m_fence->hidden)
        key += ' ' + table;
    key += '\n';
    key += sql;
    auto found = m_fence->kept.find(key);
    if (found != m_fence->kept.end() && !sqlite3_stmt_busy(found->second)) {
        // The fence as prepareFenced leaves it, should SQLite compile again.
        m_fence->mode = mode;
        m_fence->writeTable = writeTable;
        std::transform(m_fence->writeTable.begin(), m_fence->writeTable.end(), m_fence->writeTable.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        m_fence->readable = m_accountId == 0 ? &m_owner->systemReadableTables() : &m_owner->readableTables();
        return Statement::kept(found->second);
    }
    Statement s = prepareFenced(sql, mode, writeTable);
    if (found != m_fence->kept.end() || m_fence->kept.size() >= kMostKeptStatements)
        return s;
    sqlite3_stmt *stmt = s.release();
    m_fence->kept.emplace(std::move(key), stmt);
    return Statement::kept(stmt);
}

// Compiles anew each time, because the authorizer names tables only during compilation and a kept
// statement would report none. Names are added to the caller's set, which is not emptied first.
Statement Connection::prepareFencedRead(const std::string &sql, std::set<std::string> &tablesRead)
{
    m_fence->tablesRead = &tablesRead;
    struct Forget
    {
        // Clears the pointer even when prepareFenced throws. Otherwise a later compilation on this
        // connection would write into a set of the caller that may be gone.
        Fence *fence;
        ~Forget() { fence->tablesRead = nullptr; }
    } forget{m_fence};
    return prepareFenced(sql, Fence::Mode::Read);
}

// Errors come out as MethodError, since the text stems from a request, whereas prepare() reports a
// DatabaseError. On each failure the mode goes back to Trusted; on success it stays as set.
Statement Connection::prepareFenced(const std::string &sql, Fence::Mode mode, const std::string &writeTable)
{
    m_fence->mode = mode;
    m_fence->writeTable = writeTable;
    std::transform(m_fence->writeTable.begin(), m_fence->writeTable.end(), m_fence->writeTable.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Account id 0 is the system database, where only xt_sysinfo may be read.
    m_fence->readable = m_accountId == 0 ? &m_owner->systemReadableTables() : &m_owner->readableTables();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
    // The fence stays in place for the life of the statement: SQLite compiles
    // again (and asks the authorizer again) when it must re-prepare.
    if (rc != SQLITE_OK) {
        const std::string err = sqlite3_errmsg(m_db);
        m_fence->mode = Fence::Mode::Trusted;
        if (rc == SQLITE_AUTH)
            throw MethodError("不允许的操作：" + err);
        throw MethodError("SQL语句错误：" + err);
    }
    Statement result(stmt);
    // SQLite compiles the first statement only and points tail behind it. "SELECT 1; " leaves a
    // blank and passes; "SELECT 1; DELETE FROM t" leaves " DELETE FROM t" and is refused, as is a
    // trailing comment.
    if (tail && std::string(tail).find_first_not_of(" \t\r\n") != std::string::npos) {
        m_fence->mode = Fence::Mode::Trusted;
        throw MethodError("不允许的操作：只允许一条语句");
    }
    // Empty text, or text that is only a comment, compiles without an error but yields no
    // statement.
    if (!stmt) {
        m_fence->mode = Fence::Mode::Trusted;
        throw MethodError("SQL语句错误：空语句");
    }
    return result;
}

Transaction::Transaction(Connection &c) : m_c(c)
{
    // IMMEDIATE takes the write lock at the start, waiting up to the connection's busy timeout. A
    // plain BEGIN would take it at the first write, which can fail after the transaction has
    // already read. The Connection must outlive this object, so declare it first.
    m_c.exec("BEGIN IMMEDIATE");
    QueryBudget::transactionStarts();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_c.rollback();
}

void Transaction::commit()
{
    // Has to run before COMMIT, for two reasons: the commit hook empties the set that wrote()
    // looks at, and a refusal can still be rolled back. The system database, id 0, is exempt.
    if (m_c.accountId() != 0 && m_c.wrote("aa_staff"))
        StaffRules::requireAdministratorWhoMayLogIn(m_c);
    m_c.exec("COMMIT");
    // Set only after COMMIT has succeeded. If the check or the COMMIT throws, the destructor still
    // rolls back.
    m_done = true;
}

void Database::configureSqlite()
{
    static std::once_flag once;
    // Refused (and then without effect) once SQLite has started.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Database::Database(std::filesystem::path folder) : m_folder(std::move(folder))
{
    configureSqlite();
}

// Closes the idle connections only; a leased one is not in m_idle, so every Connection must have
// ended before. Kept statements are finalized first, since close_v2 would otherwise leave the
// connection open behind them.
Database::~Database()
{
    std::lock_guard lock(m_mutex);
    for (auto &[id, list] : m_idle)
        for (Pooled &p : list) {
            p.fence->finalizeKept();
            sqlite3_close_v2(p.db);
        }
}

std::filesystem::path Database::pathOf(int accountId) const
{
    if (accountId == 0)
        return m_folder / "system.db";
    return m_folder / ("account" + std::to_string(accountId) + ".db");
}

sqlite3 *Database::openFile(const std::filesystem::path &path, Fence *fence)
{
    // A new database file is made readable by the server's user only before
    // SQLite opens it; SQLite gives its journal files the same mode.
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0)
        ::close(fd);
    sqlite3 *db = nullptr;
    // NOMUTEX drops SQLite's own locking per connection. That holds because a connection is either
    // idle in the pool or leased to one Connection, which must be used by one thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite can return a handle even when opening fails. The message belongs to that handle,
        // so it is copied before the handle is closed.
        std::string err = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw DatabaseError("数据库打开失败：" + err);
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;", nullptr,
                 nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // With an untrusted schema, views and triggers can call an application-defined function only
    // if it was registered as innocuous. Keep this in mind when a view is to use a function from
    // SqlFunctions.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // No single text or blob beyond 64 MB: a piece cannot make the server build a huge value.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 64 * 1024 * 1024);
    SqlFunctions::install(db);
    // All four callbacks keep this raw pointer for as long as the connection is open. The Fence
    // must therefore stay at one address, which is why it lives on the heap and only its ownership
    // moves.
    sqlite3_set_authorizer(db, authorize, fence);
    sqlite3_update_hook(db, rowChanged, fence);
    sqlite3_wal_hook(db, committed, fence);
    sqlite3_rollback_hook(db, rolledBack, fence);
    QueryBudget::install(db);
    return db;
}

Connection Database::lease(int accountId)
{
    {
        std::lock_guard lock(m_mutex);
        auto &list = m_idle[accountId];
        if (!list.empty()) {
            // Takes the connection given back last. Its fence comes along with the statements it
            // has kept, so they can be found again.
            Pooled p = std::move(list.back());
            list.pop_back();
            Fence *fence = p.fence.release();
            return Connection(this, accountId, p.db, fence);
        }
    }
    auto fence = std::make_unique<Fence>();
    fence->owner = this;
    fence->accountId = accountId;
    // The file is opened outside the lock, so a slow open does not hold up other requests. Until
    // release() the unique_ptr frees the fence if openFile throws.
    sqlite3 *db = openFile(pathOf(accountId), fence.get());
    return Connection(this, accountId, db, fence.release());
}

void Database::giveBack(int accountId, sqlite3 *db, Fence *fence)
{
    std::lock_guard lock(m_mutex);
    m_idle[accountId].push_back(Pooled{db, std::unique_ptr<Fence>(fence)});
}

// A table that has not changed since the start has no entry and counts as version 0. Its first
// commit makes it 1, which no longer matches a list stored under 0.
Database::TableVersions Database::versionsOf(int accountId, const std::set<std::string> &tables) const
{
    std::shared_lock lock(m_cacheMutex);
    TableVersions out;
    const auto account = m_versions.find(accountId);
    if (account != m_versions.end())
        out.all = account->second.all;
    for (const std::string &table : tables) {
        unsigned long long version = 0;
        if (account != m_versions.end()) {
            const auto it = account->second.tables.find(table);
            if (it != account->second.tables.end())
                version = it->second;
        }
        out.tables.emplace_back(table, version);
    }
    return out;
}

// Takes no lock itself: the caller must hold m_cacheMutex, shared or exclusive.
bool Database::current(int accountId, const TableVersions &versions) const
{
    const auto account = m_versions.find(accountId);
    if (account == m_versions.end())
        return versions.all == 0 && std::all_of(versions.tables.begin(), versions.tables.end(),
                                                 [](const auto &t) { return t.second == 0; });
    if (account->second.all != versions.all)
        return false;
    for (const auto &[table, version] : versions.tables) {
        const auto it = account->second.tables.find(table);
        if ((it == account->second.tables.end() ? 0 : it->second) != version)
            return false;
    }
    return true;
}

// Returns null for an unknown key and for an outdated list alike. The outdated entry stays, as
// only a shared lock is held, until storeKeys replaces or clears it. The shared pointer keeps a
// returned list alive even if its entry is dropped meanwhile.
Database::KeyList Database::cachedKeys(int accountId, const std::string &key) const
{
    std::shared_lock lock(m_cacheMutex);
    const auto it = m_keyCache.find({accountId, key});
    if (it == m_keyCache.end() || !current(accountId, it->second.versions))
        return nullptr;
    return it->second.keys;
}

void Database::storeKeys(int accountId, const std::string &key, TableVersions versions, KeyList keys)
{
    // A bound on the memory: at most a few million keys in all.
    constexpr size_t kMaxKeys = 4'000'000;
    constexpr size_t kMaxLists = 256;
    std::unique_lock lock(m_cacheMutex);
    // With 3,900,000 keys held and 150,000 new ones the sum of 4,050,000 is over the bound.
    // Outdated lists go first; if that is not enough, the whole cache is emptied instead of
    // choosing among valid lists. keys must not be null.
    if (m_cachedKeyCount + keys->size() > kMaxKeys || m_keyCache.size() >= kMaxLists) {
        for (auto it = m_keyCache.begin(); it != m_keyCache.end();) {
            if (!current(it->first.first, it->second.versions)) {
                m_cachedKeyCount -= it->second.keys->size();
                it = m_keyCache.erase(it);
            } else {
                ++it;
            }
        }
        if (m_cachedKeyCount + keys->size() > kMaxKeys || m_keyCache.size() >= kMaxLists) {
            m_keyCache.clear();
            m_cachedKeyCount = 0;
        }
    }
    auto &entry = m_keyCache[{accountId, key}];
    // A list under the same key is replaced, so its size leaves the count first. The new size has
    // to be added before keys is moved from below.
    if (entry.keys)
        m_cachedKeyCount -= entry.keys->size();
    m_cachedKeyCount += keys->size();
    entry = CachedKeys{std::move(versions), std::move(keys)};
}

void Database::tablesChanged(int accountId, const std::set<std::string> &tables)
{
    std::unique_lock lock(m_cacheMutex);
    AccountVersions &account = m_versions[accountId];
    // A commit whose changes were not seen row by row (a table emptied at
    // once, a schema change) may have changed anything.
    if (tables.empty())
        ++account.all;
    for (const std::string &table : tables)
        ++account.tables[table];
}

Connection Database::system()
{
    return lease(0);
}

Connection Database::account(int id)
{
    // Id 0 would lead to the system database, which is reached through system() only.
    if (id <= 0)
        throw MethodError("账套不存在！");
    // No account set is ever removed: one seen once is not looked up again.
    bool known = false;
    {
        // The lock is held for the lookup alone. hasAccountSet leases a connection and locks
        // m_mutex itself, so calling it under this lock would deadlock.
        std::lock_guard lock(m_mutex);
        known = m_knownAccounts.count(id) != 0;
    }
    if (!known) {
        // Must come before lease(), which creates the database file when there is none: an unknown
        // id would leave an empty account set file behind.
        if (!hasAccountSet(id))
            throw MethodError("账套不存在！");
        std::lock_guard lock(m_mutex);
        m_knownAccounts.insert(id);
    }
    return lease(id);
}

std::vector<AccountSet> Database::accountSets()
{
    Connection c = system();
    Statement s = c.prepare("SELECT sysinfoid, accountname, useflag FROM xt_sysinfo ORDER BY sysinfoid");
    std::vector<AccountSet> out;
    // A useflag of 0 means enabled, so the stored flag is turned round here.
    while (s.step())
        out.push_back({static_cast<int>(s.integer(0)), s.text(1), s.integer(2) == 0});
    return out;
}

bool Database::hasAccountSet(int id)
{
    Connection c = system();
    Statement s = c.prepareKept("SELECT 1 FROM xt_sysinfo WHERE sysinfoid = ?");
    s.bind(1, id);
    return s.step();
}

// The row in xt_sysinfo comes first because its id names the database file. The inner block gives
// the system connection back before the new database is opened.
int Database::createAccountSet(const std::string &name)
{
    int id = 0;
    {
        Connection c = system();
        Statement s = c.prepare("INSERT INTO xt_sysinfo (accountname, useflag) VALUES (?, 0)");
        s.bind(1, name);
        s.run();
        id = static_cast<int>(c.lastInsertId());
    }
    std::error_code ec;
    // A file left under this id would bring old tables into the new account set. It normally does
    // not exist, and the error code is ignored.
    std::filesystem::remove(pathOf(id), ec);
    Connection c = lease(id);
    Transaction t(c);
    c.exec(kSchemaSql);
    t.commit();
    return id;
}

// Names are stored in lower case by learnSchema and compared exactly, so pass the table in lower
// case; the same goes for declaredType.
std::vector<std::string> Database::columnsOf(const std::string &table) const
{
    auto it = m_columns.find(table);
    return it == m_columns.end() ? std::vector<std::string>() : it->second;
}

std::string Database::declaredType(const std::string &table, const std::string &column) const
{
    const auto it = m_declaredTypes.find({table, column});
    return it == m_declaredTypes.end() ? std::string() : it->second;
}

// Fills the name sets and column maps without a lock, while their readers take none either. It
// must therefore run before requests are served and not again during them.
void Database::learnSchema()
{
    // The schema of an account set, read from a scratch database made from the
    // same script, so that it is known even before any account set exists.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
    sqlite3_exec(db, kSchemaSql, nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT lower(name), type FROM sqlite_master WHERE type IN ('table','view')", -1, &s,
                       nullptr);
    std::vector<std::pair<std::string, std::string>> objects;
    while (sqlite3_step(s) == SQLITE_ROW)
        objects.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                             reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    for (const auto &[name, type] : objects) {
        if (name.rfind("sqlite_", 0) == 0)
            continue;
        if (type == "table")
            m_tables.insert(name);
        // The password table still counts as a table and its columns are known, but leaving it out
        // here is what makes the authorizer deny a direct read of it.
        if (name != "xt_password")
            m_readable.insert(name);
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(db, ("SELECT lower(name), lower(type) FROM pragma_table_info('" + name + "')").c_str(), -1,
                           &info, nullptr);
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string column = reinterpret_cast<const char *>(sqlite3_column_text(info, 0));
            m_columns[name].push_back(column);
            m_declaredTypes[{name, column}] = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
        }
        sqlite3_finalize(info);
    }
    sqlite3_close_v2(db);
}

void Database::removePartialFiles()
{
    // A file is written as "<name>.part" and renamed when whole: what a
    // server that was killed mid-write left behind is never whole.
    for (const auto &folder : {fileStore(), backupFolder()}) {
        std::error_code ec;
        // Collected first and removed afterwards, because deleting entries during the walk leaves
        // it unspecified what the iterator still sees.
        std::vector<std::filesystem::path> partial;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".part" && it->is_regular_file(ec))
                partial.push_back(it->path());
        for (const auto &file : partial)
            std::filesystem::remove(file, ec);
    }
}

void Database::makeFilesPrivate()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (auto it = fs::directory_iterator(m_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // system.db and account<id>.db with their "-wal" and "-shm" files.
        const bool database = name.rfind("system.db", 0) == 0 ||
                              (name.rfind("account", 0) == 0 && name.find(".db") != std::string::npos);
        // Kept apart from ec, which ends the loop: a file whose mode cannot be changed does not
        // stop the others from being handled.
        std::error_code fileError;
        if (database && it->is_regular_file(fileError))
            fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                            fileError);
    }
}

std::vector<std::string> Database::open(bool demo)
{
    std::vector<std::string> log;
    std::filesystem::create_directories(m_folder);
    std::filesystem::create_directories(fileStore());
    std::filesystem::create_directories(backupFolder());
    makeFilesPrivate();
    removePartialFiles();
    learnSchema();
    {
        // The block returns the connection to the pool, so accountSets() below can lease the same
        // one again.
        Connection c = system();
        c.exec(kSystemSchemaSql);
    }
    // A folder that already has an account set ends here, so neither the demo data nor a first
    // administrator is ever added to existing data.
    if (!accountSets().empty()) {
        if (const int removed = AttachmentStore::removeUnlisted(*this); removed > 0)
            log.push_back("已删除附件库中没有图文记录的文件：" + std::to_string(removed) + "个");
        return log;
    }
    if (demo) {
        DemoData::fill(*this, log);
        return log;
    }
    const int id = createAccountSet("默认账套");
    const std::string password = Passwords::randomPassword();
    Connection c = account(id);
    Transaction t(c);
    c.exec("INSERT INTO aa_department (departmentid, name, namecode, useflag) VALUES (1, '管理部', 'GLB', 0)");
    // These flags are needed for the commit below: it has written aa_staff, so StaffRules checks
    // for an administrator who may log in.
    c.exec("INSERT INTO aa_staff (staffid, tablecode, name, namecode, departmentid, useflag, loginflag_p, gly_flag)"
           " VALUES (1, 'YG0001', '管理员', 'GLY', 1, 0, 1, 1)");
    Statement s = c.prepare("INSERT INTO xt_password (staffid, pwdhash) VALUES (1, ?)");
    s.bind(1, Passwords::hash(password));
    s.run();
    t.commit();
    // Only the hash is stored, so these log lines are the one place where the generated password
    // can be read.
    log.push_back("新数据文件夹：账套“默认账套”，操作员“管理员”，初始密码：" + password +
                  "（请登录后立即修改）");
    return log;
}

} // namespace server
