// Which single action a remote key leads to: the viewer, the DVD player, the
// music jukebox, the media player, the remote-mouse video functions, the
// master volume, or the feedback window's target menu. Runs on the main
// window's thread; the actions and the window are reached through the two
// interfaces below, so the routing can be checked with stand-ins.
#pragma once

#include "irremote/irremote_log.h"

#include <cstdint>

namespace irremote {

// Device categories by role.
inline constexpr uint16_t PcCategories[3] = {5722, 1658, 1914}; // by "PcCategoryCode" index
inline constexpr uint16_t OtherModelPcCategory = 890;
bool isVideoRecorderCategory(uint16_t Category);
// The keys that repeat while held: channel, volume and the arrows.
bool isRepeatingKey(int Key);

// The feedback window (status texts and the target menu) as the dispatcher
// drives it.
class FeedbackMenu {
public:
  virtual ~FeedbackMenu() = default;
  virtual int displayState() = 0; // 0 hidden, 1 indicator, 2 menu
  virtual int selectedRow() = 0;
  virtual int currentTarget() = 0;
  virtual void setCurrentTarget(int Target) = 0;
  virtual void moveSelectionUp() = 0;
  virtual void moveSelectionDown() = 0;
  virtual void requestDisplay(int State) = 0;
  virtual void selectRow() = 0;
  virtual void cancelMenu() = 0;
  virtual void confirmRowAction() = 0;
  virtual void startFadeTimer() = 0;
  virtual void stopFadeTimer() = 0;
  virtual void setStatusText(unsigned StringId) = 0;
};

// The targets' probes and actions.
class DispatchTargets {
public:
  virtual ~DispatchTargets() = default;
  virtual bool viewerRunning() = 0;
  virtual bool dvdPlayerFound() = 0;
  virtual bool melodromRunning() = 0;
  virtual bool orvoMediaRunning() = 0;
  virtual int countryCode() = 0;

  virtual void viewerKeyAction(int Key) = 0;
  virtual void dvdKeyAction(int Key) = 0;
  virtual void melodromKeyAction(int Key) = 0;
  virtual void orvoMediaKeyAction(int Key) = 0;
  virtual void zqrLaunch() = 0;
  virtual void dvdLaunch() = 0;
  virtual void melodromLaunch() = 0;
  virtual void orvoMediaLaunch() = 0;
  virtual void zqrExit() = 0;
  virtual void dvdClose() = 0;
  virtual void melodromClose() = 0;
  virtual void orvoMediaClose() = 0;
  virtual void volumeUp() = 0;
  virtual void volumeDown() = 0;
  virtual void muteToggle() = 0;
  // The remote-mouse settings sheet, when open, sees video keys first.
  virtual bool padmoteSheetOpen() = 0;
  virtual void padmoteSheetKey(uint16_t Category, int Key) = 0;
  virtual void padmoteVideoKey(uint16_t Category, int Key) = 0;
};

// The main-window state the routing reads; the receiver search may change
// it between two keys.
struct DispatchSettings {
  bool EnableUsbIr = true;
  bool PanelkitPresent = false;
  bool HubsvcInstalled = false;
  bool SimulateRmVdx3u = false;
  int PcCategoryIndex = 0; // "PcCategoryCode"
  bool ReceiverOpen = false;
  bool ReceiverHasPcCategory = false;
};

// Status texts of the feedback window.
inline constexpr unsigned StatusKeyReceived = 8068;
inline constexpr unsigned StatusNotAvailable = 8069;

int remapPcKey(int Key);
int remapPcKeyCountry1(int Key);

class KeyDispatcher {
public:
  KeyDispatcher(DispatchTargets &Targets, IrremoteLog &Log) : Targets(Targets), Log(Log) {}

  DispatchSettings Settings;
  // The feedback window, while it exists.
  FeedbackMenu *Feedback = nullptr;

  uint16_t selectedPcCategory() const;
  bool isSelectedPcCategory(uint32_t Category) const;
  bool menuMode() const { return !Settings.PanelkitPresent && Settings.ReceiverHasPcCategory; }

  void dispatch(int Key, uint16_t Category);

private:
  struct Running {
    bool Viewer, Dvd, Jukebox, Media, Us;
  };
  // True when the key ends the dispatch inside the menu.
  bool menuKey(int Key, const Running &R);
  void launchSelectedRow();
  void remoteMouseRoute(uint16_t Category, int Key);
  int remap(int Key, uint16_t Category, bool Us) const;
  void plainPcRoute(int Key, const Running &R);
  void menuPcRoute(int Key, const Running &R);
  void volumeKey(int Key);

  DispatchTargets &Targets;
  IrremoteLog &Log;
};

} // namespace irremote
