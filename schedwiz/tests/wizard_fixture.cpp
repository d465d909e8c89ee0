/*
 * Gives each test a machine of its own: a temporary root, a clock that stands still, the text
 * library, an open recordings database and a channel table on disk and in the registry. SetUp goes
 * from the root up to the reservation book, since later steps use earlier ones, and TearDown takes
 * it apart from the book down. Tests then call loadChannels to read the table and storeDirect to
 * add reservations without the wizard.
 */
#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/wizard_text.h"

#include "platform/kernel/testing.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

namespace schedwiz::test {

// Tests depend on the first line: "1 Channel 1" is the caption they expect by default, and
// "Station A" finds the same channel.
const char *const AreaChannelTable = "1,3,0,0,1,Channel 1,First One,Station A\r\n"
                                     "2,3,0,0,3,Channel 3,ＮＨＫ,ＴＶ３\r\n"
                                     "3,3,0,1,4,Cable 4,Cable 4\r\n"
                                     "0,3,0,100,0,Rear video,Rear video\r\n";

namespace {

// The time from 1601, where FILETIME starts, to 1970, in units of 100 nanoseconds.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

LRESULT CALLBACK dbProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  return DefWindowProc(Window, Message, W, L);
}

} // namespace

void WizardMachine::SetUp() {
  TempMachineRoot::SetUp();
  // A failed ASSERT in the base only leaves the base's SetUp, so it has to be checked for here.
  if (HasFatalFailure())
    return;
  setClock(WizTime{2026, 3, 2, 12, 0, 0}); // a Monday
  Texts = LoadLibrary("schedwizres.dll");
  ASSERT_NE(Texts, nullptr);
  setTextModule(Texts);
  WNDCLASS C{};
  C.lpfnWndProc = dbProc;
  C.lpszClassName = "WizardDbWindow";
  // Later tests in the same process register the name again, which fails harmlessly; the check on
  // the window catches a class that is really missing.
  RegisterClass(&C);
  Db = CreateWindowEx(0, C.lpszClassName, "wizard", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Db, nullptr);
  SetProp(Db, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Db, 3), 0u);
  writeChannelTable(AreaChannelTable);
  for (UINT Id = KeepCaptionFirst; Id <= KeepCaptionLast; ++Id)
    State.keepPeriodCaptions.push_back(wizText(Id));
  State.keepPeriod = State.keepPeriodCaptions.front();
  KavoGetDefaultCabinet(Db, &State.defaultCabinet);
  State.chosenCabinet = State.defaultCabinet;
  State.quality = 1;
  Book = std::make_unique<ReservationBook>(Db, State, Channels);
}

void WizardMachine::TearDown() {
  Book.reset();
  // GoogleTest calls TearDown even after SetUp stopped at a failed ASSERT, so the window and the
  // library may be null.
  if (Db) {
    KavoDBClose(Db);
    DestroyWindow(Db);
  }
  setTextModule(nullptr);
  if (Texts)
    FreeLibrary(Texts);
  tavisk::kernel::clearTestClock();
  TempMachineRoot::TearDown();
}

void WizardMachine::setClock(const WizTime &Local) {
  tavisk::kernel::setTestClockFixed(epochSecondsOf(Local) * 10000000LL + EpochDifference);
}

void WizardMachine::writeChannelTable(const std::string &Lines) {
  const std::string Table = installation().DataFolder + "\\CHANNEL.SDB";
  const std::string Text = "# version: 2\r\n# Channels of the area\r\n" + Lines;
  // CREATE_ALWAYS replaces the earlier table, so a test can pass "" later and leave only the two
  // header lines.
  HANDLE F = CreateFile(Table.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(F, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(F, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(F);
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating null, as REG_SZ data requires.
  RegSetValueEx(Key, "ChannelDB", 0, REG_SZ, reinterpret_cast<const BYTE *>(Table.c_str()), DWORD(Table.size() + 1));
  RegCloseKey(Key);
}

void WizardMachine::loadChannels(bool Japan) {
  Channels.Load();
  Channels.Build(Japan);
  State.isJapan = Japan;
  // An empty table has no first entry to take a caption from, so the name becomes empty.
  State.channelName = Channels.entries().empty() ? "" : Channels.entries().front().Caption;
}

DWORD WizardMachine::storeDirect(const WizTime &Start, const WizTime &End, DWORD Type, DWORD DayField,
                                 const std::string &Name, DWORD Channel, const std::string &Caption) {
  DWORD Cabinet = 0;
  KavoGetDefaultCabinet(Db, &Cabinet);
  // Unnamed tapes get a running number, which keeps their names apart.
  const std::string TapeName = Name.empty() ? "stored " + std::to_string(++Serial) : Name;
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(Db, &Tape, TapeName.c_str(), Cabinet, "tests", 0, 1), 0u);
  DWORD Id = 0;
  const DWORD Code =
      KavoCreateReserve(Db, &Id, datePartsOf(Start), datePartsOf(End), Tape, Type, DayField, Channel,
                        Caption.c_str(), 1);
  EXPECT_EQ(Code, 0u) << TapeName;
  // Callers test for 0, which stands for a reservation that was not stored.
  return Code == 0 ? Id : 0;
}

} // namespace schedwiz::test
