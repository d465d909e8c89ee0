// Which programs the remote can drive on this computer and the settings that
// steer the key dispatcher, found once while the main window is set up.
#pragma once

#include "irremote/irremote_log.h"

#include <functional>
#include <string>

namespace irremote {

struct TargetFlags {
  bool HubsvcInstalled = false;
  bool DvdAvailable = false;
  bool UseOtherMakerDvdPlayer = false;
  std::string OtherMakerDvdPath;
  std::string OtherMakerDvdWindowName;
  std::string OtherMakerDvdWindowClass;
  bool DvdActionsOff = false;
  bool SimulateRmVdx3u = false;
  bool AllowCatVtr = true;
  bool KeepDevice = true;
  bool PanelkitMapFile = false;
  bool PanelkitPresent = false;
  bool EnableUsbIr = true;
  // WinDVD is installed: its keystroke variant of the key table is in force.
  bool UseWinDvdKeyTable = false;
};

struct TargetSetupInput {
  int CountryCode = 0;             // the lookup library's country code
  bool OutsideSuiteSession = false; // the session-ticket test at start-up
  std::function<void(const std::string &)> ListLine;
  // Publishes the main window's handle for the panel library.
  std::function<void()> PublishWindowHandle;
};

TargetFlags targetSetup(const TargetSetupInput &In, IrremoteLog &Log);

} // namespace irremote
