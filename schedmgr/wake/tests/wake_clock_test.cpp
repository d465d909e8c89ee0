// The wake-up binding against the stand-in library set-up registers: the
// bytes of both records as the library receives them, the library without
// the extended call, and the ways loading and opening fail.
#include "schedmgr/rec_time.h"
#include "schedmgr/wake/wake_clock.h"

#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace schedmgr::test {
namespace {


class WakeClockTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    // A made-up value that is not null: Open accepts it, while LoadAndOpenFailures shows that a
    // null window is refused.
    Window = reinterpret_cast<HWND>(uintptr_t(0x1234));
  }
  void TearDown() override {
    // The library is released before the base class takes the installation down; the destructor of
    // Clock would run only after that.
    Clock.Unload();
    TempMachineRoot::TearDown();
  }

  // The library path set-up registered, replaced by Path (empty: removed).
  void registerLibrary(const std::string &Path) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, CWakeClock::RegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &Key, nullptr),
              ERROR_SUCCESS);
    // The size written counts the terminating zero, as a REG_SZ value should hold it.
    if (Path.empty())
      RegDeleteValue(Key, CWakeClock::RegistryValue);
    else
      RegSetValueEx(Key, CWakeClock::RegistryValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(Path.c_str()),
                    DWORD(Path.size() + 1));
    RegCloseKey(Key);
  }
  std::string program(const char *Name) { return installation().ProgramFolder + "\\" + Name; }

  // What the library keeps of the last call.
  std::vector<uint8_t> stored(const char *Name) {
    // Larger than both records (24 and 104 bytes), so the size left after the resize is the file's
    // own and a record of the wrong length shows up.
    std::vector<uint8_t> Bytes(256);
    HANDLE File = CreateFile((installation().InstallFolder + "\\" + Name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    // No file gives an empty vector, which one test uses as proof that the extended record was not
    // written.
    if (File == INVALID_HANDLE_VALUE)
      return {};
    DWORD Read = 0;
    ReadFile(File, Bytes.data(), DWORD(Bytes.size()), &Read, nullptr);
    CloseHandle(File);
    Bytes.resize(Read);
    return Bytes;
  }
  // Copies four bytes out, so At needs no alignment. The range is not checked here: callers first
  // assert the size of the record.
  static int32_t word(const std::vector<uint8_t> &Bytes, size_t At) {
    int32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + At, 4);
    return Value;
  }

  CWakeClock Clock;
  HWND Window = nullptr;
};

TEST_F(WakeClockTest, SetUpRegistersTheLibraryAndTheRecordReachesIt) {
  ASSERT_EQ(Clock.Load(), 1);
  EXPECT_TRUE(Clock.hasSetEx());
  ASSERT_EQ(Clock.Open(Window), 1);
  // The seconds are zero because the record ends at the minute; with other seconds the time read
  // back below would differ from When.
  const int64_t When = localPartsToSeconds(KavoDateParts{2026, 3, 2, 19, 58, 0, 0});
  ASSERT_EQ(Clock.SetWakeTime(When), 1);
  EXPECT_EQ(Clock.GetArmedTime(), When);
  const std::vector<uint8_t> Record = stored("wakeclock.rec");
  // Five 32-bit numbers at 0, 4, 8, 12 and 16, then the enable byte at 20.
  ASSERT_EQ(Record.size(), 24u);
  EXPECT_EQ(word(Record, 0), 2026);
  EXPECT_EQ(word(Record, 4), 3);
  EXPECT_EQ(word(Record, 8), 2);
  EXPECT_EQ(word(Record, 12), 19);
  EXPECT_EQ(word(Record, 16), 58);
  EXPECT_EQ(Record[20], 1);

  int64_t Back = 0;
  // Neither 0 nor 1, so the checks below prove that the call wrote it.
  int Enabled = -1;
  ASSERT_EQ(Clock.GetWakeTime(Back, Enabled), 1);
  EXPECT_EQ(Enabled, 1);
  EXPECT_EQ(Back, When);

  // Cleared: the library holds a record with the enable byte 0.
  EXPECT_EQ(Clock.ClearWakeTime(), 1);
  EXPECT_EQ(Clock.GetArmedTime(), 0);
  // The result is 0 because no time is armed, yet Enabled is still filled in from the record.
  EXPECT_EQ(Clock.GetWakeTime(Back, Enabled), 0);
  EXPECT_EQ(Enabled, 0);
  // Close hands on the library's own answer, where 0 is success, unlike the calls above that
  // answer 1.
  EXPECT_EQ(Clock.Close(), 0);
}

