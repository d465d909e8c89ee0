/*
 * Wraps SQLite for short operations: Store::open prepares a connection, Statements run on it, and
 * begin and commit bracket changes that must land together. Failures show up as null, false or a
 * step code, not as exceptions.
 */
#include "platform/user/internal/root_store.h"
#include "platform/user/internal/directory.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/machine.h"

#include <sys/stat.h>

namespace tavisk::user {

Statement::Statement(sqlite3 *Db, const char *Sql) {
  // A failed prepare leaves Stmt null, which step() turns into SQLITE_ERROR, so run() returns
  // false.
  if (sqlite3_prepare_v2(Db, Sql, -1, &Stmt, nullptr) != SQLITE_OK)
    Stmt = nullptr;
}

Statement &Statement::bind(int I, int64_t V) {
  sqlite3_bind_int64(Stmt, I, V);
  return *this;
}

Statement &Statement::bind(int I, const std::string &V) {
  // SQLite copies the bytes, so V may go before step(). Parameters count from 1, result columns
  // from 0.
  sqlite3_bind_text(Stmt, I, V.data(), static_cast<int>(V.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement &Statement::bindBlob(int I, const void *Data, size_t Size) {
  // A zero-length blob must still be a blob, not NULL.
  sqlite3_bind_blob64(Stmt, I, Size ? Data : "", Size, SQLITE_TRANSIENT);
  return *this;
}

std::string Statement::text(int Column) const {
  const unsigned char *T = sqlite3_column_text(Stmt, Column);
  return T ? std::string(reinterpret_cast<const char *>(T),
                         static_cast<size_t>(sqlite3_column_bytes(Stmt, Column)))
           : std::string();
}

std::vector<uint8_t> Statement::blob(int Column) const {
  const auto *B = static_cast<const uint8_t *>(sqlite3_column_blob(Stmt, Column));
  // Asked after the blob call, so the size belongs to the form just fetched. NULL and a
  // zero-length blob both give an empty vector.
  const int N = sqlite3_column_bytes(Stmt, Column);
  return B ? std::vector<uint8_t>(B, B + N) : std::vector<uint8_t>();
}

std::unique_ptr<Store> Store::open(const char *Folder, const char *Name, const char *Schema) {
  const std::string Dir = kernel::machineRunDir() + "/" + Folder;
  ::mkdir(Dir.c_str(), 0700);
  sqlite3 *Db = nullptr;
  const std::string Path = Dir + "/" + Name;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle that must be closed; closing null does nothing.
    sqlite3_close(Db);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  // Waits up to 10 seconds for a lock, set first so that the statements below wait too.
  sqlite3_busy_timeout(Db, 10000);
  // Write-ahead logging lets readers go on while a writer works; a machine
  // crash loses every window and clipboard owner anyway, so no syncing.
  sqlite3_exec(Db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  // Runs on every open, so Schema must accept tables that already exist.
  if (sqlite3_exec(Db, Schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(Db);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  return std::unique_ptr<Store>(new Store(Db));
}

// Statements must be gone first: sqlite3_close refuses while any is unfinalized.
Store::~Store() {
  if (InTransaction)
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(Db);
}

bool Store::begin() {
  directory::flushBatch(); // its write lock may have to be waited for
  InTransaction = sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  return InTransaction;
}

bool Store::commit() {
  // Cleared even if COMMIT fails; closing the connection then rolls back what is left.
  InTransaction = false;
  return sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace tavisk::user
