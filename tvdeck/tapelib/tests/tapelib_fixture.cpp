/*
 * Supplies the database and the surroundings for the tape library tests. GroupedDb passes calls on
 * to the real recordings database but can add one removable and one server cabinet, place tapes on
 * a server and force error results. TapeLibTest gives each test a window registered as a viewer
 * client, an open database and a CTapeLibrary over them. Its helpers create cabinets and tapes
 * through the database's own functions, so the lists under test are built from real records.
 */
#include "tvdeck/tapelib/tests/tapelib_fixture.h"

#include "platform/user/user.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tvdeck::test {

namespace {
// The made-up cabinets' records, told apart from the database's by address.
struct MadeUpTapelib {
  // Has to stay the first member: freeTapelib casts the TapelibInfo pointer back to the whole
  // record. The name lives in the same allocation, so TapelibName is valid until then. The ID, not
  // the address, decides which records are freed here.
  TapelibInfo Info{};
  char Name[257] = {};
};
} // namespace

// A forced error goes before everything else and leaves *ID untouched.
DWORD GroupedDb::firstExtTapelib(HWND W, DWORD *ID) {
  if (FailFirstExt)
    return FailFirstExt;
  if (!WithRemovable)
    return KavoTapeLibraryDb::firstExtTapelib(W, ID);
  *ID = RemovableCabinet;
  return 0;
}

// The removable group has a single cabinet; an ID of 0 ends the walk after it.
DWORD GroupedDb::nextExtTapelib(HWND W, DWORD *ID, DWORD Current) {
  if (Current != RemovableCabinet)
    return KavoTapeLibraryDb::nextExtTapelib(W, ID, Current);
  *ID = 0;
  return 0;
}

// The server number is ignored while WithServer is set, so any server asked gives the same
// cabinet.
DWORD GroupedDb::firstNetworkTapelib(HWND W, DWORD *ID, DWORD Server) {
  if (!WithServer)
    return KavoTapeLibraryDb::firstNetworkTapelib(W, ID, Server);
  *ID = ServerCabinet;
  return 0;
}

DWORD GroupedDb::nextNetworkTapelib(HWND W, DWORD *ID, DWORD Current, DWORD Server) {
  if (Current != ServerCabinet)
    return KavoTapeLibraryDb::nextNetworkTapelib(W, ID, Current, Server);
  *ID = 0;
  return 0;
}

DWORD GroupedDb::getTapelibInfo(HWND W, DWORD ID, TapelibInfo **Info) {
  if (ID != RemovableCabinet && ID != ServerCabinet)
    return KavoTapeLibraryDb::getTapelibInfo(W, ID, Info);
  // Each call allocates a new record, which the caller has to return through freeTapelib.
  auto *Made = new MadeUpTapelib;
  Made->Info.TapelibID = ID;
  std::strcpy(Made->Name, ID == RemovableCabinet ? "card" : "HOST - shows");
  Made->Info.TapelibName = Made->Name;
  *Info = &Made->Info;
  return 0;
}

DWORD GroupedDb::freeTapelib(HWND W, TapelibInfo *Info) {
  if (Info->TapelibID != RemovableCabinet && Info->TapelibID != ServerCabinet)
    return KavoTapeLibraryDb::freeTapelib(W, Info);
  delete reinterpret_cast<MadeUpTapelib *>(Info);
  return 0;
}

DWORD GroupedDb::serverOfTapelib(HWND W, uint16_t *Server, DWORD Cabinet) {
  if (Cabinet == ServerCabinet) {
    *Server = 3;
    return 0;
  }
  return KavoTapeLibraryDb::serverOfTapelib(W, Server, Cabinet);
}

DWORD GroupedDb::tapelibDrive(DWORD Cabinet, char *Letter) {
  if (Cabinet == RemovableCabinet) {
    *Letter = 'E';
    return 0;
  }
  return KavoTapeLibraryDb::tapelibDrive(Cabinet, Letter);
}

