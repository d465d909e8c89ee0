#include "schedmgr/tests/rec_host.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"

#include "lookup/chandb/chandb.h"
#include "platform/com/com.h"
#include "platform/kernel/testing.h"
#include "platform/user/user.h"

namespace schedmgr::test {

namespace {

// Window procedures are plain functions without a fixture, so their state lies here, and only one
// fixture can be active at a time.
std::vector<SeenMessage> HostSeen, ViewerSeen;
RecHostTest *Current = nullptr;
// These point at the fixture's own function members, so a test that replaces NotifyBack or
// StopBack changes what the next message does.
std::function<void(DWORD)> *NotifyHook = nullptr;
std::function<void()> *StopHook = nullptr;

LRESULT CALLBACK hostProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  // WM_SETMESSAGESTRING lies below WM_USER and would otherwise go to the default procedure
  // unrecorded.
  if (Message < WM_USER && Message != WM_SETMESSAGESTRING)
    return DefWindowProc(Window, Message, W, L);
  // Recorded before the hooks run, so messages that a hook causes appear after the one that set it
  // off.
  HostSeen.push_back({Message, W, L});
  if (Message == WM_RESERVE_REC_ENDED && NotifyHook && *NotifyHook)
    (*NotifyHook)(DWORD(L));
  if (Message == WM_STOP_REQUEST && StopHook && *StopHook)
    (*StopHook)();
  return 0;
}

LRESULT CALLBACK viewerProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message != WM_REC_CONTROL)
    return DefWindowProc(Window, Message, W, L);
  ViewerSeen.push_back({Message, W, L});
  return 0;
}

// The result of RegisterClass is ignored because the class may remain from an earlier test; SetUp
// checks the window handles instead.
HWND standInWindow(const char *Class, WNDPROC Proc, const char *Title) {
  WNDCLASS C{};
  C.lpfnWndProc = Proc;
  C.lpszClassName = Class;
  RegisterClass(&C);
  return CreateWindowEx(0, Class, Title, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

// The span from 1601 to 1970 in units of 100 ns: 11,644,473,600 seconds of 10,000,000 units each.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

KavoDateParts localParts(int64_t Seconds) {
  const SYSTEMTIME T = localTimeOf(Seconds);
  KavoDateParts P{};
  P.Year = T.wYear;
  P.Month = uint8_t(T.wMonth);
  P.Day = uint8_t(T.wDay);
  P.Hour = uint8_t(T.wHour);
  P.Minute = uint8_t(T.wMinute);
  P.Second = uint8_t(T.wSecond);
  return P;
}

} // namespace

void RecHostTest::SetUp() {
  TempMachineRoot::SetUp();
  if (HasFatalFailure())
    return;
  // A fixed clock on a whole minute, so names and reservations are exact.
  setClock((nowSeconds() / 3600 + 1) * 3600);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  fakeScript().reset();
  if (UseStandIn) {
    Cookie = registerFakeCapgraph();
    ASSERT_NE(Cookie, 0u);
  }
  // The lists outlive a fixture, so messages left from the test before are dropped here.
  HostSeen.clear();
  ViewerSeen.clear();
  Current = this;
  NotifyHook = &NotifyBack;
  StopHook = &StopBack;
  Host = standInWindow("RecHostStandIn", hostProc, "Rostrel");
  Viewer = standInWindow("RecViewerStandIn", viewerProc, "tvdeck");
  ASSERT_TRUE(Host && Viewer);
  App.Main = Host;
  fakeScript().Viewer = Viewer;
  uint16_t First = 0;
  // Without a first station in the channel database, Channel keeps the value it had.
  if (CHANDB_Get1stKavofromChannelSDB(&First) == 0)
    Channel = First;
  fakeScript().Channel = Channel;
  NotifyBack = [this](DWORD Code) { tape().NotifyViewerRecordingEnded(Code); };
  StopBack = [this] { tape().StopRecording(); };
}

void RecHostTest::TearDown() {
  if (Wnd && Wnd->GetSafeHwnd())
    Wnd->DestroyWindow();
  Wnd.reset();
  revokeFakeCapgraph(Cookie);
  if (Viewer)
    DestroyWindow(Viewer);
  if (Host)
    DestroyWindow(Host);
  // The hooks point into this fixture and must not outlast it.
  NotifyHook = nullptr;
  StopHook = nullptr;
  Current = nullptr;
  CoUninitialize();
  tavisk::kernel::clearTestClock();
  TempMachineRoot::TearDown();
}

void RecHostTest::makeWindow(bool Ready) {
  Wnd = std::make_unique<MessageWnd>(App);
  ASSERT_TRUE(Wnd->createWindow());
  // Leaves the window created but without its database set-up, for tests of the state before it is
  // ready.
  if (!Ready) {
    // The set-up timer would register the window after a second.
    KillTimer(window(), MessageWnd::DatabaseTimer);
    return;
  }
  ASSERT_EQ(Wnd->DBInitialize(), 1);
  ASSERT_TRUE(Wnd->isReady());
}

void RecHostTest::pump() {
  MSG M;
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
}

// Keeps Now and the kernel's clock in step. Time stands still between calls, so a test moves it on
// by calling this again.
void RecHostTest::setClock(int64_t Seconds) {
  Now = Seconds;
  tavisk::kernel::setTestClockFixed(Seconds * 10000000LL + EpochDifference);
}

// Dispatches posted messages first so they are included, then empties the list: a second call
// returns only what came since.
std::vector<SeenMessage> RecHostTest::takeHost() {
  pump();
  std::vector<SeenMessage> Seen;
  Seen.swap(HostSeen);
  return Seen;
}

std::vector<SeenMessage> RecHostTest::takeViewer() {
  pump();
  std::vector<SeenMessage> Seen;
  Seen.swap(ViewerSeen);
  return Seen;
}

// Tape 0 or a failed lookup returns the defaults with Exists unset. The strings are copied because
// the info is freed before the return, and null ones become empty.
RecHostTest::TapeFacts RecHostTest::tapeFacts(DWORD TapeID) {
  TapeFacts Facts;
  TapeInfo *Info = nullptr;
  if (TapeID == 0 || KavoGetTapeInfo(window(), TapeID, &Info) != 0)
    return Facts;
  Facts.Exists = true;
  Facts.Name = Info->Name ? Info->Name : "";
  Facts.Creator = Info->Creator ? Info->Creator : "";
  Facts.Caption = Info->Caption ? Info->Caption : "";
  Facts.Memo = Info->Memo ? Info->Memo : "";
  Facts.Cabinet = Info->libID;
  Facts.Channel = Info->Channel;
  Facts.Length = Info->Length;
  Facts.Status = Info->Status;
  KavoFreeTape(window(), Info);
  return Facts;
}

DWORD RecHostTest::makeTape(const std::string &Name, DWORD Cabinet) {
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(window(), &Tape, Name.c_str(), Cabinet, "tests", 0, 1), 0u) << Name;
  return Tape;
}

