// The tape attribute setters: each writes its field into the tape record,
// the tape's record file follows, the stamp and the notice are the setter's
// own; refused changes leave record, file and clients untouched.
#include "tapes/tape_fixture.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/password_digest.h"
#include "vaultdb/extmedia/ext_tapes.h"

#include "platform/kernel/guid.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Gives the tests three views of one tape: its raw table record, the raw bytes of its record file,
// and that file decoded into fields and memo. Raw bytes serve to prove that nothing changed, since
// they also catch a moved stamp; decoded fields serve to prove what a setter wrote. The helpers
// check with EXPECT, so a failed read marks the test failed but still returns a value and lets it
// run on.
class Attributes : public TapeTest {
protected:
  // The raw 1024 bytes of the tape's table record.
  std::string rawRecord(DWORD TapeID) {
    // The array is one byte longer than the record and zeroed, so it still ends in a zero after a
    // full record has been read.
    char Raw[sizeof(KavoTapeRecord) + 1] = {};
    EXPECT_EQ(_KavoReadTapeRecord(TapeID, Raw), 0u);
    // The length is given outright because a record may hold zero bytes, at which a string built
    // from the bare pointer would stop short.
    return std::string(Raw, sizeof(KavoTapeRecord));
  }
  std::string recordFilePath(DWORD TapeID) {
    std::string Path;
    EXPECT_EQ(tapeRecordFilePath(TapeID, Path), 0u);
    return Path;
  }
  std::string recordFileBytes(DWORD TapeID) {
    // Binary mode keeps the bytes as they lie on disk, so the CR LF pairs of a memo are not
    // translated. A file that cannot be opened reads as an empty string.
    std::ifstream In(hostPath(recordFilePath(TapeID)), std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }
  RecordFileContent recordFile(DWORD TapeID) {
    RecordFileContent Content;
    EXPECT_EQ(readRecordFile(recordFilePath(TapeID), Content), 0u);
    return Content;
  }
};

// The comparison covers the whole struct, including the seventh part that date() has no argument
// for, so both sides must have been zeroed before they were filled.
bool sameDate(const KavoDateParts &A, const KavoDateParts &B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// Zeroes the struct first so that sameDate can compare it bytewise. The parts are narrowed but not
// checked, which lets the refusal tests build dates such as month 13 or month 0.
KavoDateParts date(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0) {
  KavoDateParts D = {};
  D.Year = uint16_t(Year);
  D.Month = uint8_t(Month);
  D.Day = uint8_t(Day);
  D.Hour = uint8_t(Hour);
  D.Minute = uint8_t(Minute);
  D.Second = uint8_t(Second);
  return D;
}

// One setter call and what it must leave in a record (the table's and the
// record file's alike).
struct SetterCase {
  // Serves twice, as the trace label of a failure and as the name of the tape made for the case.
  const char *What;
  std::function<DWORD(HWND, DWORD)> Set;
  // Runs once on the table's fields and once on the record file's, so it may look only at what
  // both must hold.
  std::function<void(const TapeFields &)> Check;
  DWORD Notice; // 0: none
  // Whether the setter moves LastModifiedDate. When false, the date must still be the one read
  // before the call.
  bool Stamp;
};

// Each case gets a tape of its own, made at 09:05:07 on the test clock. The clock then goes on by
// 3600 seconds, so a stamp made by the setter reads 10:05:07 and one left alone still reads
// 09:05:07.
TEST_F(Attributes, EachSetterWritesRecordAndRecordFileWithItsStampAndNotice) {
  const KavoDateParts Due = date(2003, 12, 24, 18, 30, 0);
  // Several values are the largest their setter takes: 2147483647 for the best index, 99999999 for
  // markvis, 999999999 for the length and 9 for the status. The refusal cases further down use the
  // value one higher.
  const SetterCase Cases[] = {
      {"name", [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "Evening news"); },
       [](const TapeFields &F) { EXPECT_STREQ(F.TapeName, "Evening news"); }, KAVO_BC_TAPE_NAME_CHANGED, true},
      {"best index", [](HWND W, DWORD Id) { return KavoSetTapeBestIndex(W, Id, 2147483647u); },
       [](const TapeFields &F) { EXPECT_EQ(F.BestScene, 2147483647); }, KAVO_BC_TAPE_INDEX_CHANGED, true},
      {"bookmark", [](HWND W, DWORD Id) { return KavoSetTapeBookmark(W, Id, 4711); },
       [](const TapeFields &F) { EXPECT_EQ(F.Bookmark, 4711); }, KAVO_BC_TAPE_BOOKMARK_CHANGED, true},
      {"delete date", [&](HWND W, DWORD Id) { return KavoSetTapeDeleteDate(W, Id, Due); },
       [&](const TapeFields &F) { EXPECT_TRUE(sameDate(F.DeleteDate, Due)); }, KAVO_BC_TAPE_DELETE_DATE_CHANGED,
       true},
      {"record date", [&](HWND W, DWORD Id) { return KavoSetTapeRecordDate(W, Id, Due); },
       [&](const TapeFields &F) { EXPECT_TRUE(sameDate(F.RecDate, Due)); }, 0, false},
      {"source", [](HWND W, DWORD Id) { return KavoSetTapeSource(W, Id, 0x30000 + 12, "Channel 12"); },
       [](const TapeFields &F) {
         // The source passed is 0x30000 + 12 = 196620. Its low 16 bits are 12, and that is what
         // the four-digit channel column receives, so the high part does not count against the
         // column's width.
         EXPECT_EQ(F.Channel, 12) << "the low 16 bits";
         EXPECT_STREQ(F.Caption, "Channel 12");
       },
       KAVO_BC_TAPE_SOURCE_CHANGED, false},
      {"write protection", [](HWND W, DWORD Id) { return KavoSetTapeWriteProtected(W, Id, 1); },
       [](const TapeFields &F) { EXPECT_EQ(F.ReadOnly, 1); }, KAVO_BC_TAPE_PROTECT_CHANGED, true},
      {"markvis", [](HWND W, DWORD Id) { return KavoSetTapeMarkvis(W, Id, 99999999); },
       [](const TapeFields &F) { EXPECT_EQ(F.Markvis, 99999999); }, KAVO_BC_TAPE_MARKVIS_CHANGED, true},
      {"status", [](HWND W, DWORD Id) { return KavoSetTapeStatus(W, Id, 9); },
       [](const TapeFields &F) { EXPECT_EQ(F.Status, 9); }, KAVO_BC_TAPE_STATUS_CHANGED, false},
      {"genre", [](HWND W, DWORD Id) { return KavoSetTapeGenreCode(W, Id, 65536, 7); },
       [](const TapeFields &F) {
         // 65536 is still accepted as a genre, although it no longer fits 16 bits; the refusal
         // cases show that 65537 is not.
         EXPECT_EQ(F.GenreCode, 65536);
         EXPECT_EQ(F.SubgenreCode, 7);
       },
       KAVO_BC_TAPE_INDEX_CHANGED, true},
      {"last played point", [](HWND W, DWORD Id) { return KavoSetTapeLastPlayedPoint(W, Id, 90210); },
       [](const TapeFields &F) {
         // Setting the point also sets the date of play to the current clock, yet the case expects
         // no modification stamp and no notice: playing a tape does not count as changing it.
         EXPECT_EQ(F.LastPlayed, 90210);
         EXPECT_TRUE(sameDate(F.LastPlayedDate, date(2003, 8, 4, 10, 5, 7)));
       },
       0, false},
      {"last played date", [](HWND W, DWORD Id) { return KavoSetTapeLastPlayedDate(W, Id); },
       [](const TapeFields &F) { EXPECT_TRUE(sameDate(F.LastPlayedDate, date(2003, 8, 4, 10, 5, 7))); }, 0, false},
      {"length", [](HWND W, DWORD Id) { return KavoSetTapeLength(W, Id, 999999999u); },
       [](const TapeFields &F) { EXPECT_EQ(F.Length, 999999999); }, 0, false},
  };
  for (const SetterCase &C : Cases) {
    SCOPED_TRACE(C.What);
    DWORD Id = createTape(C.What);
    ASSERT_NE(Id, 0u);
    // The tape must count as recorded because a new one refuses write protection with
    // KAVO_E_TAPE_NOT_PROTECTABLE, which would fail that case.
    setRecord(Id, [](TapeFields &F) { F.Status = TapeStatusRecorded; });
    // The memo is kept in the record file and not in the table, so a setter that rebuilt the file
    // from the table record alone would lose it. This one is set to be looked for afterwards.
    ASSERT_EQ(KavoSetTapeMemo(Me, Id, "kept memo"), 0u);
    // Read after the memo call, so that whatever that call did to the stamp is already part of the
    // value compared later.
    KavoDateParts Created = record(Id).LastModifiedDate;
    advance(3600);
    // Drops the notices of the preparation, the memo's among them, so that the list checked below
    // holds what the setter itself posted.
    Windows.Posts.clear();

    ASSERT_EQ(C.Set(Me, Id), 0u);
    TapeFields Table = record(Id);
    C.Check(Table);
    // Read back from disk after the setter has returned: the file has to be up to date by then,
    // with no further call needed.
    RecordFileContent File = recordFile(Id);
    C.Check(File.Fields);
    EXPECT_EQ(File.Memo, "kept memo") << "the memo survives every rewrite of the file";
    // For the name case this shows the new name in both places; for the others, that the rewrite
    // kept the old one.
    EXPECT_EQ(std::string(File.Fields.TapeName), std::string(Table.TapeName));
    if (C.Stamp)
      EXPECT_TRUE(sameDate(Table.LastModifiedDate, date(2003, 8, 4, 10, 5, 7)));
    else
      EXPECT_TRUE(sameDate(Table.LastModifiedDate, Created));
    // The whole list is compared, so a second or a wrong notice fails the case just as a missing
    // one does.
    EXPECT_EQ(noticesPosted(), C.Notice ? std::vector<DWORD>{C.Notice} : std::vector<DWORD>{});
    // Puts the clock back to 09:05:07. Without this the second case would run an hour later and
    // its stamp would read 11:05:07 instead of the expected 10:05:07.
    advance(-3600);
  }
}

// A refused setter changes neither the record nor the record file and
// tells nobody.
struct RefusalCase {
  const char *What;
  // Puts the tape into the state that provokes the refusal, such as a raised play or read counter.
  // It is a plain function pointer, so the lambdas given here cannot capture anything.
  void (*Prepare)(TapeFields &); // null: the new tape as it is
  std::function<DWORD(HWND, DWORD)> Set;
  // The exact error expected. One setter can refuse for several reasons, so a mere failure would
  // not show which check answered.
  DWORD Code;
};

// Each refusal runs on a fresh tape, so a state prepared for one case cannot cause the refusal of
// the next. The record and the file are compared as raw bytes before and after the call.
TEST_F(Attributes, RefusedChangesLeaveRecordFileAndClientsAlone) {
  const KavoDateParts Month13 = date(2003, 13, 1);
  // Many cases sit one step past a limit: 257 bytes of name against 256, 4097 of memo against
  // 4096, a password of 17 bytes against 16, a length of 1000000000 against nine digits, markvis
  // 100000000 against eight, and -2 where -1 is still allowed.
  const RefusalCase Cases[] = {
      {"empty name", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, ""); }, KAVO_E_NAME_EMPTY},
      {"name over 256 bytes", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, std::string(257, 'n').c_str()); },
       KAVO_E_NAME_TOO_LONG},
      {"blank name", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, " \t "); }, KAVO_E_NAME_BLANK},
      {"name with a line break", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "a\r\nb"); },
       KAVO_E_NAME_BLANK},
      {"name while recorded", [](TapeFields &F) { F.Status = 2; },
       [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "x"); }, KAVO_E_TAPE_BEING_RECORDED},
      {"name while played", [](TapeFields &F) { F.PlayCounter = 1; },
       [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "x"); }, KAVO_E_TAPE_BEING_PLAYED},
      {"name while read", [](TapeFields &F) { F.ReadCounter = 1; },
       [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "x"); }, KAVO_E_TAPE_READ_OR_LISTED},
      {"memo over 4096 bytes", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeMemo(W, Id, std::string(4097, 'm').c_str()); },
       KAVO_E_MEMO_TOO_LONG},
      {"memo with a control character", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeMemo(W, Id, "a\x1b[2J"); },
       KAVO_E_NAME_BLANK},
      {"length wider than its column", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeLength(W, Id, 1000000000u); }, KAVO_E_TABLE_DAMAGED},
      {"best index past 31 bits", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeBestIndex(W, Id, 0x80000000u); }, KAVO_E_TABLE_DAMAGED},
      {"channel wider than four digits", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeSource(W, Id, 10000, "c"); }, KAVO_E_TABLE_DAMAGED},
      {"caption over 256 bytes", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeSource(W, Id, 1, std::string(257, 'c').c_str()); },
       KAVO_E_CAPTION_TOO_LONG},
      {"status of two digits", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeStatus(W, Id, 10); },
       KAVO_E_TABLE_DAMAGED},
      {"protection value 2", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeWriteProtected(W, Id, 2); },
       KAVO_E_BAD_PROTECT_VALUE},
      {"protecting a new tape", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeWriteProtected(W, Id, 1); },
       KAVO_E_TAPE_NOT_PROTECTABLE},
      {"unprotecting a tape due for deletion",
       [](TapeFields &F) {
         // The state takes both fields together: status 0 and a delete date of 1 January 2004,
         // which lies ahead of the test clock in August 2003.
         F.Status = 0;
         F.DeleteDate = KavoDateParts{2004, 1, 1, 0, 0, 0, 0};
       },
       [](HWND W, DWORD Id) { return KavoSetTapeWriteProtected(W, Id, 0); }, KAVO_E_TAPE_NOT_PROTECTABLE},
      {"delete date of month 13", nullptr,
       [&](HWND W, DWORD Id) { return KavoSetTapeDeleteDate(W, Id, Month13); }, KAVO_E_BAD_DATE},
      {"delete date of a protected tape", [](TapeFields &F) { F.ReadOnly = 1; },
       [](HWND W, DWORD Id) { return KavoSetTapeDeleteDate(W, Id, KavoDateParts{}); }, KAVO_E_TAPE_PROTECTED_DATE},
      {"delete date while read", [](TapeFields &F) { F.ReadCounter = 1; },
       [](HWND W, DWORD Id) { return KavoSetTapeDeleteDate(W, Id, KavoDateParts{}); }, KAVO_E_TAPE_READ_BY_TYPE2},
      {"record date of hour 25", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapeRecordDate(W, Id, KavoDateParts{2003, 1, 1, 25, 0, 0, 0}); },
       KAVO_E_BAD_DATE},
      {"markvis -2", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeMarkvis(W, Id, -2); }, KAVO_E_BAD_MARKVIS},
      {"markvis 100000000", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeMarkvis(W, Id, 100000000); },
       KAVO_E_BAD_MARKVIS},
      {"genre 65537", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeGenreCode(W, Id, 65537, 1); },
       KAVO_E_BAD_GENRE},
      {"subgenre 99998", nullptr, [](HWND W, DWORD Id) { return KavoSetTapeGenreCode(W, Id, 1, 99998); },
       KAVO_E_BAD_SUBGENRE},
      {"password over 16 bytes", nullptr,
       [](HWND W, DWORD Id) { return KavoSetTapePassword(W, Id, "seventeen bytes!!"); }, KAVO_E_PASSWORD_LONG},
      {"password while read", [](TapeFields &F) { F.ReadCounter = 1; },
       [](HWND W, DWORD Id) { return KavoSetTapePassword(W, Id, "pw"); }, KAVO_E_TAPE_READ_OR_LISTED},
  };
  for (const RefusalCase &C : Cases) {
    SCOPED_TRACE(C.What);
    DWORD Id = createTape(C.What);
    ASSERT_NE(Id, 0u);
    if (C.Prepare)
      setRecord(Id, C.Prepare);
    // Taken after Prepare, so the prepared state is the baseline and only what the refused setter
    // does can show as a difference.
    std::string Table = rawRecord(Id), File = recordFileBytes(Id);
    // Moves the clock so that a record or file written again with the same fields would still
    // differ by its stamp.
    advance(60);
    Windows.Posts.clear();
    // EXPECT rather than ASSERT, so that a wrong code does not keep the comparisons below from
    // running.
    EXPECT_EQ(C.Set(Me, Id), C.Code);
    EXPECT_EQ(rawRecord(Id), Table);
    EXPECT_EQ(recordFileBytes(Id), File);
    EXPECT_TRUE(noticesPosted().empty());
  }
}

