// The benchmarks' real server: a machine root with the suite set up, the
// tvserver program started in it on a free loopback port, plain loopback
// sockets and a blocking command connection. BinDir is the build's program
// folder (a host path), where the program and its libraries are.
#pragma once

#include "common/secret_digest.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/net/sockets.h"
#include "platform/user/user.h"
#include "tools/setup/setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tvserver_bench {

// ---------------------------------------------------------------------------
// Plain loopback sockets
// ---------------------------------------------------------------------------

// A connection to the loopback port; from 127.0.0.FromHost when FromHost is
// not 0, so the server sees a peer of another machine that must log in with
// its token.
inline SOCKET connectTo(unsigned Port, int FromHost = 0) {
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  if (S == INVALID_SOCKET)
    return S;
  sockaddr_in From{};
  From.sin_family = AF_INET;
  From.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(FromHost));
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(uint16_t(Port));
  To.sin_addr.s_addr = inet_addr("127.0.0.1");
  if ((FromHost == 0 || bind(S, reinterpret_cast<const sockaddr *>(&From), sizeof From) == 0) &&
      connect(S, reinterpret_cast<const sockaddr *>(&To), sizeof To) == 0)
    return S;
  closesocket(S);
  return INVALID_SOCKET;
}

// A listening socket on a free loopback port.
inline SOCKET listenAnywhere(unsigned &Port) {
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in At{};
  At.sin_family = AF_INET;
  At.sin_addr.s_addr = inet_addr("127.0.0.1");
  int Length = sizeof At;
  if (bind(S, reinterpret_cast<const sockaddr *>(&At), sizeof At) != 0 || listen(S, 4) != 0 ||
      getsockname(S, reinterpret_cast<sockaddr *>(&At), &Length) != 0)
    return INVALID_SOCKET;
  Port = ntohs(At.sin_port);
  return S;
}

inline unsigned freePort() {
  unsigned Port = 0;
  SOCKET S = listenAnywhere(Port);
  closesocket(S);
  return Port;
}

inline bool sendAll(SOCKET S, const uint8_t *Data, size_t Size) {
  while (Size > 0) {
    int Sent = send(S, reinterpret_cast<const char *>(Data), int(std::min<size_t>(Size, 1 << 30)), 0);
    if (Sent <= 0)
      return false;
    Data += Sent;
    Size -= size_t(Sent);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The server and its command connections
// ---------------------------------------------------------------------------

class CommandConnection {
public:
  explicit CommandConnection(unsigned Port, int FromHost = 0) : S(connectTo(Port, FromHost)) {}
  ~CommandConnection() { close(); }
  CommandConnection(const CommandConnection &) = delete;
  CommandConnection &operator=(const CommandConnection &) = delete;

  bool ok() const { return S != INVALID_SOCKET; }
  SOCKET socket() const { return S; }
  void close() {
    if (S != INVALID_SOCKET)
      closesocket(S);
    S = INVALID_SOCKET;
  }
  // True once a read found the connection ended.
  bool ended() const { return Ended; }

  bool sendText(const std::string &Text) {
    return sendAll(S, reinterpret_cast<const uint8_t *>(Text.data()), Text.size());
  }
  bool sendLine(const std::string &Line) { return sendText(Line + "\r\n"); }
  // One reply line without CR LF; empty, and ended(), when the connection
  // ended.
  std::string readLine() {
    for (;;) {
      size_t End = Pending.find('\n');
      if (End != std::string::npos) {
        std::string Line = Pending.substr(0, End);
        Pending.erase(0, End + 1);
        if (!Line.empty() && Line.back() == '\r')
          Line.pop_back();
        return Line;
      }
      char Buffer[65536];
      int Got = recv(S, Buffer, sizeof Buffer, 0);
      if (Got <= 0) {
        Ended = true;
        return {};
      }
      Pending.append(Buffer, size_t(Got));
    }
  }
  // The lines of one reply before its "."; false when the connection ended
  // first.
  bool request(const std::string &Line, std::vector<std::string> &Lines) {
    Lines.clear();
    if (!sendLine(Line))
      return false;
    for (std::string L = readLine(); !Ended; L = readLine()) {
      if (L == ".")
        return true;
      Lines.push_back(L);
    }
    return false;
  }
  std::vector<std::string> request(const std::string &Line) {
    std::vector<std::string> Lines;
    request(Line, Lines);
    return Lines;
  }
  // "Initialize P=<token>" with the token of Password for the address the
  // server sees; true on "Initialize OK".
  bool logIn(const std::string &Password) {
    sockaddr_in Own{};
    int Length = sizeof Own;
    if (getsockname(S, reinterpret_cast<sockaddr *>(&Own), &Length) != 0)
      return false;
    const std::string Token =
        tavisk::computeLoginToken(tavisk::deriveServerKey(Password), ntohl(Own.sin_addr.s_addr));
    std::vector<std::string> Lines;
    return request("Initialize P=" + Token, Lines) && Lines == std::vector<std::string>{"Initialize OK"};
  }

private:
  SOCKET S;
  bool Ended = false;
  std::string Pending;
};

struct Server {
  explicit Server(std::string ProgramFolder) : BinDir(std::move(ProgramFolder)) {}

  std::string BinDir; // the build's program folder
  PROCESS_INFORMATION Process{};
  std::string Program; // suite path of the copy in the machine root
  unsigned Port = 0; // free one when not chosen before start

  bool start(const std::string &RootFolder) {
    // The program keeps its log beside itself: run a copy in the root.
    namespace fs = std::filesystem;
    fs::path Folder = fs::path(RootFolder) / "prog";
    std::error_code Failed;
    fs::create_directories(Folder, Failed);
    fs::copy_file(fs::path(BinDir) / "tvserver", Folder / "tvserver", fs::copy_options::overwrite_existing,
                  Failed);
    if (Failed)
      return false;
    Program = tavisk::kernel::suitePathFromHostPath((Folder / "tvserver").string());
    setenv("LD_LIBRARY_PATH", BinDir.c_str(), 1);
    if (Port == 0) // a caller may have chosen it before
      Port = freePort();
    setenv("TAVISK_SERVER_PORT", std::to_string(Port).c_str(), 1);
    std::string Line = "tvserver -hide";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                       &Process))
      return false;
    for (int Try = 0; Try < 300; ++Try) {
      SOCKET S = connectTo(Port);
      if (S != INVALID_SOCKET) {
        closesocket(S);
        return true;
      }
      Sleep(50);
    }
    return false;
  }

  void stop() {
    if (!Process.hProcess)
      return;
    std::string Line = "tvserver -exit";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Stopper{};
    if (CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                      &Stopper)) {
      WaitForSingleObject(Stopper.hProcess, 10000);
      CloseHandle(Stopper.hProcess);
      CloseHandle(Stopper.hThread);
    }
    if (WaitForSingleObject(Process.hProcess, 10000) != WAIT_OBJECT_0)
      TerminateProcess(Process.hProcess, 1);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    Process = {};
  }
};

