/*
 * Turns a remote-control key into an effect on the TV viewer. keyAction finds the key's row in the
 * table and, by the kind of its action, simulates keystrokes, posts a message to the viewer's
 * frame, or toggles the viewer between started and closed. Posting and toggling look the frame up
 * anew through viewerWindow, while keystrokes go to whichever window has the focus.
 */
#include "irremote/viewer_actions.h"

#include "irremote/registry_read.h"
#include "platform/user/user.h"

namespace irremote {
namespace {

constexpr const char *SuiteKey = "software\\Corvane Corporation\\Tavisk";

void keyEvent(BYTE Key, bool Up) { keybd_event(Key, 0, Up ? KEYEVENTF_KEYUP : 0, 0); }

} // namespace

HWND ViewerActions::viewerWindow() const {
  return FindWindowA(ViewerFrameClass, Ctx.ViewerWindowTitle.c_str());
}

void ViewerActions::keyAction(int Key) {
  const auto Row = Ctx.row(Key);
  if (!Row) {
    if (profileInt("ShowWindowButton", 0) != 0) {
      MoveWindow(Ctx.MainWindow, 0, 0, 442, 361, TRUE);
      ShowWindow(Ctx.MainWindow, SW_SHOWNORMAL);
    }
    return;
  }
  const RemoteKeyAction &A = (*Ctx.Table)[*Row].viewerAction;
  switch (A.kind) {
  case RemoteActionKind::Keystroke:
    sendKeystroke(A.alt, A.ctrl, A.shift, A.virtualKey);
    break;
  case RemoteActionKind::PostMessage:
    postMessage(A.message, A.wParam, A.lParam);
    break;
  case RemoteActionKind::StartOrExit:
    startOrExit();
    break;
  default:
    break;
  }
}

// For Ctrl+F the events are Ctrl down, F down, Ctrl up, F up: the modifiers are already held when
// the key goes down, so the window receives the combination.
void ViewerActions::sendKeystroke(bool Alt, bool Ctrl, bool Shift, uint16_t VirtualKey) {
  const bool Held[3] = {Alt, Ctrl, Shift};
  const BYTE Modifiers[3] = {VK_MENU, VK_CONTROL, VK_SHIFT};
  for (int I = 0; I < 3; ++I) {
    if (ModifierBox)
      ModifierBox(I, Held[I]);
    if (Held[I])
      keyEvent(Modifiers[I], false);
  }
  keyEvent(static_cast<BYTE>(VirtualKey & 0xFF), false);
  for (int I = 0; I < 3; ++I) {
    if (Held[I])
      keyEvent(Modifiers[I], true);
    else if (ModifierBox)
      ModifierBox(I, false);
  }
  keyEvent(static_cast<BYTE>(VirtualKey & 0xFF), true);
}

void ViewerActions::postMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  Ctx.log("ZqrPostMessage");
  HWND Viewer = viewerWindow();
  if (!Viewer) {
    Ctx.log("ZqrPostMessage:Cant find ZQR");
    return;
  }
  PostMessageA(Viewer, Message, WParam, LParam);
}

// The checks run from key to value to file, and the first failure shows its own message and ends
// the launch.
void ViewerActions::launch() {
  Ctx.log("ZqrLaunch");
  keyEvent(VK_SHIFT, true); // a Shift held now would change how the viewer starts
  if (!registryKeyOpens(HKEY_LOCAL_MACHINE, SuiteKey)) {
    Ctx.message(MsgNoProgramKey);
    return;
  }
  const auto Path = readRegistryString(HKEY_LOCAL_MACHINE, SuiteKey, "zqrpath");
  if (!Path) {
    Ctx.message(MsgNoProgramPath);
    return;
  }
  if (!programFileExists(*Path)) {
    Ctx.message(MsgNoProgramFile);
    return;
  }
  forceForeground(Ctx.MainWindow);
  if (!startProgram(*Path, InputIdleWaitMs))
    Ctx.message(MsgViewerNotStarted);
}

bool ViewerActions::channelTableExists() const {
  const auto Table = readRegistryString(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB");
  return Table && programFileExists(*Table);
}

// Without the channel table the viewer is left open, and nothing is logged.
void ViewerActions::exit() {
  if (!channelTableExists())
    return;
  Ctx.log("ZqrExit");
  postMessage(WM_COMMAND, AppExitCommand, 0);
}

void ViewerActions::startOrExit() {
  ShowWindow(Ctx.MainWindow, SW_HIDE);
  const DWORD Now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // gives 0x200, or 512 ms. A press turned away here leaves PowerTime alone, so the wait runs from
  // the last accepted press.
  if (Now - PowerTime < PowerKeyDebounceMs)
    return;
  PowerTime = Now;
  if (viewerWindow())
    exit();
  else
    launch();
}

} // namespace irremote