DWORD GroupedDb::serverOfTape(HWND W, uint16_t *Server, DWORD Tape) {
  if (auto It = ServerTapes.find(Tape); It != ServerTapes.end()) {
    *Server = It->second;
    return 0;
  }
  return KavoTapeLibraryDb::serverOfTape(W, Server, Tape);
}

DWORD GroupedDb::openTape(HWND W, TapeInfo **Tape, DWORD ID, DWORD Mode) {
  // Counted before the forced result is looked at, so tests can tell that no opening was even
  // tried.
  ++Opens;
  if (OpenResult)
    return *OpenResult;
  return KavoTapeLibraryDb::openTape(W, Tape, ID, Mode);
}

void TapeLibTest::SetUp() {
  TempMachineRoot::SetUp();
  if (HasFatalFailure())
    return;
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "TvdeckTapelibTest";
  RegisterClass(&Class);
  Window = CreateWindowEx(0, Class.lpszClassName, "tvdeck", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Window, KAVO_CLIENT_VIEWER), 0u);
  // The library refuses to rebuild its lists while this is FALSE.
  Lists.DatabaseReady = TRUE;
  Library = std::make_unique<CTapeLibrary>(Lists, Db, Window);
}

// GoogleTest runs this even after a failed SetUp, hence the test for a null window. The library
// goes first because it was given the window, and the database is closed while that handle still
// exists.
void TapeLibTest::TearDown() {
  Library.reset();
  if (Window) {
    KavoDBClose(Window);
    DestroyWindow(Window);
  }
  TempMachineRoot::TearDown();
}

DWORD TapeLibTest::newCabinet(const std::string &Name) {
  DWORD ID = 0;
  EXPECT_EQ(KavoCreateTapelib(Window, &ID, Name.c_str()), 0u) << Name;
  return ID;
}

// EXPECT is used because ASSERT needs a function returning void. The tape is opened for writing,
// given 2048 zero bytes of movie data and closed again; index data is written only when passed in.
DWORD TapeLibTest::newTape(DWORD Cabinet, const std::string &Name, const std::vector<BYTE> &Index) {
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(Window, &Tape, Name.c_str(), Cabinet, "tests", 0, 1), 0u) << Name;
  TapeInfo *Writer = nullptr;
  EXPECT_EQ(KavoOpenTape(Window, &Writer, Tape, 1), 0u) << Name;
  if (!Writer)
    return Tape;
  const BYTE Data[2048] = {};
  ULONGLONG Written = 0;
  EXPECT_EQ(KavoWriteMovieData(Window, Data, sizeof Data, 0, &Written, Writer), 0u);
  if (!Index.empty()) {
    EXPECT_EQ(KavoWriteIndexInfoData(Window, Index.data(), DWORD(Index.size()), 0, &Written, Writer), 0u);
  }
  EXPECT_EQ(KavoCloseTape(Window, Writer), 0u);
  return Tape;
}

// A failed ASSERT leaves this helper but not the calling test, which goes on with the tape
// unmarked.
void TapeLibTest::markPlayed(DWORD Tape, DWORD Point) {
  TapeInfo *Reader = nullptr;
  ASSERT_EQ(KavoOpenTapeWithNotice(Window, &Reader, Tape, 0), 0u);
  ASSERT_EQ(KavoCloseTapeWithNotice(Window, Reader), 0u);
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(Window, Tape, Point), 0u);
}

std::vector<std::string> TapeLibTest::cabinetNames() const {
  std::vector<std::string> Names;
  for (const CabinetEntry &E : Lists.Cabinets)
    Names.push_back(std::to_string(E.Serial) + " " + E.Name);
  return Names;
}

// Joins serial and name, as in "1 recording", so one comparison checks order, numbering and
// content.
std::vector<std::string> TapeLibTest::tapeNames() const {
  std::vector<std::string> Names;
  for (const TapeEntry &E : Lists.Tapes)
    Names.push_back(std::to_string(E.Serial) + " " + E.Name);
  return Names;
}

} // namespace tvdeck::test
