#include "platform/kernel/internal/shared_table.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/session.h"

#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavisk::kernel {

static constexpr uint32_t TableMagic = 0x4A424F4B; // "KOBJ"
// Bump whenever a layout above changes: a process of another build then
// refuses the table instead of misreading it.
static constexpr uint32_t TableVersion = 3;

// Every process of the root maps the same bytes, so the layout may hold only
// plain data (no pointers), and the futex word must be a naturally aligned
// 32-bit word the kernel can wait on.
static_assert(std::is_trivially_copyable_v<SharedSlot>, "slots are plain data");
static_assert(offsetof(SharedSlot, Wake) % std::atomic_ref<uint32_t>::required_alignment == 0,
              "a slot's wake word is an aligned futex word");
static_assert(offsetof(SharedTable, Slots) % 8 == 0, "slots are 8-byte aligned");

// ---- Process and thread identity ----------------------------------------

// Field 22 of a /proc stat file: start time in clock ticks after boot. The
// command name (field 2) may hold spaces and parentheses, so parse after the
// last ')'.
static uint64_t readStartTime(const char *StatPath) {
  int Fd = ::open(StatPath, O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return 0;
  char Buf[1024];
  ssize_t Len = ::read(Fd, Buf, sizeof(Buf) - 1);
  ::close(Fd);
  if (Len <= 0)
    return 0;
  Buf[Len] = 0;
  const char *P = std::strrchr(Buf, ')');
  if (!P)
    return 0;
  ++P;
  // After ')' comes field 3 (state); the start time is field 22.
  for (int Field = 3; Field < 22 && *P; ++Field) {
    while (*P == ' ')
      ++P;
    while (*P && *P != ' ')
      ++P;
  }
  return std::strtoull(P, nullptr, 10);
}

uint64_t processStartTime(int32_t Pid) {
  char Path[64];
  std::snprintf(Path, sizeof(Path), "/proc/%d/stat", Pid);
  return readStartTime(Path);
}

static uint64_t threadStart(int32_t Pid, int32_t Tid) {
  char Path[96];
  std::snprintf(Path, sizeof(Path), "/proc/%d/task/%d/stat", Pid, Tid);
  return readStartTime(Path);
}

ProcessKey currentProcessKey() {
  // Read again after a fork: the child is another process.
  static thread_local ProcessKey Cached;
  int32_t Pid = static_cast<int32_t>(::getpid());
  if (Cached.Pid != Pid) {
    Cached.Pid = Pid;
    Cached.Start = processStartTime(Pid);
  }
  return Cached;
}

int32_t currentThreadId() {
  static thread_local int32_t Tid = 0;
  if (!Tid)
    Tid = static_cast<int32_t>(::gettid());
  return Tid;
}

uint64_t currentThreadStart() {
  static thread_local uint64_t Start = 0;
  if (!Start)
    Start = threadStart(static_cast<int32_t>(::getpid()), currentThreadId());
  return Start;
}

bool processAlive(const ProcessKey &Key) {
  if (Key.Pid <= 0)
    return false;
  // Our own pid with another start time is a dead process whose pid we reuse.
  if (Key.Pid == ::getpid())
    return Key.Start == currentProcessKey().Start;
  // A zombie still has its stat file; it counts as gone.
  char Path[64];
  std::snprintf(Path, sizeof(Path), "/proc/%d/stat", Key.Pid);
  int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return false;
  char Buf[512];
  ssize_t Len = ::read(Fd, Buf, sizeof(Buf) - 1);
  ::close(Fd);
  if (Len <= 0)
    return false;
  Buf[Len] = 0;
  const char *P = std::strrchr(Buf, ')');
  if (!P || P[1] != ' ' || P[2] == 'Z' || P[2] == 'X')
    return false;
  return processStartTime(Key.Pid) == Key.Start;
}

bool threadAlive(const ProcessKey &Process, int32_t Tid, uint64_t ThreadStart) {
  if (!processAlive(Process))
    return false;
  if (Tid == 0)
    return true;
  return threadStart(Process.Pid, Tid) == ThreadStart;
}

// ---- Mapping the table ----------------------------------------------------

static void initialiseTable(SharedTable &Table) {
  pthread_mutexattr_t Attr;
  pthread_mutexattr_init(&Attr);
  pthread_mutexattr_setpshared(&Attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&Attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&Table.Header.Lock, &Attr);
  pthread_mutexattr_destroy(&Attr);
  Table.Header.NextSerial = 1;
  Table.Header.Version = TableVersion;
  __atomic_store_n(&Table.Header.Magic, TableMagic, __ATOMIC_RELEASE);
}

static SharedTable *mapTable() {
  // The layout's version is in the name: a root left by an older build (its
  // processes gone or not) never makes this one refuse to start.
  std::string Path = machineRunDir() + "/kobjects-" + std::to_string(TableVersion) + ".shm";
  int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) {
    std::fprintf(stderr, "tavisk: cannot open the object table %s: %s\n", Path.c_str(),
                 std::strerror(errno));
    std::abort();
  }
  // The creator sizes and initialises the table under an exclusive lock of the
  // file; everyone else takes the same lock, so nobody sees it half made.
  while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat St {};
  ::fstat(Fd, &St);
  bool Fresh = St.st_size < static_cast<off_t>(sizeof(SharedTable));
  if (Fresh && ::ftruncate(Fd, sizeof(SharedTable)) != 0) {
    std::fprintf(stderr, "tavisk: cannot size the object table: %s\n", std::strerror(errno));
    std::abort();
  }
  void *Base = ::mmap(nullptr, sizeof(SharedTable), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Base == MAP_FAILED) {
    std::fprintf(stderr, "tavisk: cannot map the object table: %s\n", std::strerror(errno));
    std::abort();
  }
  auto *Table = static_cast<SharedTable *>(Base);
  if (__atomic_load_n(&Table->Header.Magic, __ATOMIC_ACQUIRE) != TableMagic)
    initialiseTable(*Table);
  if (Table->Header.Version != TableVersion) {
    std::fprintf(stderr, "tavisk: the object table %s is of another version (%u, want %u)\n",
                 Path.c_str(), Table->Header.Version, TableVersion);
    std::abort();
  }
  ::flock(Fd, LOCK_UN);
  ::close(Fd);
  return Table;
}

