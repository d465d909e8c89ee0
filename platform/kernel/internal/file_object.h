// The kernel object behind a file HANDLE, and the file operations other
// parts of the family build on (CopyFile, file-backed mappings).
#pragma once

#include "platform/kernel/files.h"
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/object.h"
#include "platform/kernel/internal/root_modes.h"
#include "platform/kernel/internal/share.h"

#include <memory>
#include <mutex>
#include <string>

namespace tavisk::kernel {

class FileObject final : public KernelObject {
public:
  ~FileObject() override;
  const char *typeName() const override { return "File"; }

  int Fd = -1;                // host descriptor, close-on-exec
  DWORD Access = 0;           // the access the handle was opened with
  bool CanRead = false;
  bool CanWrite = false;
  bool AppendOnly = false;    // FILE_APPEND_DATA without FILE_WRITE_DATA
  bool Directory = false;     // opened with FILE_FLAG_BACKUP_SEMANTICS
  bool DeleteOnClose = false;
  Drive OnDrive;              // for the capacity cap
  std::string HostPath;       // for delete-on-close
  ShareLock Share;            // this handle's share-mode locks
  std::mutex Lock;            // guards Position
  uint64_t Position = 0;
};

// CreateFile without the handle: the object, or null with last error set.
// Sets last error to ERROR_ALREADY_EXISTS or 0 on success, as CreateFile does.
// A file it creates in the machine root is private unless How shares it.
std::shared_ptr<FileObject> openFileObject(const char *SuitePath, DWORD Access, DWORD ShareMode,
                                           DWORD Disposition, DWORD FlagsAndAttributes,
                                           Sharing How = Sharing::Private);

// ReadFile/WriteFile on an object (Offset null: at and past the file pointer).
bool readFileObject(FileObject &F, void *Buffer, DWORD Length, DWORD &Done, const uint64_t *Offset);
bool writeFileObject(FileObject &F, const void *Buffer, DWORD Length, DWORD &Done, const uint64_t *Offset);

// The host descriptor of a file HANDLE and whether it was opened for
// writing; -1 with last error ERROR_INVALID_HANDLE when Handle is no file.
// The descriptor stays owned by the handle.
TAVISK_PLATFORM_API int hostFdOfFile(HANDLE Handle, bool *Writable);

// FILETIME (100 ns since 1601) from and to host times.
FILETIME fileTimeFromTimespec(const struct timespec &T);
struct timespec timespecFromFileTime(const FILETIME &F);

// When a file was made: the host's birth time where its file system keeps
// one, else the last write time. Path may be null when Fd is given.
struct timespec creationTime(const char *Path, const struct stat &St, int Fd = -1);

// The attributes a host file shows: FILE_ATTRIBUTE_DIRECTORY for folders;
// FILE_ATTRIBUTE_READONLY when the owner may not write or the drive is
// read-only; FILE_ATTRIBUTE_ARCHIVE for other files, as freshly written
// files carry it.
DWORD attributesFromStat(const struct stat &St, const Drive &OnDrive);
// True when a host file counts as read-only (no owner write bit).
bool isReadOnlyFile(const struct stat &St);

} // namespace tavisk::kernel
