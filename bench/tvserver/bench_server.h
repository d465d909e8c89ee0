// The benchmarks' real server: a machine root with the suite set up, the
// tvserver program started in it on a free loopback port, plain loopback
// sockets and a blocking command connection. TVSERVER_BENCH_BIN_DIR names
// the suite's program folder (a host path).
#pragma once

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
#include <vector>

namespace tvserver_bench {

// ---------------------------------------------------------------------------
// Plain loopback sockets
// ---------------------------------------------------------------------------

inline SOCKET connectTo(unsigned Port) {
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(uint16_t(Port));
  To.sin_addr.s_addr = inet_addr("127.0.0.1");
  if (S != INVALID_SOCKET && connect(S, reinterpret_cast<const sockaddr *>(&To), sizeof To) == 0)
    return S;
  if (S != INVALID_SOCKET)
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
  explicit CommandConnection(unsigned Port) : S(connectTo(Port)) {}
  ~CommandConnection() {
    if (S != INVALID_SOCKET)
      closesocket(S);
  }
  bool ok() const { return S != INVALID_SOCKET; }
  bool sendLine(const std::string &Line) {
    std::string Text = Line + "\r\n";
    return sendAll(S, reinterpret_cast<const uint8_t *>(Text.data()), Text.size());
  }
  // One reply line without CR LF; empty when the connection ended.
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
      char Buffer[4096];
      int Got = recv(S, Buffer, sizeof Buffer, 0);
      if (Got <= 0)
        return {};
      Pending.append(Buffer, size_t(Got));
    }
  }
  // The lines of one reply, before its ".".
  std::vector<std::string> request(const std::string &Line) {
    std::vector<std::string> Lines;
    if (!sendLine(Line))
      return Lines;
    for (std::string L = readLine(); !L.empty() && L != "."; L = readLine())
      Lines.push_back(L);
    return Lines;
  }

private:
  SOCKET S;
  std::string Pending;
};

struct Server {
  PROCESS_INFORMATION Process{};
  std::string Program; // suite path of the copy in the machine root
  unsigned Port = 0;

  bool start(const std::string &RootFolder) {
    // The program keeps its log beside itself: run a copy in the root.
    namespace fs = std::filesystem;
    fs::path Folder = fs::path(RootFolder) / "prog";
    std::error_code Failed;
    fs::create_directories(Folder, Failed);
    fs::copy_file(fs::path(TVSERVER_BENCH_BIN_DIR) / "tvserver", Folder / "tvserver",
                  fs::copy_options::overwrite_existing, Failed);
    if (Failed)
      return false;
    Program = tavisk::kernel::suitePathFromHostPath((Folder / "tvserver").string());
    setenv("LD_LIBRARY_PATH", TVSERVER_BENCH_BIN_DIR, 1);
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

// The machine: a fresh root with the suite set up, a channel table named
// (the server refuses to run without one) and a database client window.
inline bool setUpMachine(const std::string &Root, std::string &Error) {
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  setenv("TAVISK_LIBRARY_PATH", TVSERVER_BENCH_BIN_DIR, 1);
  tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  return tavisk::setup::setUpMachine(Where, &Error) &&
         tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "ChannelDB",
                                     "C:\\Vidmora\\CHANNEL.SDB", &Error);
}

} // namespace tvserver_bench
