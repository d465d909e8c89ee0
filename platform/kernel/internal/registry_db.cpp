#include "platform/kernel/internal/registry_db.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/root_modes.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/registry_batch.h"

#include <chrono>
#include <thread>

#include <unistd.h>

namespace tavisk::kernel {

// Long enough for any burst of writers on a test machine; a writer that
// waits this long reports ERROR_BUSY rather than hang.
static constexpr int BusyTimeoutMs = 30000;

static const char *const SchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  class TEXT NOT NULL DEFAULT '',
  written INTEGER NOT NULL,
  UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
INSERT OR IGNORE INTO keys(id, parent, name, written) VALUES
  (2, 0, 'HKEY_CURRENT_USER', 0),
  (3, 0, 'HKEY_LOCAL_MACHINE', 0),
  (4, 0, 'HKEY_USERS', 0);
PRAGMA user_version = 1;
)sql";

RegistryDb &RegistryDb::instance() {
  static RegistryDb *Instance = new RegistryDb; // outlives other libraries' static destructors
  return *Instance;
}

LONG errorFromSqlite(int Rc) {
  switch (Rc & 0xFF) {
  case SQLITE_OK:
  case SQLITE_ROW:
  case SQLITE_DONE:
    return ERROR_SUCCESS;
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return ERROR_BUSY;
  case SQLITE_FULL:
    return ERROR_DISK_FULL;
  case SQLITE_NOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case SQLITE_READONLY:
  case SQLITE_PERM:
  case SQLITE_AUTH:
    return ERROR_ACCESS_DENIED;
  case SQLITE_CANTOPEN:
    return ERROR_CANTOPEN;
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    return ERROR_BADDB;
  case SQLITE_IOERR:
    return ERROR_CANTWRITE;
  default:
    return ERROR_BADDB;
  }
}

