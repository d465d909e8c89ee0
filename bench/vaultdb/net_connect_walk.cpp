// One connect of the database's network client to the real server holding
// Tapes tapes, in a machine root of its own: the connect walks the server's
// catalogue (the tape list, then each tape's information and memo), so its
// time is the tape walk over the network. Run by net_walk_bench in a child
// process per tape count (each needs a fresh root and library state).
#include "net_connect_walk.h"

#include "bench/tvserver/bench_server.h"
#include "vaultdb/vaultdb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tvserver_bench;
using Clock = std::chrono::steady_clock;

constexpr const char *Password = "walk bench";
constexpr DWORD TapesPerFolder = 1000; // what a folder's capsule list holds

DWORD Connected = 0; // the server number of the connected notice, once it came
DWORD Failed = 0;

LRESULT CALLBACK clientProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == KAVO_MSG_NOTICE_WIDE) {
    DWORD Out[3] = {};
    KavoEvalBroadcastMessage2(DWORD(W), DWORD(L), Out);
    if (Out[1] == KAVO_BC_SERVER_CONNECTED)
      Connected = Out[2];
    if (Out[1] == KAVO_BC_SERVER_CONNECT_FAILED)
      Failed = Out[2];
    return 0;
  }
  return DefWindowProc(Window, Message, W, L);
}

// Makes Tapes local tapes, a folder and cabinet of their own for every
// TapesPerFolder of them; false with the reason printed.
bool makeTapes(HWND Window, int Tapes) {
  DWORD Cabinet = 1;
  for (int I = 1; I <= Tapes; ++I) {
    if (I > 1 && (I - 1) % int(TapesPerFolder) == 0) {
      const int Folder = (I - 1) / int(TapesPerFolder);
      const std::string Path = "C:\\Rec" + std::to_string(Folder);
      DWORD FolderID = 0;
      if (DWORD R = KavoAddFolder(Window, Path.c_str(), ("Rec" + std::to_string(Folder)).c_str(), &FolderID)) {
        std::fprintf(stderr, "KavoAddFolder %s: %lu\n", Path.c_str(), (unsigned long)R);
        return false;
      }
      if (DWORD R = KavoAddCabinet(Window, &Cabinet, ("Cabinet " + std::to_string(Folder)).c_str(), FolderID)) {
        std::fprintf(stderr, "KavoAddCabinet: %lu\n", (unsigned long)R);
        return false;
      }
    }
    // The notice of each new tape comes to this thread: taken as they come,
    // they never fill its queue.
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&M);
    DWORD ID = 0;
    const std::string Name = "tape " + std::to_string(I);
    if (DWORD R = KavoCreateTape(Window, &ID, Name.c_str(), Cabinet, "bench", 0, 1)) {
      std::fprintf(stderr, "KavoCreateTape %d: %lu\n", I, (unsigned long)R);
      return false;
    }
  }
  return true;
}

// The same requests as the walk's (the information and the memo of every
// tape), sent on a socket of its own without the client library: what the
// server itself takes per tape. Milliseconds per tape, or -1.
double directWalkMs(unsigned Port, int Tapes) {
  CommandConnection C(Port);
  if (!C.ok() || !C.logIn(Password))
    return -1;
  const Clock::time_point Start = Clock::now();
  std::vector<std::string> Lines;
  // A new table hands out tape IDs from 2 up.
  for (int ID = 2; ID < Tapes + 2; ++ID)
    if (!C.request("GetTapeInfo " + std::to_string(ID), Lines) || !C.request("GetMemo " + std::to_string(ID), Lines))
      return -1;
  return std::chrono::duration<double>(Clock::now() - Start).count() / Tapes * 1e3;
}

int countNetworkTapes(HWND Window, DWORD Server) {
  int Count = 0;
  DWORD ID = 0;
  if (KavoFirstNetworkTape(Window, &ID, 0, Server, 0) != 0)
    return -1;
  while (ID && Count < 20000) {
    ++Count;
    if (KavoNextNetworkTape(Window, &ID, ID, 0, Server, 0) != 0)
      return -1;
  }
  return Count;
}

} // namespace

int runServerWalk(int Tapes, const char *BinDir) {
  MachineRoot Root(std::filesystem::temp_directory_path().string(), "tavisk-netwalk");
  if (!Root.ok())
    return 1;
  // The client library reads the server's port from the start.
  Server S{BinDir};
  S.Port = freePort();
  ::setenv("TAVISK_SERVER_PORT", std::to_string(S.Port).c_str(), 1);
  std::string Error;
  if (!setUpMachine(Root.Path, BinDir, Password, Error)) {
    std::fprintf(stderr, "set-up: %s\n", Error.c_str());
    return 1;
  }

  WNDCLASS Class{};
  Class.lpfnWndProc = clientProc;
  Class.lpszClassName = "NetWalkBench";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, Class.lpszClassName, "bench", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (DWORD R = KavoDBInitialize(Window, 0)) {
    std::fprintf(stderr, "KavoDBInitialize: %lu\n", (unsigned long)R);
    return 1;
  }
  const Clock::time_point MakeStart = Clock::now();
  if (!makeTapes(Window, Tapes))
    return 1;
  const double MakeSeconds = std::chrono::duration<double>(Clock::now() - MakeStart).count();

  if (!S.start(Root.Path)) {
    std::fprintf(stderr, "the server did not start\n");
    S.stop();
    return 1;
  }

  const Clock::time_point Start = Clock::now();
  uint16_t N = 0;
  int Result = 1;
  if (KavoConnectServer(Window, &N, "127.0.0.1", Password) == 0 && N) {
    MSG M;
    while (!Connected && !Failed && std::chrono::duration<double>(Clock::now() - Start).count() < 1800) {
      if (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&M);
        DispatchMessage(&M);
      } else {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      }
    }
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    const int Listed = Connected ? countNetworkTapes(Window, N) : -1;
    std::printf("%d %.3f %d %.1f %.3f\n", Tapes, Seconds, Listed, MakeSeconds, directWalkMs(S.Port, Tapes));
    Result = Connected && Listed == Tapes ? 0 : 1;
    KavoDisconnectServer(Window, 0);
  }
  S.stop();
  KavoDBClose(Window);
  DestroyWindow(Window);
  return Result;
}
