// Small state shared by the processes of a machine root (the clipboard here,
// the shell family's tray icons): one SQLite file each under
// <root>/run/<folder>/. SQLite because a process killed in the middle of a
// change leaves the file as it was (its transaction rolls back) with no lock
// to recover, and concurrent writers queue on the file lock. The files are
// scratch state, like the window directory: no syncing.
//
// A Store is one connection, opened for one operation and closed after it,
// so a process that forks or switches roots never holds a stale one.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tavisk::user {

// Exported for the shell family, which keeps its tray this way too.
class TAVISK_PLATFORM_API Statement {
public:
  Statement(sqlite3 *Db, const char *Sql);
  ~Statement() { sqlite3_finalize(Stmt); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  Statement &bind(int I, int64_t V);
  Statement &bind(int I, const std::string &V);
  Statement &bindBlob(int I, const void *Data, size_t Size);
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return Stmt ? sqlite3_step(Stmt) : SQLITE_ERROR; }
  bool run() { return step() == SQLITE_DONE; }
  int64_t integer(int Column) const { return sqlite3_column_int64(Stmt, Column); }
  std::string text(int Column) const;
  std::vector<uint8_t> blob(int Column) const;

private:
  sqlite3_stmt *Stmt = nullptr;
};

class TAVISK_PLATFORM_API Store {
public:
  // Opens (creating) run/<Folder>/<Name> and runs Schema on it; null with
  // the last error ERROR_GEN_FAILURE when the file cannot be used.
  static std::unique_ptr<Store> open(const char *Folder, const char *Name, const char *Schema);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  sqlite3 *db() const { return Db; }
  // BEGIN IMMEDIATE: writers queue on the file lock up to the busy time-out.
  bool begin();
  bool commit();

private:
  explicit Store(sqlite3 *Db) : Db(Db) {}
  sqlite3 *Db;
  bool InTransaction = false;
};

} // namespace tavisk::user
