/*
 * Lends prepared SQLite statements from a map keyed by connection and SQL text. The constructor
 * takes the kept statement if it is free, and the destructor resets it and clears its bindings for
 * the next use.
 */
#include "platform/kernel/internal/kept_statements.h"

namespace tavisk::kernel {

void StatementCache::forget(sqlite3 *Db) {
  for (auto It = Kept.begin(); It != Kept.end();) {
    if (It->first.first != Db) {
      ++It;
      continue;
    }
    sqlite3_finalize(It->second.Stmt);
    It = Kept.erase(It);
  }
}

KeptStatement::KeptStatement(StatementCache &Cache, sqlite3 *Db, const char *Sql) {
  // Map entries do not move, so InUse can point into one while others are added; forget() must not
  // run while a statement is lent.
  StatementCache::Entry &Entry = Cache.Kept[{Db, Sql}];
  if (!Entry.Stmt &&
      sqlite3_prepare_v3(Db, Sql, -1, SQLITE_PREPARE_PERSISTENT, &Entry.Stmt, nullptr) != SQLITE_OK)
    Entry.Stmt = nullptr;
  if (Entry.Stmt && !Entry.InUse) {
    Entry.InUse = true;
    InUse = &Entry.InUse;
    Stmt = Entry.Stmt;
    return;
  }
  if (sqlite3_prepare_v2(Db, Sql, -1, &Stmt, nullptr) != SQLITE_OK)
    Stmt = nullptr;
}

KeptStatement::~KeptStatement() {
  if (!InUse) {
    sqlite3_finalize(Stmt);
    return;
  }
  sqlite3_reset(Stmt);
  sqlite3_clear_bindings(Stmt);
  *InUse = false;
}

} // namespace tavisk::kernel
