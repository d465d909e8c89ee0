// File mappings. The mapping object lives in the machine root's shared table
// (so its name is found by every process); its bytes live in a backing file
// that every process maps with MAP_SHARED.
#include "platform/kernel/mapping.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/waitable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavisk::kernel {

// The host descriptor behind a file handle, from the files code.
[[gnu::weak]] int hostFdOfFile(HANDLE File, bool *Writable);

namespace {

// One process's end of a mapping slot in the shared table: size, protection and path live in the
// slot, while this object holds the descriptor that MapViewOfFile maps from.
class MappingObject final : public SharedObject {
public:
  MappingObject(int Slot, uint64_t Serial, int Fd, TableRef Home)
      : SharedObject(Slot, Serial, std::move(Home)), Fd(Fd) {}
  ~MappingObject() override {
    if (Fd >= 0)
      ::close(Fd);
  }
  const char *typeName() const override { return "FileMapping"; }
  // The twin names the same slot but gets a duplicate descriptor, because each object closes its
  // own on destruction.
  std::shared_ptr<SharedObject> twin() const override {
    return std::make_shared<MappingObject>(slotIndex(), slotSerial(),
                                           ::fcntl(Fd, F_DUPFD_CLOEXEC, 3), homeTable());
  }
  int fd() const { return Fd; }

private:
  // Owned by this object from construction on; a negative value is skipped by the destructor.
  int Fd;
};

// What UnmapViewOfFile needs to undo a view after the mapping's handle, and with it the
// MappingObject, may be gone.
struct View {
  size_t Length;
  int Slot;
  // Compared with the slot's serial on unmapping, so that a slot since reused for another object
  // does not lose a reference.
  uint64_t Serial;
  TableRef Home; // the table the slot is in, kept mapped while the view is
};

// The views of this process only. The map is ordered so that FlushViewOfFile can find the view
// around an address inside it.
struct ViewTable {
  std::mutex Lock;
  std::map<uintptr_t, View> Views; // by base address
};

} // namespace

// Allocated once and not destroyed, so views can still be unmapped while static objects are being
// torn down at exit.
static ViewTable &views() {
  static ViewTable *Table = new ViewTable;
  return *Table;
}

// Only the low byte holds the page protection: SEC_COMMIT | PAGE_READWRITE is 0x08000004, which
// masks to 0x04 and counts as writable. PAGE_WRITECOPY does not count, since its writes never
// reach the backing file.
static bool writableProtect(DWORD Protect) { return (Protect & 0xFF) == PAGE_READWRITE; }

static bool validProtect(DWORD Protect) {
  DWORD Page = Protect & 0xFF;
  return Page == PAGE_READONLY || Page == PAGE_READWRITE || Page == PAGE_WRITECOPY;
}

// Opens with close-on-exec and keeps the result out of 0 to 2. If standard input was closed, open
// may return 0, and the mapping's file would then be taken for standard input.
static int openAbove2(const char *Path, int Flags, mode_t Mode = 0) {
  int Fd = ::open(Path, Flags | O_CLOEXEC, Mode);
  if (Fd >= 0 && Fd < 3) {
    // If the duplication fails, the low descriptor is still closed and the caller gets -1.
    int Moved = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
    ::close(Fd);
    Fd = Moved;
  }
  return Fd;
}

