/*
 * Ties the main window to its Windows session. Console notices, once registered for, set a
 * connected flag that starts true. The window handle is published in a named mapping, withdrawn
 * when the session asks to end and published again if the session goes on. The registry lookups
 * stand apart from this and keep no state.
 */
#include "irremote/session.h"

#include "platform/shell/system_events.h"
#include "platform/user/user.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace irremote {
namespace {

constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";
// Composed from the maker, the model line and the library.
const std::string PanelkitKey =
    std::string("Software\\") + "Corvane Corporation" + "\\" + "Orvo Quill" + "\\" + "Panelkit";

int readSwitch(const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MachineKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return 0;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG Read =
      RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Read == ERROR_SUCCESS && Value != 0 ? 1 : 0;
}

bool sameName(const char *A, const char *B) {
  for (; *A && *B; ++A, ++B)
    if (std::tolower(static_cast<unsigned char>(*A)) != std::tolower(static_cast<unsigned char>(*B)))
      return false;
  // Equal only if both names ended together: "Key" against "KeyMap" stops at the end of the first
  // and compares 0 with 'M'.
  return *A == *B;
}

} // namespace

bool registerSessionNotification(HWND Window) {
  HMODULE Module = LoadLibraryExA("wtsapi32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!Module)
    return true;
  // A module without this function counts as success, like a missing module; only a failed
  // registration gives false.
  auto Register = reinterpret_cast<PWTSREGISTERSESSIONNOTIFICATION>(
      reinterpret_cast<void *>(GetProcAddress(Module, "WTSRegisterSessionNotification")));
  bool Result = true;
  if (Register) {
    if (!Window)
      MessageBoxA(nullptr, "GetSafeHwnd is NULL", "irremote", MB_OK);
    Result = Register(Window, NOTIFY_FOR_THIS_SESSION) != FALSE;
  }
  FreeLibrary(Module);
  return Result;
}

void ConsoleSession::onSessionChange(WPARAM Code, LPARAM SessionId) {
  char Line[96];
  std::snprintf(Line, sizeof Line, "SessionChange 0x%0x, 0x%x, %d", static_cast<unsigned>(Code),
                static_cast<unsigned>(SessionId), static_cast<int>(GetTickCount()));
  Log.write(Line);
  // Other session codes are logged but leave the connected state as it was.
  if (Code == WTS_CONSOLE_CONNECT) {
    ListLine("WTS_CONSOLE_CONNECT");
    Connected = true;
  } else if (Code == WTS_CONSOLE_DISCONNECT) {
    ListLine("WTS_CONSOLE_DISCONNECT");
    Connected = false;
  }
}

std::optional<std::string> panelkitHwndMapName(const char *ValueName) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PanelkitKey.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Values = 0, MaxName = 0, MaxData = 0;
  std::optional<std::string> Found;
  if (RegQueryInfoKeyA(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Values,
                       &MaxName, &MaxData, nullptr, nullptr) == ERROR_SUCCESS) {
    // The reported longest name leaves out the terminator, hence one more. The extra data byte is
    // never offered to the call below, so the data always ends in a zero.
    std::vector<char> Name(MaxName + 1), Data(MaxData + 1);
    for (DWORD I = 0; I < Values && !Found; ++I) {
      // Set anew for each value, because RegEnumValueA overwrites both lengths with the actual
      // ones.
      DWORD NameLength = static_cast<DWORD>(Name.size()), DataLength = MaxData, Type = 0;
      std::fill(Data.begin(), Data.end(), 0);
      if (RegEnumValueA(Key, I, Name.data(), &NameLength, nullptr, &Type,
                        reinterpret_cast<BYTE *>(Data.data()), &DataLength) != ERROR_SUCCESS)
        continue;
      if (sameName(Name.data(), ValueName))
        Found = std::string(Data.data(), strnlen(Data.data(), DataLength));
    }
  }
  RegCloseKey(Key);
  return Found;
}

int readDisableOption1() { return readSwitch("DisableOption1"); }
int readDisableSFC() { return readSwitch("DisableSFC"); }

// Does nothing while a view exists, so it may be called again after an end of session that was
// called off.
void WindowHandlePublication::publish() {
  if (View)
    return;
  Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4,
                               MapName.c_str());
  if (!Mapping) {
    char Text[64];
    // The error text is made before anything is logged, since later calls may change the last
    // error.
    std::snprintf(Text, sizeof Text, "error %lu", static_cast<unsigned long>(GetLastError()));
    Log.write("CreateFileMapping Error");
    MessageBoxA(nullptr, Text, "irremote", MB_OK);
    return;
  }
  View = MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (!View) {
    Log.write("MapViewOfFile Error");
    return;
  }
  // Window handles carry only 32 significant bits, also in 64-bit programs, so the four-byte
  // mapping is enough.
  const uint32_t Handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Window));
  std::memcpy(View, &Handle, sizeof Handle);
}

// Both members are cleared even when a call fails, so a repeated withdraw, as from the destructor,
// has nothing left to do and returns true.
bool WindowHandlePublication::withdraw() {
  bool Ok = true;
  if (View && !UnmapViewOfFile(View)) {
    Log.write("UnmapViewOfFile Error");
    Ok = false;
  }
  View = nullptr;
  if (Mapping && !CloseHandle(Mapping)) {
    Log.write("CloseHandle Error");
    Ok = false;
  }
  Mapping = nullptr;
  return Ok;
}

bool WindowHandlePublication::onQueryEndSession() {
  Log.write("OnQueryEndSession");
  // A failed unmap or close is passed on as false, the answer that does not allow the end.
  return withdraw();
}

void WindowHandlePublication::onEndSession(bool Ending) {
  if (!Ending)
    publish();
}

} // namespace irremote
