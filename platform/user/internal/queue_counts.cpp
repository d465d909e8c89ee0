/*
 * Keeps a table of counters in a shared file for this process and maps the tables of others, so
 * that posters in several processes can change one count without a message between them. openOwn
 * must succeed before ownCounter can hand out entries; peers find an entry by thread id and then
 * use the same countIn and countOut. The mutexes guard only table lookup and entry assignment
 * within one process. Between processes everything rests on atomics: a thread id is published
 * after its count is reset.
 */
#include "platform/user/internal/queue_counts.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavisk::user::counts {

namespace {
struct Entry {
  int32_t Tid; // 0: free
  uint32_t Count;
};

// Entry 0 is no queue's: its count is the number of windows gone.
constexpr uint32_t GoneEntry = 0;
constexpr int32_t GoneMark = -1;

// Threads with a queue at once in one process: far more than any program of
// the suite runs.
constexpr uint32_t EntryCount = 4096;
constexpr size_t TableBytes = sizeof(Entry) * EntryCount;

// Entries stays null until openOwn succeeds, and every user checks it under Lock.
struct OwnTable {
  std::mutex Lock;
  Entry *Entries = nullptr;
};

// Allocated once and never freed, so threads that end during process exit can still use the lock
// and the table.
OwnTable &ownTable() {
  static OwnTable *T = new OwnTable;
  return *T;
}

// Other processes' tables, mapped once each.
struct PeerTables {
  std::mutex Lock;
  std::map<OwnerKey, Entry *> Mapped;
};

PeerTables &peerTables() {
  static PeerTables *T = new PeerTables;
  return *T;
}
} // namespace

// Pid 120 with Start 5000 gives "/counts-120-5000" under the run directory. The start value keeps
// a reused pid from naming an earlier process's table.
static std::string tablePathOf(const OwnerKey &Key) {
  char Name[64];
  std::snprintf(Name, sizeof(Name), "/counts-%d-%llu", Key.Pid,
                static_cast<unsigned long long>(Key.Start));
  return windowsRunDir() + Name;
}

static std::atomic_ref<int32_t> tidOf(Entry &E);