// Tries three kinds of ID on each listed setter: a valid slot that holds no tape, zero, and a
// number beyond the tape ranges. The first answers that the slot is unused, the other two that the
// ID itself is bad.
TEST_F(Attributes, TapesThatDoNotExistAreRefusedByEverySetter) {
  const std::function<DWORD(HWND, DWORD)> Setters[] = {
      [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "x"); },
      [](HWND W, DWORD Id) { return KavoSetTapeMemo(W, Id, "x"); },
      [](HWND W, DWORD Id) { return KavoSetTapeLength(W, Id, 1); },
      [](HWND W, DWORD Id) { return KavoSetTapeWriteProtected(W, Id, 0); },
      [](HWND W, DWORD Id) { return KavoSetTapePassword(W, Id, "x"); },
      [](HWND W, DWORD Id) { return KavoSetTapeBestIndex(W, Id, 1); },
      [](HWND W, DWORD Id) { return KavoSetTapeMarkvis(W, Id, 1); },
      [](HWND W, DWORD Id) { return KavoSetTapeStatus(W, Id, 0); },
      [](HWND W, DWORD Id) { return KavoSetTapeGenreCode(W, Id, 1, 1); },
  };
  for (size_t I = 0; I < std::size(Setters); ++I) {
    // The setters carry no names here, so a failure is traced by its index in the array above.
    SCOPED_TRACE(I);
    EXPECT_EQ(Setters[I](Me, 5), DWORD(KAVO_E_TAPE_UNUSED)) << "a free slot";
    EXPECT_EQ(Setters[I](Me, 0), DWORD(KAVO_E_BAD_TAPE_ID));
    EXPECT_EQ(Setters[I](Me, 60000), DWORD(KAVO_E_BAD_TAPE_ID)) << "past the removable media";
  }
  EXPECT_TRUE(noticesPosted().empty());
}