// A fresh machine root folder under Base, removed with everything in it
// when this goes.
struct MachineRoot {
  std::string Path;

  MachineRoot(const std::string &Base, const char *Prefix)
      : Path((std::filesystem::path(Base) / (std::string(Prefix) + "-XXXXXX")).string()) {
    if (!mkdtemp(Path.data()))
      Path.clear();
  }
  ~MachineRoot() {
    std::error_code Ignored;
    if (!Path.empty())
      std::filesystem::remove_all(Path, Ignored);
  }
  MachineRoot(const MachineRoot &) = delete;
  MachineRoot &operator=(const MachineRoot &) = delete;
  bool ok() const { return !Path.empty(); }
};

// The machine the server runs on: the suite set up in Root (its libraries
// from BinDir), a channel table named and written (the server refuses to
// run without one) and, when Password is not empty, the server's password.
inline bool setUpMachine(const std::string &Root, const std::string &BinDir, const std::string &Password,
                         std::string &Error) {
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  setenv("TAVISK_LIBRARY_PATH", BinDir.c_str(), 1);
  const std::string ChannelTable = "C:\\Vidmora\\CHANNEL.SDB";
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error) ||
      !tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "ChannelDB", ChannelTable,
                                   &Error))
    return false;
  if (!Password.empty() &&
      !tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, std::string(tavisk::setup::SuiteKey) + "\\Vidmora Server",
                                   "PassWord", tavisk::deriveServerKey(Password), &Error))
    return false;
  CreateDirectory("C:\\Vidmora", nullptr);
  HANDLE Table = CreateFile(ChannelTable.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (Table == INVALID_HANDLE_VALUE) {
    Error = "cannot write the channel table";
    return false;
  }
  const std::string Channels = "# version: 2\r\n1,3,0,0,5,Five,Channel 5,C5\r\n";
  DWORD Written = 0;
  const bool Whole = WriteFile(Table, Channels.data(), DWORD(Channels.size()), &Written, nullptr) &&
                     Written == Channels.size();
  CloseHandle(Table);
  if (!Whole)
    Error = "cannot write the channel table";
  return Whole;
}

} // namespace tvserver_bench
