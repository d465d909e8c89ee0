// The viewer in a process of its own, for the recordings on the real
// capture component: holds "tvdeck", is the component's client 1 tuned to
// the channel given (stored only, as without a graph), and appends a line to
// the host file for each recording message it is posted; serves until killed.
//   schedmgr_viewer <host file> <channel> [status]
// With "status" every message is followed by the status it reads then.
#include "schedmgr/rec_messages.h"

#include "capgraph/capgraph.h"
#include "lookup/qualtab/qualtab.h"

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::FILE *ViewerLog = nullptr;
bool StatusOfEvery = false;
ICapgraph *ViewerCapgraph = nullptr;

void appendLine(const std::string &Line) {
  std::fputs((Line + "\n").c_str(), ViewerLog);
  std::fflush(ViewerLog);
}

// "<wParam> <lParam>" for each WM_REC_CONTROL; when a recording has started
// (2 with 0) or a reservation is near (1), also what any other program sees
// at that moment: "seen <status> <tape ID> <recording mutex 0/1>".
LRESULT CALLBACK viewerProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message != schedmgr::WM_REC_CONTROL)
    return DefWindowProc(Window, Message, W, L);
  appendLine(std::to_string(W) + " " + std::to_string(DWORD(L)));
  if (StatusOfEvery) {
    DWORD Status = 0;
    ViewerCapgraph->get_RecordingStatus(&Status);
    appendLine("status " + std::to_string(Status));
    return 0;
  }
  if ((W == schedmgr::REC_CONTROL_STARTED && L == 0) || W == schedmgr::REC_CONTROL_RESERVE_SOON) {
    DWORD Status = 0, Tape = 0;
    ViewerCapgraph->get_RecordingStatus(&Status);
    ViewerCapgraph->get_RecordingTapeID(&Tape);
    HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, "Global\\QvxRecording");
    appendLine("seen " + std::to_string(Status) + " " + std::to_string(Tape) + " " + (Mutex ? "1" : "0"));
    if (Mutex)
      CloseHandle(Mutex);
  }
  return 0;
}

int runViewer(const char *LogPath, DWORD Channel) {
  ViewerLog = std::fopen(LogPath, "a");
  if (!ViewerLog)
    return 2;
  HANDLE Single = CreateMutex(nullptr, FALSE, "tvdeck");
  CoInitialize(nullptr);
  WNDCLASS Class{};
  Class.lpfnWndProc = viewerProc;
  Class.lpszClassName = "SchedmgrPeerViewer";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "SchedmgrPeerViewer", "tvdeck", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  GUID Clsid{};
  if (!Single || !Me || QualtabGetQvxcomGUID(&Clsid) != 0 ||
      FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph,
                              reinterpret_cast<void **>(&ViewerCapgraph))) ||
      FAILED(ViewerCapgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER)))
    return 3;
  IQvxlTVTuner *Tuner = nullptr;
  if (FAILED(ViewerCapgraph->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner))))
    return 3;
  // Without a graph the channel is only stored, for the recorder to find.
  Tuner->SetTVChannel(Channel);
  Tuner->Release();
  appendLine("ready");
  MSG Msg;
  while (GetMessage(&Msg, nullptr, 0, 0) > 0)
    DispatchMessage(&Msg);
  return 0;
}

} // namespace

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  if (Argc < 3)
    return 64;
  StatusOfEvery = Argc > 3 && std::string(Argv[3]) == "status";
  return runViewer(Argv[1], DWORD(std::strtoul(Argv[2], nullptr, 10)));
}
