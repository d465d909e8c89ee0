/*
 * Keeps the windows, properties and atoms of all processes in one SQLite file that each process
 * opens for itself. Each operation makes a Session, which locks this process's single connection,
 * opens it on first use and rolls back what was not committed. Changes are transactions of their
 * own unless the thread is inside a Batch; then they gather in one transaction that flushBatch
 * commits. Rows outlive a process that dies, so reads that need a live window check its owner and
 * sweep the rows of a dead one. The lock is not recursive: code holding a Session passes it on and
 * must not make another or call flushBatch.
 */
#include "platform/user/internal/directory.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/kept_statements.h"
#include "platform/kernel/internal/wait.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/user_types.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <sqlite3.h>
#include <unistd.h>

namespace tavisk::user::directory {

// Bump when a table or a column changes meaning; a process of another schema
// refuses the file rather than misreading it.
static constexpr int64_t SchemaVersion = 2;

// Handles go up in steps of two from here and wrap round after LastHandle, so 0 is never given and
// can mean failure.
static constexpr uint32_t FirstHandle = 0x00010010;
static constexpr uint32_t LastHandle = 0x7FFFFFF0; // positive as a signed 32-bit number
// Atoms fill 0xC000 to 0xFFFF, room for 16384 names shared by all processes.
static constexpr UINT FirstAtom = 0xC000;
static constexpr UINT LastAtom = 0xFFFF;

// Safe to run on every opening, as each statement skips what exists. A window's owner is pid and
// start together, so a reused pid is not taken for the old process. A larger seq lies nearer the
// top. No foreign key ties props to windows, so whoever deletes a window deletes its properties
// too. NOCASE makes class, property and atom names compare without regard to ASCII case.
static const char *const Schema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS windows("
    "  handle INTEGER PRIMARY KEY, seq INTEGER NOT NULL, pid INTEGER NOT NULL,"
    "  start INTEGER NOT NULL, tid INTEGER NOT NULL, class TEXT NOT NULL COLLATE NOCASE,"
    "  title TEXT NOT NULL, parent INTEGER NOT NULL, kind INTEGER NOT NULL,"
    "  style INTEGER NOT NULL, exstyle INTEGER NOT NULL, id INTEGER NOT NULL,"
    "  x0 INTEGER NOT NULL DEFAULT 0, y0 INTEGER NOT NULL DEFAULT 0,"
    "  x1 INTEGER NOT NULL DEFAULT 0, y1 INTEGER NOT NULL DEFAULT 0,"
    "  cx0 INTEGER NOT NULL DEFAULT 0, cy0 INTEGER NOT NULL DEFAULT 0,"
    "  cx1 INTEGER NOT NULL DEFAULT 0, cy1 INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS windows_owner ON windows(pid, start);"
    "CREATE INDEX IF NOT EXISTS windows_seq ON windows(seq);"
    "CREATE TABLE IF NOT EXISTS props("
    "  handle INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, value INTEGER NOT NULL,"
    "  PRIMARY KEY(handle, name)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS atoms(atom INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE COLLATE NOCASE);";

namespace {

// What the file has been asked, for measuring (counters()).
std::atomic<uint64_t> Transactions{0};
// Counts calls of step, so a query that returns three rows and then ends counts four.
std::atomic<uint64_t> Statements{0};

// The directory's kept statements, used under the connection's lock
// (Session).
tavisk::kernel::StatementCache &keptStatements() {
  static auto *Cache = new tavisk::kernel::StatementCache;
  return *Cache;
}

class Statement {
public:
  // When the SQL cannot be prepared Stmt is null; step then reports SQLITE_ERROR, so callers need
  // only check the result of step.
  Statement(sqlite3 *Db, const char *Sql) : Kept(keptStatements(), Db, Sql), Stmt(Kept.get()) {}
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  bool ok() const { return Stmt != nullptr; }
  Statement &bind(int I, int64_t V) {
    sqlite3_bind_int64(Stmt, I, V);
    return *this;
  }
  Statement &bind(int I, const std::string &V) {
    // SQLITE_TRANSIENT has SQLite copy the text at once, so a temporary string may be bound.
    // Parameters count from 1, while the columns read below count from 0.
    sqlite3_bind_text(Stmt, I, V.data(), static_cast<int>(V.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() {
    ++Statements;
    return Stmt ? sqlite3_step(Stmt) : SQLITE_ERROR;
  }
  int64_t integer(int I) const { return sqlite3_column_int64(Stmt, I); }
  std::string text(int I) const {
    const unsigned char *T = sqlite3_column_text(Stmt, I);
    // The length is asked after the text, as SQLite wants it, and keeps any zero bytes inside the
    // text. NULL reads as an empty string.
    return T ? std::string(reinterpret_cast<const char *>(T),
                           static_cast<size_t>(sqlite3_column_bytes(Stmt, I)))
             : std::string();
  }

private:
  // Must stay declared before Stmt, which is initialised from it.
  tavisk::kernel::KeptStatement Kept;
  sqlite3_stmt *Stmt;
};

// The connection of this process; one lock serialises its use by threads.
struct Connection {
  std::mutex Lock;
  sqlite3 *Db = nullptr;
  bool Failed = false;
  // A batch's transaction (see Batch in directory.h): open from a batching
  // thread's first change to the next flush, with the file's write lock.
  bool BatchOpen = false;
  // Means something only while BatchOpen is set; it is not cleared when the batch ends.
  std::thread::id BatchOwner;
  // Threads whose batch was lost: its COMMIT failed, the changes rolled
  // back. The thread learns it at its next flush.
  std::set<std::thread::id> BatchLost;
};

// How deep this thread is in batch scopes, and whether it may have left a
// batch transaction open (a hint: another thread may have flushed it since).
thread_local int BatchDepth = 0;
// Lets flushBatch return without taking the connection's lock when this thread has nothing to
// commit, which matters as it runs before every wait.
thread_local bool MayHoldBatch = false;

bool exec(Connection &C, const char *Sql) {
  return sqlite3_exec(C.Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ends the open batch transaction, whichever thread left it; the lock of C
// is held.
bool commitBatch(Connection &C) {
  if (!C.BatchOpen)
    return true;
  // Cleared before the COMMIT, as neither outcome leaves the batch open: it is committed or rolled
  // back just below.
  C.BatchOpen = false;
  if (exec(C, "COMMIT")) {
    ++Transactions;
    return true;
  }
  exec(C, "ROLLBACK");
  // The loss is noted against the thread that made the changes, not the one committing, which may
  // be another thread's Session.
  C.BatchLost.insert(C.BatchOwner);
  return false;
}

// Holds the connection's lock; rolls back a transaction left open. A
// session of a thread in a batch scope writes inside the batch's
// transaction, its own transactions being savepoints of it; a session of any
// other thread first commits a batch left open, so what that thread reads or
// writes afterwards is on the file for every process.
class Session {
public:
  Session();
  ~Session() {
    if (InSavepoint) {
      // ROLLBACK TO undoes the changes but leaves the savepoint standing, so it must be released
      // as well. The batch's earlier changes stay.
      exec(C, "ROLLBACK TO w");
      exec(C, "RELEASE w");
    } else if (InTransaction) {
      exec(C, "ROLLBACK");
    }
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  sqlite3 *db() const { return C.Db; }
  bool ok() const { return C.Db != nullptr; }
  // Before a single change outside begin(): in a batch, opens the batch's
  // transaction; otherwise the statement is a transaction of its own.
  bool write() {
    // Outside a batch SQLite commits the single statement by itself, so it is counted here, where
    // no COMMIT will follow.
    if (!Batched) {
      ++Transactions;
      return true;
    }
    if (C.BatchOpen)
      return true;
    // BEGIN IMMEDIATE: writers queue on the file lock up to the busy time-out.
    if (!exec(C, "BEGIN IMMEDIATE"))
      return false;
    // Set only once BEGIN has succeeded, so that commitBatch never tries to end a transaction that
    // was not opened. Later sessions of this thread then join it.
    C.BatchOpen = true;
    C.BatchOwner = std::this_thread::get_id();
    MayHoldBatch = true;
    return true;
  }
  bool begin() {
    if (Batched) {
      // write comes first so that the savepoint lies inside the batch's transaction; a savepoint
      // on its own would start a transaction without the file's write lock.
      InSavepoint = write() && exec(C, "SAVEPOINT w");
      return InSavepoint;
    }
    // The write lock is taken at the start, so what is read after begin cannot be changed by
    // another process before the commit.
    InTransaction = exec(C, "BEGIN IMMEDIATE");
    return InTransaction;
  }
  bool commit() {
    if (InSavepoint) {
      InSavepoint = false;
      // Releasing only hands the changes to the batch; other processes see them after the batch's
      // COMMIT. That is why no transaction is counted here.
      return exec(C, "RELEASE w");
    }
    InTransaction = false;
    ++Transactions;
    return exec(C, "COMMIT");
  }

private:
  Connection &C;
  std::unique_lock<std::mutex> Guard;
  bool Batched = false;
  bool InTransaction = false;
  bool InSavepoint = false;
};

} // namespace

static Connection &connection() {
  // Never destroyed: windows may be dropped from thread-exit handlers that run
  // while the process exits.
  static Connection *C = new Connection;
  return *C;
}

static bool execAll(sqlite3 *Db, const char *Sql) {
  return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

static bool openConnection(Connection &C) {
  std::string Path = windowsRunDir() + "/directory.sqlite";
  sqlite3 *Db = nullptr;
  // SQLite's own mutex is left out because the lock in Connection already keeps threads apart; the
  // handle must not be used without that lock.
  int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(Path.c_str(), &Db, Flags, nullptr) != SQLITE_OK) {
    sqlite3_close(Db);
    return false;
  }
  // In milliseconds: a writer waits up to 15 seconds for another process's lock before its
  // statement fails.
  sqlite3_busy_timeout(Db, 15000);
  // Switching to WAL needs a moment alone with the file; retry while another
  // process is doing the same.
  for (int Try = 0; Try < 200; ++Try) {
    // The pauses add up to a second at most over the 200 tries. If none succeeds, opening goes on
    // in the journal mode the file has.
    if (execAll(Db, "PRAGMA journal_mode=WAL"))
      break;
    ::usleep(5000);
  }
  // SQLite does not wait for the disk on a commit. Other processes still see it at once, but a
  // power cut may lose it.
  execAll(Db, "PRAGMA synchronous=OFF");
  // Tables and version are written under one write lock, so a process opening at the same moment
  // sees either nothing or the finished schema.
  bool Ok = execAll(Db, "BEGIN IMMEDIATE") && execAll(Db, Schema);
  if (Ok) {
    // The 2 in this text has to change together with SchemaVersion. In an existing file the row is
    // kept, so the check below compares the version the file was made with.
    execAll(Db, "INSERT OR IGNORE INTO meta(key, value) VALUES('schema', 2)");
    Statement Version(Db, "SELECT value FROM meta WHERE key = 'schema'");
    Ok = Version.step() == SQLITE_ROW && Version.integer(0) == SchemaVersion;
  }
  Ok = Ok && execAll(Db, "COMMIT");
  if (!Ok) {
    // Kept statements still refer to this connection, and sqlite3_close refuses to close one that
    // has statements left, so they are dropped first.
    keptStatements().forget(Db);
    sqlite3_close(Db);
    return false;
  }
  // Published only when everything succeeded; until then other sessions see no connection.
  C.Db = Db;
  return true;
}

Session::Session() : C(connection()), Guard(C.Lock) {
  // A failed opening is remembered and not tried again: every later session of this process
  // reports ok() as false.
  if (!C.Db && !C.Failed && !openConnection(C))
    C.Failed = true;
  // Compared with this thread so that its own batch stays open across its sessions.
  if (C.BatchOpen && C.BatchOwner != std::this_thread::get_id())
    commitBatch(C);
  // Fixed for the life of the session, so begin, write and commit agree on the kind of
  // transaction.
  Batched = BatchDepth > 0 && C.Db;
}

static void failed() { SetLastError(ERROR_GEN_FAILURE); }

// Reads by position: the query must select RECORD_COLUMNS in that order, with seq at 11 and the
// eight edges at 12 to 19.
static WindowRecord readRecord(const Statement &S) {
  WindowRecord R;
  R.Handle = static_cast<uint32_t>(S.integer(0));
  R.Owner.Pid = static_cast<int32_t>(S.integer(1));
  R.Owner.Start = static_cast<uint64_t>(S.integer(2));
  R.Tid = static_cast<int32_t>(S.integer(3));
  R.Class = S.text(4);
  R.Title = S.text(5);
  R.Parent = static_cast<uint32_t>(S.integer(6));
  R.Kind = static_cast<WindowKind>(S.integer(7));
  R.Style = static_cast<uint32_t>(S.integer(8));
  R.ExStyle = static_cast<uint32_t>(S.integer(9));
  R.Id = static_cast<int32_t>(S.integer(10));
  R.Seq = S.integer(11);
  LONG *Fields[8] = {&R.Rect.left,   &R.Rect.top,   &R.Rect.right,   &R.Rect.bottom,
                     &R.Client.left, &R.Client.top, &R.Client.right, &R.Client.bottom};
  for (int I = 0; I < 8; ++I)
    *Fields[I] = static_cast<LONG>(S.integer(12 + I));
  return R;
}

// Order matters to readRecord; a new column goes at the end, and is read there by its index.
#define RECORD_COLUMNS                                                                            \
  "handle, pid, start, tid, class, title, parent, kind, style, exstyle, id, seq, x0, y0, x1, y1, " \
  "cx0, cy0, cx1, cy1"

// Drops every window (and its properties) of a process that has ended, and
// the socket it left behind.
static void sweepOwner(Session &S, const OwnerKey &Owner) {
  ::unlink(socketPathOf(Owner).c_str());
  counts::removeTableOf(Owner);
  // If no transaction can be opened the rows stay, and a later lookup that meets them sweeps
  // again.
  if (!S.begin())
    return;
  // Properties go first, because the subquery finds them through the window rows deleted next.
  Statement Props(S.db(), "DELETE FROM props WHERE handle IN "
                          "(SELECT handle FROM windows WHERE pid = ?1 AND start = ?2)");
  Props.bind(1, Owner.Pid).bind(2, static_cast<int64_t>(Owner.Start)).step();
  Statement Windows(S.db(), "DELETE FROM windows WHERE pid = ?1 AND start = ?2");
  Windows.bind(1, Owner.Pid).bind(2, static_cast<int64_t>(Owner.Start)).step();
  S.commit();
}

// An absent key gives nullopt, not 0, so each caller picks its own start value: FirstHandle for
// handles, 1 for seq.
static std::optional<int64_t> metaValue(Session &S, const char *Key) {
  Statement Get(S.db(), "SELECT value FROM meta WHERE key = ?1");
  Get.bind(1, std::string(Key));
  if (Get.step() != SQLITE_ROW)
    return std::nullopt;
  return Get.integer(0);
}

static bool setMeta(Session &S, const char *Key, int64_t Value) {
  Statement Set(S.db(), "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
  return Set.bind(1, std::string(Key)).bind(2, Value).step() == SQLITE_DONE;
}

// Returns 0 on failure, and SeqOut is then left untouched. The probe, the insert and both counters
// share one transaction, so two processes cannot be given the same handle.
uint32_t addWindow(const WindowRecord &Record, int64_t *SeqOut) {
  Session S;
  if (!S.ok() || !S.begin()) {
    failed();
    return 0;
  }
  // Counting on from the last handle given, not the lowest free one, keeps the handle of a
  // destroyed window from coming back before the numbers wrap round.
  uint32_t Handle = static_cast<uint32_t>(metaValue(S, "next_handle").value_or(FirstHandle));
  int64_t Seq = metaValue(S, "next_seq").value_or(1);
  for (uint32_t Tries = 0;; ++Tries) {
    // Checked on every turn, as stepping past a taken handle can run over the end: 0x7FFFFFF0 + 2
    // starts again at FirstHandle.
    if (Handle < FirstHandle || Handle > LastHandle)
      Handle = FirstHandle;
    Statement Probe(S.db(), "SELECT 1 FROM windows WHERE handle = ?1");
    if (Probe.bind(1, Handle).step() != SQLITE_ROW)
      break;
    Handle += 2;
    // A bound on the search, so a crowded range ends in an error instead of an endless loop.
    // Leaving here lets the Session roll back.
    if (Tries > 1000000) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  Statement Insert(S.db(),
                   "INSERT INTO windows(handle, seq, pid, start, tid, class, title, parent, "
                   "kind, style, exstyle, id, x0, y0, x1, y1, cx0, cy0, cx1, cy1) "
                   "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20)");
  Insert.bind(1, Handle)
      .bind(2, Seq)
      .bind(3, Record.Owner.Pid)
      .bind(4, static_cast<int64_t>(Record.Owner.Start))
      .bind(5, Record.Tid)
      .bind(6, Record.Class)
      .bind(7, Record.Title)
      .bind(8, Record.Parent)
      .bind(9, static_cast<int64_t>(Record.Kind))
      .bind(10, Record.Style)
      .bind(11, Record.ExStyle)
      .bind(12, Record.Id)
      .bind(13, Record.Rect.left)
      .bind(14, Record.Rect.top)
      .bind(15, Record.Rect.right)
      .bind(16, Record.Rect.bottom)
      .bind(17, Record.Client.left)
      .bind(18, Record.Client.top)
      .bind(19, Record.Client.right)
      .bind(20, Record.Client.bottom);
  // All three writes must succeed before the commit; if one fails the rest are rolled back, and
  // the counters still agree with the rows.
  if (Insert.step() != SQLITE_DONE || !setMeta(S, "next_handle", Handle + 2) ||
      !setMeta(S, "next_seq", Seq + 1) || !S.commit()) {
    failed();
    return 0;
  }
  if (SeqOut)
    *SeqOut = Seq;
  return Handle;
}

void removeWindow(uint32_t Handle) {
  Session S;
  if (!S.ok() || !S.begin())
    return;
  // Both deletes stand in one transaction, so no other process sees the properties without their
  // window or the reverse. An unknown handle deletes nothing and is no error.
  Statement(S.db(), "DELETE FROM props WHERE handle = ?1").bind(1, Handle).step();
  Statement(S.db(), "DELETE FROM windows WHERE handle = ?1").bind(1, Handle).step();
  S.commit();
}

// The live record of a window, sweeping its owner's rows when it has died.
static std::optional<WindowRecord> liveRecord(Session &S, uint32_t Handle) {
  WindowRecord R;
  {
    // Finished before a sweep writes on the same connection.
    Statement Get(S.db(), "SELECT " RECORD_COLUMNS " FROM windows WHERE handle = ?1");
    if (Get.bind(1, Handle).step() != SQLITE_ROW) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return std::nullopt;
    }
    R = readRecord(Get);
  }
  // The sweep begins a transaction of its own, and SQLite does not nest BEGIN, so liveRecord has
  // to be called before S.begin().
  if (!ownerAlive(R.Owner)) {
    sweepOwner(S, R.Owner);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  return R;
}

std::optional<WindowRecord> lookup(uint32_t Handle) {
  Session S;
  if (!S.ok()) {
    failed();
    return std::nullopt;
  }
  return liveRecord(S, Handle);
}

// Sql must take the new value as ?1 and the handle as ?2. A non-null Text is bound and Value
// ignored; otherwise Value is bound. The owner is not checked for being alive.
static bool setColumn(uint32_t Handle, const char *Sql, const std::string *Text, int64_t Value) {
  Session S;
  if (!S.ok()) {
    failed();
    return false;
  }
  if (!S.write()) {
    failed();
    return false;
  }
  Statement Set(S.db(), Sql);
  if (Text)
    Set.bind(1, *Text);
  else
    Set.bind(1, Value);
  if (Set.bind(2, Handle).step() != SQLITE_DONE) {
    failed();
    return false;
  }
  // An UPDATE that matches no row still ends in SQLITE_DONE; the count tells an unknown handle.
  // Writing the value a row already has counts as a change, so that is no error.
  if (sqlite3_changes(S.db()) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

bool setTitle(uint32_t Handle, const std::string &Title) {
  return setColumn(Handle, "UPDATE windows SET title = ?1 WHERE handle = ?2", &Title, 0);
}
bool setStyle(uint32_t Handle, uint32_t Style) {
  // Widened from unsigned, so a style with the top bit set is stored as a positive number, and
  // readRecord narrows it back to the same bits.
  return setColumn(Handle, "UPDATE windows SET style = ?1 WHERE handle = ?2", nullptr, Style);
}
bool setExStyle(uint32_t Handle, uint32_t ExStyle) {
  return setColumn(Handle, "UPDATE windows SET exstyle = ?1 WHERE handle = ?2", nullptr, ExStyle);
}
bool setId(uint32_t Handle, int32_t Id) {
  // Id is signed and keeps its sign: -1 is stored as -1.
  return setColumn(Handle, "UPDATE windows SET id = ?1 WHERE handle = ?2", nullptr, Id);
}
bool setParent(uint32_t Handle, uint32_t Parent) {
  return setColumn(Handle, "UPDATE windows SET parent = ?1 WHERE handle = ?2", nullptr, Parent);
}

bool setGeometry(uint32_t Handle, const RECT &Rect, const RECT &Client) {
  Session S;
  if (!S.ok()) {
    failed();
    return false;
  }
  if (!S.write()) {
    failed();
    return false;
  }
  // One statement sets both rectangles, so a reader never sees the new window rectangle with the
  // old client one.
  Statement Set(S.db(), "UPDATE windows SET x0 = ?1, y0 = ?2, x1 = ?3, y1 = ?4, cx0 = ?5, "
                        "cy0 = ?6, cx1 = ?7, cy1 = ?8 WHERE handle = ?9");
  Set.bind(1, Rect.left).bind(2, Rect.top).bind(3, Rect.right).bind(4, Rect.bottom);
  Set.bind(5, Client.left).bind(6, Client.top).bind(7, Client.right).bind(8, Client.bottom);
  if (Set.bind(9, Handle).step() != SQLITE_DONE) {
    failed();
    return false;
  }
  if (sqlite3_changes(S.db()) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

// Moves a window by giving it a new seq, which it returns. Each error path leaves without commit,
// so the Session undoes any shift or counter already written.
std::optional<int64_t> restack(uint32_t Handle, Stack Where, uint32_t After) {
  Session S;
  if (!S.ok() || !S.begin()) {
    failed();
    return std::nullopt;
  }
  int64_t Seq = 0;
  if (Where == Stack::Top) {
    // Takes the counter that addWindow uses, so a raised window and a new one are ordered by which
    // came last.
    Seq = metaValue(S, "next_seq").value_or(1);
    if (!setMeta(S, "next_seq", Seq + 1)) {
      failed();
      return std::nullopt;
    }
  } else if (Where == Stack::Bottom) {
    Statement Min(S.db(), "SELECT MIN(seq) FROM windows");
    // May go below zero, which the order does not mind: a lowest seq of 1 gives 0, and the next
    // window sent down gets -1.
    Seq = Min.step() == SQLITE_ROW ? Min.integer(0) - 1 : 0;
  } else {
    std::optional<int64_t> Above;
    {
      Statement Get(S.db(), "SELECT seq FROM windows WHERE handle = ?1");
      if (Get.bind(1, After).step() == SQLITE_ROW)
        Above = Get.integer(0);
    }
    if (!Above) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return std::nullopt;
    }
    // Opens a gap just under After; the window itself may be among those
    // shifted, which does not matter as it is given the gap next.
    Statement Shift(S.db(), "UPDATE windows SET seq = seq - 1 WHERE seq < ?1");
    if (Shift.bind(1, *Above).step() != SQLITE_DONE) {
      failed();
      return std::nullopt;
    }
    // With After at 5 and others at 4 and 3, the shift moves those to 3 and 2, and the window
    // takes the free 4.
    Seq = *Above - 1;
  }
  Statement Set(S.db(), "UPDATE windows SET seq = ?1 WHERE handle = ?2");
  if (Set.bind(1, Seq).bind(2, Handle).step() != SQLITE_DONE) {
    failed();
    return std::nullopt;
  }
  // An unknown handle is found out only here, after the shift; returning without commit takes the
  // shift back.
  if (sqlite3_changes(S.db()) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  if (!S.commit()) {
    failed();
    return std::nullopt;
  }
  return Seq;
}

bool setForeground(uint32_t Handle) {
  Session S;
  // The handle is stored unchecked; foreground checks it when it is read.
  if (!S.ok() || !S.write() || !setMeta(S, "foreground", Handle)) {
    failed();
    return false;
  }
  return true;
}

uint32_t foreground() {
  Session S;
  if (!S.ok())
    return 0;
  uint32_t Handle = static_cast<uint32_t>(metaValue(S, "foreground").value_or(0));
  // A stored handle whose window is gone, or whose owner has died, reads as 0, though the stored
  // value stays. The failed check also sets the last error.
  return Handle && liveRecord(S, Handle) ? Handle : 0;
}

bool setProp(uint32_t Handle, const std::string &Name, int64_t Value) {
  Session S;
  if (!S.ok()) {
    failed();
    return false;
  }
  // liveRecord has set the last error already, so it is not overwritten with the general one.
  // Without this check a property could be stored for a window that does not exist.
  if (!liveRecord(S, Handle))
    return false;
  if (!S.write()) {
    failed();
    return false;
  }
  // The key is handle and name without regard to case, so setting "Icon" after "icon" replaces the
  // value.
  Statement Set(S.db(), "INSERT OR REPLACE INTO props(handle, name, value) VALUES(?1, ?2, ?3)");
  if (Set.bind(1, Handle).bind(2, Name).bind(3, Value).step() != SQLITE_DONE) {
    failed();
    return false;
  }
  return true;
}

std::optional<int64_t> getProp(uint32_t Handle, const std::string &Name) {
  Session S;
  if (!S.ok()) {
    failed();
    return std::nullopt;
  }
  if (!liveRecord(S, Handle))
    return std::nullopt;
  Statement Get(S.db(), "SELECT value FROM props WHERE handle = ?1 AND name = ?2");
  // A missing property on a live window gives nullopt without setting an error.
  if (Get.bind(1, Handle).bind(2, Name).step() != SQLITE_ROW)
    return std::nullopt;
  return Get.integer(0);
}

std::optional<int64_t> removeProp(uint32_t Handle, const std::string &Name) {
  Session S;
  if (!S.ok()) {
    failed();
    return std::nullopt;
  }
  // The window is checked before begin because a sweep needs to open its own transaction. Reading
  // and deleting then share one, so two callers cannot both be given the value.
  if (!liveRecord(S, Handle) || !S.begin())
    return std::nullopt;
  int64_t Value;
  {
    Statement Get(S.db(), "SELECT value FROM props WHERE handle = ?1 AND name = ?2");
    if (Get.bind(1, Handle).bind(2, Name).step() != SQLITE_ROW)
      return std::nullopt;
    Value = Get.integer(0);
  }
  Statement(S.db(), "DELETE FROM props WHERE handle = ?1 AND name = ?2")
      .bind(1, Handle)
      .bind(2, Name)
      .step();
  S.commit();
  return Value;
}

std::vector<WindowRecord> list(const WindowFilter &Filter) {
  std::vector<WindowRecord> Out;
  Session S;
  if (!S.ok()) {
    failed();
    return Out;
  }
  // "WHERE 1" is always true, so each filter can be added with AND.
  std::string Sql = "SELECT " RECORD_COLUMNS " FROM windows WHERE 1";
  if (Filter.Kind)
    Sql += " AND kind = ?1";
  if (Filter.Parent)
    Sql += " AND parent = ?2";
  if (Filter.Class)
    Sql += " AND class = ?3";
  if (Filter.Title)
    Sql += " AND title = ?4 COLLATE NOCASE";
  // Rows of kind 0 with bit 8 in exstyle come before all others; within each group the highest seq
  // comes first, which gives front to back order.
  Sql += " ORDER BY (kind = 0 AND (exstyle & 8) != 0) DESC, seq DESC";
  std::vector<WindowRecord> Rows;
  {
    Statement Query(S.db(), Sql.c_str());
    // Parameter numbers are fixed per filter, so an absent one leaves a gap: a filter by title
    // alone still binds 4. These tests must match the ones that built the text.
    if (Filter.Kind)
      Query.bind(1, static_cast<int64_t>(*Filter.Kind));
    if (Filter.Parent)
      Query.bind(2, *Filter.Parent);
    if (Filter.Class)
      Query.bind(3, std::string(Filter.Class));
    if (Filter.Title)
      Query.bind(4, std::string(Filter.Title));
    // All rows are read before any owner is checked, so the query is finished when a sweep deletes
    // from the same table.
    while (Query.step() == SQLITE_ROW)
      Rows.push_back(readRecord(Query));
  }
  // Each owner is asked once; a dead one's rows go.
  std::map<OwnerKey, bool> Alive;
  for (WindowRecord &R : Rows) {
    auto It = Alive.find(R.Owner);
    if (It == Alive.end()) {
      // The answer is cached per owner, so a dead process with fifty windows is swept once and its
      // other rows are just skipped.
      It = Alive.emplace(R.Owner, ownerAlive(R.Owner)).first;
      if (!It->second)
        sweepOwner(S, R.Owner);
    }
    if (It->second)
      Out.push_back(std::move(R));
  }
  return Out;
}

// Gives the atom of a name, adding it when new; 0 means failure. Names differing only in ASCII
// case share an atom. The first look needs no transaction, so known names do not queue for the
// write lock.
UINT atomFor(const std::string &Name) {
  Session S;
  if (!S.ok()) {
    failed();
    return 0;
  }
  {
    Statement Get(S.db(), "SELECT atom FROM atoms WHERE name = ?1");
    if (Get.bind(1, Name).step() == SQLITE_ROW)
      return static_cast<UINT>(Get.integer(0));
  }
  if (!S.begin()) {
    failed();
    return 0;
  }
  // Another process may have added it between the look and the lock.
  {
    Statement Get(S.db(), "SELECT atom FROM atoms WHERE name = ?1");
    // Returning here lets the Session roll back, which loses nothing, as nothing has been written
    // yet.
    if (Get.bind(1, Name).step() == SQLITE_ROW)
      return static_cast<UINT>(Get.integer(0));
  }
  int64_t Next = FirstAtom;
  {
    Statement Max(S.db(), "SELECT MAX(atom) FROM atoms");
    // MAX of an empty table is NULL, read as 0.
    if (Max.step() == SQLITE_ROW && Max.integer(0) >= FirstAtom)
      Next = Max.integer(0) + 1;
  }
  // Nothing here deletes atoms, so the range only fills up: with 0xFFFF given, Next is 0x10000 and
  // new names fail while known ones are still found.
  if (Next > LastAtom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Statement Insert(S.db(), "INSERT INTO atoms(atom, name) VALUES(?1, ?2)");
  if (Insert.bind(1, Next).bind(2, Name).step() != SQLITE_DONE || !S.commit()) {
    failed();
    return 0;
  }
  return static_cast<UINT>(Next);
}

std::optional<std::string> atomName(UINT Atom) {
  Session S;
  if (!S.ok()) {
    failed();
    return std::nullopt;
  }
  Statement Get(S.db(), "SELECT name FROM atoms WHERE atom = ?1");
  // An unknown atom gives nullopt without an error. The text returned has the spelling under which
  // the name was first added.
  if (Get.bind(1, Atom).step() != SQLITE_ROW)
    return std::nullopt;
  return Get.text(0);
}

// Every wait, sleep, process start and kernel signal of this process
// commits the waiting thread's batch first.
static const bool YieldHooked = [] {
  // A batch holds the file's write lock; kept open while its thread sleeps, it would make writers
  // in every other process wait, and hide its changes from a thread about to be woken.
  tavisk::kernel::setBeforeYieldHook([] { flushBatch(); });
  return true;
}();

// Scopes may nest; no transaction is opened until the first write.
Batch::Batch() {
  (void)YieldHooked;
  ++BatchDepth;
}

Batch::~Batch() {
  // Only the outermost scope commits, so a function with its own Batch adds to its caller's batch
  // without ending it. A failed commit can only show in the last error here; callers who need the
  // result call flush first.
  if (--BatchDepth == 0)
    flushBatch();
}

bool Batch::flush() { return flushBatch(); }

// Commits what the thread has gathered, then sets the depth to 0, so that sessions inside this
// scope write transactions of their own even within a Batch.
Unbatched::Unbatched() : Saved(BatchDepth), Committed(flushBatch()) { BatchDepth = 0; }

Unbatched::~Unbatched() {
  flushBatch();
  // Brings back the outer depth, so an enclosing Batch goes on and opens a new transaction at its
  // next write.
  BatchDepth = Saved;
}

// Commits this thread's batch if one is open. False means that changes of this thread since its
// last flush were rolled back, with the last error set.
bool flushBatch() {
  if (!MayHoldBatch)
    return true;
  MayHoldBatch = false;
  Connection &C = connection();
  std::lock_guard<std::mutex> Guard(C.Lock);
  const std::thread::id Me = std::this_thread::get_id();
  bool Ok = true;
  // A batch opened by another thread is left alone: that thread may still be adding to it.
  if (C.BatchOpen && C.BatchOwner == Me)
    Ok = commitBatch(C);
  // Another thread's Session may have tried to commit this batch and failed; erasing the note
  // means the loss is reported once.
  if (C.BatchLost.erase(Me))
    Ok = false;
  if (!Ok)
    failed();
  return Ok;
}

// The two numbers are read one after the other without the lock, so they may not belong to quite
// the same moment while other threads work.
Counters counters() { return {Transactions.load(), Statements.load()}; }

} // namespace tavisk::user::directory
