// The process-wide values of a database session, set by KavoDBInitialize.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace vaultdb {

// The client type of the last KavoDBInitialize of this process (the last
// call wins), or 0xFFFF before the first.
DWORD processClientType();

// The database root, its drive as "X:" and as "X", and the genre file path.
struct SessionSettings {
  std::string Root;
  std::string RootDrive;
  std::string RootDriveLetter;
  std::string GenreFilePath;
};
SessionSettings sessionSettings();

// Where the database lives when the registry does not say.
inline constexpr const char *DefaultDatabaseRoot = "D:\\Vidmora V5";
inline constexpr const char *DefaultGenreFilePath = "C:\\Program Files\\Corvane\\Vidmora\\qvxgc.dll";

} // namespace vaultdb

// The set-up steps that run under the set-up lock; 0, 10016 or 10017.
DWORD _KavoSetUpClient(HWND Window, DWORD ClientType, DWORD FirstClient);
