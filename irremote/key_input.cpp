/*
 * Turns window messages and timer ticks into key dispatches. Accepted key messages go to the press
 * or release handler; a press remembers its key, dispatches it and, for a repeating key, starts
 * the timer whose ticks dispatch it again. Both handlers only log while the console is
 * disconnected.
 */
#include "irremote/key_input.h"

#include "platform/user/user.h"

#include <cstdio>

namespace irremote {
namespace {
constexpr const char *DisconnectedLine = "セッションがディスコネクト中なので無視";
}

// Windows gives every program that registers the same text the same number, but only at run time,
// so the numbers are fields and not constants.
KeyInput::KeyInput(HWND Window, KeyDispatcher &Dispatcher, IrremoteLog &Log)
    : Window(Window), Dispatcher(Dispatcher), Log(Log),
      PressedMessage(RegisterWindowMessageA("Button Pressed")),
      ReleasedMessage(RegisterWindowMessageA("Button Released")),
      InjectedMessage(RegisterWindowMessageA("Quill to USB RIVAC MSG")) {}

// With EnableUsbIr set, all receiver keys pass and handleMessage ignores injected ones; without
// it, the selected PC category is accepted only as an injected message.
bool KeyInput::takesReceiverKey(uint16_t Category) const {
  const DispatchSettings &S = Dispatcher.Settings;
  if (S.EnableUsbIr)
    return true;
  return S.ReceiverOpen && (S.PanelkitPresent || S.HubsvcInstalled) &&
         !Dispatcher.isSelectedPcCategory(Category) && Category != OtherModelPcCategory;
}

bool KeyInput::handleMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT &Result) {
  if (Message == WM_TIMER && WParam == KeyRepeatTimerId) {
    onRepeatTick();
    Result = 0;
    return true;
  }
  if (Message == PressedMessage || Message == ReleasedMessage) {
    const int Key = static_cast<int>(WParam);
    const auto Category = static_cast<uint16_t>(LParam);
    if (takesReceiverKey(Category)) {
      if (Message == PressedMessage)
        onButtonPressed(Key, Category);
      else
        onButtonReleased(Key, Category);
    }
    Result = 0;
    return true;
  }
  if (Message == InjectedMessage) {
    Result = 0;
    // The low word of WParam is the category, its top bit marks a release, and the low byte of
    // LParam is the key: 0x8000067A with 0x15 releases key 21 of category 1658.
    const auto Category = static_cast<uint16_t>(WParam & 0xFFFF);
    if (Dispatcher.Settings.EnableUsbIr)
      return true;
    // Another program may inject the selected PC category and the even
    // categories only.
    if (!Dispatcher.isSelectedPcCategory(Category) && (WParam & 1))
      return true;
    const int Key = static_cast<int>(LParam & 0xFF);
    if (WParam & 0x80000000u)
      onButtonReleased(Key, Category);
    else
      onButtonPressed(Key, Category);
    return true;
  }
  return false;
}

void KeyInput::onButtonPressed(int Key, uint16_t Category) {
  if (!ConsoleConnected()) {
    Log.write(DisconnectedLine);
    return;
  }
  if (ShowKey) {
    char K[16], C[16];
    std::snprintf(K, sizeof K, "0x%02x", static_cast<unsigned>(Key));
    std::snprintf(C, sizeof C, "0x%02x", static_cast<unsigned>(Category));
    ShowKey(K, C);
  }
  LastKey = Key;
  LastCategory = Category;
  Dispatcher.dispatch(Key, Category);
  // Stopped for every press, so a key that does not repeat also ends the repeat of the one before
  // it.
  stopRepeat();
  if (isRepeatingKey(Key))
    startRepeat();
}

void KeyInput::onButtonReleased(int Key, uint16_t Category) {
  if (!ConsoleConnected()) {
    Log.write(DisconnectedLine);
    return;
  }
  stopRepeat();
  if (DvdScanArmed())
    Dispatcher.dispatch(Key, Category);
  if (MelodromScanArmed())
    Dispatcher.dispatch(Key, Category);
}

void KeyInput::startRepeat() {
  KillTimer(Window, KeyRepeatTimerId);
  SetTimer(Window, KeyRepeatTimerId, FirstRepeatMs, nullptr);
}

void KeyInput::stopRepeat() { KillTimer(Window, KeyRepeatTimerId); }

// Setting the timer again changes its interval from the first delay to the short one. A key held
// for a second is dispatched at about 0, 750, 850 and 950 ms.
void KeyInput::onRepeatTick() {
  KillTimer(Window, KeyRepeatTimerId);
  SetTimer(Window, KeyRepeatTimerId, NextRepeatMs, nullptr);
  Dispatcher.dispatch(LastKey, LastCategory);
}

} // namespace irremote