// Where a delete falls in the setter's course: as the setter's thread opens
// the tape table, or as it closes it again after a read.
enum class Gap { BeforeARead, AfterARead };

// The platform's store, except that the first time the setter's thread
// opens (or closes) the tape table while nobody holds the tape lock (asked
// from another thread, as another process would find it), the tape is
// deleted from another thread before the setter goes on: a delete falling
// into any gap a setter leaves between its look at the tape and its change.
class DeleteInTheGap : public TableStore {
public:
  // Must be built on the thread that will call the setter, since that thread's id is what open()
  // later looks for. Inner stays null until replaceTableStore returns, so no table may be opened
  // by another thread meanwhile.
  DeleteInTheGap(HWND Window, DWORD TapeID, Gap Where)
      : Window(Window), TapeID(TapeID), Where(Where), Setter(std::this_thread::get_id()) {
    Inner = replaceTableStore(this);
  }
  // Puts the former store back. Files handed out by open() may refer to this object, so they must
  // be closed before it goes.
  ~DeleteInTheGap() override { replaceTableStore(Inner); }
  std::unique_ptr<TableFile> open(const std::string &Path, unsigned Mode) override {
    // The thread check keeps the deleting thread out: it opens the same table while it deletes,
    // and must get the plain file without setting off another delete.
    const bool Watch = std::this_thread::get_id() == Setter && Path == dbPaths().TapeTable;
    if (Watch && Where == Gap::BeforeARead)
      deleteIfUnlocked();
    // Opened after a possible delete, so with BeforeARead the setter's read already finds the
    // freed slot. With AfterARead it reads the living tape and the delete comes when it closes the
    // file.
    std::unique_ptr<TableFile> File = Inner->open(Path, Mode);
    if (File && Watch && Where == Gap::AfterARead)
      return std::make_unique<WatchedFile>(std::move(File), *this);
    return File;
  }
  // From here on calls pass straight through, since the gaps lie at the opening and closing of the
  // tape table.
  bool remove(const std::string &Path) override { return Inner->remove(Path); }
  bool rename(const std::string &From, const std::string &To) override { return Inner->rename(From, To); }
  bool replace(const std::string &From, const std::string &To) override { return Inner->replace(From, To); }
  bool createDirectory(const std::string &Path) override { return Inner->createDirectory(Path); }
  bool isDirectory(const std::string &Path) override { return Inner->isDirectory(Path); }
  bool exists(const std::string &Path) override { return Inner->exists(Path); }

  // Stays false when the setter held the tape lock at each watched opening or closing. The test
  // reads it to tell whether a delete happened at all.
  bool Deleted = false;
  // Written by the deleting thread and read after that thread has been joined, so it needs no
  // lock. It means something only when Deleted is true.
  DWORD DeleteResult = 0;

private:
  // A file of the tape table that deletes the tape as it is closed.
  class WatchedFile : public TableFile {
  public:
    // Takes over the real file and keeps a reference to the store, which must therefore outlive
    // it.
    WatchedFile(std::unique_ptr<TableFile> File, DeleteInTheGap &Race) : File(std::move(File)), Race(Race) {}
    ~WatchedFile() override {
      // Closes the real file before the delete starts. Left to the member's own destruction, it
      // would still be open during the delete, because members go after the destructor's body has
      // run.
      File.reset();
      Race.deleteIfUnlocked();
    }
    bool read(uint64_t Offset, void *Buffer, uint32_t Length, uint32_t &Got) override {
      return File->read(Offset, Buffer, Length, Got);
    }
    bool write(uint64_t Offset, const void *Buffer, uint32_t Length) override {
      return File->write(Offset, Buffer, Length);
    }
    bool size(uint64_t &Size) override { return File->size(Size); }
    bool flush() override { return File->flush(); }

