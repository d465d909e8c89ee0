// Whole files on the machine's drives, for the set-up's tests.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

namespace areatables::testing {

// The file's bytes, or "<missing>" when it cannot be opened.
inline std::string readSuiteFile(const std::string &Path) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return "<missing>";
  std::string Text;
  char Buf[4096];
  DWORD Got = 0;
  while (ReadFile(F, Buf, sizeof Buf, &Got, nullptr) && Got > 0)
    Text.append(Buf, Got);
  CloseHandle(F);
  return Text;
}

inline bool writeSuiteFile(const std::string &Path, const std::string &Text) {
  HANDLE F = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  bool Ok = WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr) && Written == Text.size();
  CloseHandle(F);
  return Ok;
}

} // namespace areatables::testing
