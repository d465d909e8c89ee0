// The server caches are shared by every process of the machine: a second
// process lists what this one built.
#include "scripted_server.h"
#include "support/temp_root.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vaultdb::test {
namespace {

TEST(NetworkCacheProcesses, ASecondProcessSeesTheCachesBuiltHere) {
  TempRoot Root;
  ScriptedServer Server;
  ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  // The replies are registered before connecting, since the cache build starts asking for them as
  // soon as the server is connected.
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
  Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &) { P.reply({"libID:1"}); });
  Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"tape-list:4 1 N N=a", "tape-list:7 1 N N=b"});
  });
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &Line) {
    // Skips the 12 characters of "GetTapeInfo ", so that each tape is answered with its own ID.
    P.reply({"ID:" + Line.substr(12), "libID:1"});
  });
  Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({}); });

  const char *DbRoot = "D:\\Vidmora V5";
  vaultdb::resetDbPathsForTests();
  _KavoCreateDirectoryEveryone(DbRoot);
  ASSERT_EQ(_KavoBuildDbPaths(DbRoot), 0u);
  // This process opens the cache as the first client and passes 1; the lister, which joins it
  // later, passes 0.
  ASSERT_EQ(_KavoOpenNetworkCache(nullptr, 1), 0u);
  uint16_t N = 0;
  ASSERT_EQ(KavoConnectServer(nullptr, &N, "127.0.0.1", "secret"), 0u);
  // The build goes on after the connect call returns. Polling Idle for up to about ten seconds
  // keeps the lister from walking a cache that is only half filled.
  for (int I = 0; I < 5000 && net::serverObjects(N)->Idle.Wait(0) != WAIT_OBJECT_0; ++I)
    Sleep(2);

  std::string Report = Root.path() + "/lister.report";
  // The program is started through the platform, which wants a drive and backslashes. The report
  // path stays a host path, because the lister opens it with fopen.
  std::string Program = "Z:" + std::string(NETWORK_CACHE_LISTER);
  std::replace(Program.begin(), Program.end(), '/', '\\');
  // The first word takes the place of the program name, so the root becomes argument 1 and the
  // report argument 2. The root holds a space and needs its quotes.
  std::string Line = "cache_lister \"" + std::string(DbRoot) + "\" " + Report;
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                            &Info));
  ASSERT_EQ(WaitForSingleObject(Info.hProcess, 30000), WAIT_OBJECT_0);
  // Starts as a failure, so that an exit code that could not be read does not pass for success.
  // The lister returns 2 to 5 to tell which of its steps failed.
  DWORD ExitCode = 1;
  GetExitCodeProcess(Info.hProcess, &ExitCode);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  EXPECT_EQ(ExitCode, 0u);
  std::ifstream File(Report);
  std::stringstream Text;
  Text << File.rdbuf();
  // A tape ID carries the server number in its high 16 bits and the server's own tape number in
  // the low ones: tape 4 of server 1 is 65536 + 4 = 65540. The closing "end 0" shows that the walk
  // ended without an error.
  const DWORD S = DWORD(N) << 16;
  EXPECT_EQ(Text.str(), std::to_string(S | 4) + "\n" + std::to_string(S | 7) + "\nend 0\n");

  KavoDisconnectServer(nullptr, 0);
  _KavoCloseNetworkCache();
}

// A registered client in another process hears the build: notice 43 after
// every fifth cabinet and once more for the rest (7 cabinets: twice), and
// notice 45 when the server is connected (no sender window: type -1).
TEST(NetworkCacheProcesses, AClientHearsTheBuildEveryFiveRecords) {
  TempRoot Root;
  ScriptedServer Server;
  ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"lib-list:1 N=a", "lib-list:2 N=b", "lib-list:3 N=c", "lib-list:4 N=d", "lib-list:5 N=e",
             "lib-list:6 N=f", "lib-list:7 N=g"});
  });
  Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &Line) { P.reply({"libID:" + Line.substr(11)}); });
  Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) { P.reply({}); });

  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char DbRoot[] = "C:\\TvDb";
  // The helper gets no root on its command line, so the registry has to lead it to the database
  // this process opens. DbRoot is an array, so sizeof counts the terminating zero that a REG_SZ
  // value needs.
  RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(DbRoot), sizeof(DbRoot));
  RegCloseKey(Key);

  std::string Report = Root.path() + "/client.report";
  std::string Program = "Z:" + std::string(VAULTDB_CLIENT_HELPER);
  std::replace(Program.begin(), Program.end(), '/', '\\');
  std::string Line = "vaultdb_client 0 " + Report;
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  // The helper sits in a message loop and would outlive the test, so the destructor ends it on
  // every way out, a failed ASSERT included. Being declared after Root, it is destroyed first, and
  // the process is gone before the directory of its report.
  struct Client {
    PROCESS_INFORMATION Info{};
    ~Client() {
      if (!Info.hProcess)
        return;
      TerminateProcess(Info.hProcess, 0);
      WaitForSingleObject(Info.hProcess, 10000);
      CloseHandle(Info.hThread);
      CloseHandle(Info.hProcess);
    }
  } Helper;
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                            &Helper.Info));
  // The report is read afresh on each call, because the helper adds and flushes lines while the
  // test is polling.
  auto lines = [&] {
    std::vector<std::string> All;
    std::ifstream In(Report);
    for (std::string L; std::getline(In, L);)
      All.push_back(L);
    return All;
  };
  auto count = [&](const std::string &Prefix) {
    auto All = lines();
    return std::count_if(All.begin(), All.end(), [&](const std::string &L) { return L.rfind(Prefix, 0) == 0; });
  };
  // The helper must be registered before the server is connected, or it would miss notices of the
  // build.
  for (int I = 0; I < 3000 && count("ready ") == 0; ++I)
    Sleep(10);
  ASSERT_EQ(count("ready "), 1);

  vaultdb::resetDbPathsForTests();
  ASSERT_EQ(_KavoBuildDbPaths(DbRoot), 0u);
  ASSERT_EQ(_KavoOpenNetworkCache(nullptr, 0), 0u);
  uint16_t N = 0;
  ASSERT_EQ(KavoConnectServer(nullptr, &N, "127.0.0.1", "secret"), 0u);
  // The helper writes sender type, code, value and sender window. The space at the end closes the
  // server number, so that server 1 does not also match 10.
  const std::string Connected = "notice -1 45 " + std::to_string(N) + " ";
  for (int I = 0; I < 3000 && count(Connected) == 0; ++I)
    Sleep(10);
  // The text after << is built only when the check fails, and then shows the whole report.
  EXPECT_EQ(count(Connected), 1) << [&] {
    std::string All;
    for (const std::string &L : lines())
      All += L + "\n";
    return All;
  }();
  EXPECT_EQ(count("notice -1 43 " + std::to_string(N) + " "), 2);

  KavoDisconnectServer(nullptr, 0);
  _KavoCloseNetworkCache();
}

} // namespace
} // namespace vaultdb::test
