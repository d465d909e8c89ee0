// The window directory of a machine root: every window of every process of
// the root, with what other processes may ask of it (owner, class, title,
// parent, style, id, properties), and the registered message names.
//
// It is one SQLite file, run/windows/directory.sqlite, shared by the root's
// processes. SQLite rather than a hand-made shared-memory table because the
// rows hold texts and property lists of any length, lookups by class and title
// are case-insensitive, and a process killed in the middle of a change leaves
// the file consistent (its transaction rolls back) with no lock to recover.
// The registry already relies on the same engine. The file is scratch state:
// write-ahead logging without syncing, since after a crash of the machine
// every window is gone anyway.
//
// A process answers questions about its own windows from its own records
// (state.h) and writes every change of them through to here before the
// changing call returns, or, inside a batch scope (Batch below), before
// anyone else can look; the rows serve the other processes.
//
// This module is the only owner of the file; everything else goes through it.
// Rows of a process that has died are swept whenever a lookup meets them, so
// a dead process's windows are no longer windows.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/internal/owner.h"
#include "platform/user/windef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::user {

enum class WindowKind : int { TopLevel = 0, Child = 1, MessageOnly = 2 };

// The desktop window: the screen, whose children are the top-level windows of
// every process of the root. It has no row; its handle lies below the first
// one the directory hands out, so no window ever gets it.
constexpr uint32_t DesktopHandle = 0x00010008;

struct WindowRecord {
  uint32_t Handle = 0;
  OwnerKey Owner;
  int32_t Tid = 0;
  std::string Class;
  std::string Title;
  uint32_t Parent = 0; // child: its parent; top-level: its owner window
  WindowKind Kind = WindowKind::TopLevel;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t Id = 0;
  // Stacking: a larger number is nearer the top among siblings (top-level
  // windows with WS_EX_TOPMOST stack above every other top-level window).
  int64_t Seq = 0;
  // The window's rectangle in its parent's client coordinates (a top-level
  // window's: the screen's), and its client rectangle relative to the
  // window's top-left corner.
  RECT Rect{};
  RECT Client{};
};

struct WindowFilter {
  std::optional<WindowKind> Kind;
  std::optional<uint32_t> Parent;
  const char *Class = nullptr; // compared without regard to case
  const char *Title = nullptr; // compared without regard to case
};

// Every function returns false / empty with the last error set on failure of
// the file itself (ERROR_GEN_FAILURE); a missing or dead window gives
// ERROR_INVALID_WINDOW_HANDLE.
namespace directory {

// Stores a new window and returns its handle (0 on failure), with its
// stacking number in Seq. Handles are allocated in the directory, so they
// are unique within the machine root.
uint32_t addWindow(const WindowRecord &Record, int64_t *Seq = nullptr);
void removeWindow(uint32_t Handle);

std::optional<WindowRecord> lookup(uint32_t Handle);

bool setTitle(uint32_t Handle, const std::string &Title);
bool setStyle(uint32_t Handle, uint32_t Style);
bool setExStyle(uint32_t Handle, uint32_t ExStyle);
bool setId(uint32_t Handle, int32_t Id);
bool setParent(uint32_t Handle, uint32_t Parent);
bool setGeometry(uint32_t Handle, const RECT &Rect, const RECT &Client);

// Where a window goes among its siblings.
enum class Stack { Top, Bottom, After };
// Restacks a window: to the top or the bottom of the whole order, or just
// below window After. Returns the window's new stacking number. Placing
// below After shifts every window under After down by one, which keeps
// their order; a process that keeps its windows' numbers reads its
// siblings' again afterwards.
std::optional<int64_t> restack(uint32_t Handle, Stack Where, uint32_t After = 0);

bool setProp(uint32_t Handle, const std::string &Name, int64_t Value);
std::optional<int64_t> getProp(uint32_t Handle, const std::string &Name);
std::optional<int64_t> removeProp(uint32_t Handle, const std::string &Name);

// The machine root's foreground window (0 when none or gone).
bool setForeground(uint32_t Handle);
uint32_t foreground();

// Live windows matching the filter, top of the stacking order first
// (topmost top-level windows, then by stacking number; a new window goes on
// top).
std::vector<WindowRecord> list(const WindowFilter &Filter);

// The number registered for a name (case-insensitive), 0xC000 to 0xFFFF; 0
// when the table is full (ERROR_NOT_ENOUGH_MEMORY) or the file failed.
UINT atomFor(const std::string &Name);
std::optional<std::string> atomName(UINT Atom);

// A batch scope: while one is open on a thread, that thread's changes go
// into one transaction, which holds the file's write lock, instead of one
// transaction each. Creating a dialog's controls from its template writes a
// few rows per control; one transaction for them all makes that cheap.
//
// Nothing a batch holds back may be seen missing by anyone who could look:
// the batch is committed (flushed)
// - before the thread sends or posts to another thread or process, waits on
//   anything (kernel waits, Sleep, its own message queue), starts a process
//   or signals a kernel object (flushBatch(), hooked into those
//   calls);
// - when another thread of this process uses the directory (it commits the
//   batch before its own look or change);
// - at the end of the outermost scope, and by flush().
// So the write lock is never held while the thread waits or calls out to
// another process, and other processes' writers wait only for CPU work of
// this thread. A process killed inside a batch leaves the file as it was
// before the batch (SQLite rolls the transaction back); its rows, committed
// or not, are swept as a dead process's rows are.
//
// Scopes nest (a control's WM_CREATE making a dialog of its own): only the
// outermost one's end commits. A COMMIT that fails rolls the batch back; the
// thread learns it from its next flush(), which returns false, so a creation
// that flushes before handing its windows out can fail cleanly instead.
class TAVISK_PLATFORM_API Batch {
public:
  Batch();
  ~Batch();
  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;
  // Commits what this thread's batch holds; false (ERROR_GEN_FAILURE) when
  // it, or a commit made for it by another thread, failed.
  bool flush();
};

// Suspends this thread's batch scopes, after committing what they hold, for
// code that may do anything (a dialog procedure's WM_INITDIALOG): its
// changes are written through again as they are made. The scopes resume
// when it ends.
class TAVISK_PLATFORM_API Unbatched {
public:
  Unbatched();
  ~Unbatched();
  Unbatched(const Unbatched &) = delete;
  Unbatched &operator=(const Unbatched &) = delete;
  // False (ERROR_GEN_FAILURE) when the commit of what the batch held failed.
  bool ok() const { return Committed; }

private:
  int Saved;
  bool Committed;
};

// Commits this thread's open batch, if any (cheap when none); false when
// its changes were lost.
TAVISK_PLATFORM_API bool flushBatch();

// What the directory has asked of the file so far in this process:
// transactions committed (a change outside a batch is one) and statements
// run. For measuring.
struct Counters {
  uint64_t Transactions = 0;
  uint64_t Statements = 0;
};
TAVISK_PLATFORM_API Counters counters();

} // namespace directory
} // namespace tavisk::user
