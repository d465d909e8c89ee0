/*
 * Builds up a machine in two stages: setUpMachine first settles drives C: and Z:, then runs the
 * component table in order and stops at the first failure. The components do their work through
 * the registry, folder and file helpers here, which report through a bool and an error string.
 * Nothing is rolled back, so a failed run leaves its earlier steps in place.
 */
#include "tools/setup/setup.h"

#include "tools/setup/components.h"
#include "platform/kernel/machine.h"

#include <filesystem>

namespace tavisk::setup {

// Both model fields stay 0; a caller that wants a particular model sets them afterwards, as
// tavisk-setup does with ModelHardware.
Installation defaultInstallation() {
  Installation Where;
  Where.ProgramFolder = tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR);
  Where.InstallFolder = "C:\\Program Files\\Tavisk";
  Where.DataFolder = "C:\\Tavisk";
  return Where;
}

bool setRegString(HKEY Root, const std::string &SubKey, const char *Name, const std::string &Value,
                  std::string *Error) {
  HKEY Key;
  LONG R = RegCreateKeyEx(Root, SubKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, &Key, nullptr);
  if (R == ERROR_SUCCESS) {
    // The size counts the terminating null, as REG_SZ data requires: "TV" is stored as 3 bytes.
    R = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()),
                      static_cast<DWORD>(Value.size() + 1));
    RegCloseKey(Key);
  }
  if (R != ERROR_SUCCESS)
    *Error = "cannot write " + SubKey + "\\" + Name + " (error " + std::to_string(R) + ")";
  return R == ERROR_SUCCESS;
}

bool setRegDword(HKEY Root, const std::string &SubKey, const char *Name, DWORD Value,
                 std::string *Error) {
  HKEY Key;
  LONG R = RegCreateKeyEx(Root, SubKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, &Key, nullptr);
  if (R == ERROR_SUCCESS) {
    R = RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
    RegCloseKey(Key);
  }
  if (R != ERROR_SUCCESS)
    *Error = "cannot write " + SubKey + "\\" + Name + " (error " + std::to_string(R) + ")";
  return R == ERROR_SUCCESS;
}

bool makeFolder(const std::string &Folder, std::string *Error) {
  // The search starts at index 3, past "C:\", so the drive root is never created. "C:\Program
  // Files\Tavisk" gives "C:\Program Files" at position 16, then the whole path when no separator
  // is left.
  for (size_t Pos = Folder.find('\\', 3); ; Pos = Folder.find('\\', Pos + 1)) {
    std::string Part = Folder.substr(0, Pos);
    if (!CreateDirectory(Part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      *Error = "cannot create " + Part + " (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    if (Pos == std::string::npos)
      return true;
  }
}

bool installFile(const Installation &Where, const char *FileName, std::string *Error) {
  std::string From = Where.ProgramFolder + "\\" + FileName;
  std::string To = Where.InstallFolder + "\\" + FileName;
  // FALSE lets the copy replace an existing file, which is why installQualtab reads the region
  // before copying and writes it back. The target folder must already exist.
  if (!CopyFile(From.c_str(), To.c_str(), FALSE)) {
    *Error = "cannot copy " + From + " to " + To + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

// C: on the machine's own folder and Z: on the host's root, unless the
// machine already has them.
static bool installDrives(std::string *Error) {
  namespace fs = std::filesystem;
  std::error_code Ignored;
  bool HasTable = fs::exists(fs::path(tavisk::kernel::machineRoot()) / "drives" / "drives.ini", Ignored);
  DWORD R = ERROR_SUCCESS;
  if (!HasTable) {
    R = tavisk::kernel::writeDefaultDrives();
  } else {
    // An existing table is only completed: a C: or Z: defined differently stays as it is.
    if (!tavisk::kernel::findDrive('C')) {
      tavisk::kernel::DriveDefinition C;
      C.Letter = 'C';
      C.HostFolder = "drives/C";
      R = tavisk::kernel::defineDrive(C);
    }
    if (R == ERROR_SUCCESS && !tavisk::kernel::findDrive('Z')) {
      tavisk::kernel::DriveDefinition Z;
      Z.Letter = 'Z';
      Z.HostFolder = "/";
      R = tavisk::kernel::defineDrive(Z);
    }
  }
  if (R != ERROR_SUCCESS)
    *Error = "cannot define the drives (error " + std::to_string(R) + ")";
  return R == ERROR_SUCCESS;
}

bool setUpMachine(const Installation &Where, std::string *Error) {
  // Drives come first because the components create folders and files on C:. Table order matters
  // too: "suite" makes the installation folder that "qualtab" copies into, and "TV card" reads the
  // region from the model file.
  if (!installDrives(Error))
    return false;
  for (const Component &C : components()) {
    std::string Why;
    if (!C.Install(Where, &Why)) {
      *Error = std::string(C.Name) + ": " + Why;
      return false;
    }
  }
  return true;
}

} // namespace tavisk::setup
