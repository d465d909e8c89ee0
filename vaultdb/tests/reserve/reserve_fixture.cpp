/*
 * Puts a database under test together from fakes and reads results back two ways, through the
 * exports and straight from the bytes in Store. SetUp writes the registry root and swaps in the
 * tape side before KavoDBInitialize runs, then clears the posts so that a test sees only its own
 * notices. TearDown puts the previous tape side back before the base class tears down. create
 * folds success and failure into one number, so a test compares a single value.
 */
#include "reserve_fixture.h"

#include "vaultdb/core/kavo_date.h"

#include "platform/kernel/testing.h"

namespace vaultdb::test {

void ReserveTest::SetUp() {
  TableTest::SetUp();
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  const char Root[] = "C:\\DB";
  ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  for (uint32_t Tape = 5; Tape <= 8; ++Tape)
    Tapes.addTape(Tape, 1, Tape - 4);
  Previous = replaceReserveTapeSide(&Tapes);
  Windows[10] = FakeWindow{};
  ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_RESERVE_WIZARD), 0u);
  Windows.Posts.clear();
}

void ReserveTest::TearDown() {
  replaceReserveTapeSide(Previous);
  TableTest::TearDown();
}

KavoDateParts ReserveTest::fromNow(int64_t Seconds) {
  KavoDateParts Date{};
  // 2003-08-04 09:05:07 UTC.
  timeToDateParts(1059987907 + Seconds, Date);
  return Date;
}

DWORD ReserveTest::create(DWORD Tape, KavoDateParts Start, KavoDateParts End, DWORD Type, DWORD Days,
                          DWORD AllowImminent) {
  // Starts nonzero so that a failed call has to write the 0 itself.
  DWORD ID = 12345;
  DWORD Result = KavoCreateReserve(Me, &ID, Start, End, Tape, Type, Days, 7, "News", AllowImminent);
  if (Result) {
    EXPECT_EQ(ID, 0u) << "a failed creation hands out no ID";
    return 100000 + Result;
  }
  return ID;
}

std::string ReserveTest::record(const char *Path, uint32_t Number) {
  const std::string &Bytes = Store.Files[Path];
  // Records count from 1: record 2 starts at 4096 + 1024 = 5120. A file too short for the record
  // gives an empty string.
  size_t At = ReserveFileHeaderSize + size_t(Number - 1) * ReserveRecordSize;
  return Bytes.size() >= At + ReserveRecordSize ? Bytes.substr(At, ReserveRecordSize) : std::string();
}

std::string ReserveTest::index(const char *Path) {
  const std::string &Bytes = Store.Files[Path];
  size_t At = Bytes.find("ReserveIndex:\r\n");
  return At == std::string::npos ? std::string() : Bytes.substr(At + 15, ReserveFileRecords);
}

std::vector<uint32_t> ReserveTest::notices() {
  std::vector<uint32_t> Codes;
  // Other messages to the window are skipped; the code is the ten bits of L from bit 16 up.
  for (const PostedMessage &Post : Windows.postsTo(10))
    if (Post.Message == KAVO_MSG_NOTICE_WIDE)
      Codes.push_back(uint32_t(Post.L >> 16) & 0x3FF);
  return Codes;
}

ReserveInfo ReserveTest::info(DWORD ID) {
  ReserveInfo *Info = nullptr;
  ReserveInfo Copy{};
  EXPECT_EQ(KavoGetReserveInfo(Me, ID, &Info), 0u);
  if (Info) {
    Copy = *Info;
    KavoFreeReserve(Me, Info);
  }
  return Copy;
}

std::vector<DWORD> ReserveTest::usedIDs() {
  std::vector<DWORD> IDs;
  DWORD ID = 0;
  if (KavoFirstReserve(Me, &ID, nullptr) != 0)
    return IDs;
  // The bound ends a walk that runs in circles: it stops at 801 IDs, one more than the 800 slots.
  while (ID != 0 && IDs.size() <= ReserveFileRecords * 8) {
    IDs.push_back(ID);
    if (KavoNextReserve(Me, &ID, ID) != 0)
      break;
  }
  return IDs;
}

} // namespace vaultdb::test
