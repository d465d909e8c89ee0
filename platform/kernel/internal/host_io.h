// Whole-file helpers over the host-call table, for the small files the kernel
// keeps itself (the drive table, private-profile files).
#pragma once

#include <string>

namespace tavisk::kernel {

// Reads a whole host file. Returns 0 or an errno.
int readHostFile(const std::string &HostPath, std::string &Bytes);

// Replaces a host file with Bytes so that readers see the old or the new
// file, never a mix: writes a temporary file beside it, syncs it, renames it
// over. Keeps the old file's permission bits. Returns 0 or an errno (the old
// file is untouched then).
int replaceHostFile(const std::string &HostPath, const std::string &Bytes);

// An exclusive lock shared by every process of the machine root, on
// <root>/run/<Name>.lock (open-file-description lock, waits). Serialises the
// read-modify-write of a shared file; released by the destructor.
class MachineLock {
public:
  explicit MachineLock(const char *Name);
  ~MachineLock();
  MachineLock(const MachineLock &) = delete;
  MachineLock &operator=(const MachineLock &) = delete;

private:
  int Fd = -1;
};

} // namespace tavisk::kernel
