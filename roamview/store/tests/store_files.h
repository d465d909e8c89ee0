// Small helpers of the store's tests: files on the suite's drives made and
// read through the platform's calls.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

namespace roamview::testing {

// Writes, reads and probes whole files for the tests, each call opening and closing its own
// handle. putFile replaces what was there and gives true only if every byte went out. getFile
// returns an empty string for a missing file as well as an empty one, so exists is needed to tell
// them apart.
inline bool putFile(const std::string &Path, const std::string &Bytes) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return false;
  DWORD Put = 0;
  BOOL Ok = WriteFile(F, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Put, nullptr);
  CloseHandle(F);
  return Ok && Put == Bytes.size();
}

inline std::string getFile(const std::string &Path) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return {};
  std::string Bytes;
  char Buffer[65536];
  DWORD Got = 0;
  // Success with a count of 0 marks the end of the file; a failed read ends the loop too and keeps
  // what was read so far.
  while (ReadFile(F, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
    Bytes.append(Buffer, Got);
  CloseHandle(F);
  return Bytes;
}

// True for folders as well as files.
inline bool exists(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace roamview::testing