  private:
    std::unique_ptr<TableFile> File;
    DeleteInTheGap &Race;
  };

  // Deletes at most once. The flag is tested first, so after the delete no more threads are
  // started just to ask for the lock.
  void deleteIfUnlocked() {
    // The lock has to be free before the delete is started: the setter's thread waits in join, so
    // a delete waiting for a lock which that same thread holds would never end.
    if (Deleted || !tapeLockFree())
      return;
    Deleted = true;
    // Joining at once makes the delete complete before the setter takes its next step, which fixes
    // the order of the two and makes the race repeatable.
    std::thread([this] { DeleteResult = KavoDeleteTape(Window, TapeID, 1); }).join();
  }

  // Asks from a thread of its own because a Windows mutex lets its owner take it again: the
  // setter's thread would find its own lock free.
  static bool tapeLockFree() {
    bool Free = false;
    std::thread([&Free] {
      // If no mutex of that name exists the handle is null and the answer stays false, so no
      // delete is started.
      HANDLE Lock = OpenMutex(SYNCHRONIZE, FALSE, tableLockName(LockTape));
      // A timeout of zero asks without waiting: a held lock gives the answer false at once.
      if (Lock && WaitForSingleObject(Lock, 0) == WAIT_OBJECT_0) {
        Free = true;
        // Handed back by the thread that took it, since a thread that ends while owning a mutex
        // leaves it abandoned to the next one that waits.
        ReleaseMutex(Lock);
      }
      if (Lock)
        CloseHandle(Lock);
    }).join();
    return Free;
  }

  HWND Window;
  DWORD TapeID;
  Gap Where;
  std::thread::id Setter;
  TableStore *Inner = nullptr;
};

// A setter that a delete overtakes answers that the tape is gone (or, had
// the delete come after it, succeeds): never another error for a tape that
// was there when it was asked (a blank record's folder 0 or capsule 0, as
// 14010 or 15008), and never a record written into the freed slot.
TEST_F(Attributes, ADeleteBetweenASettersLookAndItsChangeLeavesTheTapeGone) {
  // Five setters are each run with the delete in both places, which makes ten runs.
  const struct {
    const char *What;
    std::function<DWORD(HWND, DWORD)> Set;
  } Setters[] = {
      {"name", [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "renamed"); }},
      {"memo", [](HWND W, DWORD Id) { return KavoSetTapeMemo(W, Id, "noted"); }},
      {"length", [](HWND W, DWORD Id) { return KavoSetTapeLength(W, Id, 90); }},
      {"genre", [](HWND W, DWORD Id) { return KavoSetTapeGenreCode(W, Id, 65536, 7); }},
      {"status", [](HWND W, DWORD Id) { return KavoSetTapeStatus(W, Id, 9); }},
  };
  // What a delete leaves in a slot.
  DWORD Control = createTape("control");
  ASSERT_NE(Control, 0u);
  ASSERT_EQ(KavoDeleteTape(Me, Control, 1), 0u);
  // The bytes of a slot after a plain delete, with no setter involved. Each run below must leave
  // its slot exactly like this, so the test relies on a delete leaving the same bytes whatever the
  // tape was called.
  const std::string Blank = rawRecord(Control);
  for (Gap Where : {Gap::BeforeARead, Gap::AfterARead})
    for (const auto &S : Setters) {
      SCOPED_TRACE(std::string(S.What) + (Where == Gap::BeforeARead ? ", before a read" : ", after a read"));
      DWORD Id = createTape("doomed");
      ASSERT_NE(Id, 0u);
      // Result and Deleted are declared outside the block because they are needed after the racing
      // store has been taken away.
      DWORD Result;
      bool Deleted;
      {
        // Lives just for the setter call. Leaving the block restores the usual store, so the
        // checks and the later delete do not run through the watched one.
        DeleteInTheGap Race(Me, Id, Where);
        Result = S.Set(Me, Id);
        Deleted = Race.Deleted;
        if (Deleted) {
          EXPECT_EQ(Race.DeleteResult, 0u);
        }
      }
      // Both answers are right: 0 when the change came before the delete or no gap was found,
      // unused when the delete won.
      EXPECT_TRUE(Result == 0 || Result == DWORD(KAVO_E_TAPE_UNUSED)) << Result;
      // A setter that holds the lock throughout leaves no gap, and its tape is still there. It is
      // deleted now so that the two checks below hold for either course.
      if (!Deleted) {
        ASSERT_EQ(KavoDeleteTape(Me, Id, 1), 0u);
      }
      EXPECT_EQ(tapeSlotUsed(Id), DWORD(KAVO_E_TAPE_UNUSED));
      // A setter that wrote back the record it had read before the delete would bring the name and
      // other fields back into the slot, which the comparison of raw bytes would show.
      EXPECT_EQ(rawRecord(Id), Blank) << "a record was written into the freed slot";
    }
}

TEST_F(Attributes, TheMemoLivesOnlyInTheRecordFileWithItsLineBreaks) {
  DWORD Id = createTape("memo");
  ASSERT_NE(Id, 0u);
  std::string Table = rawRecord(Id);
  Windows.Posts.clear();
  // The two lines take 10 + 2 and 6 + 1 + 4 + 2 bytes, 25 together, so 4071 letters fill the memo
  // up to 4096 bytes, the longest that is accepted.
  const std::string Memo = "first line\r\nsecond\tline\r\n" + std::string(4096 - 25, 'm');
  ASSERT_EQ(Memo.size(), 4096u);
  ASSERT_EQ(KavoSetTapeMemo(Me, Id, Memo.c_str()), 0u);
  EXPECT_EQ(recordFile(Id).Memo, Memo);
  // The whole table record is compared, so no part of the memo may have found a place in it.
  EXPECT_EQ(rawRecord(Id), Table);
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_TAPE_MEMO_CHANGED});
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Me, Id, &Info), 0u);
  // The text is copied into a string for the comparison, and the structure is given back with
  // KavoFreeTape afterwards.
  EXPECT_EQ(std::string(Info->Memo), Memo);
  KavoFreeTape(Me, Info);

  // Unlike a name, which is refused when empty, a memo may be empty.
  ASSERT_EQ(KavoSetTapeMemo(Me, Id, ""), 0u) << "an empty memo clears it";
  EXPECT_EQ(recordFile(Id).Memo, "");
}