static Entry *mapTable(const std::string &Path, bool Create) {
  int Fd = ::open(Path.c_str(), Create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDWR | O_CLOEXEC, 0600);
  if (Fd < 0)
    return nullptr;
  struct stat St {};
  // Sizing a truncated file fills it with zeros, which makes every entry free with count 0. A peer
  // instead refuses a file still shorter than the table, because touching mapped pages past the
  // end of a file raises SIGBUS.
  if (Create ? ::ftruncate(Fd, TableBytes) != 0
             : ::fstat(Fd, &St) != 0 || St.st_size < static_cast<off_t>(TableBytes)) {
    ::close(Fd);
    return nullptr;
  }
  // Shared and writable for peers too, since posters change the owner's counts directly. The
  // mapping outlives the descriptor closed next.
  void *Base = ::mmap(nullptr, TableBytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  ::close(Fd);
  if (Base == MAP_FAILED)
    return nullptr;
  auto *Entries = static_cast<Entry *>(Base);
  if (Create)
    tidOf(Entries[GoneEntry]).store(GoneMark, std::memory_order_release);
  return Entries;
}

static std::atomic_ref<int32_t> tidOf(Entry &E) { return std::atomic_ref<int32_t>(E.Tid); }
static std::atomic_ref<uint32_t> countOf(uint32_t *C) { return std::atomic_ref<uint32_t>(*C); }

bool openOwn() {
  OwnTable &T = ownTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (!T.Entries)
    T.Entries = mapTable(tablePathOf(selfOwner()), true);
  return T.Entries != nullptr;
}

// Only the name goes; processes that already mapped the table keep a valid mapping.
void removeTableOf(const OwnerKey &Owner) { ::unlink(tablePathOf(Owner).c_str()); }

Counter ownCounter(int32_t Tid, bool Make) {
  OwnTable &T = ownTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (!T.Entries)
    return nullptr;
  Entry *Free = nullptr;
  // The scan runs to the end even after a free entry turns up, because Tid may sit behind a gap
  // left by dropOwn. Stopping early would give one thread two entries.
  for (uint32_t I = GoneEntry + 1; I < EntryCount; ++I) {
    int32_t Have = tidOf(T.Entries[I]).load(std::memory_order_relaxed);
    if (Have == Tid)
      return &T.Entries[I].Count;
    if (Have == 0 && !Free)
      Free = &T.Entries[I];
  }
  if (!Free || !Make)
    return nullptr;
  // The count is reset before the id is released, so a peer that sees Tid with an acquire load
  // can't see the former thread's count.
  countOf(&Free->Count).store(0, std::memory_order_relaxed);
  tidOf(*Free).store(Tid, std::memory_order_release);
  return &Free->Count;
}

void dropOwn(int32_t Tid) {
  OwnTable &T = ownTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (!T.Entries)
    return;
  for (uint32_t I = GoneEntry + 1; I < EntryCount; ++I)
    if (tidOf(T.Entries[I]).load(std::memory_order_relaxed) == Tid) {
      tidOf(T.Entries[I]).store(0, std::memory_order_release);
      return;
    }
}

// Returns the cached mapping or makes one. A failure isn't cached, so a later call tries again
// once the owner has its table.
static Entry *peerTable(const OwnerKey &Owner) {
  Entry *Entries;
  {
    PeerTables &P = peerTables();
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = P.Mapped.find(Owner);
    if (It == P.Mapped.end()) {
      Entries = mapTable(tablePathOf(Owner), false);
      if (!Entries)
        return nullptr;
      // Tables of processes that ended are let go once many were mapped.
      if (P.Mapped.size() > 64)
        std::erase_if(P.Mapped, [](const auto &E) {
          if (ownerAlive(E.first))
            return false;
          ::munmap(E.second, TableBytes);
          return true;
        });
      P.Mapped[Owner] = Entries;
    } else {
      Entries = It->second;
    }
  }
  return Entries;
}

Counter peerCounter(const OwnerKey &Owner, int32_t Tid) {
  Entry *Entries = Tid > 0 ? peerTable(Owner) : nullptr;
  if (!Entries)
    return nullptr;
  for (uint32_t I = GoneEntry + 1; I < EntryCount; ++I)
    if (tidOf(Entries[I]).load(std::memory_order_acquire) == Tid)
      return &Entries[I].Count;
  return nullptr;
}

// Steps back from the count to its entry: Count lies 4 bytes in, after the 32-bit Tid. C must
// therefore point into a mapped table.
static Entry &entryOf(Counter C) {
  return *reinterpret_cast<Entry *>(reinterpret_cast<char *>(C) - offsetof(Entry, Count));
}

bool stillCounts(Counter C, int32_t Tid) {
  return C && tidOf(entryOf(C)).load(std::memory_order_acquire) == Tid;
}

void noteWindowGone() {
  OwnTable &T = ownTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (T.Entries)
    countOf(&T.Entries[GoneEntry].Count).fetch_add(1, std::memory_order_acq_rel);
}

Counter windowsGoneOf(const OwnerKey &Owner) {
  Entry *Entries = peerTable(Owner);
  // The mark is stored last when the table is made, so seeing it means the table was set up.
  if (!Entries || tidOf(Entries[GoneEntry]).load(std::memory_order_acquire) != GoneMark)
    return nullptr;
  return &Entries[GoneEntry].Count;
}

uint32_t countValue(Counter C) { return countOf(C).load(std::memory_order_acquire); }

// With Limit 3, a count of 2 becomes 3 and returns true; the next call sees 3 and returns false. A
// failed exchange reloads Seen, so the limit is tested again against other posters' changes.
bool countIn(Counter C, uint32_t Limit) {
  if (!C)
    return true;
  auto Count = countOf(C);
  uint32_t Seen = Count.load(std::memory_order_relaxed);
  do {
    if (Seen >= Limit)
      return false;
  } while (!Count.compare_exchange_weak(Seen, Seen + 1, std::memory_order_acq_rel));
  return true;
}

void countOut(Counter C) {
  if (!C)
    return;
  auto Count = countOf(C);
  // A count of 0 ends the loop at once; subtracting would wrap it to 4294967295.
  uint32_t Seen = Count.load(std::memory_order_relaxed);
  // Never below zero, whatever a dead poster left unbalanced.
  while (Seen && !Count.compare_exchange_weak(Seen, Seen - 1, std::memory_order_acq_rel)) {
  }
}

} // namespace tavisk::user::counts
