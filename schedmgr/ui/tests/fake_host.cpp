/*
 * Lets the dialogs run against a real window and a scripted host, so that tests can check what
 * they asked for. Messages reaching the window are recorded by its window procedure, while direct
 * calls are noted in the host's own vectors. Posted messages count only once they are pumped,
 * which takeMessages does before it hands over the record. The fixture loads the resource library
 * that the dialog templates and texts come from.
 */
#include "schedmgr/ui/tests/fake_host.h"

#include "schedmgr/ui/main_dlg.h"
#include "schedmgr/ui/rec_soon_dlg.h"

#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"

namespace schedmgr::ui::test {

namespace {

// At file level because the window procedure has no host to refer to. Hosts therefore share it,
// and constructing a new one empties it.
std::vector<HostMessage> Received;

LRESULT CALLBACK recordingProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  // Keeps commands and messages from WM_USER up; ordinary window traffic such as painting would
  // only clutter the record.
  if (Message == WM_COMMAND || Message >= WM_USER)
    Received.push_back({Message, W, L});
  return DefWindowProc(Window, Message, W, L);
}

const char *registerClass() {
  // The static initialiser registers the class once per process, however many hosts the tests
  // create.
  static const char *Name = [] {
    WNDCLASS Class{};
    Class.lpfnWndProc = recordingProc;
    Class.lpszClassName = "FakeRostrel";
    RegisterClass(&Class);
    return "FakeRostrel";
  }();
  return Name;
}

} // namespace

FakeHost::FakeHost() {
  Received.clear();
  Window = CreateWindowEx(0, registerClass(), "Rostrel", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                          nullptr);
}

FakeHost::~FakeHost() {
  if (Window)
    DestroyWindow(Window);
}

bool FakeHost::findReservation(DWORD ReserveID, CReserve &Out) {
  for (const CReserve &R : Reserves)
    if (R.dwReserveID == ReserveID) {
      Out = R;
      return true;
    }
  // Out is left untouched when no reservation has the id.
  return false;
}

DWORD FakeHost::recheckArea(DWORD ReserveID) {
  Calls.push_back("recheckArea " + std::to_string(ReserveID));
  return RecheckAnswer;
}

void FakeHost::closeMainDialog() {
  Calls.push_back("closeMainDialog");
  DestroyMainDialog(MainDialog);
  MainDialog = nullptr;
}

void FakeHost::closeRecordingSoon() {
  Calls.push_back("closeRecordingSoon");
  CloseRecSoon(RecSoon);
  // The dialog has deleted itself by now, so a kept pointer would dangle at the next close.
  RecSoon = nullptr;
}

int FakeHost::startWizard(HWND Dialog, const char *Mode, const char *Arg) {
  Calls.push_back("startWizard");
  // A std::string must not be built from a null pointer, so null is recorded as text that tests
  // can compare.
  Wizard.push_back({Dialog, Mode ? Mode : "(null)", Arg ? Arg : "(null)"});
  return 0;
}

bool FakeHost::startViewer(HWND, DWORD TapeID) {
  Viewer.push_back(TapeID);
  return true;
}

std::vector<HostMessage> FakeHost::takeMessages() {
  pump();
  // Leaves the record empty, so each call returns only what arrived since the last one.
  return std::exchange(Received, {});
}

std::vector<UINT> FakeHost::takeCommands() {
  std::vector<UINT> Ids;
  // Takes the whole record: messages other than WM_COMMAND are dropped here and cannot be fetched
  // afterwards.
  for (const HostMessage &M : takeMessages())
    if (M.Message == WM_COMMAND)
      Ids.push_back(UINT(LOWORD(M.W)));
  return Ids;
}

// Fills in a half-hour entry (1800 s) with a tape id derived from its own id: 17 gives 1017.
CReserve reservation(DWORD ReserveID, DWORD Stage, int64_t Start, const std::string &Caption) {
  CReserve R;
  R.dwReserveID = ReserveID;
  R.NowStatus = Stage;
  R.TapeID = 1000 + ReserveID;
  R.Start = Start;
  R.End = Start + 1800;
  R.Caption = Caption;
  R.Channel = 4;
  R.Quality = 1;
  return R;
}

void pump() {
  MSG M;
  // PeekMessage returns at once when the queue is empty, where GetMessage would block the test.
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessage(&M);
  }
}

void DialogTest::SetUp() {
  TempMachineRoot::SetUp();
  tavisk::kernel::resetMessageBoxes();
  // The manager's program makes its resource library the resource module.
  HKEY Key = nullptr;
  // One byte larger than the size passed on and zeroed, so the path stays terminated even if the
  // stored value is not.
  char Path[MAX_PATH + 1] = {};
  DWORD Size = MAX_PATH;
  RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ, &Key);
  RegQueryValueEx(Key, "RESOURCEPATH", nullptr, nullptr, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  std::string Folder(Path);
  // Keeps the path up to and including its last separator. Without a separator, npos + 1 wraps to
  // 0 and the folder is empty.
  Folder = Folder.substr(0, Folder.find_last_of("\\/") + 1);
  HMODULE Resources = LoadLibrary((Folder + "schedres.dll").c_str());
  ASSERT_NE(Resources, nullptr);
  AfxSetResourceHandle(Resources);
}

void DialogTest::TearDown() {
  // Delivers what is still queued while the test clock and the machine root are in place, so
  // nothing leaks into the next test.
  pump();
  tavisk::kernel::clearTestClock();
  TempMachineRoot::TearDown();
}

} // namespace schedmgr::ui::test
