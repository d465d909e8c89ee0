/*
 * Builds a fresh database for a tape test, with a fixed clock and one registered client window,
 * and closes it again afterwards. SetUp writes the database root into the registry and then
 * registers the client, and the helpers act as that client through Me. Clock holds the test time
 * that advance moves on, and Windows gathers the posted messages that noticesPosted decodes.
 */
#include "tapes/tape_fixture.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/catalogue_texts.h"
#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/machine.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vaultdb::test {

void TapeTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  sys_seconds At = sys_days{year{2003} / 8 / 4} + hours{9} + minutes{5} + seconds{7};
  // The clock counts steps of 100 ns, so the Unix seconds are multiplied by 10,000,000 and then
  // shifted to the file time epoch.
  Clock = int64_t(At.time_since_epoch().count()) * 10000000 + tavisk::kernel::FileTimeUnixEpoch;
  tavisk::kernel::setTestClockFixed(Clock);
  // The state kept from an earlier test in this process must go before KavoDBInitialize runs
  // against the new root.
  resetDbPathsForTests();
  resetCatalogueTextsForTests();
  _KavoClearClientList();
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char DbRoot[] = "C:\\DB";
  ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(DbRoot), sizeof DbRoot),
            ERROR_SUCCESS);
  // The quality tables lie in the build's output folder.
  std::string Installed = tavisk::kernel::suitePathFromHostPath(TAVISK_BIN_DIR);
  ASSERT_EQ(RegSetValueEx(Key, "INSTALLEDPATH", 0, REG_SZ, reinterpret_cast<const BYTE *>(Installed.c_str()),
                          DWORD(Installed.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  Windows[10] = FakeWindow{};
  Me = windowFromId(10);
  ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_EXPLORER), 0u);
  // Whatever the registration posted is dropped, so a test's notices start from an empty list.
  Windows.Posts.clear();
}

void TapeTest::TearDown() {
  KavoDBClose(Me);
  tavisk::kernel::clearTestClock();
}

void TapeTest::advance(int Seconds) {
  Clock += int64_t(Seconds) * 10000000;
  tavisk::kernel::setTestClockFixed(Clock);
}

DWORD TapeTest::createTape(const char *Name, DWORD Type) {
  DWORD Id = 0;
  DWORD Result = KavoCreateTape(Me, &Id, Name, 1, "tests", Type, 1);
  EXPECT_EQ(Result, 0u) << Name;
  return Result ? 0 : Id;
}

std::string TapeTest::hostPath(const std::string &SuitePath) const {
  return tavisk::kernel::hostPathFromSuitePath(SuitePath).value_or("");
}

// The path is built from the folder and capsule numbers in the record, so a test that deletes the
// tape asks for it beforehand.
std::string TapeTest::dataPath(DWORD TapeID, const char *Extension) {
  TapeFields Fields = record(TapeID);
  std::string Path;
  EXPECT_EQ(capsuleFilePath(uint32_t(Fields.FolderID), uint32_t(Fields.VideoCapsuleID), Extension, Path), 0u);
  return Path;
}

TapeFields TapeTest::record(DWORD TapeID) {
  TapeFields Fields;
  EXPECT_EQ(readTapeFields(TapeID, Fields), 0u);
  return Fields;
}

// Change is a plain function pointer, so a lambda given here cannot capture; tests hand values
// over in statics.
void TapeTest::setRecord(DWORD TapeID, void (*Change)(TapeFields &)) {
  ASSERT_EQ(updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
              Change(Fields);
              return 0;
            }),
            0u);
}

std::vector<DWORD> TapeTest::noticesPosted() {
  std::vector<DWORD> Codes;
  // The notice code is the ten bits of L from bit 16 upwards.
  for (const PostedMessage &Post : Windows.postsTo(10))
    if (Post.Message == KAVO_MSG_NOTICE_WIDE)
      Codes.push_back(DWORD((Post.L >> 16) & 0x3FF));
  return Codes;
}

DWORD TapeTest::writeMovie(TapeInfo *Tape, uint64_t Count, uint64_t From, ULONGLONG *Written) {
  std::vector<BYTE> Bytes(Count);
  for (uint64_t I = 0; I < Count; ++I)
    Bytes[I] = patternByte(From + I);
  ULONGLONG Done = 0;
  DWORD Result = KavoWriteMovieData(Me, Bytes.data(), DWORD(Count), DWORD(Count >> 32), &Done, Tape);
  if (Written)
    *Written = Done;
  return Result;
}

} // namespace vaultdb::test