TEST_F(Attributes, MarkvisMinusOneAndZeroDatesAreWrittenInTheirColumnForms) {
  DWORD Id = createTape("forms");
  ASSERT_NE(Id, 0u);
  // A four-digit value goes in first, so that digits left over from it would show in the column
  // once -1 is written.
  ASSERT_EQ(KavoSetTapeMarkvis(Me, Id, 1234), 0u);
  ASSERT_EQ(KavoSetTapeMarkvis(Me, Id, -1), 0u);
  // The sign takes the first of the eight places and the number is filled with zeros to seven
  // digits. A positive value may use all eight, which is why 99999999 is the upper limit.
  EXPECT_EQ(rawRecord(Id).substr(offsetof(KavoTapeRecord, Markvis), 8), "-0000001");
  EXPECT_EQ(record(Id).Markvis, -1);

  // 29 February exists in 2004, a leap year, so the date check has to let it through.
  ASSERT_EQ(KavoSetTapeDeleteDate(Me, Id, date(2004, 2, 29, 23, 59, 59)), 0u);
  // The column holds 4 digits of year, 2 each for month, day, hour, minute and second, and 3 for
  // the last part: 20040229, 235959, 000.
  EXPECT_EQ(rawRecord(Id).substr(offsetof(KavoTapeRecord, DeleteDate), 17), "20040229235959000");
  ASSERT_EQ(KavoSetTapeDeleteDate(Me, Id, KavoDateParts{}), 0u);
  // A cleared date is written as seventeen zero digits, not as blanks.
  EXPECT_EQ(rawRecord(Id).substr(offsetof(KavoTapeRecord, DeleteDate), 17), std::string(17, '0'));
  // In the record file the record follows the header and its fields lie one byte earlier than in
  // the table record, hence the - 1.
  EXPECT_EQ(recordFileBytes(Id).substr(RecordFileHeaderSize + offsetof(KavoTapeRecord, DeleteDate) - 1, 17),
            std::string(17, '0'))
      << "the record file's shifted record";
}

TEST_F(Attributes, PasswordsAreKeptAsDigestsOnly) {
  DWORD Id = createTape("locked");
  ASSERT_NE(Id, 0u);
  Windows.Posts.clear();
  ASSERT_EQ(KavoSetTapePassword(Me, Id, "open sesame"), 0u);
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_TAPE_PASSWORD_CHANGED});
  TapeFields Table = record(Id);
  EXPECT_TRUE(tapePasswordMatches(Table.TapePassword, "open sesame"));
  // Differs from the right password in the case of its last letter alone, so the match has to be
  // case-sensitive.
  EXPECT_FALSE(tapePasswordMatches(Table.TapePassword, "open sesamE"));
  EXPECT_STREQ(recordFile(Id).Fields.TapePassword, Table.TapePassword);
  // Looks for a piece of the password rather than the whole, so that a plain text stored in part
  // would be found too.
  EXPECT_EQ(rawRecord(Id).find("sesame"), std::string::npos);
  EXPECT_EQ(recordFileBytes(Id).find("sesame"), std::string::npos);

  ASSERT_EQ(KavoSetTapePassword(Me, Id, ""), 0u) << "an empty password removes it";
  EXPECT_STREQ(record(Id).TapePassword, "");
  EXPECT_STREQ(recordFile(Id).Fields.TapePassword, "");

  // The second argument makes a tape of type 1, a playlist, and such a tape takes no password of
  // its own.
  DWORD List = createTape("playlist", 1);
  ASSERT_NE(List, 0u);
  EXPECT_EQ(KavoSetTapePassword(Me, List, "pw"), DWORD(KAVO_E_BAD_TAPE_TYPE));
  // Comes last because once the list refers to the tape, the tape refuses passwords, and the steps
  // above could no longer run.
  ASSERT_EQ(KavoTapeAppendRefferenceInfo(Me, List, Id), 0u);
  EXPECT_EQ(KavoSetTapePassword(Me, Id, "pw"), DWORD(KAVO_E_TAPE_READ_OR_LISTED))
      << "a tape that a list plays cannot get a password";
}

TEST_F(Attributes, ServerTapesGoToTheNetworkClientAndOnlyNamedSettersReachRemovableMedia) {
  // Server 3 is not connected: its setters' refusals come back (the network
  // tests drive them against a server), and no change is announced (the
  // network client tells of its failed attempt to reach the server).
  const DWORD ServerTape = (3u << 16) | 12;
  // The ID is 3 * 65536 + 12 = 196620: the server in the high 16 bits, the tape on it in the low
  // ones. Only a failure is asked for, not its code, because that depends on how the connection
  // attempt ends.
  EXPECT_NE(KavoSetTapeName(Me, ServerTape, "x"), 0u);
  EXPECT_NE(KavoSetTapeMemo(Me, ServerTape, "x"), 0u);
  EXPECT_NE(KavoSetTapeBookmark(Me, ServerTape, 1), 0u);
  // Passes with no notice at all as well as with several, as long as each one reports the lost
  // server and none claims a change.
  for (DWORD Code : noticesPosted())
    EXPECT_EQ(Code, DWORD(KAVO_BC_SERVER_DISCONNECTED));
  // Clears the disconnection notices, so that the check at the end of the test can demand an empty
  // list.
  Windows.Posts.clear();
  // The setters without a server form refuse the ID.
  EXPECT_EQ(KavoSetTapePassword(Me, ServerTape, "x"), DWORD(KAVO_E_BAD_TAPE_ID));
  EXPECT_EQ(KavoSetTapeWriteProtected(Me, ServerTape, 1), DWORD(KAVO_E_BAD_TAPE_ID));
  EXPECT_EQ(KavoSetTapeDeleteDate(Me, ServerTape, KavoDateParts{}), DWORD(KAVO_E_BAD_TAPE_ID));
  EXPECT_EQ(KavoSetTapeMarkvis(Me, ServerTape, 1), DWORD(KAVO_E_BAD_TAPE_ID));
  // A removable medium's tape: the setters without an external form refuse
  // its ID; the others report what the medium's tape files say (no drive).
  const DWORD RemovableTape = 33000 + 4 * 1000 + 7;
  // The ID works out to 33000 + 4000 + 7 = 37007, which lies above the local tapes and below the
  // 60000 that is refused as past the removable media.
  EXPECT_EQ(KavoSetTapeMarkvis(Me, RemovableTape, 1), DWORD(KAVO_E_BAD_TAPE_ID));
  // Compared with what the external setter itself answers, so the test shows that the call is
  // handed on without fixing which error a missing drive gives.
  EXPECT_EQ(KavoSetTapeName(Me, RemovableTape, "x"), _KavoSetExtTapeName(Me, RemovableTape, "x"));
  EXPECT_TRUE(noticesPosted().empty());
}

