/*
 * Passes remote-control keys to two desktop programs, found through their registry keys and named
 * mutexes, by posting messages to their windows. decideEnabled sets a flag per program after
 * checking its installation and registering its message, which also loads the key map both
 * programs share. A key action then checks flag, mutex and key table, looks up the key's label in
 * that map and posts the parameters found there. When the map has no cell for the label, keys 18
 * to 20 go to the volume callback instead. Launching and closing do not depend on the flags.
 */
#include "irremote/media_actions.h"

#include "irremote/registry_read.h"
#include "platform/user/user.h"

#include <cctype>
#include <cstring>

namespace irremote {
namespace {

constexpr const char *JukeboxKey = "Software\\Corvane Corporation\\Melodrom\\Jukebox";
constexpr const char *MediaAppKey = "Software\\Corvane Corporation\\Orvo Media\\App";
constexpr const char *MediaWindowKey = "Software\\Corvane Corporation\\Orvo Media\\MainWindow";
constexpr const char *JukeboxApp = "Melodrom";
constexpr const char *MediaApp = "Orvo Media Player";
constexpr LPARAM JukeboxScanPress = 1, JukeboxScanRelease = 16;

// Compares without regard to case. The casts to unsigned char matter because tolower is undefined
// for most negative values, which a plain char can hold.
bool sameLabel(std::string_view A, const char *B) {
  if (A.size() != std::strlen(B))
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

} // namespace

// Needs two dots, since the minor number is the text between them. For "1.5.0" the dots are at 1
// and 3, so Minor comes from the one character at 2 and the text passes. "1.4.9" fails, "2.0.1"
// passes on Major alone, and "1.5" fails for lack of a second dot.
bool melodromVersionTextOk(std::string_view Text) {
  const size_t FirstDot = Text.find('.');
  if (FirstDot == std::string_view::npos)
    return false;
  const size_t SecondDot = Text.find('.', FirstDot + 1);
  if (SecondDot == std::string_view::npos)
    return false;
  const int Major = clampedNumber(Text.substr(0, FirstDot));
  const int Minor = clampedNumber(Text.substr(FirstDot + 1, SecondDot - FirstDot - 1));
  return Major > 1 || (Major == 1 && Minor >= 5);
}

// ---- The jukebox -----------------------------------------------------------

bool MediaActions::melodromInstalledPath() {
  // Cleared first so that a failed read leaves no path from an earlier call.
  MelodromPath.clear();
  const auto Path = readRegistryString(HKEY_LOCAL_MACHINE, JukeboxKey, "InstalledPath");
  if (!Path || Path->empty())
    return false;
  MelodromPath = *Path;
  return true;
}

bool MediaActions::melodromVersionOk() {
  if (!melodromInstalledPath() || !programFileExists(MelodromPath))
    return false;
  // The folder keeps its trailing backslash, so C:\Box\play.exe gives C:\Box\version.txt.
  const size_t Slash = MelodromPath.rfind('\\');
  const std::string VersionFile =
      (Slash == std::string::npos ? std::string() : MelodromPath.substr(0, Slash + 1)) +
      "version.txt";
  HANDLE File = CreateFileA(VersionFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  char Text[1024];
  DWORD Read = 0;
  const BOOL Ok = ReadFile(File, Text, sizeof Text, &Read, nullptr);
  CloseHandle(File);
  // ReadFile adds no terminating zero, so the view takes its length from Read; at most the first
  // 1024 bytes count.
  return Ok && melodromVersionTextOk(std::string_view(Text, Read));
}

bool MediaActions::melodromRunning() const { return namedMutexExists("MelodromL"); }

// Takes the window handle from the first four bytes of a named shared section. CreateFileMappingA
// creates the section if it does not exist, so the running check comes first; a newly made section
// holds zeros and gives a null window.
HWND MediaActions::melodromWindow() const {
  if (!melodromRunning())
    return nullptr;
  HANDLE Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32,
                                      "Tunevault2 by corvane");
  if (!Mapping)
    return nullptr;
  HWND Window = nullptr;
  if (void *View = MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, 4)) {
    uint32_t Handle = 0;
    std::memcpy(&Handle, View, sizeof Handle);
    Window = reinterpret_cast<HWND>(static_cast<uintptr_t>(Handle));
    UnmapViewOfFile(View);
  }
  CloseHandle(Mapping);
  return Window;
}

// The first successful load of the key map serves later calls for either program.
// RegisterWindowMessageA gives the same number for the same name in different processes, which
// lets the target recognize the message. Message stays 0 on failure.
bool MediaActions::registerAppMessage(const char *AppName, UINT &Message) {
  Message = 0;
  if (!KeyMaps) {
    KeyMaps = std::make_unique<KeyMapList>();
    if (!KeyMaps->load()) {
      KeyMaps.reset(); // the next use tries again
      return false;
    }
  }
  std::string Name;
  if (!KeyMaps->findAppMessage(AppName, Name))
    return false;
  Message = RegisterWindowMessageA(Name.c_str());
  return Message != 0;
}

bool MediaActions::melodromMessage() { return registerAppMessage(JukeboxApp, MelodromMsg); }

void MediaActions::melodromPostMessage(UINT Message, WPARAM WParam, LPARAM LParam,
                                       std::string_view Label) {
  HWND Window = melodromWindow();
  if (!Window)
    return;
  // Both labels share one toggle, so presses of either send 1, then 16, then 1 again in place of
  // the caller's LParam. Without a window the method has already returned, and the toggle keeps
  // its state.
  if (sameLabel(Label, "A-10") || sameLabel(Label, "B-10")) {
    LParam = MelodromScanToggle ? JukeboxScanRelease : JukeboxScanPress;
    MelodromScanToggle = !MelodromScanToggle;
  }
  PostMessageA(Window, Message, WParam, LParam);
}

void MediaActions::melodromClose() { melodromPostMessage(WM_COMMAND, AppExitCommand, 0, {}); }

void MediaActions::melodromLaunch() {
  if (MelodromPath.empty() && !melodromInstalledPath())
    return;
  // Windows lets a program started by the foreground process take the foreground, so the main
  // window is brought forward before the start.
  forceForeground(Ctx.MainWindow);
  if (!startProgram(MelodromPath, InputIdleWaitMs))
    Ctx.message(MsgJukeboxNotStarted);
}

// Goes from Key to its table row, from there to the label, and from the label to AppName's cell.
// KeyMaps is null until registerAppMessage has loaded it; the result is then false, which the key
// actions answer with volumeFallBack.
bool MediaActions::keyMapCell(const char *AppName, int Key, int32_t &WParam, int32_t &LParam,
                              std::string &Label) {
  const auto Row = Ctx.row(Key);
  if (!Row)
    return false;
  Label = (*Ctx.Table)[*Row].label;
  return KeyMaps && KeyMaps->findKeyCell(AppName, Label, WParam, LParam);
}

void MediaActions::volumeFallBack(int Key) {
  if (!VolumeKey)
    return;
  switch (Key) {
  case 20: VolumeKey(RemoteActionKind::MuteToggle); break;
  case 18: VolumeKey(RemoteActionKind::VolumeUp); break;
  case 19: VolumeKey(RemoteActionKind::VolumeDown); break;
  default: break;
  }
}

void MediaActions::melodromKeyAction(int Key) {
  // The row check keeps keys outside the table away from volumeFallBack, since keyMapCell would
  // return false for them too.
  if (!MelodromEnabled || !melodromRunning() || !Ctx.row(Key))
    return;
  int32_t WParam = 0, LParam = 0;
  std::string Label;
  if (keyMapCell(JukeboxApp, Key, WParam, LParam, Label))
    melodromPostMessage(MelodromMsg, static_cast<WPARAM>(WParam), LParam, Label);
  else
    volumeFallBack(Key);
}

// ---- The media player ------------------------------------------------------

bool MediaActions::orvoMediaInstalledPath() {
  OrvoMediaPath.clear();
  const auto Path = readRegistryString(HKEY_LOCAL_MACHINE, MediaAppKey, "InstalledPath");
  if (!Path)
    return false;
  // Read before the empty-path check, so the name is refreshed even when the path is empty.
  // orvoMediaLaunch passes it to the message for a failed start.
  OrvoMediaAppName = readRegistryString(HKEY_LOCAL_MACHINE, MediaAppKey, "AppName").value_or("");
  if (Path->empty())
    return false;
  OrvoMediaPath = *Path;
  return true;
}

bool MediaActions::orvoMediaRemoconEnabled() const {
  return readRegistryDword(HKEY_LOCAL_MACHINE, MediaAppKey, "Remocon").value_or(0) == 1;
}

bool MediaActions::orvoMediaRunning() const { return namedMutexExists("Vclink"); }

HWND MediaActions::orvoMediaWindow() const {
  if (!orvoMediaRunning())
    return nullptr;
  HWND Window = windowFromRegistry(HKEY_CURRENT_USER, MediaWindowKey, "hWnd");
  // IsWindowEnabled is false for a handle that no longer names a window and for a window disabled
  // by its modal dialog, so neither is returned.
  return Window && IsWindowEnabled(Window) ? Window : nullptr;
}

bool MediaActions::orvoMediaMessage() { return registerAppMessage(MediaApp, OrvoMediaMsg); }

void MediaActions::orvoMediaPostMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  if (HWND Window = orvoMediaWindow())
    PostMessageA(Window, Message, WParam, LParam);
}

