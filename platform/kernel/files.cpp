// CreateFile and the calls on file handles.
//
// Divisions, in order: times and attributes; opening; reading and writing;
// the file pointer and size; times of an open file; the exported calls.
#include "platform/kernel/files.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/filetime.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/host_io.h"
#include "platform/kernel/internal/paths.h"

#include <cerrno>
#include <climits>

namespace tavisk::kernel {

// ---- Times and attributes --------------------------------------------------

FILETIME fileTimeFromTimespec(const struct timespec &T) {
  // The sum is widened to 64 bits before it is scaled to 100 ns ticks, so the epoch shift must
  // already have made the seconds non-negative. Nanoseconds below one tick are dropped: 1,234,567
  // ns gives 12,345 ticks.
  uint64_t Ticks = static_cast<uint64_t>(T.tv_sec + FileTimeUnixEpochSeconds) * 10000000ULL +
                   static_cast<uint64_t>(T.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
}

struct timespec timespecFromFileTime(const FILETIME &F) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  uint64_t Ticks = (static_cast<uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime;
  struct timespec T;
  // The epoch is subtracted after the division and the cast, so a date before 1970 becomes
  // negative seconds while tv_nsec stays within 0 to 999,999,900, as a timespec requires.
  T.tv_sec = static_cast<time_t>(Ticks / 10000000ULL) - FileTimeUnixEpochSeconds;
  T.tv_nsec = static_cast<long>(Ticks % 10000000ULL) * 100;
  return T;
}

// birthTime reports nanoseconds, with a negative value meaning that no birth time is to be had;
// the last write time then stands in. A birth of 1,500,000,000 splits into 1 s and 500,000,000 ns.
// GetFileTime has no name at hand and passes a null Path with the descriptor.
struct timespec creationTime(const char *Path, const struct stat &St, int Fd) {
  long long Birth = hostCalls().birthTime(Path, Fd);
  if (Birth < 0)
    return St.st_mtim;
  struct timespec T;
  T.tv_sec = static_cast<time_t>(Birth / 1000000000LL);
  T.tv_nsec = static_cast<long>(Birth % 1000000000LL);
  return T;
}

// The owner's bit alone decides: mode 0464 counts as read-only although the group may write.
bool isReadOnlyFile(const struct stat &St) { return !(St.st_mode & S_IWUSR); }

// A folder returns early, so it does not show the read-only attribute even on a read-only drive.
DWORD attributesFromStat(const struct stat &St, const Drive &OnDrive) {
  if (S_ISDIR(St.st_mode))
    return FILE_ATTRIBUTE_DIRECTORY;
  DWORD Attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (isReadOnlyFile(St) || OnDrive.readOnly())
    Attributes |= FILE_ATTRIBUTE_READONLY;
  return Attributes;
}

// Runs when the last shared_ptr goes, which may be after the handle is closed if a call is still
// using the object. The name is removed while the descriptor is still open. Folder objects leave
// HostPath empty, so delete-on-close does nothing for them.
FileObject::~FileObject() {
  if (DeleteOnClose && !HostPath.empty())
    hostCalls().unlink(HostPath.c_str());
  robustClose(Fd);
}

// The descriptor still belongs to the FileObject: the caller must not close it and may use it only
// while the object lives. Folders are refused as invalid handles. On failure Writable is left
// untouched.
int hostFdOfFile(HANDLE Handle, bool *Writable) {
  std::shared_ptr<FileObject> F = lookupHandleAs<FileObject>(Handle);
  if (!F || F->Directory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (Writable)
    *Writable = F->CanWrite;
  return F->Fd;
}

// ---- Opening ---------------------------------------------------------------

static ShareAccess shareAccessOf(DWORD Access) {
  // Reduces the access mask to the three rights that sharing is judged by. Execute counts as
  // reading and append as writing. A mask of FILE_READ_ATTRIBUTES alone turns on none of them, so
  // such an open asks for no data access.
  ShareAccess A;
  A.Read = Access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE);
  A.Write = Access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  A.Delete = Access & (GENERIC_ALL | DELETE);
  return A;
}

static std::shared_ptr<FileObject> openDirectoryObject(const ResolvedPath &R, DWORD Access, DWORD Disposition,
                                                       DWORD Flags) {
  // A folder can be opened here but not created or emptied, so CREATE_NEW, CREATE_ALWAYS and
  // TRUNCATE_EXISTING end in access denied, as does a caller that did not pass the backup flag.
  if (!(Flags & FILE_FLAG_BACKUP_SEMANTICS) || (Disposition != OPEN_EXISTING && Disposition != OPEN_ALWAYS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto F = std::make_shared<FileObject>();
  // The host opens folders for reading only, whatever Access asks. The requested mask is kept in
  // the object because SetFileTime checks it later.
  F->Fd = robustOpen(R.Host.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (F->Fd < 0) {
    setLastErrorFromErrno();
    return nullptr;
  }
  F->Directory = true;
  F->Access = Access;
  F->OnDrive = R.OnDrive;
  SetLastError(Disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return F;
}

// Checks run from the cheapest to those with effects: arguments, path, refusals by disposition,
// host open, sharing, and truncation last. Success sets the last error too, since callers learn
// from it whether the file was already there.
std::shared_ptr<FileObject> openFileObject(const char *SuitePath, DWORD Access, DWORD ShareMode,
                                           DWORD Disposition, DWORD Flags, Sharing How) {
  // The dispositions are the consecutive values 1 to 5, so a range test covers them.
  if (!SuitePath || Disposition < CREATE_NEW || Disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ShareAccess Wanted = shareAccessOf(Access);
  bool Truncates = Disposition == CREATE_ALWAYS || Disposition == TRUNCATE_EXISTING;
  if (Disposition == TRUNCATE_EXISTING && !Wanted.Write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<ResolvedPath> R = resolveSuitePath(SuitePath);
  if (!R)
    return nullptr;
  // Creating a name: hold the machine's name lock and match again under it,
  // so two processes creating "a.txt" and "A.TXT" at once make one file.
  std::optional<MachineLock> NameLock;
  // The lock is taken only when this call may add a name, so opening an existing file does not
  // wait for it. NameLock is declared outside the block to stay held until the function returns,
  // covering the creation below. The second match may now find the file, which is then handled as
  // an existing one.
  if (!R->Exists && R->ParentExists && Disposition != OPEN_EXISTING && Disposition != TRUNCATE_EXISTING) {
    NameLock.emplace("names");
    R = resolveSuitePath(SuitePath);
    if (!R)
      return nullptr;
  }
  // Folders leave before the parent and disposition checks, so CREATE_NEW on an existing folder
  // gives ERROR_ACCESS_DENIED, not ERROR_FILE_EXISTS.
  if (R->isRoot() || R->isDirectory())
    return openDirectoryObject(*R, Access, Disposition, Flags);
  if (!R->ParentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // Folders are already dealt with, so a trailing separator here follows a file name or a missing
  // one: "C:\a.txt\" is an invalid name if a.txt exists and a missing path if it does not.
  if (R->Suite.TrailingSeparator) {
    SetLastError(R->Exists ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  bool ReadOnlyDrive = R->OnDrive.readOnly();

  // Existing file: the disposition's own refusals, then read-only. The
  // read-only check is ours, not the host's, so it holds for root as well.
  if (R->Exists) {
    if (Disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return nullptr;
    }
    // Asking for delete access counts as a change, and so does a truncating disposition whatever
    // access was requested.
    if ((Wanted.Write || Truncates || Wanted.Delete) && (isReadOnlyFile(R->Stat) || ReadOnlyDrive)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  } else {
    // This comes before the drive check, so opening a missing file on a read-only drive says it
    // was not found rather than write-protected.
    if (Disposition == OPEN_EXISTING || Disposition == TRUNCATE_EXISTING) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (ReadOnlyDrive) {
      SetLastError(ERROR_WRITE_PROTECT);
      return nullptr;
    }
  }

  // With neither right wanted the file is still opened for reading, because fstat and futimens
  // need a descriptor; CanRead below keeps ReadFile out. O_APPEND is left out on purpose of
  // AppendOnly: writeFileObject finds the end itself.
  int HostFlags = Wanted.Read && Wanted.Write ? O_RDWR : Wanted.Write ? O_WRONLY : O_RDONLY;
  if (Flags & FILE_FLAG_WRITE_THROUGH)
    HostFlags |= O_DSYNC;
  bool Created = false;
  auto F = std::make_shared<FileObject>();
  if (!R->Exists) {
    // Create exclusively, so a file that appeared meanwhile is treated as
    // existing rather than silently truncated or reported as new.
    F->Fd = robustOpen(R->Host.c_str(), HostFlags | O_CREAT | O_EXCL, creationMode(R->Host, false, How));
    // Created means that this very call made the file. It later decides whether a refused open
    // removes the file, whether truncation is needed and which last error is reported.
    Created = F->Fd >= 0;
    if (Created)
      finishCreation(R->Host, false, How);
    // errno is still the one from robustOpen here, since finishCreation runs only after a
    // successful open.
    if (!Created && errno != EEXIST) {
      setLastErrorFromErrno(MissingIs::Path);
      return nullptr;
    }
    if (!Created && Disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return nullptr;
    }
  }
  // Reached for files that were found, and for CREATE_ALWAYS or OPEN_ALWAYS when another process
  // made the file first. O_TRUNC is not passed, as sharing has not been agreed yet.
  if (!Created) {
    F->Fd = robustOpen(R->Host.c_str(), HostFlags, 0);
    if (F->Fd < 0) {
      setLastErrorFromErrno();
      return nullptr;
    }
  }
  struct stat St;
  // The descriptor is examined afresh because R->Stat was taken before the open and says nothing
  // of a file just created.
  if (hostCalls().fstat(F->Fd, &St) != 0) {
    setLastErrorFromErrno();
    return nullptr;
  }
  if (!F->Share.acquire(St, Wanted, ShareMode)) {
    // The error is saved so that the cleanup cannot replace it. A file this call made is removed
    // again, so a refused open leaves no empty file behind.
    DWORD Code = GetLastError();
    if (Created)
      hostCalls().unlink(R->Host.c_str());
    SetLastError(Code);
    return nullptr;
  }
  // Truncate only now: a handle that refuses to share writing must not see
  // its file emptied by an opener that was then turned away.
  if (Truncates && !Created && St.st_size != 0 && robustFtruncate(F->Fd, 0) != 0) {
    setLastErrorFromErrno();
    return nullptr;
  }
  // The mode changes after the open because host permissions are checked at open time: this handle
  // can go on writing to a file that later opens see as read-only. Mode 0644 becomes 0444. The
  // attribute is ignored for a file that already existed.
  if (Created && (Flags & FILE_ATTRIBUTE_READONLY))
    hostCalls().chmod(R->Host.c_str(), St.st_mode & 07555 & ~(S_IWUSR | S_IWGRP | S_IWOTH));

  F->Access = Access;
  F->CanRead = Wanted.Read;
  F->CanWrite = Wanted.Write;
  // True when append is the sole write right. FILE_APPEND_DATA with FILE_READ_DATA qualifies;
  // adding GENERIC_WRITE does not, and the handle then writes at its position.
  F->AppendOnly = (Access & FILE_APPEND_DATA) && !(Access & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
  // Set after the last step that can fail, so destroying the object of a failed open does not
  // unlink the file.
  F->DeleteOnClose = Flags & FILE_FLAG_DELETE_ON_CLOSE;
  F->OnDrive = R->OnDrive;
  F->HostPath = R->Host;
  bool Existed = !Created;
  SetLastError(Existed && (Disposition == CREATE_ALWAYS || Disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return F;
}

// ---- Reading and writing ---------------------------------------------------

static std::shared_ptr<FileObject> fileOf(HANDLE Handle) {
  // The returned shared_ptr keeps the object and its descriptor alive for the whole call, even if
  // another thread closes the handle meanwhile.
  std::shared_ptr<FileObject> F = lookupHandleAs<FileObject>(Handle);
  if (!F)
    SetLastError(ERROR_INVALID_HANDLE);
  return F;
}

// Reads at Offset if given, else at the object's own position; the host's file pointer is not
// used. Finding the end is a success with Done at 0, which ReadFile turns into an error where
// needed.
bool readFileObject(FileObject &F, void *Buffer, DWORD Length, DWORD &Done, const uint64_t *Offset) {
  Done = 0;
  if (F.Directory) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  if (!F.CanRead) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::lock_guard<std::mutex> Guard(F.Lock);
  uint64_t At = Offset ? *Offset : F.Position;
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (At > static_cast<uint64_t>(LLONG_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ssize_t N = robustPread(F.Fd, Buffer, Length, static_cast<off_t>(At));
  if (N < 0) {
    setLastErrorFromErrno();
    return false;
  }
  Done = static_cast<DWORD>(N);
  // A read at an explicit offset moves the position too: 30 bytes read at offset 100 leave it at
  // 130.
  F.Position = At + Done;
  return true;
}

// Refuses a write that would grow the files of a capped drive past its
// capacity. Only growth counts: overwriting bytes in place takes no room.
static bool roomForGrowth(FileObject &F, uint64_t NewEnd) {
  // A capacity of zero means the drive has no limit. Both callers hold F.Lock.
  if (!F.OnDrive.Capacity)
    return true;
  struct stat St;
  if (hostCalls().fstat(F.Fd, &St) != 0)
    return true; // the write itself will report the problem
  uint64_t Size = static_cast<uint64_t>(St.st_size);
  if (NewEnd <= Size)
    return true;
  uint64_t Used = bytesUsedOnDrive(F.OnDrive);
  // The files may already take more than the capacity, and the unsigned subtraction would then
  // wrap to a huge amount of room.
  uint64_t Room = Used >= F.OnDrive.Capacity ? 0 : F.OnDrive.Capacity - Used;
  // With capacity 1000, 900 used and a file of 200 bytes, a new end of 280 needs 80 of the 100
  // left and passes; 310 needs 110 and is refused.
  return NewEnd - Size <= Room;
}

// Reports either the full Length or a failure with Done at 0 and the position unmoved. The lock
// keeps writes through the same object from interleaving or picking the same position.
bool writeFileObject(FileObject &F, const void *Buffer, DWORD Length, DWORD &Done, const uint64_t *Offset) {
  Done = 0;
  if (F.Directory) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  if (!F.CanWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::lock_guard<std::mutex> Guard(F.Lock);
  struct stat St;
  if (hostCalls().fstat(F.Fd, &St) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  uint64_t OldSize = static_cast<uint64_t>(St.st_size);
  // An append-only handle ignores both the explicit offset and the position.
  uint64_t At = F.AppendOnly ? OldSize : Offset ? *Offset : F.Position;
  // Length is taken from the limit rather than added to At, so the test itself cannot wrap. It
  // also keeps At + Length within off_t.
  if (At > static_cast<uint64_t>(LLONG_MAX) - Length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (Length == 0)
    return true; // a write of nothing changes nothing, not even the size
  if (!roomForGrowth(F, At + Length)) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  const char *Bytes = static_cast<const char *>(Buffer);
  size_t Written = 0;
  while (Written < Length) {
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    ssize_t N = hostCalls().pwrite(F.Fd, Bytes + Written, Length - Written, static_cast<off_t>(At + Written));
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0) {
      // A result of zero sets no errno and retrying could loop for ever, so it is treated as a
      // full disk. errno is copied before the truncation can change it.
      int Saved = N < 0 ? errno : ENOSPC;
      // A failed write that grew the file takes the growth back, so a full
      // disk leaves the file as it was rather than with a torn tail.
      if (At + Written > OldSize)
        robustFtruncate(F.Fd, static_cast<off_t>(std::max(OldSize, At)));
      SetLastError(errorFromErrno(Saved));
      return false;
    }
    Written += static_cast<size_t>(N);
  }
  Done = static_cast<DWORD>(Written);
  F.Position = At + Written;
  return true;
}

// ---- The file pointer and size ---------------------------------------------

static bool movePointer(HANDLE Handle, int64_t Distance, DWORD Method, uint64_t &NewPosition, bool Fits32) {
  // Moves the position kept in the object, without a host seek. A target past the end is allowed
  // and does not grow the file by itself; a later write or SetEndOfFile does. On failure the
  // position stays as it was.
  std::shared_ptr<FileObject> F = fileOf(Handle);
  if (!F)
    return false;
  std::lock_guard<std::mutex> Guard(F->Lock);
  int64_t Base;
  switch (Method) {
  case FILE_BEGIN:
    Base = 0;
    break;
  case FILE_CURRENT:
    Base = static_cast<int64_t>(F->Position);
    break;
  case FILE_END: {
    struct stat St;
    // The size is asked for at each call, since other handles may have changed it.
    if (hostCalls().fstat(F->Fd, &St) != 0) {
      setLastErrorFromErrno();
      return false;
    }
    Base = St.st_size;
    break;
  }
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Base is not negative, so only a positive distance can overflow. A negative one merely yields a
  // negative target, caught next: base 10 with distance -20 gives -10.
  if ((Distance > 0 && Base > INT64_MAX - Distance)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  int64_t Target = Base + Distance;
  if (Target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  // For a caller that takes only 32 bits the highest position is 0xFFFFFFFE, because 0xFFFFFFFF is
  // what SetFilePointer returns on failure.
  if (Fits32 && Target >= 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  F->Position = static_cast<uint64_t>(Target);
  NewPosition = F->Position;
  return true;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

// ---- The exported calls ----------------------------------------------------

HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                  LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                  DWORD dwFlagsAndAttributes, HANDLE) {
  // The template handle is unnamed and ignored.
  std::shared_ptr<FileObject> F = openFileObject(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                                 dwFlagsAndAttributes, sharingOf(lpSecurityAttributes));
  if (!F)
    return INVALID_HANDLE_VALUE;
  // openFileObject may have left ERROR_ALREADY_EXISTS on success; it is saved and restored so that
  // inserting the handle cannot lose it.
  DWORD Code = GetLastError();
  HANDLE H = insertHandle(std::move(F));
  SetLastError(Code);
  return H;
}

// Returns false without an OVERLAPPED, which makes the callers use the file's position. OffsetHigh
// 1 with Offset 0x10 gives 0x100000010.
static bool offsetOf(const OVERLAPPED *Ov, uint64_t &Offset) {
  if (!Ov)
    return false;
  Offset = (static_cast<uint64_t>(Ov->OffsetHigh) << 32) | Ov->Offset;
  return true;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  // Cleared before any check, so a failed call reports zero bytes.
  if (lpNumberOfBytesRead)
    *lpNumberOfBytesRead = 0;
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  // A null buffer is accepted when no bytes are asked for.
  if (!lpBuffer && nNumberOfBytesToRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t Offset = 0;
  bool HasOffset = offsetOf(lpOverlapped, Offset);
  DWORD Done = 0;
  if (!readFileObject(*F, lpBuffer, nNumberOfBytesToRead, Done, HasOffset ? &Offset : nullptr))
    return FALSE;
  if (lpNumberOfBytesRead)
    *lpNumberOfBytesRead = Done;
  // Without an OVERLAPPED, reading at the end returns TRUE with zero bytes, so callers must look
  // at the count.
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = Done;
    // A read at a given offset that finds the end reports it as an error.
    if (Done == 0 && nNumberOfBytesToRead) {
      SetLastError(ERROR_HANDLE_EOF);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten)
    *lpNumberOfBytesWritten = 0;
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  if (!lpBuffer && nNumberOfBytesToWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t Offset = 0;
  bool HasOffset = offsetOf(lpOverlapped, Offset);
  // The marker is replaced by the real size because writeFileObject refuses offsets above
  // LLONG_MAX.
  if (HasOffset && Offset == 0xFFFFFFFFFFFFFFFFULL) { // "at the end of the file"
    struct stat St;
    Offset = hostCalls().fstat(F->Fd, &St) == 0 ? static_cast<uint64_t>(St.st_size) : 0;
  }
  DWORD Done = 0;
  bool Ok = writeFileObject(*F, lpBuffer, nNumberOfBytesToWrite, Done, HasOffset ? &Offset : nullptr);
  if (lpNumberOfBytesWritten)
    *lpNumberOfBytesWritten = Done;
  // Unlike ReadFile, this fills in the structure after a failed write too, with a count of zero.
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = Done;
  }
  return Ok ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  // With a high half, the low half passes through uint32_t so that its sign bit does not flood the
  // upper 32 bits: low 0x80000000 with high 0 moves 2,147,483,648 forward. Without one, the same
  // low value is sign-extended and moves that far back.
  int64_t Distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh))
                                                 << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : static_cast<int64_t>(lDistanceToMove);
  uint64_t NewPosition = 0;
  if (!movePointer(hFile, Distance, dwMoveMethod, NewPosition, lpDistanceToMoveHigh == nullptr))
    return INVALID_SET_FILE_POINTER;
  // The high half is both input and output, and is overwritten only on success.
  if (lpDistanceToMoveHigh)
    *lpDistanceToMoveHigh = static_cast<LONG>(NewPosition >> 32);
  // A caller told apart a real position 0xFFFFFFFF from a failure by the
  // last error.
  if (static_cast<DWORD>(NewPosition) == INVALID_SET_FILE_POINTER)
    SetLastError(NO_ERROR);
  return static_cast<DWORD>(NewPosition);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
  uint64_t NewPosition = 0;
  if (!movePointer(hFile, liDistanceToMove.QuadPart, dwMoveMethod, NewPosition, false))
    return FALSE;
  if (lpNewFilePointer)
    lpNewFilePointer->QuadPart = static_cast<LONGLONG>(NewPosition);
  return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  if (!F->CanWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Held until the truncation is done, so the position that was checked is the one used. The file
  // shrinks or grows to it, and the position itself does not move.
  std::lock_guard<std::mutex> Guard(F->Lock);
  if (F->Position > static_cast<uint64_t>(LLONG_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!roomForGrowth(*F, F->Position)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (robustFtruncate(F->Fd, static_cast<off_t>(F->Position)) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

static bool sizeOf(HANDLE hFile, uint64_t &Size) {
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return false;
  struct stat St;
  if (hostCalls().fstat(F->Fd, &St) != 0) {
    setLastErrorFromErrno();
    return false;
  }
  // The host's size for a folder describes its own bookkeeping, so folders report 0.
  Size = F->Directory ? 0 : static_cast<uint64_t>(St.st_size);
  return true;
}

// Without lpFileSizeHigh the upper half is lost: a file of 5 GiB returns 0x40000000. A size whose
// low half is 0xFFFFFFFF looks like a failure, so the last error is cleared to tell them apart.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  uint64_t Size = 0;
  if (!sizeOf(hFile, Size))
    return INVALID_FILE_SIZE;
  if (lpFileSizeHigh)
    *lpFileSizeHigh = static_cast<DWORD>(Size >> 32);
  if (static_cast<DWORD>(Size) == INVALID_FILE_SIZE)
    SetLastError(NO_ERROR);
  return static_cast<DWORD>(Size);
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  uint64_t Size = 0;
  // Tested before the handle, so a null pointer gives ERROR_INVALID_PARAMETER even with a bad
  // handle.
  if (!lpFileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!sizeOf(hFile, Size))
    return FALSE;
  lpFileSize->QuadPart = static_cast<LONGLONG>(Size);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  // Flushing needs write access, although the host would sync a read-only descriptor as well.
  if (!F->CanWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (robustFsync(F->Fd) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

// ---- Times of an open file -------------------------------------------------

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
  // Folder handles are accepted here, and each output pointer may be null.
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  struct stat St;
  if (hostCalls().fstat(F->Fd, &St) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  if (lpCreationTime)
    *lpCreationTime = fileTimeFromTimespec(creationTime(nullptr, St, F->Fd));
  if (lpLastAccessTime)
    *lpLastAccessTime = fileTimeFromTimespec(St.st_atim);
  if (lpLastWriteTime)
    *lpLastWriteTime = fileTimeFromTimespec(St.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME *lpCreationTime, const FILETIME *lpLastAccessTime,
                 const FILETIME *lpLastWriteTime) {
  std::shared_ptr<FileObject> F = fileOf(hFile);
  if (!F)
    return FALSE;
  // FILE_WRITE_ATTRIBUTES is enough without data access. The descriptor may then be read-only,
  // which futimens allows.
  if (!F->CanWrite && !(F->Access & FILE_WRITE_ATTRIBUTES)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The host keeps no settable creation time: it is accepted and left alone.
  // A time of all ones asks that the time not change, as does a null one.
  auto Pick = [](const FILETIME *T) {
    // Starts from "leave unchanged" and is replaced only by a real time. An all-zero FILETIME
    // counts as no change too, so the very start of the FILETIME scale cannot be set.
    struct timespec Out = {0, UTIME_OMIT};
    if (T && !(T->dwLowDateTime == 0xFFFFFFFFu && T->dwHighDateTime == 0xFFFFFFFFu) &&
        !(T->dwLowDateTime == 0 && T->dwHighDateTime == 0))
      Out = timespecFromFileTime(*T);
    return Out;
  };
  // futimens expects the access time first and the write time second.
  struct timespec Times[2] = {Pick(lpLastAccessTime), Pick(lpLastWriteTime)};
  if (hostCalls().futimens(F->Fd, Times) != 0) {
    setLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
