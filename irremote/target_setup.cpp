/*
 * Fills a TargetFlags from the registry, the profile settings and the Windows version. The order
 * of steps matters: the search for another maker's player comes before DvdActionsOff, because a
 * usable player sets DvdAvailable, and the Hubsvc and panel results come before EnableUsbIr, whose
 * default depends on them. The window handle is published, where wanted, before the map name is
 * looked up.
 */
#include "irremote/target_setup.h"

#include "irremote/registry_read.h"
#include "irremote/session.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/os_version.h"

namespace irremote {
namespace {

constexpr const char *HubsvcKey = "Software\\Corvane Corporation\\OrvoQuill\\Hubsvc";
constexpr const char *OwnDvdKey = "software\\Corvane Corporation\\Pixgrove\\DVD";
constexpr const char *PowerDvdKey = "SOFTWARE\\CyberLink\\PowerDVD";
constexpr const char *WinDvdKey = "software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinDVD.exe";
constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";
constexpr const char *PanelkitKey = "software\\Corvane Corporation\\Orvo Quill\\Panelkit";

// The receiver is closed across suspend on the one old system whose driver
// model loses it there (platform 1, minor version neither 0 nor 90).
bool systemDropsDeviceOnSuspend() {
  OSVERSIONINFOA Info{};
  // The structure size must be set before the call, or GetVersionExA fails; a failed query counts
  // as no.
  Info.dwOSVersionInfoSize = sizeof Info;
  if (!GetVersionExA(&Info))
    return false;
  // Windows 98 reports minor version 10 and gives true; Windows 95 reports 0 and Windows Me 90,
  // and the NT line has another platform id.
  return Info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && Info.dwMinorVersion > 0 &&
         Info.dwMinorVersion != 90;
}

void findOtherMakerDvdPlayer(const TargetSetupInput &In, TargetFlags &F) {
  if (registryKeyOpens(HKEY_LOCAL_MACHINE, PowerDvdKey)) {
    // A PowerDVD key without its path leaves the own player; WinDVD is not
    // looked for then.
    if (auto Path = readRegistryString(HKEY_LOCAL_MACHINE, PowerDvdKey, "exePath"))
      F.OtherMakerDvdPath = *Path;
  } else if (registryKeyOpens(HKEY_LOCAL_MACHINE, WinDvdKey)) {
    // App Paths keeps the program's full path in the key's default value, hence no value name.
    if (auto Path = readRegistryString(HKEY_LOCAL_MACHINE, WinDvdKey, nullptr))
      F.OtherMakerDvdPath = *Path;
    // Follows from the key alone, even when no path could be read.
    F.UseWinDvdKeyTable = true;
    if (In.ListLine)
      In.ListLine("WinDVD用のマップに切り替えました");
  }
}

} // namespace

TargetFlags targetSetup(const TargetSetupInput &In, IrremoteLog &Log) {
  TargetFlags F;
  F.HubsvcInstalled = readRegistryString(HKEY_LOCAL_MACHINE, HubsvcKey, "InstalledPath").has_value();
  F.DvdAvailable = readRegistryString(HKEY_LOCAL_MACHINE, OwnDvdKey, "InstalledPath").has_value();
  findOtherMakerDvdPlayer(In, F);

  if (!F.OtherMakerDvdPath.empty()) {
    // A path alone does not switch players: without a window title in the registry, DvdAvailable
    // keeps the own player's answer. The window class is optional and stays empty when missing.
    if (auto Title =
            readRegistryString(HKEY_LOCAL_MACHINE, MachineKey, "OtherMakerDVDPlayerWindowName")) {
      F.OtherMakerDvdWindowName = *Title;
      F.OtherMakerDvdWindowClass =
          readRegistryString(HKEY_LOCAL_MACHINE, MachineKey, "OtherMakerDVDPlayerWindowClass")
              .value_or("");
      Log.write("他社製DVD Playerを使います");
      Log.write(F.OtherMakerDvdPath);
      Log.write(F.OtherMakerDvdWindowName);
      if (!F.OtherMakerDvdWindowClass.empty())
        Log.write(F.OtherMakerDvdWindowClass);
      F.UseOtherMakerDvdPlayer = true;
      F.DvdAvailable = true;
    }
  }

  F.DvdActionsOff = F.HubsvcInstalled || !F.DvdAvailable;
  // The country code only supplies the default: country 1 with a profile entry of 0 gives false.
  F.SimulateRmVdx3u = profileInt("SimulateRmVdx3u", In.CountryCode == 1 ? 1 : 0) != 0;
  F.AllowCatVtr = profileInt("AllowCatVtr", 1) != 0;
  F.KeepDevice = profileInt("KeepDevice", 1) != 0;
  // Comes after the profile read, so a KeepDevice entry of 1 is overruled on that system.
  if (systemDropsDeviceOnSuspend())
    F.KeepDevice = false;

  F.PanelkitMapFile =
      readRegistryString(HKEY_LOCAL_MACHINE, PanelkitKey, "IrremoteHWNDMapFile").has_value();
  if (F.PanelkitMapFile && !In.OutsideSuiteSession && In.PublishWindowHandle)
    In.PublishWindowHandle();
  const auto MapName = panelkitHwndMapName("IrremoteHWNDMapFile");
  F.PanelkitPresent = MapName && !MapName->empty();
  // The default is 0 as soon as the panel map or Hubsvc is present and 1 when neither is; a
  // profile entry goes before the default.
  F.EnableUsbIr =
      profileInt("EnableUsbIr", F.PanelkitPresent || F.HubsvcInstalled ? 0 : 1) != 0;
  return F;
}

} // namespace irremote
