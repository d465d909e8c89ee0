// A second process for the user family's multi-process tests.
//
//   user_peer serve TITLE    creates a TaviskPeerWindow titled TITLE with the
//                            property "Vidmora 1.0" = 1, and pumps messages
//                            until WM_QUIT or WM_CLOSE (see peer_protocol.h)
//   user_peer serve TITLE controls   the same window with a ListBox (id 1,
//                            sorted), an Edit (id 2) and a drop-down list
//                            ComboBox (id 3) in it
//   user_peer atom NAME...   prints RegisterWindowMessage(NAME) for each name
//   user_peer ping TITLE     finds the peer window titled TITLE and sends it
//                            PeerAdd(2, 3); exit code 0 when the answer is 5
//   user_peer dialog LIBRARY shows the dialog "Every control" (template 100
//                            of LIBRARY) with no owner; on OK asks the message
//                            box "Keep" (yes or no) and prints the name typed
//                            and the answer: "name=TEXT answer=N"
//   user_peer flood TITLE N  writes N notifications to the router of the peer
//                            window titled TITLE through a raw socket, never
//                            reads the answers, sets the event "flooded" and
//                            sleeps: a peer that stops reading its socket
//   user_peer late MS TITLE  sleeps MS ms (busy starting up), then serves as
//                            "serve TITLE" does
//   user_peer linger MS      sleeps MS ms and exits, never waiting for messages
//   user_peer post TITLE N   posts PeerRecord 0 .. N-1 to the peer window
//                            titled TITLE, sets the event "posted" and exits
//                            at once; exit code 0 when every post was taken
#include "support/peer_protocol.h"

#include "platform/kernel/kernel.h"
#include "platform/user/internal/wire.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tavisk::user::test;

static std::vector<WPARAM> Recorded;
static LPARAM LastMove = 0x7FFFFFFF, LastSize = 0;
static LRESULT LastEnable = 0;
static DWORD MoveThread = 0;
static std::string Typed;

static LRESULT CALLBACK peerProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case PeerAdd:
    return static_cast<LRESULT>(W) + L;
  case PeerRecord:
    Recorded.push_back(W);
    return 0;
  case PeerReport: {
    COPYDATASTRUCT Copy{};
    Copy.dwData = Recorded.size();
    Copy.cbData = static_cast<DWORD>(Recorded.size() * sizeof(WPARAM));
    Copy.lpData = Recorded.data();
    SendMessage(reinterpret_cast<HWND>(W), WM_COPYDATA, reinterpret_cast<WPARAM>(Window),
                reinterpret_cast<LPARAM>(&Copy));
    return 0;
  }
  case PeerCallBack:
    return SendMessage(reinterpret_cast<HWND>(W), ParentDouble, 0, L) + 1;
  case PeerSendLoop: {
    LPARAM Errors = 0;
    for (LPARAM I = 0; I < L; ++I)
      if (SendMessage(reinterpret_cast<HWND>(W), ParentDouble, 0, I) != I * 2)
        ++Errors;
    PostMessage(reinterpret_cast<HWND>(W), ParentLoopDone, 0, Errors);
    return 0;
  }
  case PeerSleep: {
    // Busy (not pumping) until the property "Wake" appears or W ms pass.
    auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(W);
    while (!GetProp(Window, "Wake") && std::chrono::steady_clock::now() < End)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RemoveProp(Window, "Wake");
    return 1;
  }
  case PeerReadProp:
    return reinterpret_cast<LRESULT>(GetProp(Window, "FromParent"));
  case PeerRestyle:
    SetWindowLong(Window, GWL_STYLE, static_cast<LONG>(L));
    SetWindowText(Window, "restyled");
    return 1;
  case PeerIsVisible:
    return IsWindowVisible(Window);
  case PeerMakeSecond: {
    WNDCLASS Second{};
    Second.lpfnWndProc = DefWindowProc;
    Second.lpszClassName = "TaviskPeerSecond";
    RegisterClass(&Second);
    return reinterpret_cast<LRESULT>(CreateWindow("TaviskPeerSecond", "second", 0, 0, 0, 0, 0,
                                                  nullptr, nullptr, nullptr, nullptr));
  }
  case PeerDestroySecond:
    return DestroyWindow(reinterpret_cast<HWND>(W));
  case PeerLastMove:
    return LastMove;
  case PeerLastSize:
    return LastSize;
  case PeerLastEnable:
    return LastEnable;
  case PeerMoveThread:
    return MoveThread;
  case PeerTyped: {
    LRESULT Packed = 0;
    for (size_t I = 0; I < Typed.size() && I < 8; ++I)
      Packed |= static_cast<LRESULT>(static_cast<unsigned char>(Typed[I])) << (8 * I);
    return Packed;
  }
  case WM_CHAR:
    Typed += static_cast<char>(W);
    return 0;
  case WM_MOVE:
    LastMove = L;
    return 0;
  case WM_SIZE:
    LastSize = L;
    return 0;
  case WM_ENABLE:
    LastEnable = 1 + static_cast<LRESULT>(W);
    return 0;
  case WM_WINDOWPOSCHANGED:
    MoveThread = GetCurrentThreadId();
    return DefWindowProc(Window, Message, W, L);
  case WM_COPYDATA: {
    auto *Copy = reinterpret_cast<const COPYDATASTRUCT *>(L);
    return copyDataHash(Copy->dwData, Copy->lpData, Copy->cbData);
  }
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

