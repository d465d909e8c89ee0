/*
 * Gives each test its own COM apartment and database session, and wraps the database calls and
 * IDispatch::Invoke for the test bodies. SetUp opens the database on a hidden client window, and
 * the tape helpers pass that window, Me, to the database, so they need a completed SetUp. A second
 * window, made on demand, collects messages while pump() runs, and posted() reads them back.
 * TearDown compares the count of live COM objects with the one taken in SetUp, so a test must have
 * dropped its references by then.
 */
#include "dbaccess_fixture.h"

#include "lookup/qualtab/qualtab.h"
#include "tools/testing/pump.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace dbaccess::test {

std::ostream &operator<<(std::ostream &Out, const Outcome &O) {
  // std::hex stays set on a stream, so decimal is restored before Result and for whatever is
  // printed afterwards.
  return Out << "{hr " << std::hex << O.Hr << std::dec << ", result " << O.Result << "}";
}

// Collects what the suite posts to the window messageWindow() hands out.
class DbaccessTest::Log : public CWnd {
public:
  std::vector<Posted> Seen;

protected:
  LRESULT WindowProc(UINT Message, WPARAM W, LPARAM L) override {
    // Creation, sizing and other system messages lie below WM_USER (0x400) and are not recorded,
    // so a test can compare the list exactly.
    if (Message >= WM_USER)
      Seen.push_back({Message, W, L});
    return CWnd::WindowProc(Message, W, L);
  }
};

void DbaccessTest::SetUp() {
  TempMachineRoot::SetUp();
  // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
  // asked for here.
  if (HasFatalFailure())
    return;
  // S_FALSE would mean that COM was already started on this thread, for example by a test that did
  // not balance it.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  LiveAtStart = tavisk::com::liveObjects();
  Client = new CWnd;
  ASSERT_TRUE(Client->CreateEx(0, nullptr, "test client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  Me = Client->GetSafeHwnd();
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Me, KAVO_CLIENT_VIEWER), 0u);
}

void DbaccessTest::TearDown() {
  // GoogleTest runs TearDown after a failed SetUp too; Me is still null if no window was made.
  if (Me)
    KavoDBClose(Me);
  delete Client;
  delete Collector;
  // Every test releases what it made.
  EXPECT_EQ(tavisk::com::liveObjects(), LiveAtStart);
  CoFreeUnusedLibraries();
  CoUninitialize();
  TempMachineRoot::TearDown();
}

Ref<IQvxserviceRtn4> DbaccessTest::make(REFCLSID Clsid) {
  Ref<IQvxserviceRtn4> Object;
  // Asking for IDispatch lets the older classes be made here as well, since they refuse
  // IID_IQvxserviceRtn4. On failure the Ref comes back empty.
  EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, Object.out()), S_OK);
  return Object;
}

DWORD DbaccessTest::makeTape(const std::string &Name, const std::string &Movie, const std::string &Index,
                             DWORD Quality, DWORD Type, DWORD Cabinet) {
  DWORD TapeID = 0;
  EXPECT_EQ(KavoCreateTape(Me, &TapeID, Name.c_str(), Cabinet, "tests", Type, Quality), 0u) << Name;
  if (!TapeID || (Movie.empty() && Index.empty()))
    return TapeID;
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Me, &Tape, TapeID, 1), 0u);
  if (!Tape)
    return TapeID;
  ULONGLONG Written = 0;
  auto bytes = [](const std::string &S) { return reinterpret_cast<const BYTE *>(S.data()); };
  if (!Movie.empty()) {
    if (Type == 1) {
      EXPECT_EQ(KavoWriteListData(Me, bytes(Movie), DWORD(Movie.size()), 0, &Written, Tape), 0u);
    } else {
      EXPECT_EQ(KavoWriteMovieData(Me, bytes(Movie), DWORD(Movie.size()), 0, &Written, Tape), 0u);
    }
  }
  if (!Index.empty()) {
    EXPECT_EQ(KavoWriteIndexInfoData(Me, bytes(Index), DWORD(Index.size()), 0, &Written, Tape), 0u);
  }
  EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
  return TapeID;
}