TEST_F(WakeClockTest, TheExtendedRecordCarriesBothTimesAndCutTexts) {
  ASSERT_EQ(Clock.Load(), 1);
  ASSERT_EQ(Clock.Open(Window), 1);
  // Five minutes before the new year, so that one hour later every date field of the end has
  // changed: 2027, 1, 1, 0:55. The third time, two minutes before the start, is 23:53 and travels
  // as hour and minute only.
  const int64_t Start = localPartsToSeconds(KavoDateParts{2026, 12, 31, 23, 55, 0, 0});
  const int64_t End = Start + 3600;
  const int64_t Third = Start - 120;
  ASSERT_EQ(Clock.SetWakeTimeEx(Start, End, Third, std::string(40, 'a'), std::string(40, 'b')), 1);
  EXPECT_EQ(Clock.GetArmedTime(), Start);
  const std::vector<uint8_t> R = stored("wakeclock.rex");
  // Twelve numbers take 48 bytes, the first text 25 (48 to 72), the second 29 (73 to 101), and the
  // two flags stand at 102 and 103. Of the 40 letters given, 24 and 28 remain, each followed by
  // its terminator.
  ASSERT_EQ(R.size(), 104u);
  const int32_t Want[12] = {2026, 12, 31, 23, 55, 2027, 1, 1, 0, 55, 23, 53};
  for (size_t I = 0; I < 12; ++I)
    EXPECT_EQ(word(R, I * 4), Want[I]) << "value " << I;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&R[48])), std::string(24, 'a'));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&R[73])), std::string(28, 'b'));
  EXPECT_EQ(R[102], 1);
  EXPECT_EQ(R[103], 1);
}

// This library lacks only the optional function, so Load still succeeds and SetWakeTimeEx falls
// back to the plain record.
TEST_F(WakeClockTest, WithoutTheExtendedCallOnlyTheStartIsArmed) {
  registerLibrary(program("wakeclock_noex.dll"));
  ASSERT_EQ(Clock.Load(), 1);
  EXPECT_FALSE(Clock.hasSetEx());
  ASSERT_EQ(Clock.Open(Window), 1);
  const int64_t Start = localPartsToSeconds(KavoDateParts{2026, 5, 1, 7, 0, 0, 0});
  ASSERT_EQ(Clock.SetWakeTimeEx(Start, Start + 600, Start, "x", "y"), 1);
  EXPECT_TRUE(stored("wakeclock.rex").empty());
  const std::vector<uint8_t> Record = stored("wakeclock.rec");
  ASSERT_EQ(Record.size(), 24u);
  EXPECT_EQ(word(Record, 12), 7);
  EXPECT_EQ(Clock.GetArmedTime(), Start);
}

TEST_F(WakeClockTest, LoadAndOpenFailures) {
  struct Case {
    const char *Name;
    std::string Path;
  } Cases[] = {
      {"no value", ""},
      {"no such file", program("nowhere.dll")},
      {"required functions missing", program("qualtab.dll")},
  };
  // One clock goes through all the cases: a failed Load must leave nothing behind, or the next
  // Load would return early with 1.
  for (const Case &C : Cases) {
    registerLibrary(C.Path);
    EXPECT_EQ(Clock.Load(), 0) << C.Name;
    EXPECT_FALSE(Clock.loaded()) << C.Name;
    EXPECT_EQ(Clock.SetWakeTime(1000), 0) << C.Name;
    EXPECT_EQ(Clock.GetArmedTime(), 0) << C.Name;
  }
  registerLibrary(program("wakeclock.dll"));
  ASSERT_EQ(Clock.Load(), 1);
  // The set after this refused Open fails as well, although the library is loaded.
  EXPECT_EQ(Clock.Open(nullptr), 0);
  // A set that fails leaves nothing armed.
  EXPECT_EQ(Clock.SetWakeTime(localPartsToSeconds(KavoDateParts{2026, 5, 1, 7, 0, 0, 0})), 0);
  EXPECT_EQ(Clock.GetArmedTime(), 0);
}

// The boot reason needs the library loaded but not opened. Both values start at 9, so the zeros
// must come from the call.
TEST_F(WakeClockTest, BootReasonIsWhatTheLibraryReports) {
  ASSERT_EQ(Clock.Load(), 1);
  DWORD A = 9, B = 9;
  ASSERT_EQ(Clock.GetBootReason(A, B), 1);
  EXPECT_EQ(A, 0u);
  EXPECT_EQ(B, 0u);
  HANDLE File = CreateFile((installation().InstallFolder + "\\wakeclock.boot").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(File, "3 7", 3, &Written, nullptr);
  CloseHandle(File);
  ASSERT_EQ(Clock.GetBootReason(A, B), 1);
  EXPECT_EQ(A, 3u);
  EXPECT_EQ(B, 7u);
}

} // namespace
} // namespace schedmgr::test
