// The main window's key entry points: "Button Pressed" and "Button Released"
// from the receiver's read thread, "Quill to USB RIVAC MSG" injected by other
// programs, the console guard, and the key-repeat timer (id 1001: 750 ms to
// the first repeat, then every 100 ms) that dispatches the held key again.
#pragma once

#include "irremote/dispatcher.h"
#include "platform/kernel/kernel.h"

#include <functional>

namespace irremote {

inline constexpr UINT_PTR KeyRepeatTimerId = 1001;
inline constexpr UINT FirstRepeatMs = 750;
inline constexpr UINT NextRepeatMs = 100;

class KeyInput {
public:
  KeyInput(HWND Window, KeyDispatcher &Dispatcher, IrremoteLog &Log);

  // While false (the console session is disconnected) keys are only logged.
  std::function<bool()> ConsoleConnected = [] { return true; };
  // The scan toggles of the DVD player and the jukebox: a release dispatches
  // the key once more for each one armed, which sends the release form.
  std::function<bool()> DvdScanArmed = [] { return false; };
  std::function<bool()> MelodromScanArmed = [] { return false; };
  // Shows the key and the category in the main window's two fields.
  std::function<void(const char *Key, const char *Category)> ShowKey;

  // A key message or the repeat timer: true when handled, Result set.
  bool handleMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT &Result);

  void onButtonPressed(int Key, uint16_t Category);
  void onButtonReleased(int Key, uint16_t Category);
  int lastKey() const { return LastKey; }
  uint16_t lastCategory() const { return LastCategory; }

private:
  // Whether a key from the receiver is handed to the press and release.
  bool takesReceiverKey(uint16_t Category) const;
  void startRepeat();
  void stopRepeat();
  void onRepeatTick();

  HWND Window;
  KeyDispatcher &Dispatcher;
  IrremoteLog &Log;
  UINT PressedMessage;
  UINT ReleasedMessage;
  UINT InjectedMessage;
  int LastKey = 0;
  uint16_t LastCategory = 0;
};

} // namespace irremote
