// What each component of the suite needs on a machine. One function per
// component; add a line to the table for a new one. Every function must be
// safe to run again on a machine that has it.
#include "tools/setup/components.h"
#include "tools/setup/resident.h"

#include "tools/setup/tvcard_install.h"

#include "platform/dshow/tvcard/card.h"

#include <cstdio>
#include <iterator>
#include <utility>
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
  if (Where.ModelRegion)
    Region = UINT(Where.ModelRegion);
  if ((HadModel || Where.ModelRegion) &&
      !WritePrivateProfileString("Locale", "RegionNo", std::to_string(Region).c_str(),
                                 ModelFile.c_str())) {
    *Error = "cannot keep the region in " + ModelFile;
    return false;
  }
  if (Where.ModelHardware &&
      !WritePrivateProfileString("HW", "Hardware", std::to_string(Where.ModelHardware).c_str(),
                                 ModelFile.c_str())) {
    *Error = "cannot write the hardware code into " + ModelFile;
    return false;
  }
  // Bit 0: the model has a video input table (the capture component's), so
  // that channels map to input indexes.
  return setRegDword(HKEY_LOCAL_MACHINE, std::string(SuiteKey) + "\\Pellum", "MODELCODE", 0x1, Error);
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
    "capgraph.so",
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
  if (!installTvCard(0, Error) || !installStations(Region, Error))
    return false;
  // A machine set up as a model of its own gets that model's card: the
  // decoder-chip variant for its code, else the plain card. Otherwise a
  // second run keeps the card's settings as they are.
  if (!Where.ModelHardware)
    return true;
  const DWORD Variant = DWORD(Where.ModelHardware) == tavisk::tvcard::DecoderChipVariant ? DWORD(Where.ModelHardware) : 0;
  return setRegDword(HKEY_LOCAL_MACHINE, std::string(tavisk::tvcard::CardSettingsKey) + "\\0", "Variant", Variant,
                     Error);
}

// The capture component's machine-wide key: the card's devices by their
// friendly names, the longest recording, and the video input table.
bool installCapgraph(const Installation &, std::string *Error) {
  const std::string Key = std::string(SuiteKey) + "\\CAPGRAPH";
  struct Input {
    DWORD Type;
    const char *Disp;
    const char *MixerSource;
    const char *Video; // null: no value
    const char *SVideo;
    const char *Audio;
    DWORD Channel;
  };
  // Input 0 is the computer's own sound; input 1 carries the TV sound.
  const Input Inputs[] = {
      {0x0, "PC", "Wave", nullptr, nullptr, "", 0},
      {0x1, "TV", "Line In", "Video Tuner In", nullptr, "Audio Tuner In", 1},
      {0x1000, "Video (rear)", "Line In", "Video Composite In", "Video SVideo In", "Audio Line In", 102},
      {0x2000, "Video (front)", "Line In", "Video Composite In", nullptr, "Audio Line In", 103},
  };
  const std::pair<const char *, const char *> Devices[] = {
      {"TVTuner", "Tavisk Analog TV Tuner"},     {"TVAudio", "Tavisk Analog TV Audio"},
      {"Crossbar", "Tavisk Analog Crossbar"},    {"Video Capture", "Tavisk Analog Capture"},
      {"Audio Capture", "Tavisk Capture Audio"},
  };
  for (const auto &[Name, Device] : Devices)
    if (!setRegString(HKEY_LOCAL_MACHINE, Key, Name, Device, Error))
      return false;
  // The longest recording is the user's to change (the viewer writes it):
  // a second run keeps it.
  HKEY Existing = nullptr;
  bool HasMaxTime = false;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Key.c_str(), 0, KEY_READ, &Existing) == ERROR_SUCCESS) {
    HasMaxTime = RegQueryValueEx(Existing, "MAX Recording Time", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(Existing);
  }
  if ((!HasMaxTime && !setRegDword(HKEY_LOCAL_MACHINE, Key, "MAX Recording Time", 43200, Error)) ||
      !setRegDword(HKEY_LOCAL_MACHINE, Key, "Input Num", DWORD(std::size(Inputs)), Error))
    return false;
  for (DWORD N = 0; N < std::size(Inputs); ++N) {
    const Input &In = Inputs[N];
    std::string Sub = Key + "\\Input" + std::to_string(N);
    if (!setRegDword(HKEY_LOCAL_MACHINE, Sub, "Index", N, Error) ||
        !setRegDword(HKEY_LOCAL_MACHINE, Sub, "Type", In.Type, Error) ||
        !setRegString(HKEY_LOCAL_MACHINE, Sub, "Application Disp", In.Disp, Error) ||
        !setRegString(HKEY_LOCAL_MACHINE, Sub, "AudioMixer Source", In.MixerSource, Error) ||
        !setRegString(HKEY_LOCAL_MACHINE, Sub, "Crossbar Audio Name", In.Audio, Error) ||
        !setRegDword(HKEY_LOCAL_MACHINE, Sub, "Channel", In.Channel, Error) ||
        !setRegDword(HKEY_LOCAL_MACHINE, Sub, "BAND", 0, Error))
      return false;
    if (In.Video && !setRegString(HKEY_LOCAL_MACHINE, Sub, "Crossbar Video Name", In.Video, Error))
      return false;
    if (In.SVideo && !setRegString(HKEY_LOCAL_MACHINE, Sub, "Crossbar SVideo Name", In.SVideo, Error))
      return false;
  }
  return true;
}

