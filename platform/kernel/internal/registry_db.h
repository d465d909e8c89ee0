// The registry's store: one SQLite connection per process to
// <root>/registry.sqlite, in WAL mode with a busy time-out, so several
// processes read and write at once; every change runs in one immediate
// transaction, so concurrent writers queue instead of losing each other's
// work.
//
// Tables:
//   keys(id, parent, name, class, written)  id never reused (AUTOINCREMENT),
//        so a handle to a deleted key can tell; names unique per parent
//        without regard to case, stored in their first spelling.
//   vals(key, name, type, data)             rowid keeps the order values were
//        first set in; an update keeps the row.
// Root keys have fixed ids and parent 0.
#pragma once

#include "platform/kernel/internal/kept_statements.h"
#include "platform/kernel/types.h"

#include <sqlite3.h>

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tavisk::kernel {

// HKEY_CLASSES_ROOT has no row of its own: it is HKLM\SOFTWARE\Classes.
enum RootKeyId : int64_t {
  RootCurrentUser = 2,
  RootLocalMachine = 3,
  RootUsers = 4,
};

// The connection, opened (and the schema made) on first use and again when
// the machine root or the process changes. Hold the lock while using it.
class RegistryDb {
public:
  static RegistryDb &instance();
  // Locks the connection; nullptr (and Error) when the store cannot be opened.
  // While a batch of another thread is open, waits for its end.
  sqlite3 *acquire(std::unique_lock<std::mutex> &Guard, LONG &Error);
  // A batch of the calling thread (see RegistryBatch): false when none could
  // begin. endBatch answers whether the changes were kept.
  bool beginBatch();
  LONG endBatch();

private:
  LONG open();
  std::mutex Lock;
  std::condition_variable BatchEnded;
  std::thread::id BatchOwner;
  int BatchDepth = 0;
  sqlite3 *Db = nullptr;
  std::string Root;
  int Pid = 0;
};

// A prepared statement, kept per connection for the next use of the same
// SQL (reset by the destructor). Use it only while holding the store's lock.
class Statement {
public:
  Statement(sqlite3 *Db, const char *Sql);
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  bool ok() const { return Stmt != nullptr; }
  Statement &bind(int Index, int64_t Value);
  Statement &bind(int Index, const std::string &Text);
  Statement &bindBlob(int Index, const void *Data, size_t Size);
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step();
  int64_t integer(int Column) const;
  std::string text(int Column) const;
  std::string blob(int Column) const;

private:
  KeptStatement Kept;
  sqlite3_stmt *Stmt;
};

// A transaction: BEGIN IMMEDIATE (writers) or BEGIN (readers); rolled back
// unless commit() succeeded. Inside a batch's transaction it is a savepoint,
// so a failed call undoes its own changes only.
class Transaction {
public:
  Transaction(sqlite3 *Db, bool Write);
  ~Transaction();
  bool began() const { return Began; }
  bool commit();

private:
  sqlite3 *Db;
  bool Began = false;
  bool Done = false;
  bool Nested = false;
};

// The platform error code for a failed SQLite call.
LONG errorFromSqlite(int Rc);

} // namespace tavisk::kernel
