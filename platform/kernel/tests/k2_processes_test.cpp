// Files, registry and profile files shared by several processes of one
// machine root: share modes hold across processes and die with them, and
// concurrent writers lose nothing.
#include "platform/kernel/kernel.h"
#include "support/child.h"
#include "support/k2_files.h"
#include "support/temp_root.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace tavisk::kernel::test;

namespace {

// Gives each test its own Root, with C:\Dir made before the test body runs because the shared
// files and markers live there.
class SharedByProcessesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Dir", nullptr)); }

  // Waits until a helper wrote its marker; returns its text.
  std::string waitForMarker(const char *Name) {
    // Reads the marker by its host path instead of through CreateFile, since the helper has it
    // open with share mode 0 while writing.
    std::string Host = Root.path() + "/drives/C/Dir/" + Name;
    for (int Waited = 0; Waited < 20000; Waited += 10) {
      // The helper creates the marker before it writes the text, so an empty read means "not yet".
      // After about 20 seconds of 10 ms waits the result is an empty string, which fails the
      // caller's comparison.
      std::string Text = readHostBytes(Host);
      if (!Text.empty())
        return Text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  // Gives bare hex digits, which the helper parses in base 16: GENERIC_READ becomes "80000000".
  static std::string hex(DWORD Value) {
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%X", Value);
    return Buf;
  }

  TempRoot Root;
};

TEST_F(SharedByProcessesTest, ShareModesHoldAcrossProcessesAndEndWithTheHolder) {
  Child Holder("k2_hold", {"C:\\Dir\\shared.bin", hex(GENERIC_READ), hex(FILE_SHARE_READ), "C:\\Dir\\held"});
  ASSERT_TRUE(Holder.started());
  // A started child may not have opened the file yet. The marker says "open" only once the handle
  // is held, so the checks below must wait for it.
  ASSERT_EQ(waitForMarker("held"), "open");

  // The other spelling names the same file. This call shares reading and writing, but the holder
  // shares only reading, so write access is refused.
  HANDLE W = CreateFile("c:\\DIR\\Shared.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(W, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFile("C:\\Dir\\shared.bin"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Succeeds because each side asks only for reading and shares reading.
  HANDLE R = CreateFile("C:\\Dir\\shared.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(R, INVALID_HANDLE_VALUE);
  CloseHandle(R);

  // A killed holder's refusals go with it.
  Holder.kill();
  // The holder must have ended before the next open, or its share mode could still refuse it.
  EXPECT_NE(Holder.exitCode(10000), -1);
  // Share mode 0 makes this handle exclusive. It stays open until the refused child has exited.
  W = CreateFile("C:\\Dir\\shared.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(W, INVALID_HANDLE_VALUE);

  // And the other way round: our exclusive handle turns the child away.
  Child Refused("k2_hold", {"C:\\Dir\\shared.bin", hex(GENERIC_READ), hex(FILE_SHARE_READ), "C:\\Dir\\refused"});
  ASSERT_TRUE(Refused.started());
  EXPECT_EQ(waitForMarker("refused"), "error " + std::to_string(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Refused.exitCode(10000), 2);
  CloseHandle(W);
}

TEST_F(SharedByProcessesTest, TwoProcessesWritingRegistryValuesAtOnceLoseNothing) {
  const int Count = 300;
  // Both spellings name one key. The tags keep the value names apart, a-0 to a-299 and b-0 to
  // b-299, so 600 values must remain.
  Child A("k2_writer", {"reg", "a", std::to_string(Count), "Software\\Race\\Values"});
  Child B("k2_writer", {"reg", "b", std::to_string(Count), "SOFTWARE\\race\\VALUES"});
  ASSERT_TRUE(A.started() && B.started());
  EXPECT_EQ(A.exitCode(60000), 0);
  EXPECT_EQ(B.exitCode(60000), 0);

  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Race\\Values", 0, KEY_READ, &Key), ERROR_SUCCESS);
  DWORD Values = 0;
  ASSERT_EQ(RegQueryInfoKey(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(Values, 2u * Count);
  for (const char *Tag : {"a", "b"}) {
    for (int I = 0; I < Count; ++I) {
      std::string Name = std::string(Tag) + "-" + std::to_string(I);
      // Size is both input and output, so it is set afresh for each query.
      DWORD Value = 0, Size = sizeof Value;
      ASSERT_EQ(RegQueryValueEx(Key, Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(&Value), &Size),
                ERROR_SUCCESS)
          << Name;
      EXPECT_EQ(Value, static_cast<DWORD>(I));
    }
  }
  RegCloseKey(Key);
}

TEST_F(SharedByProcessesTest, TwoProcessesWritingOneProfileFileAtOnceLoseNothing) {
  const int Count = 60;
  Child A("k2_writer", {"ini", "a", std::to_string(Count), "C:\\Dir\\race.ini"});
  Child B("k2_writer", {"ini", "b", std::to_string(Count), "c:\\dir\\RACE.INI"});
  ASSERT_TRUE(A.started() && B.started());
  EXPECT_EQ(A.exitCode(60000), 0);
  EXPECT_EQ(B.exitCode(60000), 0);
  char Buffer[8192];
  // A null key name asks for the names of all keys in the section, each ended by a zero. The loop
  // steps over one name and its zero at a time.
  DWORD N = GetPrivateProfileString("Shared", nullptr, "", Buffer, sizeof Buffer, "C:\\Dir\\race.ini");
  std::set<std::string> Keys;
  for (const char *P = Buffer; P < Buffer + N; P += std::strlen(P) + 1)
    Keys.insert(P);
  EXPECT_EQ(Keys.size(), 2u * Count);
  // The key has the last number b writes, 59. The lower-case section name must still match
  // "Shared"; a missing key would give the default -1.
  EXPECT_EQ(GetPrivateProfileInt("shared", "b-59", -1, "C:\\Dir\\race.ini"), 59u);
}

} // namespace
