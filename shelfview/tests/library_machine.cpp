/*
 * Each test runs between two windows: the make functions fill the database through the first,
 * while the layer under test is registered with the second. What they make therefore goes past the
 * layer, which has to rebuild or reread before it knows of it. A failed database call is recorded
 * as a non-fatal failure and the function still returns its ID, 0 if none was given, so the test
 * body runs on.
 */
#include "library_machine.h"

#include "platform/kernel/testing.h"

namespace shelfview::test {

namespace {

HWND clientWindow(const char *Title) {
  HWND Window = CreateWindowEx(0, "STATIC", Title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  return Window;
}

// The weekday and the milliseconds of T are dropped; the last field is always 0.
KavoDateParts partsOf(const SYSTEMTIME &T) {
  return KavoDateParts{uint16_t(T.wYear), uint8_t(T.wMonth),  uint8_t(T.wDay), uint8_t(T.wHour),
                       uint8_t(T.wMinute), uint8_t(T.wSecond), 0};
}

} // namespace

void LibraryMachine::SetUp() {
  ExplorerTexts::SetUp();
  // A fatal failure in the base's SetUp only returns from that function, so it has to be asked for
  // here.
  if (HasFatalFailure())
    return;
  Client = clientWindow("test client");
  ASSERT_EQ(KavoDBInitialize(Client, KAVO_CLIENT_VIEWER), 0u);
  Explorer = clientWindow("explorer view");
  Api = std::make_unique<CTapeApi>(Db);
  ASSERT_TRUE(Api->InitializeClient(Explorer));
}

void LibraryMachine::TearDown() {
  // The layer goes first, while its window and the test's client still exist.
  Api.reset();
  if (Client)
    KavoDBClose(Client);
  DestroyWindow(Client);
  DestroyWindow(Explorer);
  // The test clocks belong to the process, not the fixture; left set, they would carry over into
  // the next test.
  tavisk::kernel::clearTestClock();
  tavisk::kernel::clearTestMonotonicClock();
  ExplorerTexts::TearDown();
}

DWORD LibraryMachine::makeTape(const std::string &Name, DWORD Cabinet, DWORD Type, DWORD Quality,
                               const std::string &Movie) {
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(Client, &Tape, Name.c_str(), Cabinet, "tests", Type, Quality), 0u) << Name;
  // Without movie data the tape is never opened.
  if (!Tape || Movie.empty())
    return Tape;
  TapeInfo *Open = nullptr;
  EXPECT_EQ(KavoOpenTape(Client, &Open, Tape, 1), 0u);
  if (!Open)
    return Tape;
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteMovieData(Client, reinterpret_cast<const BYTE *>(Movie.data()), DWORD(Movie.size()), 0,
                               &Written, Open),
            0u);
  EXPECT_EQ(KavoCloseTape(Client, Open), 0u);
  return Tape;
}

DWORD LibraryMachine::makeCabinet(const std::string &Name) {
  DWORD Cabinet = 0;
  EXPECT_EQ(KavoCreateTapelib(Client, &Cabinet, Name.c_str()), 0u) << Name;
  return Cabinet;
}

DWORD LibraryMachine::makeFolderCabinet(const std::string &Name) {
  DWORD Folder = 0;
  const std::string Path = "C:\\" + Name;
  EXPECT_EQ(KavoAddFolder(Client, Path.c_str(), Name.c_str(), &Folder), 0u) << Path;
  DWORD Cabinet = 0;
  EXPECT_EQ(KavoAddCabinet(Client, &Cabinet, Name.c_str(), Folder), 0u) << Name;
  return Cabinet;
}

std::vector<DWORD> LibraryMachine::makeManyTapes(int Count) {
  std::vector<DWORD> Tapes;
  DWORD Cabinet = 1;
  for (int I = 0; I < Count; ++I) {
    // With 2500 tapes, 0 to 899 go to cabinet 1, 900 to 1799 to Folder1 and the rest to Folder2.
    if (I > 0 && I % 900 == 0)
      Cabinet = makeFolderCabinet("Folder" + std::to_string(I / 900));
    Tapes.push_back(makeTape("Tape " + std::to_string(I), Cabinet));
  }
  return Tapes;
}

DWORD LibraryMachine::makeReservation(DWORD Tape, const SYSTEMTIME &Start, const SYSTEMTIME &End, DWORD Type,
                                      DWORD DayField) {
  DWORD Id = 0;
  EXPECT_EQ(KavoCreateReserve(Client, &Id, partsOf(Start), partsOf(End), Tape, Type, DayField, 1, "Channel 1", 1),
            0u);
  return Id;
}

SYSTEMTIME LibraryMachine::localTime(int Year, int Month, int Day, int Hour, int Minute) {
  SYSTEMTIME T{};
  T.wYear = WORD(Year);
  T.wMonth = WORD(Month);
  T.wDay = WORD(Day);
  T.wHour = WORD(Hour);
  T.wMinute = WORD(Minute);
  return T;
}

// The test clock takes UTC, hence the conversion. It may also be set back, which lets a test
// create cabinets out of time order.
void LibraryMachine::setClock(const SYSTEMTIME &Local) {
  FILETIME LocalFile, Utc;
  SystemTimeToFileTime(&Local, &LocalFile);
  LocalFileTimeToFileTime(&LocalFile, &Utc);
  tavisk::kernel::setTestClockFixed(tavisk::kernel::fileTimeValue(Utc));
}

} // namespace shelfview::test
