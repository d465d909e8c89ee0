// What each component of the suite needs on a machine. One function per
// component; add a line to the table for a new one. Every function must be
// safe to run again on a machine that has it.
#include "tools/setup/components.h"

#include <string>

namespace tavisk::setup {

namespace {

// The installation paths every program reads.
bool installSuite(const Installation &Where, std::string *Error) {
  return makeFolder(Where.InstallFolder, Error) &&
         setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "INSTALLEDPATH", Where.InstallFolder, Error) &&
         setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "RESOURCEPATH",
                      Where.ProgramFolder + "\\tavres.dll", Error);
}

// The capture card's driver settings: a tuner with rear and front analog
// inputs and no digital input.
bool installCaptureDriver(const Installation &, std::string *Error) {
  const std::string Key = "Software\\Corvane Corporation\\Hollin\\VxD";
  return setRegDword(HKEY_LOCAL_MACHINE, Key, "IO Support", 0x7, Error) &&
         setRegString(HKEY_LOCAL_MACHINE, Key, "DV Support", "0", Error);
}

// The quality, model and caption tables, and the model code.
bool installQualtab(const Installation &Where, std::string *Error) {
  // The model file carries the region this machine's user chose: keep it.
  std::string ModelFile = Where.InstallFolder + "\\qualtab.mdi";
  bool HadModel = GetFileAttributes(ModelFile.c_str()) != INVALID_FILE_ATTRIBUTES;
  UINT Region = GetPrivateProfileInt("Locale", "RegionNo", 0, ModelFile.c_str());

  for (const char *File : {"qualtab.tqi", "qualtab.mdi", "qualtab.str"}) {
    if (!installFile(Where, File, Error))
      return false;
  }
  if (HadModel &&
      !WritePrivateProfileString("Locale", "RegionNo", std::to_string(Region).c_str(),
                                 ModelFile.c_str())) {
    *Error = "cannot keep the region in " + ModelFile;
    return false;
  }
  return setRegDword(HKEY_LOCAL_MACHINE, std::string(SuiteKey) + "\\Pellum", "MODELCODE", 0, Error);
}

// The root of the recordings database. The channel table is not installed:
// the area set-up makes it when the user first watches TV.
bool installVaultdb(const Installation &Where, std::string *Error) {
  return makeFolder(Where.DataFolder, Error) &&
         setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "VAULTDBPath", Where.DataFolder, Error);
}

// The suite's in-process COM servers register their classes themselves
// (DllRegisterServer), with their path in the program folder. A server this
// build left out is skipped.
bool installComServers(const Installation &Where, std::string *Error) {
  typedef HRESULT (*RegisterServer)(void);
  for (const char *Module : {"dbaccess.so"}) {
    std::string Path = Where.ProgramFolder + "\\" + Module;
    if (GetFileAttributes(Path.c_str()) == INVALID_FILE_ATTRIBUTES)
      continue;
    HMODULE Handle = LoadLibrary(Path.c_str());
    if (!Handle) {
      *Error = std::string("cannot load ") + Path;
      return false;
    }
    auto Register = reinterpret_cast<RegisterServer>(reinterpret_cast<void *>(GetProcAddress(Handle, "DllRegisterServer")));
    HRESULT Result = Register ? Register() : E_FAIL;
    FreeLibrary(Handle);
    if (FAILED(Result)) {
      *Error = std::string("cannot register ") + Path;
      return false;
    }
  }
  return true;
}

const Component Components[] = {
    {"suite", installSuite},
    {"capture driver", installCaptureDriver},
    {"qualtab", installQualtab},
    {"vaultdb", installVaultdb},
    {"COM servers", installComServers},
};

} // namespace

std::span<const Component> components() { return Components; }

} // namespace tavisk::setup