TapeInfo *DbaccessTest::tapeInfo(DWORD TapeID) {
  TapeInfo *Info = nullptr;
  return KavoGetTapeInfo(Me, TapeID, &Info) == 0 ? Info : nullptr;
}

bool DbaccessTest::tapeExists(DWORD TapeID) {
  TapeInfo *Info = tapeInfo(TapeID);
  // The record is given back before the return, which looks at the pointer's value and not at what
  // it pointed to.
  KavoFreeTape(Me, Info);
  return Info != nullptr;
}

const std::vector<DbaccessTest::Posted> &DbaccessTest::posted() const {
  // The empty list lets a reference be returned before a collector exists. Once there is one, the
  // reference is to the live list and shows later messages too.
  static const std::vector<Posted> None;
  return Collector ? Collector->Seen : None;
}

HWND DbaccessTest::messageWindow() {
  if (!Collector) {
    Collector = new Log;
    EXPECT_TRUE(Collector->CreateEx(0, nullptr, "collector", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  }
  return Collector->GetSafeHwnd();
}

// The condition is never true, so the wait lasts the full time.
void DbaccessTest::pump(DWORD Milliseconds) { tavisk::testing::pumpUntil(Milliseconds, [] { return false; }); }

void DbaccessTest::setQualityTable(const std::vector<std::string> &ExtraRows, int KeepRows) {
  std::string Path = installation().InstallFolder + "\\qualtab.tqi";
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  std::string Text(1 << 20, '\0');
  DWORD Got = 0;
  ReadFile(File, Text.data(), DWORD(Text.size()), &Got, nullptr);
  CloseHandle(File);
  Text.resize(Got);
  size_t At = Text.find("TapeQualityNum=");
  ASSERT_NE(At, std::string::npos);
  size_t End = Text.find('\n', At);
  // With KeepRows 5 and two extra rows the count becomes 7, and the loop below appends sections
  // TQ5 and TQ6.
  Text.replace(At, End - At, "TapeQualityNum=" + std::to_string(KeepRows + int(ExtraRows.size())));
  for (size_t I = 0; I < ExtraRows.size(); ++I)
    Text += "\n[TQ" + std::to_string(KeepRows + int(I)) + "]\nTapeQuality=" + std::to_string(KeepRows + int(I)) +
            "\n" + ExtraRows[I] + "\n";
  File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(File);
  // The quality library rebuilds its tables when the model's region changed.
  std::string Model = installation().InstallFolder + "\\qualtab.mdi";
  UINT Region = GetPrivateProfileInt("Locale", "RegionNo", 0, Model.c_str());
  // 1 becomes 81 and anything else, including a missing key read as 0, becomes 1. The value
  // therefore differs from the stored one on each call, even on a second call in the same test.
  WritePrivateProfileString("Locale", "RegionNo", Region == 1 ? "81" : "1", Model.c_str());
  ASSERT_EQ(QualtabReload(), 0);
}

VARIANT value(LONG V) {
  VARIANT Out;
  VariantInit(&Out);
  Out.vt = VT_I4;
  Out.lVal = V;
  return Out;
}

// The callee writes through P, so the variable must outlive the call.
VARIANT ref(LONG *P) {
  VARIANT Out;
  VariantInit(&Out);
  Out.vt = VT_BYREF | VT_I4;
  Out.plVal = P;
  return Out;
}

HRESULT invoke(IDispatch *Object, DISPID Id, std::vector<VARIANT> Args, VARIANT *Result) {
  // DISPPARAMS holds arguments last first: {Handle, &Low, &High} is passed as &High, &Low, Handle.
  std::vector<VARIANT> Reversed(Args.rbegin(), Args.rend());
  DISPPARAMS Params{Reversed.data(), nullptr, UINT(Reversed.size()), 0};
  UINT ArgError = 0;
  return Object->Invoke(Id, IID_NULL, 0, DISPATCH_METHOD, &Params, Result, nullptr, &ArgError);
}

} // namespace dbaccess::test
