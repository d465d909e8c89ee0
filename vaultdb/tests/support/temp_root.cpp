#include "temp_root.h"

#include "vaultdb/core/process_objects.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/kernel.h"

#include <stdexcept>

namespace vaultdb::test {

TempRoot::TempRoot() {
  // The database's default root lies on D:, a fixed drive like C:.
  if (tavisk::kernel::writeDefaultDrives() != ERROR_SUCCESS)
    throw std::runtime_error("cannot write the default drives");
  tavisk::kernel::DriveDefinition D;
  D.Letter = 'D';
  D.HostFolder = "drives/D";
  if (tavisk::kernel::defineDrive(D) != ERROR_SUCCESS)
    throw std::runtime_error("cannot define drive D:");
  setResourceLibrary(VAULTDB_FULL_TEXTS);
}

void TempRoot::setResourceLibrary(const std::string &HostPath) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0, KEY_ALL_ACCESS,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot make the suite key");
  std::string Path = tavisk::kernel::suitePathFromHostPath(HostPath);
  LONG Result = RegSetValueEx(Key, "RESOURCEPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Path.c_str()),
                              DWORD(Path.size() + 1));
  RegCloseKey(Key);
  if (Path.empty() || Result != ERROR_SUCCESS)
    throw std::runtime_error("cannot name the resource library");
}

// Before the root goes: what the library keeps for the process belongs to
// this root, and the next case's root must get its own.
TempRoot::~TempRoot() { closeProcessObjectsForTests(); }

} // namespace vaultdb::test
