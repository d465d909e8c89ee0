/*
 * Builds the database paths from a root once per process, under a mutex, and then makes sure their
 * folder exists. Later calls ignore Root and reuse the stored paths, but test the folder again
 * each time. The reset drops the stored paths, so the next build starts over.
 */
#include "vaultdb/core/db_paths.h"

#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"

#include <mutex>

namespace vaultdb {

static std::mutex &pathsMutex() {
  static std::mutex Mutex;
  return Mutex;
}

static DbPaths &mutablePaths() {
  static DbPaths Paths;
  return Paths;
}

const DbPaths &dbPaths() { return mutablePaths(); }

void resetDbPathsForTests() {
  std::lock_guard<std::mutex> Guard(pathsMutex());
  mutablePaths() = DbPaths();
}

static std::string join(const std::string &Folder, const char *Name) { return Folder + "\\" + Name; }

} // namespace vaultdb

DWORD _KavoBuildDbPaths(const char *Root) {
  using namespace vaultdb;
  {
    std::lock_guard<std::mutex> Guard(pathsMutex());
    DbPaths &Paths = mutablePaths();
    if (!Paths.Built && Root) {
      Paths.Root = std::string(Root).substr(0, MAX_PATH);
      while (Paths.Root.size() > 3 && Paths.Root.back() == '\\')
        Paths.Root.pop_back();
      Paths.Directory = join(Paths.Root, "VAULTDB");
      Paths.TapeTable = join(Paths.Directory, "VAULTDBVideoCapsule.TRN");
      Paths.CabinetTable = join(Paths.Directory, "VAULTDBCabinet.TRN");
      Paths.ClientTable = join(Paths.Directory, "VAULTDBClient.TRN");
      Paths.MediaList = join(Paths.Directory, "VAULTDBMedia.SVD");
      Paths.DriveTable = join(Paths.Directory, "VAULTDBDrive.SVD");
      Paths.FolderTable = join(Paths.Directory, "VAULTDBFolder.SVD");
      Paths.Built = true;
    }
    // Reached only when Root is null and no earlier call built the paths.
    if (!Paths.Built)
      return KAVO_E_DB_DIRECTORY;
  }
  const std::string &Directory = dbPaths().Directory;
  if (tableStore().isDirectory(Directory))
    return KAVO_OK;
  // Creation also fails if another process made the folder after the test above, so a second look
  // decides.
  if (_KavoCreateDirectoryEveryone(Directory.c_str()) || tableStore().isDirectory(Directory))
    return KAVO_OK;
  return KAVO_E_DB_DIRECTORY;
}

int _KavoCreateDirectoryEveryone(const char *Path) {
  if (!Path)
    return 0;
  return vaultdb::tableStore().createDirectory(Path) ? 1 : 0;
}
