// A stand-in for an outside program the remote drives (the viewer, a DVD
// player, the jukebox, the media player): it owns a top-level window of the
// class and title that program has, holds its mutex, publishes its window
// where that program does, and records what reaches the window.
//
// Started with an argument vector, it reads its part from the machine root:
// <root>/standin/<program file name>.cfg, lines "key=value":
//   class, title      the window
//   mutex             a named mutex held while it runs
//   hwnd_user_key     HKCU key whose "hWnd" gets the window handle
//   record            host file: "argv N" first, then "msg W L" per message
// WM_CLOSE and WM_COMMAND 57665 end it after recording them; so does a
// minute's time.
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string RecordPath;

void record(const std::string &Line) {
  std::ofstream Out(RecordPath, std::ios::app);
  Out << Line << "\n";
}

LRESULT CALLBACK standinProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  const bool Close = Message == WM_CLOSE || (Message == WM_COMMAND && Wp == 57665);
  if (Message == WM_COMMAND || Message == WM_CLOSE || Message >= 0xC000 ||
      Message == WM_KEYDOWN || Message == WM_KEYUP) {
    char Line[96];
    std::snprintf(Line, sizeof Line, "msg %u %lu %ld", Message, static_cast<unsigned long>(Wp),
                  static_cast<long>(Lp));
    record(Line);
  }
  if (Close) {
    DestroyWindow(W);
    return 0;
  }
  if (Message == WM_TIMER) { // a stand-in left behind by a failed case ends by itself
    DestroyWindow(W);
    return 0;
  }
  if (Message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

} // namespace

int main(int Argc, char **Argv) {
  std::string Name = Argc > 0 ? Argv[0] : "";
  const size_t Cut = Name.find_last_of("\\/");
  if (Cut != std::string::npos)
    Name = Name.substr(Cut + 1);
  std::map<std::string, std::string> Config;
  std::ifstream In(tavisk::kernel::machineRoot() + "/standin/" + Name + ".cfg");
  for (std::string Line; std::getline(In, Line);)
    if (const size_t Eq = Line.find('='); Eq != std::string::npos)
      Config[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  RecordPath = Config["record"];
  if (RecordPath.empty())
    return 2;
  std::string Args = "argv " + std::to_string(Argc);
  for (int I = 0; I < Argc; ++I)
    Args += std::string(" ") + Argv[I];
  record(Args);

  HANDLE Mutex = Config.count("mutex") ? CreateMutexA(nullptr, FALSE, Config["mutex"].c_str()) : nullptr;
  WNDCLASSA Class = {};
  Class.lpfnWndProc = standinProc;
  Class.lpszClassName = Config["class"].empty() ? "IrremoteStandin" : Config["class"].c_str();
  RegisterClassA(&Class);
  HWND Window = CreateWindowExA(0, Class.lpszClassName, Config["title"].c_str(), WS_OVERLAPPEDWINDOW,
                                0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  if (!Window)
    return 3;
  if (Config.count("hwnd_user_key")) {
    HKEY Key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Config["hwnd_user_key"].c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, &Key, nullptr) == ERROR_SUCCESS) {
      const DWORD Handle = static_cast<DWORD>(reinterpret_cast<uintptr_t>(Window));
      RegSetValueExA(Key, "hWnd", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Handle), sizeof Handle);
      RegCloseKey(Key);
    }
  }
  SetTimer(Window, 1, 60000, nullptr);
  record("ready");
  MSG Msg;
  while (GetMessageA(&Msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
  if (Mutex)
    CloseHandle(Mutex);
  record("ended");
  return 0;
}
