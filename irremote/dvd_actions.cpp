/*
 * Turns a remote key into an action on the DVD player. keyAction finds the key's table row, and
 * the kind of its action decides between a keystroke, a posted window message, starting or closing
 * the player, and a volume callback. findPlayer looks the window up afresh on each call, so no
 * handle is kept from one key to the next. ScanToggle is shared by the keystroke and the message
 * path and tells which half of a scan pair goes out next.
 */
#include "irremote/dvd_actions.h"

#include "irremote/registry_read.h"
#include "platform/user/user.h"

#include <cstdio>

namespace irremote {
namespace {

constexpr const char *OwnPlayerMachineKey = "software\\Corvane Corporation\\Pixgrove\\DVD";
constexpr const char *OwnPlayerUserKey = "software\\Corvane Corporation\\Pixgrove\\DVD";
constexpr int PlayKey = 26;
constexpr uint16_t WinDvdPlayVirtualKey = 80; // "P"
constexpr WPARAM RewindNumber = 28, FastForwardNumber = 29;
constexpr LPARAM ScanPress = 0x10000, ScanRelease = 0x20000;

// Format must take exactly one unsigned value, since the handle is cut to 32 bits to match it.
std::string handleText(const char *Format, HWND Window) {
  char Line[96];
  std::snprintf(Line, sizeof Line, Format,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(Window)));
  return Line;
}

} // namespace

HWND DvdActions::findPlayer() {
  const TargetFlags &T = Ctx.Targets;
  if (T.UseOtherMakerDvdPlayer) {
    // A null class matches windows of any class, so an empty setting leaves the search to the
    // title alone.
    HWND W = FindWindowA(T.OtherMakerDvdWindowClass.empty() ? nullptr
                                                            : T.OtherMakerDvdWindowClass.c_str(),
                         T.OtherMakerDvdWindowName.c_str());
    Ctx.log(W ? handleText("DVD Player is found. 0x%0x", W) : std::string("DVD Not Find"));
    return W;
  }
  const auto Value = readRegistryDword(HKEY_CURRENT_USER, OwnPlayerUserKey, "hWnd");
  if (!Value)
    return nullptr;
  // A published value of zero falls back to a search by title; a missing value has already ended
  // the search.
  if (*Value == 0) {
    HWND W = FindWindowA(nullptr, "DVD Player");
    if (W)
      Ctx.list(handleText("DVD Player is found. 0x%0x", W));
    return W;
  }
  // Window handles have only 32 significant bits, so a DWORD holds one even in a 64-bit process.
  HWND W = reinterpret_cast<HWND>(static_cast<uintptr_t>(*Value));
  Ctx.list(handleText("hWnd of DVD Player  0x%0x", W));
  // This turns down a handle whose window is gone, but also a live window that is disabled at the
  // moment.
  if (!IsWindowEnabled(W)) {
    Ctx.list("hWnd of DVD Player is invalid.");
    return nullptr;
  }
  // Only the mutex's existence matters: it is never waited on, and the handle is closed at once.
  HANDLE Mutex = OpenMutexA(SYNCHRONIZE, FALSE, "BLDVDMutex");
  if (!Mutex) {
    Ctx.list("mutex of DVD Player is not found.");
    return nullptr;
  }
  CloseHandle(Mutex);
  return W;
}

bool DvdActions::winDvdKeyMap() const {
  const auto Play = Ctx.row(PlayKey);
  return Play && (*Ctx.Table)[*Play].dvdAction.virtualKey == WinDvdPlayVirtualKey;
}

