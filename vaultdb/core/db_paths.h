// Where the central tables lie: the folder "VAULTDB" under the database root
// and the table files in it. The paths are built once per process, on the
// first use, and kept for the life of the process.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace vaultdb {

struct DbPaths {
  std::string Root;         // the database root (at most 260 characters)
  std::string Directory;    // Root\VAULTDB
  std::string TapeTable;    // VAULTDBVideoCapsule.TRN
  std::string CabinetTable; // VAULTDBCabinet.TRN
  std::string ClientTable;  // VAULTDBClient.TRN
  std::string MediaList;    // VAULTDBMedia.SVD
  std::string DriveTable;   // VAULTDBDrive.SVD
  std::string FolderTable;  // VAULTDBFolder.SVD
  bool Built = false;
};

const DbPaths &dbPaths();

// Forgets the paths so the next _KavoBuildDbPaths builds them again. Only for
// tests that move the database root within one process.
void resetDbPathsForTests();

} // namespace vaultdb

// Builds the paths once per process from Root and makes sure the folder
// exists (created with full access for everyone); 0, or 7013.
DWORD _KavoBuildDbPaths(const char *Root);

// 1 when the folder was created (full access for everyone), else 0.
int _KavoCreateDirectoryEveryone(const char *Path);