static void sweepAll(SharedTable &Table);

TableMapping::~TableMapping() { ::munmap(Table, sizeof(SharedTable)); }

namespace {
struct MappedTable {
  std::mutex Lock;
  std::string For; // the run folder it belongs to
  TableRef Present;
};
} // namespace

TableRef currentTable() {
  // Mapped once per machine root: a test that switches roots inside one
  // process (resetMachineRootForTests) gets the new root's table, and the
  // earlier one stays mapped while a handle made in it is open.
  // Never destroyed: handles may still be closed by static destructors.
  static MappedTable *Mapped = new MappedTable;
  std::string Run = machineRunDir();
  std::lock_guard<std::mutex> Guard(Mapped->Lock);
  if (Mapped->Present && Mapped->For == Run)
    return Mapped->Present;
  Mapped->Present = std::make_shared<TableMapping>(mapTable());
  Mapped->For = Run;
  // Objects left by processes that died since anyone last looked.
  sweepAll(*Mapped->Present->Table);
  return Mapped->Present;
}

SharedTable &sharedTable() { return *currentTable()->Table; }

std::atomic_ref<uint32_t> slotWakeWord(SharedSlot &Slot) {
  return std::atomic_ref<uint32_t>(Slot.Wake);
}

uint32_t usedSlotCount() {
  TableLock Lock;
  SharedTable &Table = Lock.table();
  uint32_t Used = 0;
  for (uint32_t I = 0; I < Table.Header.HighWater; ++I)
    if (Table.Slots[I].Kind != ObjectKind::Free)
      ++Used;
  return Used;
}

// ---- Locking -----------------------------------------------------------------

static void lockTable(SharedTable &Table) {
  int Rc = pthread_mutex_lock(&Table.Header.Lock);
  if (Rc == EOWNERDEAD) {
    // The previous owner died inside a short update of one slot. Each update
    // leaves the slot readable at every step, so carry on with it as it is.
    pthread_mutex_consistent(&Table.Header.Lock);
    return;
  }
  if (Rc != 0) {
    std::fprintf(stderr, "tavisk: cannot lock the object table: %s\n", std::strerror(Rc));
    std::abort();
  }
}

TableLock::TableLock() : TableLock(currentTable()) {}

TableLock::TableLock(TableRef Home) : Home(std::move(Home)) { lockTable(table()); }

TableLock::~TableLock() { pthread_mutex_unlock(&table().Header.Lock); }

static void sweepAll(SharedTable &Table) {
  lockTable(Table);
  for (uint32_t I = 0; I < Table.Header.HighWater; ++I) {
    SharedSlot &Slot = Table.Slots[I];
    if (Slot.Kind == ObjectKind::Free)
      continue;
    uint32_t Kept = 0;
    for (uint32_t H = 0; H < Slot.HolderCount; ++H)
      if (processAlive(Slot.Holders[H].Process))
        Slot.Holders[Kept++] = Slot.Holders[H];
    if (Kept == Slot.HolderCount)
      continue;
    Slot.HolderCount = Kept;
    if (Kept == 0) {
      if (Slot.Kind == ObjectKind::Mapping && !Slot.Mapping.FileBacked)
        ::unlink(Slot.Mapping.Path);
      Slot.Kind = ObjectKind::Free;
      Slot.Name[0] = 0;
    }
  }
  pthread_mutex_unlock(&Table.Header.Lock);
}

// ---- Slots -------------------------------------------------------------------

void freeSlot(TableLock &Lock, int Index) {
  SharedSlot &Slot = Lock.table().Slots[Index];
  if (Slot.Kind == ObjectKind::Mapping && !Slot.Mapping.FileBacked)
    ::unlink(Slot.Mapping.Path);
  Slot.Kind = ObjectKind::Free;
  Slot.Name[0] = 0;
  Slot.HolderCount = 0;
}

