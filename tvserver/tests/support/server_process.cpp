#include "tvserver/tests/support/server_process.h"

#include "common/secret_digest.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tvserver/app/app_state.h"
#include "tvserver/app/server_app.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tvserver::test {

namespace {

using Clock = std::chrono::steady_clock;

int spawnProgram(const std::string &Path, const std::vector<std::string> &Arguments) {
  std::vector<char *> Argv;
  std::string Program = Path;
  Argv.push_back(Program.data());
  std::vector<std::string> Copies = Arguments;
  for (std::string &A : Copies)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  if (::posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, Argv.data(), environ) != 0)
    return -1;
  return Pid;
}

// Waits for the child; its exit status, or -1 when it is still running when
// TimeoutMs has passed.
int waitForExit(int Pid, int TimeoutMs) {
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid)
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    if (Clock::now() >= End)
      return -1;
    ::usleep(20000);
  }
}

// The local address of a listening TCP socket on Port from /proc/net/tcp.
std::string listenerOnPort(uint16_t Port) {
  std::ifstream Table("/proc/net/tcp");
  std::string Line;
  std::getline(Table, Line); // header
  while (std::getline(Table, Line)) {
    std::istringstream Fields(Line);
    std::string Slot, Local, Remote, State;
    Fields >> Slot >> Local >> Remote >> State;
    unsigned Address = 0, LocalPort = 0;
    if (std::sscanf(Local.c_str(), "%8X:%4X", &Address, &LocalPort) != 2)
      continue;
    if (LocalPort != Port || State != "0A") // 0A: listening
      continue;
    in_addr A;
    A.s_addr = Address; // the table shows the address in network order
    char Text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &A, Text, sizeof(Text));
    return Text;
  }
  return {};
}

} // namespace

uint16_t freePort() {
  // Below the host's range of ephemeral ports: a port from that range could
  // be taken by the next outgoing connection of any test (the clients of
  // this one included) between the choice and the server's bind. A random
  // start keeps parallel tests apart; the port must be free for TCP and UDP
  // (the browse responder shares it) on every address.
  unsigned EphemeralLow = 32768, EphemeralHigh = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> EphemeralLow >> EphemeralHigh;
  const unsigned Low = 10000, High = EphemeralLow > Low + 1000 ? EphemeralLow - 1 : 30000;
  std::mt19937 Random(std::random_device{}());
  std::uniform_int_distribution<unsigned> Pick(Low, High);
  for (int Attempt = 0; Attempt < 200; ++Attempt) {
    uint16_t Port = uint16_t(Pick(Random));
    bool Free = true;
    for (int Type : {SOCK_STREAM, SOCK_DGRAM}) {
      int Fd = ::socket(AF_INET, Type, 0);
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_port = htons(Port);
      A.sin_addr.s_addr = htonl(INADDR_ANY);
      Free = Free && ::bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) == 0;
      ::close(Fd);
    }
    if (Free)
      return Port;
  }
  return 0;
}

void ServerTest::SetUp() {
  TempMachineRoot::SetUp();
  if (HasFatalFailure())
    return;
  choosePort();
  ASSERT_NE(Port, 0) << "no free port";
}

void ServerTest::choosePort() {
  Port = freePort();
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Port).c_str(), 1);
}

void ServerTest::TearDown() {
  if (ServerPid > 0)
    stopServer();
  ::unsetenv("TAVISK_SERVER_PORT");
  TempMachineRoot::TearDown();
}

std::string ServerTest::setPassword(const std::string &Password) {
  std::string Key = tavisk::deriveServerKey(Password);
  setMachineText("PassWord", Key);
  return Key;
}

void ServerTest::setMachineDword(const char *Name, uint32_t Value) {
  std::string Error;
  EXPECT_TRUE(tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, programMachineKey(), Name, Value,
                                         &Error))
      << Error;
}

void ServerTest::setMachineText(const char *Name, const std::string &Value) {
  std::string Error;
  EXPECT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, programMachineKey(), Name, Value,
                                          &Error))
      << Error;
}

void ServerTest::setProfileDword(const char *Name, uint32_t Value) {
  std::string Error;
  std::string Section = std::string(SuiteKey) + "\\" + applicationName() + "\\Settings";
  EXPECT_TRUE(tavisk::setup::setRegDword(HKEY_CURRENT_USER, Section, Name, Value, &Error))
      << Error;
}

bool ServerTest::startServer(const std::vector<std::string> &Arguments, int TimeoutMs) {
  if (ServerPid > 0)
    return false;
  // The program keeps its log file beside itself, so each test runs a copy
  // of its own inside its machine root; the copy finds the build's
  // libraries through LD_LIBRARY_PATH.
  namespace fs = std::filesystem;
  fs::path Folder = fs::path(rootHostPath()) / "prog";
  std::error_code Failed;
  fs::create_directories(Folder, Failed);
  ProgramPath = (Folder / "tvserver").string();
  fs::copy_file(fs::path(TAVISK_BIN_DIR) / "tvserver", ProgramPath,
                fs::copy_options::overwrite_existing, Failed);
  if (Failed) {
    ADD_FAILURE() << "cannot copy the program: " << Failed.message();
    return false;
  }
  ::setenv("LD_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  // The server runs only on a machine whose channel table is set up.
  std::string Error;
  if (!tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB",
                                   "C:\\Vidmora\\CHANNEL.SDB", &Error)) {
    ADD_FAILURE() << Error;
    return false;
  }
  ServerPid = spawnProgram(ProgramPath, Arguments);
  if (ServerPid <= 0)
    return false;
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Clock::now() < End) {
    if (listening())
      return true;
    int Status = 0;
    if (::waitpid(ServerPid, &Status, WNOHANG) == ServerPid) {
      ServerPid = -1; // ended before it listened
      return false;
    }
    ::usleep(20000);
  }
  return false;
}

int ServerTest::stopServer(int TimeoutMs) {
  if (ServerPid <= 0)
    return -1;
  int Stopper = spawnProgram(ProgramPath, {"-exit"});
  if (Stopper > 0 && waitForExit(Stopper, TimeoutMs) < 0) {
    ::kill(Stopper, SIGKILL);
    waitForExit(Stopper, 1000);
  }
  int Status = waitForExit(ServerPid, TimeoutMs);
  if (Status < 0) {
    ::kill(ServerPid, SIGKILL);
    waitForExit(ServerPid, 2000);
  }
  ServerPid = -1;
  return Status;
}

bool ServerTest::listening() const { return !listenerOnPort(Port).empty(); }

std::string ServerTest::listenAddress() const { return listenerOnPort(Port); }

} // namespace tvserver::test