// One try at opening the store: connection, WAL mode, schema.
static int openOnce(const std::string &Path, sqlite3 *&Handle) {
  Handle = nullptr;
  int Rc = sqlite3_open_v2(Path.c_str(), &Handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (Rc != SQLITE_OK)
    return Rc;
  sqlite3_busy_timeout(Handle, BusyTimeoutMs);
  sqlite3_extended_result_codes(Handle, 1);
  // WAL lets readers go on while one process writes; the mode is kept in the
  // file, so only the first opener really switches it.
  Rc = sqlite3_exec(Handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK)
    return Rc;
  Rc = sqlite3_exec(Handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK)
    return Rc;
  Rc = sqlite3_exec(Handle, SchemaSql, nullptr, nullptr, nullptr);
  return sqlite3_exec(Handle, Rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK
             ? Rc
             : SQLITE_ERROR;
}

// The registry's kept statements, used under the store's lock.
static StatementCache &keptStatements() {
  static auto *Cache = new StatementCache; // outlives other libraries' static destructors
  return *Cache;
}

LONG RegistryDb::open() {
  // A forked child leaves its parent's connection alone (closing it would
  // drop locks the parent holds); it is leaked, once, with its statements.
  if (Db && Pid == ::getpid()) {
    keptStatements().forget(Db);
    sqlite3_close_v2(Db);
  }
  Db = nullptr;
  std::string Path = machineRoot() + "/registry.sqlite";
  // SQLite makes its write-ahead log and shared-memory files with the mode
  // of the store: the store is made (or narrowed to) its user's alone, and
  // so are the two it has already.
  keepFilePrivate(Path);
  narrowToUser(Path + "-wal");
  narrowToUser(Path + "-shm");
  // While another process opens the store, SQLite can answer "busy" at once,
  // without its busy handler (the WAL switch and WAL recovery of a store no
  // connection holds): such an open is tried again, for as long as a busy
  // write would have waited.
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
  sqlite3 *Handle = nullptr;
  int Rc = openOnce(Path, Handle);
  while ((Rc & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < GiveUp) {
    sqlite3_close_v2(Handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Rc = openOnce(Path, Handle);
  }
  if (Rc != SQLITE_OK) {
    sqlite3_close_v2(Handle);
    return errorFromSqlite(Rc);
  }
  Db = Handle;
  Root = machineRoot();
  Pid = ::getpid();
  return ERROR_SUCCESS;
}

sqlite3 *RegistryDb::acquire(std::unique_lock<std::mutex> &Guard, LONG &Error) {
  Guard = std::unique_lock<std::mutex>(Lock);
  const std::thread::id Self = std::this_thread::get_id();
  if (BatchDepth > 0 && Pid != ::getpid())
    BatchDepth = 0; // a child forked during a batch: the batch is its parent's
  BatchEnded.wait(Guard, [&] { return BatchDepth == 0 || BatchOwner == Self; });
  Error = ERROR_SUCCESS;
  // The batch's own calls keep its connection: reopening would drop it.
  if (BatchDepth == 0 && (!Db || Root != machineRoot() || Pid != ::getpid()))
    Error = open();
  return Error == ERROR_SUCCESS ? Db : nullptr;
}

bool RegistryDb::beginBatch() {
  std::unique_lock<std::mutex> Guard;
  LONG Error = ERROR_SUCCESS;
  sqlite3 *Handle = acquire(Guard, Error);
  if (!Handle)
    return false;
  if (BatchDepth == 0 && sqlite3_exec(Handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  BatchOwner = std::this_thread::get_id();
  ++BatchDepth;
  return true;
}

LONG RegistryDb::endBatch() {
  std::lock_guard<std::mutex> Guard(Lock);
  if (BatchDepth == 0)
    return ERROR_SUCCESS; // dropped by a fork (see acquire)
  if (--BatchDepth > 0)
    return ERROR_SUCCESS;
  int Rc = sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK)
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  BatchOwner = std::thread::id();
  BatchEnded.notify_all();
  return errorFromSqlite(Rc);
}

RegistryBatch::RegistryBatch() : Open(RegistryDb::instance().beginBatch()) {}

RegistryBatch::~RegistryBatch() { end(); }

LONG RegistryBatch::end() {
  if (!Open)
    return ERROR_SUCCESS;
  Open = false;
  return RegistryDb::instance().endBatch();
}

Statement::Statement(sqlite3 *Db, const char *Sql) : Kept(keptStatements(), Db, Sql), Stmt(Kept.get()) {}

Statement &Statement::bind(int Index, int64_t Value) {
  sqlite3_bind_int64(Stmt, Index, Value);
  return *this;
}

Statement &Statement::bind(int Index, const std::string &Text) {
  sqlite3_bind_text(Stmt, Index, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement &Statement::bindBlob(int Index, const void *Data, size_t Size) {
  // A zero-length blob must still be a blob, not NULL (the column is NOT NULL).
  static const char Empty = 0;
  sqlite3_bind_blob64(Stmt, Index, Size ? Data : &Empty, Size, SQLITE_TRANSIENT);
  return *this;
}

int Statement::step() { return Stmt ? sqlite3_step(Stmt) : SQLITE_ERROR; }

int64_t Statement::integer(int Column) const { return sqlite3_column_int64(Stmt, Column); }

std::string Statement::text(int Column) const {
  const unsigned char *T = sqlite3_column_text(Stmt, Column);
  return T ? std::string(reinterpret_cast<const char *>(T), static_cast<size_t>(sqlite3_column_bytes(Stmt, Column)))
           : std::string();
}

std::string Statement::blob(int Column) const {
  const void *B = sqlite3_column_blob(Stmt, Column);
  return B ? std::string(static_cast<const char *>(B), static_cast<size_t>(sqlite3_column_bytes(Stmt, Column)))
           : std::string();
}

// Begin, commit and rollback run as kept statements too: a read of one
// value is a transaction of its own, so their parse would cost as much as
// the read.
static int runKept(sqlite3 *Db, const char *Sql) {
  Statement S(Db, Sql);
  return S.step();
}

Transaction::Transaction(sqlite3 *Db, bool Write) : Db(Db), Nested(sqlite3_get_autocommit(Db) == 0) {
  if (Nested)
    Began = runKept(Db, "SAVEPOINT registry_call") == SQLITE_DONE;
  else {
    // Waiting for the registry's write lock is a wait like any other.
    if (Write)
      beforeYield();
    Began = runKept(Db, Write ? "BEGIN IMMEDIATE" : "BEGIN") == SQLITE_DONE;
  }
}

Transaction::~Transaction() {
  if (!Began || Done)
    return;
  if (!Nested) {
    runKept(Db, "ROLLBACK");
    return;
  }
  runKept(Db, "ROLLBACK TO registry_call");
  runKept(Db, "RELEASE registry_call");
}

bool Transaction::commit() {
  if (!Began)
    return false;
  Done = runKept(Db, Nested ? "RELEASE registry_call" : "COMMIT") == SQLITE_DONE;
  return Done;
}

} // namespace tavisk::kernel