void MediaActions::orvoMediaClose() { orvoMediaPostMessage(WM_COMMAND, AppExitCommand, 0); }

void MediaActions::orvoMediaLaunch() {
  if (OrvoMediaPath.empty() && !orvoMediaInstalledPath())
    return;
  forceForeground(Ctx.MainWindow);
  if (!startProgram(OrvoMediaPath, InputIdleWaitMs))
    Ctx.message(MsgMediaNotStarted, OrvoMediaAppName);
}

void MediaActions::orvoMediaKeyAction(int Key) {
  if (!OrvoMediaEnabled || !orvoMediaRunning() || !Ctx.row(Key))
    return;
  int32_t WParam = 0, LParam = 0;
  std::string Label;
  if (keyMapCell(MediaApp, Key, WParam, LParam, Label))
    orvoMediaPostMessage(OrvoMediaMsg, static_cast<WPARAM>(WParam), LParam);
  else
    volumeFallBack(Key);
}

// Belongs before the key actions: besides the flags, it stores the message numbers and loads the
// key map they use. The player's missing Remocon value counts as off.
void MediaActions::decideEnabled() {
  if (!melodromVersionOk())
    MelodromEnabled = false;
  else if (melodromMessage() && melodromInstalledPath())
    MelodromEnabled = true;
  if (!orvoMediaRemoconEnabled())
    OrvoMediaEnabled = false;
  else if (orvoMediaMessage() && orvoMediaInstalledPath())
    OrvoMediaEnabled = true;
}

} // namespace irremote
