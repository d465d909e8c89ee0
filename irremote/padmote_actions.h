// The remote-mouse actions: a video recorder's remote switches the computer
// on (the viewer is started) and off (the viewer is closed and the computer
// suspended), and starts and stops recordings of video input 1 or 2 in the
// viewer. The waits block the main window's thread; keys queue meanwhile.
#pragma once

#include "irremote/action_context.h"
#include "irremote/viewer_actions.h"

#include <functional>

namespace irremote {

// Commands of the main window and of the viewer.
inline constexpr WPARAM OpenPadmoteSheetCommand = 35211;
inline constexpr WPARAM RecordVideo1Command = 32917;
inline constexpr WPARAM RecordVideo2Command = 32916;
inline constexpr WPARAM RecordStopCommand = 32818;
inline constexpr DWORD PowerOffWindowMs = 10000;

struct PadmoteVideoSettings {
  bool Enabled[2] = {false, false};
  uint16_t Category[2] = {0, 0};
};

// The six video values of the machine key with the main window's defaults.
PadmoteVideoSettings readPadmoteSettings();

class PadmoteActions {
public:
  PadmoteActions(ActionContext &Context, ViewerActions &Viewer) : Ctx(Context), Viewer(Viewer) {}

  // A failed suspend: the receiver is searched again when closed and its
  // data transfer allowed again.
  std::function<void()> AfterFailedSuspend;
  // The actions' sleeps between checks; a test counts them.
  std::function<void(DWORD)> Sleeper = [](DWORD Ms) { Sleep(Ms); };

  void videoKey(uint16_t Category, int Key);
  void power();
  void powerOn();
  void powerOff();
  void recordStart(int Input); // 0 video input 1, 1 video input 2
  void recordStop();
  void waitZqrCanRecording();

  int pageIndex() const { return PageIndex; }
  bool recordingActive() const { return RecordingActive; }
  DWORD stopTime() const { return StopTime; }

private:
  void act(int Input, int Key);

  ActionContext &Ctx;
  ViewerActions &Viewer;
  bool RecordingActive = false;
  DWORD StopTime = 0;
  int PageIndex = 0;
};

} // namespace irremote