DWORD RecHostTest::tapeWith(const std::vector<uint8_t> &Data, const std::string &Name) {
  const DWORD Tape = makeTape(Name);
  TapeInfo *Writing = nullptr;
  EXPECT_EQ(KavoOpenTape(window(), &Writing, Tape, 1), 0u);
  if (!Writing)
    return Tape;
  ULONGLONG Written = 0;
  // Empty Data still opens and closes the tape for writing, but writes nothing.
  if (!Data.empty()) {
    EXPECT_EQ(KavoWriteMovieData(window(), Data.data(), DWORD(Data.size()), 0, &Written, Writing), 0u);
  }
  EXPECT_EQ(KavoCloseTape(window(), Writing), 0u);
  return Tape;
}

DWORD RecHostTest::makeReservation(int64_t Start, int Minutes, DWORD *TapeID) {
  const DWORD Tape = makeTape("reserved " + std::to_string(Start));
  DWORD Reservation = 0;
  EXPECT_EQ(KavoCreateReserve(window(), &Reservation, localParts(Start), localParts(Start + Minutes * 60), Tape, 0,
                              0, Channel, "reserved", 1),
            0u);
  if (TapeID)
    *TapeID = Tape;
  return Reservation;
}

size_t RecHostTest::tapeCount() {
  size_t Count = 0;
  DWORD Tape = 0;
  if (KavoFirstTape(window(), &Tape, 0) != 0)
    return 0;
  while (Tape != 0) {
    ++Count;
    // The call takes the previous ID and overwrites Tape, so the old value is kept apart. The walk
    // ends at ID 0 or at an error, with the tapes counted so far.
    const DWORD Was = Tape;
    if (KavoNextTape(window(), &Tape, Was, 0) != 0)
      break;
  }
  return Count;
}

DWORD RecHostTest::startViewerRecording() {
  EXPECT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  const DWORD Tape = fakeScript().RecordingTapeID;
  // The test itself sends the encoder's start notice here; the status is expected to be running
  // only after it.
  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_EQ(tape().status(), DWORD(REC_REQUESTED_RUNNING));
  return Tape;
}

// Steps the clock through the stages a scheduler would: 300 s before the start, 170 s (inside the
// 180 s warning), 30 s, then the start itself. It returns with the recording running and the clock
// 60 s into its 30 minutes.
DWORD RecHostTest::startReservationRecording(DWORD *TapeID) {
  const int64_t Start = clock() + 300;
  const DWORD Reservation = makeReservation(Start, 30, TapeID);
  tape().NoticeReserveSoon();
  setClock(Start - 170);
  tape().WarnReserveSoon();
  setClock(Start - 30);
  EXPECT_EQ(tape().PrepareReserveStart(), 1);
  setClock(Start);
  EXPECT_EQ(tape().StartReserveRecording(), 1);
  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_RUNNING));
  setClock(Start + 60);
  return Reservation;
}

// Opens and never creates, so asking does not bring the object into being. The handle is closed at
// once, since holding it would keep the object alive.
bool RecHostTest::namedObjectExists(const char *Name, bool Event) {
  HANDLE H = Event ? OpenEvent(SYNCHRONIZE, FALSE, Name) : OpenMutex(SYNCHRONIZE, FALSE, Name);
  if (!H)
    return false;
  CloseHandle(H);
  return true;
}

} // namespace schedmgr::test
