// Statements prepared once per connection and kept: a question then costs a
// bind and a step, not a parse of its SQL. A cache belongs to one owner of
// connections and is used only under that owner's lock (it has none of its
// own); a statement already in use by an enclosing step is lent as a fresh
// twin, finalised when given back.
#pragma once

#include "platform/kernel/types.h"

#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>

namespace tavisk::kernel {

class TAVISK_PLATFORM_API StatementCache {
public:
  StatementCache() = default;
  StatementCache(const StatementCache &) = delete;
  StatementCache &operator=(const StatementCache &) = delete;
  // Finalises the kept statements of a connection about to close.
  void forget(sqlite3 *Db);

private:
  friend class KeptStatement;
  struct Entry {
    sqlite3_stmt *Stmt = nullptr;
    bool InUse = false;
  };
  std::map<std::pair<sqlite3 *, std::string>, Entry> Kept;
};

// One use of a statement: the kept one, reset and given back by the
// destructor, or a twin. get() is null when the SQL did not prepare.
class TAVISK_PLATFORM_API KeptStatement {
public:
  KeptStatement(StatementCache &Cache, sqlite3 *Db, const char *Sql);
  ~KeptStatement();
  KeptStatement(const KeptStatement &) = delete;
  KeptStatement &operator=(const KeptStatement &) = delete;
  sqlite3_stmt *get() const { return Stmt; }

private:
  sqlite3_stmt *Stmt = nullptr;
  bool *InUse = nullptr; // the kept statement's flag, or null for a twin
};

} // namespace tavisk::kernel
