// Another database client for the recording-start notice test: starts two
// recordings five seconds apart, and a third that it deletes at once, then
// reports the tape IDs and the monotonic times of the two starts.
//
//   dbaccess_notice_client REPORT   (REPORT: a suite path)
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "vaultdb/vaultdb.h"

#include <string>

static DWORD startRecording(HWND Window, const char *Name, TapeInfo **Tape) {
  DWORD TapeID = 0;
  if (KavoCreateTape(Window, &TapeID, Name, 1, "tests", 0, 2) != 0)
    return 0;
  if (KavoOpenTapeWithNotice(Window, Tape, TapeID, 1) != 0)
    return 0;
  return TapeID;
}

int main(int argc, char **argv) {
  TaviskAttachLinkedLibraries();
  if (argc < 2)
    return 2;
  CWnd Window;
  if (!Window.CreateEx(0, nullptr, "notice client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
    return 3;
  HWND W = Window.GetSafeHwnd();
  SetProp(W, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (KavoDBInitialize(W, KAVO_CLIENT_VIEWER) != 0)
    return 4;

  TapeInfo *First = nullptr, *Second = nullptr, *Third = nullptr;
  DWORD A = startRecording(W, "first recording", &First);
  ULONGLONG AtA = GetTickCount64();
  Sleep(5000);
  DWORD B = startRecording(W, "second recording", &Second);
  ULONGLONG AtB = GetTickCount64();
  DWORD C = startRecording(W, "third recording", &Third);
  KavoCloseTape(W, Third);
  DWORD Deleted = KavoDeleteTape(W, C, 1);

  std::string Report = std::to_string(A) + " " + std::to_string(AtA) + " " + std::to_string(B) + " " +
                       std::to_string(AtB) + " " + std::to_string(C) + " " + std::to_string(Deleted) + "\n";
  HANDLE File = CreateFile(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD Written = 0;
  WriteFile(File, Report.data(), DWORD(Report.size()), &Written, nullptr);
  CloseHandle(File);

  // The recordings go on while the test waits; it stops this process.
  Sleep(30000);
  KavoCloseTape(W, First);
  KavoCloseTape(W, Second);
  KavoDBClose(W);
  return 0;
}