// Errors without a case of their own end as ERROR_NOT_ENOUGH_MEMORY, so running out of descriptors
// (EMFILE) is reported that way too.
static DWORD errorOf(int Errno) {
  switch (Errno) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case ENOSPC:
    return ERROR_DISK_FULL;
  default:
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Makes the paging-file backing of a new slot: <run>/kmap-<serial>, zeroed.
static int makePagingBacking(SharedSlot &Slot, uint64_t Size, const std::string &RunDir) {
  // The path is written into the shared slot, which is where other processes read it to open the
  // same file.
  std::snprintf(Slot.Mapping.Path, sizeof(Slot.Mapping.Path), "%s/kmap-%llu", RunDir.c_str(),
                static_cast<unsigned long long>(Slot.Serial));
  ::unlink(Slot.Mapping.Path); // left by a table that was wiped
  // O_EXCL makes the open fail rather than adopt an existing file, so the backing starts out
  // empty.
  int Fd = openAbove2(Slot.Mapping.Path, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (Fd < 0) {
    SetLastError(errorOf(errno));
    return -1;
  }
  // Growing an empty file gives bytes that read as zero, which provides the zero-filled contents
  // without writing them.
  if (::ftruncate(Fd, static_cast<off_t>(Size)) != 0) {
    // errno is turned into the last error before close and unlink, either of which may overwrite
    // it.
    SetLastError(errorOf(errno));
    ::close(Fd);
    ::unlink(Slot.Mapping.Path);
    return -1;
  }
  return Fd;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

// Finds or creates the slot under the table lock, then wraps it and a descriptor of its backing
// file in a handle. There is no file to take a size from, so 0 is refused.
static HANDLE createPagingMapping(DWORD Protect, uint64_t Size, std::string_view Name) {
  if (Size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string RunDir = machineRunDir();
  int Fd = -1;
  SlotResult Result;
  TableRef Home;
  {
    TableLock Lock;
    Home = Lock.home();
    // The callback fills the slot and makes its backing file while the table lock is held, so
    // another process cannot find the name before the path is usable.
    Result = openOrCreateSlot(Lock, ObjectKind::Mapping, Name, true, [&](SharedSlot &Slot) {
      Slot.Mapping.Size = Size;
      Slot.Mapping.Protect = Protect;
      Slot.Mapping.FileBacked = 0;
      Fd = makePagingBacking(Slot, Size, RunDir);
      return Fd >= 0;
    });
    // For an existing name the callback has not set Fd, so the backing is opened by the slot's
    // path. The slot keeps its own size and protection; the ones asked for here are ignored.
    if (Result.Slot >= 0 && Result.Existed) {
      SharedSlot &Slot = Lock.table().Slots[Result.Slot];
      Fd = openAbove2(Slot.Mapping.Path, O_RDWR);
      if (Fd < 0) {
        SetLastError(errorOf(errno));
        // Gives back the reference taken by openOrCreateSlot, as no handle will come to hold it.
        dropReference(Lock, Result.Slot);
        return nullptr;
      }
    }
  }
  if (Result.Slot < 0)
    return nullptr;
  HANDLE Handle = insertHandle(std::make_shared<MappingObject>(Result.Slot, Result.Serial, Fd, std::move(Home)));
  // Set on success as well: a valid handle is returned either way, and only the last error tells a
  // new mapping from an existing one.
  SetLastError(Result.Existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Handle;
}

static HANDLE createFileMapping(HANDLE File, DWORD Protect, uint64_t Size, std::string_view Name) {
  bool Writable = false;
  // The function is a weak symbol and is null when the files code is not linked in; every file
  // handle is then reported as invalid.
  int FileFd = hostFdOfFile ? hostFdOfFile(File, &Writable) : -1;
  if (FileFd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (writableProtect(Protect) && !Writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat St {};
  if (::fstat(FileFd, &St) != 0) {
    SetLastError(errorOf(errno));
    return nullptr;
  }
  uint64_t FileSize = static_cast<uint64_t>(St.st_size);
  if (Size == 0) {
    if (FileSize == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    Size = FileSize;
  }
  // With a file of 4096 bytes and a size of 65536, PAGE_READWRITE grows the file to 65536, while
  // PAGE_READONLY and PAGE_WRITECOPY fail here.
  if (Size > FileSize) {
    if (!writableProtect(Protect)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (::ftruncate(FileFd, static_cast<off_t>(Size)) != 0) {
      SetLastError(errorOf(errno));
      return nullptr;
    }
  }
  // A descriptor of our own: the file's handle may be closed before the
  // mapping's, as the platform allows.
  int Fd = ::fcntl(FileFd, F_DUPFD_CLOEXEC, 3);
  if (Fd < 0) {
    SetLastError(errorOf(errno));
    return nullptr;
  }
  char Link[64];
  std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  char HostPath[PATH_MAX];
  ssize_t Len = ::readlink(Link, HostPath, sizeof(HostPath) - 1);
  HostPath[Len > 0 ? Len : 0] = 0;
  size_t PathLength = std::strlen(HostPath);
  // A length equal to SharedPathMax is refused too, because the callback below copies the
  // terminating zero as well.
  if (PathLength >= SharedPathMax) {
    // Other processes could not find the file by name.
    ::close(Fd);
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }

  SlotResult Result;
  TableRef Home;
  {
    TableLock Lock;
    Home = Lock.home();
    Result = openOrCreateSlot(Lock, ObjectKind::Mapping, Name, true, [&](SharedSlot &Slot) {
      Slot.Mapping.Size = Size;
      Slot.Mapping.Protect = Protect;
      Slot.Mapping.FileBacked = 1;
      std::memcpy(Slot.Mapping.Path, HostPath, PathLength + 1);
      return true;
    });
    if (Result.Slot >= 0 && Result.Existed) {
      // The name is taken: the existing mapping is returned, whatever file
      // this call named, so its views must show that mapping's file.
      ::close(Fd);
      SharedSlot &Slot = Lock.table().Slots[Result.Slot];
      // The access mode follows the existing slot's protection, not the one passed to this call.
      Fd = openAbove2(Slot.Mapping.Path, writableProtect(Slot.Mapping.Protect) ? O_RDWR : O_RDONLY);
      if (Fd < 0) {
        SetLastError(errorOf(errno));
        dropReference(Lock, Result.Slot);
        return nullptr;
      }
    }
  }
  // No MappingObject owns the descriptor yet, so it has to be closed by hand.
  if (Result.Slot < 0) {
    ::close(Fd);
    return nullptr;
  }
  HANDLE Handle = insertHandle(std::make_shared<MappingObject>(Result.Slot, Result.Serial, Fd, std::move(Home)));
  SetLastError(Result.Existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return Handle;
}

extern "C" {

HANDLE CreateFileMapping(HANDLE File, LPSECURITY_ATTRIBUTES, DWORD Protect, DWORD MaximumSizeHigh,
                         DWORD MaximumSizeLow, LPCSTR RawName) {
  if (!validProtect(Protect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string Name;
  if (!tableObjectName(RawName, Name))
    return nullptr;
  // The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes.
  uint64_t Size = (static_cast<uint64_t>(MaximumSizeHigh) << 32) | MaximumSizeLow;
  if (File == INVALID_HANDLE_VALUE)
    return createPagingMapping(Protect, Size, Name);
  return createFileMapping(File, Protect, Size, Name);
}

// Opens by name only and creates nothing. The handle gets a descriptor of its own, opened from the
// path in the slot.
HANDLE OpenFileMapping(DWORD Access, BOOL, LPCSTR RawName) {
  std::string Name;
  if (!RawName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!tableObjectName(RawName, Name))
    return nullptr;
  // An unnamed mapping cannot be looked up, so an empty name is reported as not found.
  if (Name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  bool WantWrite = (Access & FILE_MAP_WRITE) != 0;
  int Fd = -1;
  SlotResult Result;
  TableRef Home;
  {
    TableLock Lock;
    Home = Lock.home();
    Result = openOrCreateSlot(Lock, ObjectKind::Mapping, Name, false,
                              [](SharedSlot &) { return true; });
    if (Result.Slot < 0)
      return nullptr;
    SharedSlot &Slot = Lock.table().Slots[Result.Slot];
    if (WantWrite && !writableProtect(Slot.Mapping.Protect)) {
      // The reference is dropped first, so that the last error set is the denial.
      dropReference(Lock, Result.Slot);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    Fd = openAbove2(Slot.Mapping.Path, writableProtect(Slot.Mapping.Protect) ? O_RDWR : O_RDONLY);
    if (Fd < 0) {
      SetLastError(errorOf(errno));
      dropReference(Lock, Result.Slot);
      return nullptr;
    }
  }
  return insertHandle(std::make_shared<MappingObject>(Result.Slot, Result.Serial, Fd, std::move(Home)));
}

LPVOID MapViewOfFile(HANDLE Handle, DWORD Access, DWORD OffsetHigh, DWORD OffsetLow,
                     SIZE_T Bytes) {
  auto Mapping = std::dynamic_pointer_cast<MappingObject>(lookupHandle(Handle));
  if (!Mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t Offset = (static_cast<uint64_t>(OffsetHigh) << 32) | OffsetLow;
  // An offset of 65536 passes; 4096 fails although it is page-aligned for mmap on many hosts.
  if (Offset % TAVISK_ALLOCATION_GRANULARITY != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  uint64_t Size;
  DWORD Protect;
  {
    // Size and protection are copied out so that the table lock is not held during mmap.
    TableLock Lock(Mapping->homeTable());
    SharedSlot &Slot = Mapping->slot(Lock);
    Size = Slot.Mapping.Size;
    Protect = Slot.Mapping.Protect;
  }
  // Offset is compared first so that the subtraction cannot wrap. With a size of 100000 and an
  // offset of 65536, up to 34464 bytes may be asked for.
  if (Offset >= Size || Bytes > Size - Offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (Bytes == 0)
    Bytes = static_cast<SIZE_T>(Size - Offset);

  int Prot = PROT_READ;
  int Flags = MAP_SHARED;
  // FILE_MAP_ALL_ACCESS holds the copy bit too: copy-on-write is only asked
  // by the copy bit without the write bit.
  if ((Access & FILE_MAP_COPY) && !(Access & FILE_MAP_WRITE)) {
    // Private pages may be written even when the descriptor is read-only, so this branch needs no
    // check of the mapping's protection.
    Prot |= PROT_WRITE;
    Flags = MAP_PRIVATE;
  } else if (Access & FILE_MAP_WRITE) {
    if (!writableProtect(Protect)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    Prot |= PROT_WRITE;
  } else if (!(Access & FILE_MAP_READ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void *Base = ::mmap(nullptr, Bytes, Prot, Flags, Mapping->fd(), static_cast<off_t>(Offset));
  if (Base == MAP_FAILED) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The view holds the mapping: its name and paging file stay until it goes.
    // This process holds the mapping's handle, so it is listed already.
    TableLock Lock(Mapping->homeTable());
    addReference(Lock, Mapping->slotIndex());
  }
  ViewTable &T = views();
  std::lock_guard<std::mutex> Guard(T.Lock);
  // Bytes is the resolved length here, never the 0 of the call, because munmap and the range check
  // in FlushViewOfFile rely on it.
  T.Views[reinterpret_cast<uintptr_t>(Base)] = View{Bytes, Mapping->slotIndex(), Mapping->slotSerial(),
                                                        Mapping->homeTable()};
  return Base;
}

BOOL UnmapViewOfFile(LPCVOID BaseAddress) {
  View Found;
  {
    ViewTable &T = views();
    std::lock_guard<std::mutex> Guard(T.Lock);
    // Only the exact base address matches; an address inside a view is refused.
    auto It = T.Views.find(reinterpret_cast<uintptr_t>(BaseAddress));
    if (It == T.Views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    Found = It->second;
    // The entry goes before munmap: once unmapped, the address may be handed to a new view in
    // another thread, whose entry must not be the one erased.
    T.Views.erase(It);
  }
  ::munmap(const_cast<void *>(BaseAddress), Found.Length);
  {
    // The view's own table reference is passed on, which keeps the table mapped even if no handle
    // to the mapping is left.
    TableLock Lock(std::move(Found.Home));
    SharedSlot &Slot = Lock.table().Slots[Found.Slot];
    if (Slot.Kind == ObjectKind::Mapping && Slot.Serial == Found.Serial)
      dropReference(Lock, Found.Slot);
  }
  return TRUE;
}

// Accepts any address inside a view, and writes its pages out before returning.
BOOL FlushViewOfFile(LPCVOID BaseAddress, SIZE_T Bytes) {
  uintptr_t Address = reinterpret_cast<uintptr_t>(BaseAddress);
  uintptr_t ViewBase;
  size_t ViewLength;
  {
    ViewTable &T = views();
    std::lock_guard<std::mutex> Guard(T.Lock);
    // Yields the first view starting beyond the address, so the one before it is the only
    // candidate. With views at 0x10000 and 0x30000, address 0x12000 yields the second, and the
    // step back gives the first.
    auto It = T.Views.upper_bound(Address);
    if (It == T.Views.begin()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    --It;
    if (Address >= It->first + It->second.Length) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    ViewBase = It->first;
    ViewLength = It->second.Length;
  }
  // Zero bytes means up to the view's end; a longer range is cut off there.
  uintptr_t End = Bytes == 0 ? ViewBase + ViewLength : std::min(Address + Bytes, ViewBase + ViewLength);
  uintptr_t Page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // msync needs a page-aligned start: with 4096-byte pages, 0x12345 becomes 0x12000. The length is
  // taken from Start, so the end stays where it was.
  uintptr_t Start = Address & ~(Page - 1);
  if (::msync(reinterpret_cast<void *>(Start), End - Start, MS_SYNC) != 0) {
    SetLastError(errorOf(errno));
    return FALSE;
  }
  return TRUE;
}
}
