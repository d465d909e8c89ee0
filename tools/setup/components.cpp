// What each component of the suite needs on a machine. One function per
// component; add a line to the table for a new one. Every function must be
// safe to run again on a machine that has it.
#include "tools/setup/components.h"

#include "tools/setup/tvcard_install.h"

#include <cstdio>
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
// (DllRegisterServer), with their path in the program folder; a server this
// build left out is skipped. Each is registered by tavisk-regsvr in a
// process of its own: loading a server loads what it links and runs its
// start-up, which must not happen inside whatever process sets up a machine.
const char *const ComServers[] = {
    "dshowgraph.so",
    "mpegsplit.so",
    "dshowrender.so",
    "mpegvdec.so",
    "mpegadec.so",
    "dbaccess.so",
    "netsrcfilt.so",
    "tvcard.so",
    "zezu_tv_tune.so",
    "capsink.so",
    "encmux.so",
    "progscan.so",
    "madecfilt.so",
    "capsource.so",
    "mvdecfilt.so",
};

bool installComServers(const Installation &Where, std::string *Error) {
  const std::string Program = Where.ProgramFolder + "\\tavisk-regsvr";
  for (const char *Module : ComServers) {
    std::string Path = Where.ProgramFolder + "\\" + Module;
    if (GetFileAttributes(Path.c_str()) == INVALID_FILE_ATTRIBUTES)
      continue;
    std::string Line = "tavisk-regsvr \"" + Path + "\"";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                       &Process)) {
      *Error = "cannot start " + Program;
      return false;
    }
    DWORD Exit = 1;
    bool Ended = WaitForSingleObject(Process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!Ended)
      TerminateProcess(Process.hProcess, 1);
    GetExitCodeProcess(Process.hProcess, &Exit);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    if (!Ended || Exit != 0) {
      *Error = "cannot register " + Path;
      return false;
    }
  }
  return true;
}

// The synthetic TV card 0, and stations on the air for the model's region.
bool installTvCardComponent(const Installation &Where, std::string *Error) {
  std::string ModelFile = Where.InstallFolder + "\\qualtab.mdi";
  int Region = int(GetPrivateProfileInt("Locale", "RegionNo", 1, ModelFile.c_str()));
  return installTvCard(0, Error) && installStations(Region, Error);
}

const Component Components[] = {
    {"suite", installSuite},
    {"capture driver", installCaptureDriver},
    {"qualtab", installQualtab},
    {"vaultdb", installVaultdb},
    {"COM servers", installComServers},
    {"TV card", installTvCardComponent},
};

} // namespace

std::span<const Component> components() { return Components; }

} // namespace tavisk::setup
