// The remote's actions on the TV viewer: its key actions from the key table,
// keystrokes into the foreground window, commands posted to its frame,
// starting it and closing it, with the power key's debounce.
#pragma once

#include "irremote/action_context.h"

namespace irremote {

inline constexpr const char *ViewerFrameClass = "VidmoraVideoRecorderFrame";

class ViewerActions {
public:
  explicit ViewerActions(ActionContext &Context) : Ctx(Context) {}

  HWND viewerWindow() const;
  void keyAction(int Key);
  // Alt, Ctrl and Shift held around the key; the modifiers are let go first.
  void sendKeystroke(bool Alt, bool Ctrl, bool Shift, uint16_t VirtualKey);
  void postMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  void launch();
  void exit();
  void startOrExit();
  // The channel table ("ChannelDB" of the suite key) exists: closing the
  // viewer is allowed only then.
  bool channelTableExists() const;

  // Ticks the main window's Alt, Ctrl and Shift boxes (the hidden dialog).
  std::function<void(int Modifier, bool Checked)> ModifierBox;

private:
  ActionContext &Ctx;
  DWORD PowerTime = 0;
};

} // namespace irremote