// At the first start no process can hold a tape open. An open state left
// in a record file (the tape table's own start check has cleared the
// table's) or still in the table is cleared in both; the start of a further
// client, which may share open tapes, leaves it.
TEST_F(Attributes, TheFirstStartClearsOpenStatesLeftBehind) {
  // Three starting points: counts left in the record file alone, counts left in the table, and a
  // tape with none that must not be rewritten.
  DWORD InFile = createTape("file says open"), InTable = createTape("table says open"), Clean = createTape("clean");
  ASSERT_NE(Clean, 0u);
  setRecord(InFile, [](TapeFields &F) {
    F.PlayCounter = 2;
    F.ReadCounter = 1;
  });
  // Carries the raised counters into the record file. The start check on the next line then clears
  // the table's, which leaves the two disagreeing as the test needs them.
  ASSERT_EQ(mirrorRecordFile(Me, InFile), 0u);
  ASSERT_EQ(_KavoCheckTapeTableOnStart(Me, 1), 0u);
  ASSERT_EQ(record(InFile).PlayCounter, 0) << "the table's start check";
  ASSERT_EQ(recordFile(InFile).Fields.PlayCounter, 2);
  // Set after the start check, which would otherwise have cleared these values too.
  setRecord(InTable, [](TapeFields &F) {
    F.ReadCounter = 3;
    F.cStatus = 'R';
  });
  const std::string CleanBytes = recordFileBytes(Clean);
  advance(5); // a rewritten record file would carry a new stamp
  Windows.Posts.clear();

  // The second argument says whether this is the first client. The call with 0 has to come before
  // the one with 1, because afterwards there would be no open state left to prove that it was
  // spared.
  EXPECT_EQ(_KavoResetStaleOpenStates(Me, 0), 0u);
  EXPECT_EQ(recordFile(InFile).Fields.PlayCounter, 2) << "not the first client";
  EXPECT_EQ(record(InTable).ReadCounter, 3);

  EXPECT_EQ(_KavoResetStaleOpenStates(Me, 1), 0u);
  for (DWORD Id : {InFile, InTable}) {
    SCOPED_TRACE(Id);
    const TapeFields Table = record(Id), File = recordFile(Id).Fields;
    EXPECT_EQ(Table.PlayCounter, 0);
    EXPECT_EQ(Table.ReadCounter, 0);
    // The cleared status is a blank character, not a zero byte.
    EXPECT_EQ(Table.cStatus, ' ');
    EXPECT_EQ(File.PlayCounter, 0);
    EXPECT_EQ(File.ReadCounter, 0);
  }
  EXPECT_EQ(recordFileBytes(Clean), CleanBytes) << "a tape without open state is left alone";
  EXPECT_TRUE(noticesPosted().empty());
}

TEST_F(Attributes, TapesOfReadOnlyAndDemoFoldersKeepTheirAttributes) {
  DWORD Id = createTape("folder");
  ASSERT_NE(Id, 0u);
  // The write protection setter refuses a new tape for a reason of its own; with a recorded tape
  // the folder is what stops it.
  setRecord(Id, [](TapeFields &F) { F.Status = TapeStatusRecorded; });
  const struct {
    const char *What;
    void (*Change)(FolderRecord &);
    DWORD Code;
  } Folders[] = {
      {"read-only", [](FolderRecord &R) { R.IsReadOnly = 1; }, KAVO_E_FOLDER_LABEL_READ_ONLY},
      {"demo", [](FolderRecord &R) { R.Status = 2; }, KAVO_E_FOLDER_DEMO},
  };
  // The setters with folder checks; the others (source, markvis, status,
  // dates of play) go on working.
  const std::function<DWORD(HWND, DWORD)> Checked[] = {
      [](HWND W, DWORD T) { return KavoSetTapeName(W, T, "x"); },
      [](HWND W, DWORD T) { return KavoSetTapeMemo(W, T, "x"); },
      [](HWND W, DWORD T) { return KavoSetTapeBestIndex(W, T, 1); },
      [](HWND W, DWORD T) { return KavoSetTapeBookmark(W, T, 1); },
      [](HWND W, DWORD T) { return KavoSetTapeDeleteDate(W, T, KavoDateParts{}); },
      [](HWND W, DWORD T) { return KavoSetTapeWriteProtected(W, T, 1); },
      [](HWND W, DWORD T) { return KavoSetTapePassword(W, T, "x"); },
      [](HWND W, DWORD T) { return KavoSetTapeGenreCode(W, T, 1, 1); },
  };
  for (const auto &F : Folders) {
    SCOPED_TRACE(F.What);
    // Keeps the whole folder record, to be written back at the end of the round. Otherwise the
    // demo round would find the folder still read-only and could get the wrong code.
    FolderRecord Saved;
    ASSERT_EQ(readFolderRecord(1, Saved), 0u);
    ASSERT_EQ(updateFolderRecord(1, [&](FolderRecord &R) -> DWORD {
                F.Change(R);
                return 0;
              }),
              0u);
    // Taken after the folder has been changed, and again in each round, because the markvis call
    // at the end of a round does change the tape.
    std::string Table = rawRecord(Id), File = recordFileBytes(Id);
    for (size_t I = 0; I < std::size(Checked); ++I)
      EXPECT_EQ(Checked[I](Me, Id), F.Code) << I;
    EXPECT_EQ(rawRecord(Id), Table);
    EXPECT_EQ(recordFileBytes(Id), File);
    // Must follow the comparisons: this setter does not ask the folder, so it succeeds and alters
    // both the record and its file.
    EXPECT_EQ(KavoSetTapeMarkvis(Me, Id, 3), 0u);
    ASSERT_EQ(writeFolderRecord(1, Saved), 0u);
  }
}

TEST_F(Attributes, TheDefaultQualityChangesOnlyToAQualityWithABitRate) {
  DWORD Quality = 99;
  ASSERT_EQ(KavoGetTapeStandardInfo(Me, &Quality), 0u);
  Windows.Posts.clear();
  // Setting the quality that is already in force succeeds but posts nothing.
  EXPECT_EQ(KavoSetTapeStandardInfo(Me, Quality), 0u);
  EXPECT_TRUE(noticesPosted().empty()) << "no change, no notice";
  // Picks a quality that is sure to differ from the current one: 0 when that is 2, otherwise 2.
  // The notice is due only on a real change.
  const DWORD Other = Quality == 2 ? 0 : 2;
  ASSERT_EQ(KavoSetTapeStandardInfo(Me, Other), 0u);
  EXPECT_EQ(noticesPosted(), std::vector<DWORD>{KAVO_BC_DEFAULT_QUALITY_CHANGED});
  DWORD Now = 99;
  ASSERT_EQ(KavoGetTapeStandardInfo(Me, &Now), 0u);
  EXPECT_EQ(Now, Other);
  // Refused because no bit rate belongs to it; the reading that follows shows that the earlier
  // choice stands.
  EXPECT_EQ(KavoSetTapeStandardInfo(Me, 9999), DWORD(KAVO_E_NO_MUX_BITRATE));
  ASSERT_EQ(KavoGetTapeStandardInfo(Me, &Now), 0u);
  EXPECT_EQ(Now, Other);
}