bool sweepSlot(TableLock &Lock, int Index) {
  SharedSlot &Slot = Lock.table().Slots[Index];
  if (Slot.Kind == ObjectKind::Free)
    return true;
  uint32_t Kept = 0;
  for (uint32_t H = 0; H < Slot.HolderCount; ++H)
    if (processAlive(Slot.Holders[H].Process))
      Slot.Holders[Kept++] = Slot.Holders[H];
  Slot.HolderCount = Kept;
  if (Kept != 0)
    return false;
  freeSlot(Lock, Index);
  return true;
}

int findNamedSlot(TableLock &Lock, std::string_view Name) {
  SharedTable &Table = Lock.table();
  for (uint32_t I = 0; I < Table.Header.HighWater; ++I) {
    SharedSlot &Slot = Table.Slots[I];
    if (Slot.Kind == ObjectKind::Free || Slot.Name[0] == 0)
      continue;
    if (Name != std::string_view(Slot.Name))
      continue;
    if (sweepSlot(Lock, static_cast<int>(I)))
      return -1;
    return static_cast<int>(I);
  }
  return -1;
}

// A free slot below the high-water mark, else the next never-used one.
static int findFreeSlot(SharedTable &Table) {
  for (uint32_t I = 0; I < Table.Header.HighWater; ++I)
    if (Table.Slots[I].Kind == ObjectKind::Free)
      return static_cast<int>(I);
  if (Table.Header.HighWater == SharedTableSlots)
    return -1;
  return static_cast<int>(Table.Header.HighWater++);
}

int allocateSlot(TableLock &Lock, ObjectKind Kind, std::string_view Name) {
  SharedTable &Table = Lock.table();
  if (Name.size() >= SharedNameMax)
    return -1;
  int Index = findFreeSlot(Table);
  if (Index < 0) {
    // Full: reclaim what dead processes left, then look once more.
    for (uint32_t I = 0; I < Table.Header.HighWater; ++I)
      sweepSlot(Lock, static_cast<int>(I));
    Index = findFreeSlot(Table);
    if (Index < 0)
      return -1;
  }
  SharedSlot &Slot = Table.Slots[Index];
  // The wake word survives reuse, so it only ever moves forward.
  uint32_t Wake = Slot.Wake;
  std::memset(static_cast<void *>(&Slot), 0, sizeof(Slot));
  Slot.Wake = Wake;
  if (!Name.empty())
    std::memcpy(Slot.Name, Name.data(), Name.size());
  Slot.Name[Name.size()] = 0;
  Slot.Serial = Table.Header.NextSerial++;
  Slot.Holders[0].Process = currentProcessKey();
  Slot.Holders[0].Count = 1;
  Slot.HolderCount = 1;
  Slot.Kind = Kind;
  return Index;
}

bool addReference(TableLock &Lock, int Index) {
  SharedSlot &Slot = Lock.table().Slots[Index];
  ProcessKey Me = currentProcessKey();
  for (uint32_t H = 0; H < Slot.HolderCount; ++H) {
    SharedHolder &Holder = Slot.Holders[H];
    if (Holder.Process.Pid == Me.Pid && Holder.Process.Start == Me.Start) {
      ++Holder.Count;
      return true;
    }
  }
  if (Slot.HolderCount == SharedHoldersPerSlot) {
    sweepSlot(Lock, Index);
    if (Slot.HolderCount == SharedHoldersPerSlot) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
  }
  SharedHolder &Holder = Slot.Holders[Slot.HolderCount++];
  Holder.Process = Me;
  Holder.Count = 1;
  return true;
}

void dropReference(TableLock &Lock, int Index) {
  SharedSlot &Slot = Lock.table().Slots[Index];
  ProcessKey Me = currentProcessKey();
  for (uint32_t H = 0; H < Slot.HolderCount; ++H) {
    SharedHolder &Holder = Slot.Holders[H];
    if (Holder.Process.Pid != Me.Pid || Holder.Process.Start != Me.Start)
      continue;
    if (--Holder.Count == 0) {
      Slot.Holders[H] = Slot.Holders[Slot.HolderCount - 1];
      --Slot.HolderCount;
    }
    break;
  }
  sweepSlot(Lock, Index);
}

bool tableObjectName(LPCSTR Name, std::string &Out) {
  Out.clear();
  if (!Name)
    return true;
  std::string_view View(Name);
  bool MachineWide = false;
  for (std::string_view Prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    if (View.size() >= Prefix.size() && strncasecmp(View.data(), Prefix.data(), Prefix.size()) == 0) {
      View.remove_prefix(Prefix.size());
      MachineWide = Prefix[0] == 'G';
      break;
    }
  }
  if (View.find('\\') != std::string_view::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (View.size() >= SharedNameMax) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (View.empty())
    return true;
  // Session 0's namespace is the machine-wide one. Another session's names
  // carry a prefix no caller's name can (callers' names hold no backslash).
  const DWORD Session = MachineWide ? 0 : currentSession();
  if (Session != 0)
    Out = "Session\\" + std::to_string(Session) + "\\";
  Out.append(View);
  if (Out.size() >= SharedNameMax) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

} // namespace tavisk::kernel