// The area set-up program, which the channel database starts when no
// channel table exists yet, and the station table of region 81 it reads,
// when this build has them.
bool installAreaSetup(const Installation &Where, std::string *Error) {
  const std::string Program = Where.ProgramFolder + "\\areasetup";
  if (GetFileAttributes(Program.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !setRegString(HKEY_LOCAL_MACHINE, std::string(SuiteKey) + "\\AreaSetup", "ApplicationName", Program, Error))
    return false;
  if (GetFileAttributes((Where.ProgramFolder + "\\STATION.SDB").c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  return installFile(Where, "STATION.SDB", Error) &&
         setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "StationDB", Where.InstallFolder + "\\STATION.SDB", Error);
}

// The maker's wake-up library (here its stand-in), where the manager looks
// it up; a build without it leaves the manager without hardware wake-up.
bool installWakeClock(const Installation &Where, std::string *Error) {
  const std::string Path = Where.ProgramFolder + "\\wakeclock.dll";
  if (GetFileAttributes((Where.ProgramFolder + "\\wakeclock.so").c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  return setRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane Corporation\\OrvoQuill\\Shared DLLs", "wakeclock.dll",
                      Path, Error);
}

// The library explorer, which the viewer starts by this path, when this
// build has it.
bool installExplorer(const Installation &Where, std::string *Error) {
  const std::string Program = Where.ProgramFolder + "\\shelfview";
  if (GetFileAttributes(Program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  return setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "shelfviewpath", Program, Error);
}

// The viewer, which the views, the library explorer and the remote-control
// driver start by this path, when this build has it.
bool installViewer(const Installation &Where, std::string *Error) {
  const std::string Program = Where.ProgramFolder + "\\tvdeck";
  if (GetFileAttributes(Program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  return setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "zqrpath", Program, Error);
}

} // namespace

bool registerResidentPrograms(const Installation &Where, std::string *Error) {
  const std::string Manager = Where.ProgramFolder + "\\schedmgr";
  if (GetFileAttributes(Manager.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "ROSTRELPATH", Manager, Error))
    return false;
  const std::string Server = Where.ProgramFolder + "\\tvserver";
  if (GetFileAttributes(Server.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "VidmoraServerPath", Server, Error))
    return false;
  return true;
}

namespace {

const Component Components[] = {
    {"suite", installSuite},
    {"capture driver", installCaptureDriver},
    {"qualtab", installQualtab},
    {"vaultdb", installVaultdb},
    {"COM servers", installComServers},
    {"TV card", installTvCardComponent},
    {"capture component", installCapgraph},
    {"area set-up", installAreaSetup},
    {"wake-up library", installWakeClock},
    {"library explorer", installExplorer},
    {"viewer", installViewer},
};

} // namespace

std::span<const Component> components() { return Components; }

} // namespace tavisk::setup