// Adds a small genre file to the fixture, holding what the lookups have to cope with: a name under
// two codes, a code beyond 16 bits, a key that is no number, and a subgenre section for genre 3
// alone.
class Genres : public Attributes {
protected:
  void SetUp() override {
    Attributes::SetUp();
    // Where the genre file lies when the registry names none.
    std::filesystem::path Host = hostPath("C:\\Program Files\\Corvane\\Vidmora\\qvxgc.dll");
    // An output stream does not create missing directories, so without this the file would
    // silently not be written.
    std::filesystem::create_directories(Host.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before a test looks for it.
    std::ofstream(Host, std::ios::binary) << "[GENRE]\r\n1=News\r\n3=Sports\r\n70000=Wide\r\nx=Not a code\r\n"
                                             "7=Sports\r\n[Subgenre3]\r\n1=Football\r\n2=Tennis\r\n";
  }
  std::string name(DWORD Genre) {
    char *Name = nullptr;
    EXPECT_EQ(KavoGenreCodeToString(Me, Genre, &Name), 0u);
    // A null result becomes a text of its own, so that it cannot pass for the empty name expected
    // of an unknown code. The copy is made before the string is freed.
    std::string Copy = Name ? Name : "(null)";
    KavoFreeGenreString(Me, Name);
    return Copy;
  }
};

TEST_F(Genres, CodesAndNamesAreLookedUpInTheGenreFile) {
  EXPECT_EQ(name(3), "Sports");
  EXPECT_EQ(name(4), "") << "a code the file lacks";

  // A failed lookup still writes a code, 99999. "Wide" stands under 70000 and comes back as 70000
  // - 65536 = 4464, since only the low 16 bits are kept.
  struct {
    const char *Name;
    DWORD Result, Code;
  } Lookups[] = {
      {"Sports", 0, 3},          // the first key in file order
      {"sports", KAVO_E_GENRE_NOT_FOUND, 99999}, // byte for byte
      {"Wide", 0, 70000 & 0xFFFF},
      {"Not a code", KAVO_E_GENRE_NOT_FOUND, 99999},
  };
  for (const auto &L : Lookups) {
    // Starts at 0 so that the 99999 of a failed lookup can only have been written by the call.
    DWORD Code = 0;
    EXPECT_EQ(KavoGenreStringToCode(Me, L.Name, &Code), L.Result) << L.Name;
    EXPECT_EQ(Code, L.Code) << L.Name;
  }

  KavoGenreNamePair *Pair = nullptr;
  ASSERT_EQ(KavoGenreCodeToString2(Me, 3, 2, &Pair), 0u);
  EXPECT_STREQ(Pair->Genre, "Sports");
  EXPECT_STREQ(Pair->Subgenre, "Tennis");
  KavoFreeGenreString2(Me, Pair);
  // Genre 1 has a name but no subgenre section. The call still succeeds, with an empty subgenre
  // name; the way from names to codes treats the same gap as an error.
  ASSERT_EQ(KavoGenreCodeToString2(Me, 1, 2, &Pair), 0u);
  EXPECT_STREQ(Pair->Genre, "News");
  EXPECT_STREQ(Pair->Subgenre, "");
  KavoFreeGenreString2(Me, Pair);
  // Freeing a null pair is allowed and counts as success.
  EXPECT_EQ(KavoFreeGenreString2(Me, nullptr), 0u);

  DWORD Genre = 0, Subgenre = 0;
  ASSERT_EQ(KavoGenreStringToCode2(Me, "Sports", "Tennis", &Genre, &Subgenre), 0u);
  EXPECT_EQ(Genre, 3u);
  EXPECT_EQ(Subgenre, 2u);
  EXPECT_EQ(KavoGenreStringToCode2(Me, "Sports", "Golf", &Genre, &Subgenre), DWORD(KAVO_E_SUBGENRE_NOT_FOUND));
  EXPECT_EQ(Subgenre, 99999u);
  EXPECT_EQ(KavoGenreStringToCode2(Me, "News", "Football", &Genre, &Subgenre), DWORD(KAVO_E_SUBGENRE_NOT_FOUND))
      << "News has no subgenre section";
  // Tennis exists under another genre, but the genre is what decides: without it the answer is the
  // genre's error and not the subgenre's.
  EXPECT_EQ(KavoGenreStringToCode2(Me, "Opera", "Tennis", &Genre, &Subgenre), DWORD(KAVO_E_GENRE_NOT_FOUND));

  auto List = std::make_unique<KavoGenreCodeList>();
  // Overwrites the zeros that make_unique put there, so that a zero behind the last code must come
  // from the call itself.
  std::memset(List.get(), 0xAB, sizeof *List);
  ASSERT_EQ(KavoGetTapeGenreCodeList(Me, List.get()), 0u);
  // Of the five keys 1, 3, 70000, x and 7, three remain, in the order of the file. 3 and 7 both
  // stay although they share a name, because the list goes by code.
  ASSERT_EQ(List->Count, 3u) << "codes past 65535 and keys that are no number are left out";
  EXPECT_EQ(List->Codes[0], 1u);
  EXPECT_EQ(List->Codes[1], 3u);
  EXPECT_EQ(List->Codes[2], 7u);
  EXPECT_EQ(List->Codes[3], 0u) << "the record is cleared first";

  DWORD Id = createTape("genre");
  ASSERT_NE(Id, 0u);
  ASSERT_EQ(KavoGetTapeGenreCode(Me, Id, &Genre, &Subgenre), 0u);
  // A tape whose genre was never set reads as 99999, the same value a failed lookup gives.
  EXPECT_EQ(Genre, 99999u);
  ASSERT_EQ(KavoSetTapeGenreCode(Me, Id, 3, 1), 0u);
  ASSERT_EQ(KavoGetTapeGenreCode(Me, Id, &Genre, &Subgenre), 0u);
  EXPECT_EQ(Genre, 3u);
  EXPECT_EQ(Subgenre, 1u);
}

TEST_F(Genres, AMissingGenreFileHasNoNamesAndNoCodes) {
  std::filesystem::remove(hostPath("C:\\Program Files\\Corvane\\Vidmora\\qvxgc.dll"));
  // A missing file is no error in this direction: name() expects success and gets an empty name,
  // just as for an unknown code.
  EXPECT_EQ(name(3), "");
  DWORD Code = 0;
  EXPECT_EQ(KavoGenreStringToCode(Me, "Sports", &Code), DWORD(KAVO_E_GENRE_NOT_FOUND));
  auto List = std::make_unique<KavoGenreCodeList>();
  // The list reports an error of its own when there is nothing to put into it.
  EXPECT_EQ(KavoGetTapeGenreCodeList(Me, List.get()), DWORD(KAVO_E_NO_GENRE_CODES));
  EXPECT_EQ(List->Count, 0u);
}

// The RPC library allocates the text, so it is copied before RpcStringFreeA takes it back. The
// digits come out in lower case, which lets the tests compare them directly with a UID written
// that way.
std::string guidText(const GUID &Uid) {
  RPC_CSTR Text = nullptr;
  EXPECT_EQ(UuidToStringA(&Uid, &Text), RPC_S_OK);
  std::string Copy = reinterpret_cast<const char *>(Text);
  RpcStringFreeA(&Text);
  return Copy;
}

class Uids : public Attributes {
protected:
  // An index file of a recorded tape: a 328-byte header of filler bytes
  // with the given UID text (none when empty) and some index records.
  void writeIndex(DWORD TapeID, const std::string &Uid) {
    // The filler is not zero, so a zero or any other byte written outside the UID's place would
    // show when the file is compared.
    std::string Bytes(CapsuleHeaderSize + 100, '\x5a');
    // The length goes into a single byte. With an empty UID it is 0, and the text area behind it
    // keeps its filler, so readers must go by the length and not by the text.
    Bytes[CapsuleUidLengthAt] = char(Uid.size());
    // Replaces as many bytes as it puts in, so the file keeps its size and the index records stay
    // where they were.
    Bytes.replace(CapsuleUidAt, Uid.size(), Uid);
    std::ofstream(hostPath(dataPath(TapeID, "SSX")), std::ios::binary) << Bytes;
  }
  std::string indexBytes(DWORD TapeID) {
    std::ifstream In(hostPath(dataPath(TapeID, "SSX")), std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }
  // Ending the text at its first byte is enough to make the field read as empty; the bytes behind
  // it stay.
  static void clearUid(TapeFields &F) { F.UID[0] = 0; }
};

// Walks through the three sources in turn: the UID in the record, then the one in the index
// header, then a newly made one. What is found or made must afterwards stand in the table and in
// the record file.
TEST_F(Uids, ATapeWithoutUidTakesItsIndexHeadersOrANewOneKeptInBothPlaces) {
  DWORD Id = createTape("uid");
  ASSERT_NE(Id, 0u);
  GUID Uid = {};
  ASSERT_EQ(KavoGetTapeUID(Me, Id, &Uid), 0u);
  EXPECT_EQ(guidText(Uid), std::string(record(Id).UID)) << "a new tape has one from its creation";

  const std::string Header = "6b29fc40-ca47-1067-b31d-00dd010662da";
  setRecord(Id, clearUid);
  writeIndex(Id, Header);
  ASSERT_EQ(KavoGetTapeUID(Me, Id, &Uid), 0u);
  EXPECT_EQ(guidText(Uid), Header);
  EXPECT_EQ(std::string(record(Id).UID), Header);
  EXPECT_EQ(std::string(recordFile(Id).Fields.UID), Header);

  setRecord(Id, clearUid);
  writeIndex(Id, "");
  std::string Before = indexBytes(Id);
  // Asked before KavoGetTapeUID, because that call writes a new UID into the header and this error
  // could then no longer be seen.
  EXPECT_EQ(KavoGetTapeUIDFromSSX(Me, Id, &Uid), DWORD(KAVO_E_NO_HEADER_UID));
  ASSERT_EQ(KavoGetTapeUID(Me, Id, &Uid), 0u);
  std::string Made = guidText(Uid);
  // The UID of the step before must not come back: it has been cleared from the table and is gone
  // from the header, so a different one is due.
  EXPECT_NE(Made, Header);
  EXPECT_EQ(std::string(record(Id).UID), Made);
  EXPECT_EQ(std::string(recordFile(Id).Fields.UID), Made);
  std::string After = indexBytes(Id);
  ASSERT_EQ(After.size(), Before.size()) << "the index data keeps its size";
  // A UID in text form has 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(uint8_t(After[CapsuleUidLengthAt]), 36);
  EXPECT_EQ(After.substr(CapsuleUidAt, 36), Made);
  // Together with the next check this shows that the header was patched in place: the bytes before
  // the length and those behind the text are as they were.
  EXPECT_EQ(After.substr(0, CapsuleUidLengthAt), Before.substr(0, CapsuleUidLengthAt));
  EXPECT_EQ(After.substr(CapsuleUidAt + 36), Before.substr(CapsuleUidAt + 36));
  GUID Again = {};
  ASSERT_EQ(KavoGetTapeUIDFromSSX(Me, Id, &Again), 0u);
  EXPECT_TRUE(Again == Uid);
}

TEST_F(Uids, ServerTapesAndFreeSlotsHaveNoUid) {
  GUID Uid = {};
  // The ID is 2 * 65536 + 5, tape 5 on server 2. It is refused by its form, with no need for a
  // connection.
  EXPECT_EQ(KavoGetTapeUID(Me, (2u << 16) | 5, &Uid), DWORD(KAVO_E_UID_REMOTE));
  EXPECT_EQ(KavoGetTapeUID(Me, 7, &Uid), DWORD(KAVO_E_TAPE_UNUSED));
  EXPECT_EQ(KavoSetTapeUID(Me, 7, Uid), DWORD(KAVO_E_TAPE_UNUSED));
  EXPECT_EQ(KavoSetTapeUID(Me, 0, Uid), DWORD(KAVO_E_BAD_TAPE_ID));
}

// These setters serve the program itself and not its clients. Some leave the record file behind on
// purpose and most post nothing, so each case states both, and each setter is also tried on a free
// slot.
TEST_F(Attributes, InternalSettersWriteTheirPlacesAndTellOnlyWhatTheyTell) {
  const KavoDateParts Start = date(2003, 8, 5, 20, 15, 0);
  const struct {
    const char *What;
    std::function<DWORD(HWND, DWORD)> Set;
    std::function<void(const TapeFields &)> Check;
    // False means more than not checked: the file must then be the same byte for byte.
    bool RecordFile;
    std::vector<DWORD> Notices;
  } Cases[] = {
      {"reservation record date", [&](HWND W, DWORD Id) { return setTapeRecordDateForReserve(W, Id, Start); },
       [&](const TapeFields &F) { EXPECT_TRUE(sameDate(F.RecDate, Start)); }, false, {}},
      {"sizes", [](HWND W, DWORD Id) { return setTapeSizes(W, Id, 99999999999, 328); },
       [](const TapeFields &F) {
         // Eleven nines are the largest movie size accepted; the check near the end shows that
         // 100000000000, with twelve digits, is refused.
         EXPECT_EQ(F.MovieSize, 99999999999);
         EXPECT_EQ(F.IndexSize, 328);
       },
       true, {}},
      {"quality", [](HWND W, DWORD Id) { return setTapeQuality(W, Id, 2); },
       [](const TapeFields &F) { EXPECT_EQ(F.Quality, 2); }, false, {KAVO_BC_TAPE_QUALITY_CHANGED}},
      {"not played", [](HWND W, DWORD Id) { return setTapeNotPlayed(W, Id, 0); },
       [](const TapeFields &F) { EXPECT_EQ(F.NotPlayed, 0); }, true, {}},
      {"open state", [](HWND W, DWORD Id) { return clearTapeOpenState(W, Id); },
       [](const TapeFields &F) {
         EXPECT_EQ(F.PlayCounter, 0);
         EXPECT_EQ(F.ReadCounter, 0);
         EXPECT_EQ(F.cStatus, ' ');
       },
       true, {}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.What);
    DWORD Id = createTape(C.What);
    ASSERT_NE(Id, 0u);
    // Each case starts with the tape marked open. This gives the last case something to clear, and
    // shows that the others work on an open tape, where the public name setter refuses.
    setRecord(Id, [](TapeFields &F) {
      F.PlayCounter = 257;
      F.ReadCounter = 1;
      F.cStatus = 'W';
    });
    // Read after the open state has been set, so that a difference can only come from the setter
    // under test.
    std::string File = recordFileBytes(Id);
    Windows.Posts.clear();
    ASSERT_EQ(C.Set(Me, Id), 0u);
    C.Check(record(Id));
    if (C.RecordFile)
      C.Check(recordFile(Id).Fields);
    else
      EXPECT_EQ(recordFileBytes(Id), File);
    EXPECT_EQ(noticesPosted(), C.Notices);
    // Slot 7999 holds no tape. Its bytes are taken anew in each case, and the same setter must
    // refuse it without writing.
    std::string Free = rawRecord(7999);
    EXPECT_EQ(C.Set(Me, 7999), DWORD(KAVO_E_TAPE_UNUSED));
    EXPECT_EQ(rawRecord(7999), Free) << "a free slot stays as it is";
  }
  DWORD Id = createTape("refusals");
  EXPECT_EQ(setTapeSizes(Me, Id, 100000000000, 0), DWORD(KAVO_E_TABLE_DAMAGED));
  EXPECT_EQ(setTapeQuality(Me, Id, 9999), DWORD(KAVO_E_NO_MUX_BITRATE));
  // Month 0 is refused here too, so this setter does not take a partly empty date.
  EXPECT_EQ(setTapeRecordDateForReserve(Me, Id, date(2003, 0, 1)), DWORD(KAVO_E_BAD_DATE));
}

} // namespace