static int serve(const char *Title, bool Controls) {
  WNDCLASS Class{};
  Class.lpfnWndProc = peerProc;
  Class.lpszClassName = PeerClass;
  if (!RegisterClass(&Class))
    return 2;
  HWND Window = CreateWindow(PeerClass, Title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  if (!Window)
    return 3;
  SetFocus(Window);
  if (Controls) {
    // A list, a field and a combo box, for the tests of the controls' texts
    // between processes.
    CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 70, 80, 60, Window,
                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | LBS_SORT, 0, 0, 80, 60, Window,
                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
    CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE, 0, 60, 80, 20, Window,
                 reinterpret_cast<HMENU>(2), nullptr, nullptr);
  }
  SetProp(Window, "Vidmora 1.0", reinterpret_cast<HANDLE>(1));
  MSG Msg;
  BOOL Got;
  while ((Got = GetMessage(&Msg, nullptr, 0, 0)) > 0) {
    if (!Msg.hwnd && Msg.message == PeerThreadEcho) {
      PostMessage(reinterpret_cast<HWND>(Msg.wParam), ParentEcho, 0, Msg.lParam);
      continue;
    }
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
  return Got == 0 ? 0 : 4;
}

// The router socket of the process that owns Window, as the tests find it.
static std::string routerSocketOf(HWND Window) {
  DWORD Pid = 0;
  GetWindowThreadProcessId(Window, &Pid);
  std::string Dir = std::string(std::getenv("TAVISK_ROOT")) + "/run/windows";
  std::string Prefix = std::to_string(Pid) + "-";
  std::string Path;
  if (DIR *D = ::opendir(Dir.c_str())) {
    while (dirent *E = ::readdir(D))
      if (std::strncmp(E->d_name, Prefix.c_str(), Prefix.size()) == 0)
        Path = Dir + "/" + E->d_name;
    ::closedir(D);
  }
  return Path;
}

static int flood(const char *Title, int Count) {
  HWND Window = nullptr;
  for (int Try = 0; Try < 1000 && !Window; ++Try) {
    Window = FindWindow(PeerClass, Title);
    if (!Window)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string Path = Window ? routerSocketOf(Window) : std::string();
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof(Address.sun_path))
    return 6;
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0)
    return 7;
  namespace wire = tavisk::user::wire;
  for (int I = 0; I < Count; ++I) {
    wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Notify);
    H.Id = static_cast<uint32_t>(I + 1);
    H.Target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Window));
    H.Message = PeerAdd;
    // Stop writing once the router no longer takes our frames.
    struct pollfd P = {Fd, POLLOUT, 0};
    if (::poll(&P, 1, 2000) <= 0 || ::send(Fd, &H, sizeof H, MSG_NOSIGNAL) != sizeof H)
      break;
  }
  SetEvent(CreateEvent(nullptr, TRUE, FALSE, "flooded"));
  for (;;)
    ::pause();
}