void DvdActions::keyAction(int Key) {
  if (Ctx.Targets.DvdActionsOff)
    return;
  const auto Row = Ctx.row(Key);
  if (!Row)
    return;
  const RemoteKeyAction &A = (*Ctx.Table)[*Row].dvdAction;
  switch (A.kind) {
  case RemoteActionKind::Keystroke:
    if (winDvdKeyMap())
      winDvdKeystroke(Key, A);
    else if (Keystroke)
      Keystroke(A);
    break;
  case RemoteActionKind::PostMessage:
    postMessage(A.message, A.wParam, A.lParam);
    break;
  case RemoteActionKind::StartOrExit:
    startOrClose();
    break;
  case RemoteActionKind::VolumeUp:
  case RemoteActionKind::VolumeDown:
  case RemoteActionKind::MuteToggle:
    if (VolumeKey)
      VolumeKey(A.kind);
    break;
  default:
    break;
  }
}

// WinDVD takes keys only while it is the foreground window: bring it (and its
// last pop-up) forward, send, and give the foreground back.
void DvdActions::winDvdKeystroke(int Key, const RemoteKeyAction &Action) {
  HWND Previous = GetForegroundWindow();
  HWND Player = findPlayer();
  HWND Popup = Player ? GetLastActivePopup(Player) : nullptr;
  forceForeground(Ctx.MainWindow);
  SetForegroundWindow(Player);
  if (Popup != Player) {
    Sleep(100);
    SetForegroundWindow(Popup);
  }
  Sleep(100);
  // The first press sends the key's own action, the next one the Play key's, and so on in turn.
  // The numbers tested are remote keys, unlike the wParam values in postMessage. The Play row can
  // be dereferenced because keyAction comes here only after winDvdKeyMap has found it.
  const RemoteKeyAction *Send = &Action;
  if (Key == 27 || Key == 28) {
    if (ScanToggle)
      Send = &(*Ctx.Table)[*Ctx.row(PlayKey)].dvdAction;
    ScanToggle = !ScanToggle;
  }
  if (Keystroke)
    Keystroke(*Send);
  Sleep(100);
  if (Previous != Player && Previous != Popup)
    SetForegroundWindow(Previous);
}

void DvdActions::postMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  HWND Player = findPlayer();
  if (!Player)
    return;
  if (WParam == RewindNumber || WParam == FastForwardNumber) {
    LParam |= ScanToggle ? ScanRelease : ScanPress;
    ScanToggle = !ScanToggle;
  }
  PostMessageA(Player, Message, WParam, LParam);
}

void DvdActions::startOrClose() {
  const DWORD Now = GetTickCount();
  // Unsigned subtraction keeps the interval right when the tick count wraps to zero. A refused
  // press leaves PowerTime alone, so it does not lengthen the wait.
  if (Now - PowerTime < PowerKeyDebounceMs)
    return;
  PowerTime = Now;
  if (findPlayer())
    close();
  else
    launch();
}

void DvdActions::close() {
  if (Ctx.Targets.UseOtherMakerDvdPlayer)
    postMessage(WM_CLOSE, 0, 0);
  else
    postMessage(WM_COMMAND, AppExitCommand, 0);
}

void DvdActions::launch() {
  std::string Path;
  if (Ctx.Targets.UseOtherMakerDvdPlayer) {
    Path = Ctx.Targets.OtherMakerDvdPath;
  } else {
    if (!registryKeyOpens(HKEY_LOCAL_MACHINE, OwnPlayerMachineKey)) {
      Ctx.message(MsgNoProgramKey);
      return;
    }
    const auto Installed = readRegistryString(HKEY_LOCAL_MACHINE, OwnPlayerMachineKey, "InstalledPath");
    if (!Installed) {
      Ctx.message(MsgNoProgramPath);
      return;
    }
    if (!programFileExists(*Installed)) {
      Ctx.message(MsgNoProgramFile);
      return;
    }
    Path = *Installed;
  }
  forceForeground(Ctx.MainWindow);
  if (!startProgram(Path, 0)) {
    Ctx.message(MsgDvdNotStarted);
    return;
  }
  if (Ctx.Targets.UseOtherMakerDvdPlayer && winDvdKeyMap())
    if (HWND Player = findPlayer())
      SetForegroundWindow(Player);
}

} // namespace irremote
