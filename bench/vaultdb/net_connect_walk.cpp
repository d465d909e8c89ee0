// One connect of the database's network client to the real server holding
// Tapes tapes, in a machine root of its own: the connect walks the server's
// catalogue (the tape list, then each tape's information and memo), so its
// time is the tape walk over the network. Run by net_walk_bench in a child
// process per tape count (each needs a fresh root and library state).
#include "net_connect_walk.h"

#include "common/secret_digest.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *Password = "walk bench";
constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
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

bool setValue(const std::string &Key, const char *Name, const std::string &Value) {
  std::string Error;
  return tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, Key, Name, Value, &Error);
}

uint16_t freePort() {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof A;
  uint16_t Port = 0;
  if (::bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0 &&
      ::getsockname(Fd, reinterpret_cast<sockaddr *>(&A), &Length) == 0)
    Port = ntohs(A.sin_port);
  ::close(Fd);
  return Port;
}

bool listening(uint16_t Port) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool Up = ::connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0;
  ::close(Fd);
  return Up;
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
double directWalkMs(uint16_t Port, int Tapes) {
  int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) != 0) {
    ::close(Fd);
    return -1;
  }
  auto ask = [Fd](const std::string &Line) {
    if (::send(Fd, Line.data(), Line.size(), 0) != ssize_t(Line.size()))
      return std::string();
    std::string Reply;
    char Bytes[65536];
    while (Reply.size() < 3 || Reply.compare(Reply.size() - 3, 3, ".\r\n") != 0) {
      ssize_t Got = ::recv(Fd, Bytes, sizeof Bytes, 0);
      if (Got <= 0)
        return std::string();
      Reply.append(Bytes, size_t(Got));
    }
    return Reply;
  };
  const std::string Token = tavisk::computeLoginToken(tavisk::deriveServerKey(Password), 0x7F000001);
  double Ms = -1;
  if (ask("Initialize P=" + Token + "\n").rfind("Initialize OK", 0) == 0) {
    const Clock::time_point Start = Clock::now();
    // A new table hands out tape IDs from 2 up.
    for (int ID = 2; ID < Tapes + 2; ++ID) {
      ask("GetTapeInfo " + std::to_string(ID) + "\n");
      ask("GetMemo " + std::to_string(ID) + "\n");
    }
    Ms = std::chrono::duration<double>(Clock::now() - Start).count() / Tapes * 1e3;
  }
  ::close(Fd);
  return Ms;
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
  namespace fs = std::filesystem;
  std::string Root = (fs::temp_directory_path() / "tavisk-netwalk-XXXXXX").string();
  if (!::mkdtemp(Root.data()))
    return 1;
  // The root goes whatever happens below.
  struct RemoveRoot {
    std::string Path;
    ~RemoveRoot() {
      std::error_code Ignored;
      std::filesystem::remove_all(Path, Ignored);
    }
  } Remove{Root};
  ::setenv("TAVISK_ROOT", Root.c_str(), 1);
  ::setenv("TAVISK_LIBRARY_PATH", BinDir, 1);
  ::setenv("LD_LIBRARY_PATH", BinDir, 1);
  const uint16_t Port = freePort();
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Port).c_str(), 1);
  std::string Error;
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) {
    std::fprintf(stderr, "set-up: %s\n", Error.c_str());
    return 1;
  }
  // The server's channel table and password.
  CreateDirectory("C:\\Vidmora", nullptr);
  HANDLE Table = CreateFile("C:\\Vidmora\\CHANNEL.SDB", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string Channels = "# version: 2\r\n1,3,0,0,5,Five,Channel 5,C5\r\n";
  DWORD Written = 0;
  WriteFile(Table, Channels.data(), DWORD(Channels.size()), &Written, nullptr);
  CloseHandle(Table);
  if (!setValue(SuiteKey, "ChannelDB", "C:\\Vidmora\\CHANNEL.SDB") ||
      !setValue(std::string(SuiteKey) + "\\Vidmora Server", "PassWord", tavisk::deriveServerKey(Password)))
    return 1;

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

  // The program keeps its log beside itself: a copy in the root.
  const fs::path Program = fs::path(Root) / "tvserver";
  fs::copy_file(fs::path(BinDir) / "tvserver", Program, fs::copy_options::overwrite_existing);
  std::string ProgramText = Program.string();
  std::string Hide = "-hide";
  char *Argv[] = {ProgramText.data(), Hide.data(), nullptr};
  pid_t Server = -1;
  if (::posix_spawn(&Server, ProgramText.c_str(), nullptr, nullptr, Argv, environ) != 0)
    return 1;
  for (int I = 0; I < 300 && !listening(Port); ++I)
    ::usleep(50000);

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
    std::printf("%d %.3f %d %.1f %.3f\n", Tapes, Seconds, Listed, MakeSeconds, directWalkMs(Port, Tapes));
    Result = Connected && Listed == Tapes ? 0 : 1;
    KavoDisconnectServer(Window, 0);
  }
  ::kill(Server, SIGKILL);
  ::waitpid(Server, nullptr, 0);
  KavoDBClose(Window);
  DestroyWindow(Window);
  return Result;
}