static std::string TypedName;

static INT_PTR CALLBACK everyControlProc(HWND Dialog, UINT Message, WPARAM W, LPARAM) {
  if (Message == WM_INITDIALOG)
    return TRUE;
  if (Message == WM_COMMAND && (LOWORD(W) == IDOK || LOWORD(W) == IDCANCEL)) {
    char Text[64] = {};
    GetDlgItemText(Dialog, 1001, Text, sizeof Text);
    TypedName = Text;
    EndDialog(Dialog, LOWORD(W));
    return TRUE;
  }
  return FALSE;
}

// A program's main dialog and the question it asks after: what a user at
// the desktop answers (TAVISK_UI=driven).
static int dialog(const char *Library) {
  HMODULE Module = LoadLibrary(Library);
  if (!Module)
    return 8;
  const INT_PTR Result = DialogBoxParam(Module, MAKEINTRESOURCE(100), nullptr, everyControlProc, 0);
  if (Result != IDOK)
    return 9;
  const int Answer = MessageBox(nullptr, ("Keep " + TypedName + "?").c_str(), "Keep", MB_YESNO);
  std::printf("name=%s answer=%d\n", TypedName.c_str(), Answer);
  std::fflush(stdout);
  return 0;
}

static int postAndExit(const char *Title, int Count) {
  HWND Window = FindWindow(PeerClass, Title);
  if (!Window)
    return 6;
  int Refused = 0;
  for (int I = 0; I < Count; ++I)
    Refused += PostMessage(Window, PeerRecord, static_cast<WPARAM>(I), 0) ? 0 : 1;
  SetEvent(CreateEvent(nullptr, TRUE, FALSE, "posted"));
  return Refused ? 7 : 0;
}

int main(int Argc, char **Argv) {
  if (Argc >= 3 && std::strcmp(Argv[1], "dialog") == 0)
    return dialog(Argv[2]);
  if (Argc >= 4 && std::strcmp(Argv[1], "flood") == 0)
    return flood(Argv[2], std::atoi(Argv[3]));
  if (Argc >= 4 && std::strcmp(Argv[1], "post") == 0)
    return postAndExit(Argv[2], std::atoi(Argv[3]));
  if (Argc >= 4 && std::strcmp(Argv[1], "late") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Argv[2])));
    return serve(Argv[3], false);
  }
  if (Argc >= 3 && std::strcmp(Argv[1], "linger") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Argv[2])));
    return 0;
  }
  if (Argc >= 3 && std::strcmp(Argv[1], "serve") == 0)
    return serve(Argv[2], Argc >= 4 && std::strcmp(Argv[3], "controls") == 0);
  if (Argc >= 3 && std::strcmp(Argv[1], "ping") == 0) {
    HWND Window = nullptr;
    for (int Try = 0; Try < 1000 && !Window; ++Try) {
      Window = FindWindow(PeerClass, Argv[2]);
      if (!Window)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Window && SendMessage(Window, PeerAdd, 2, 3) == 5 ? 0 : 5;
  }
  if (Argc >= 2 && std::strcmp(Argv[1], "atom") == 0) {
    for (int I = 2; I < Argc; ++I)
      std::printf("%u\n", RegisterWindowMessage(Argv[I]));
    return 0;
  }
  std::fprintf(stderr, "usage: user_peer serve TITLE | atom NAME... | ping TITLE\n");
  return 1;
}
