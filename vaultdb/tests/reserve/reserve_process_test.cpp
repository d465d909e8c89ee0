// Reservations shared between processes: each command runs in a client
// process of its own (reserve_client); what one creates, the next reads,
// changes and deletes through the shared reservation table and the folder's
// reservation file. This process keeps the table alive between the clients,
// as any other running client of the machine would.
#include "support/temp_root.h"

#include "vaultdb/core/platform.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class ReserveProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const char Root[] = "C:\\TvDb";
    ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
              ERROR_SUCCESS);
    // The quality tables (bit rates for the disk space) of the build.
    std::string Installed = "Z:" + std::string(VAULTDB_BIN_DIR);
    std::replace(Installed.begin(), Installed.end(), '/', '\\');
    ASSERT_EQ(RegSetValueEx(Key, "INSTALLEDPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Installed.c_str()),
                            DWORD(Installed.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(Key);
    ReportPath = Temp.path() + "/reserve.report";
  }
  void TearDown() override {
    if (FirstClientMarker)
      CloseHandle(FirstClientMarker);
  }

  // Runs one client command to its end (at most 30 s) and returns its line.
  std::string client(const std::string &Arguments) {
    std::string Program = "Z:" + std::string(VAULTDB_HELPER_DIR) + "/reserve_client";
    std::replace(Program.begin(), Program.end(), '/', '\\');
    std::string Line = "reserve_client " + ReportPath + " " + Arguments;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
      return "<not started>";
    if (WaitForSingleObject(Info.hProcess, 30000) != WAIT_OBJECT_0) {
      TerminateProcess(Info.hProcess, 1);
      WaitForSingleObject(Info.hProcess, 10000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
    std::ifstream In(ReportPath);
    std::string Last;
    for (std::string Text; std::getline(In, Text);)
      Last = Text;
    return Last;
  }

  // The ID of a "tape 0 ID" line; empty when the tape was not made.
  static std::string tapeID(const std::string &Line) {
    return Line.rfind("tape 0 ", 0) == 0 ? Line.substr(7) : std::string();
  }

  TempRoot Temp;
  std::string ReportPath;
  HANDLE FirstClientMarker = nullptr;
};

TEST_F(ReserveProcesses, CreatedInOneProcessReadChangedAndDeletedFromOthers) {
  // This process holds the table so that it outlives each client.
  ASSERT_EQ(_KavoOpenReserveTable(nullptr), 0u);
  // The first client makes the database and loads the (empty) folder.
  ASSERT_EQ(client("init"), "init 0");
  // From now on the machine's first client is this process: the clients
  // that follow find the table filled and do not load it again.
  FirstClientMarker = CreateMutex(nullptr, FALSE, "Global\\VAULTDBIsFirstClient");
  ASSERT_NE(FirstClientMarker, nullptr);
  // Two new, empty tapes made by yet another client.
  std::string First = tapeID(client("tape Evening")), Second = tapeID(client("tape Late"));
  ASSERT_FALSE(First.empty());
  ASSERT_FALSE(Second.empty());

  EXPECT_EQ(client("create " + First + " 3600 1800"), "create 0 1");
  EXPECT_EQ(client("create " + Second + " 3000 1800"), "create 4013 0") << "the first starts inside";
  EXPECT_EQ(client("create " + Second + " 5400 600"), "create 0 2") << "touches the first";
  EXPECT_EQ(client("create " + First + " 9000 600"), "create 1024 0") << "the tape is reserved already";
  EXPECT_EQ(client("get 1"), "get 0 " + First + " 1 1 1800 0 0 1");
  EXPECT_EQ(client("walk"), "walk 0 1 2");

  EXPECT_EQ(client("margin 1 5 10"), "margin 0");
  EXPECT_EQ(client("set 1 3000 2500"), "set 4013") << "would overlap the second";
  EXPECT_EQ(client("set 1 3000 2000"), "set 0");
  EXPECT_EQ(client("get 1"), "get 0 " + First + " 1 1 2000 5 10 1");

  EXPECT_EQ(client("delete 1"), "delete 0");
  EXPECT_EQ(client("get 1"), "get 4007");
  EXPECT_EQ(client("walk"), "walk 0 2");

  // The lasting copy agrees: record 2 used, record 1 free again.
  std::ifstream In(Temp.path() + "/drives/C/TvDb/VAULTDB/VAULTDBReserve.SVD", std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Bytes.size(), 106496u);
  size_t At = Bytes.find("ReserveIndex:\r\n");
  ASSERT_NE(At, std::string::npos);
  EXPECT_EQ(Bytes.substr(At + 15, 3), "-U-");
  EXPECT_EQ(Bytes.substr(4096 + 1024, 4), "002:");
  EXPECT_NE(Bytes.substr(4096 + 1024 + 58, 4), "0000"); // the second tape's capsule
}

} // namespace
