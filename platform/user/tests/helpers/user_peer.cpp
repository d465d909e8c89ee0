// A second process for the user family's multi-process tests.
//
//   user_peer serve TITLE    creates a TaviskPeerWindow titled TITLE with the
//                            property "Vidmora 1.0" = 1, and pumps messages
//                            until WM_QUIT or WM_CLOSE (see peer_protocol.h)
//   user_peer atom NAME...   prints RegisterWindowMessage(NAME) for each name
//   user_peer ping TITLE     finds the peer window titled TITLE and sends it
//                            PeerAdd(2, 3); exit code 0 when the answer is 5
#include "support/peer_protocol.h"

#include <cstdio>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tavisk::user::test;

static std::vector<WPARAM> Recorded;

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

static int serve(const char *Title) {
  WNDCLASS Class{};
  Class.lpfnWndProc = peerProc;
  Class.lpszClassName = PeerClass;
  if (!RegisterClass(&Class))
    return 2;
  HWND Window = CreateWindow(PeerClass, Title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  if (!Window)
    return 3;
  SetProp(Window, "Vidmora 1.0", reinterpret_cast<HANDLE>(1));
  MSG Msg;
  BOOL Got;
  while ((Got = GetMessage(&Msg, nullptr, 0, 0)) > 0) {
    if (!Msg.hwnd && Msg.message == PeerThreadEcho) {
      PostMessage(reinterpret_cast<HWND>(Msg.wParam), ParentEcho, 0, Msg.lParam);
      continue;
    }
    DispatchMessage(&Msg);
  }
  return Got == 0 ? 0 : 4;
}

int main(int Argc, char **Argv) {
  if (Argc >= 3 && std::strcmp(Argv[1], "serve") == 0)
    return serve(Argv[2]);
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
