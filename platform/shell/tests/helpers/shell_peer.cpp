// A second process for the shell family's multi-process tests.
//
//   shell_peer clip-set NAME HEX   puts the bytes HEX on the clipboard in the
//                                  registered format NAME; exit code 0 on success
//   shell_peer clip-get NAME       prints the clipboard's bytes of format NAME
//                                  as hex, or "none"
//   shell_peer clip-hold           opens the clipboard and sleeps (killed)
//   shell_peer tray-add TIP        adds tray icon 7 with the tip on a window
//                                  of its own and pumps messages (killed)
//   shell_peer open-dialog         runs an open dialog (answers from the
//                                  environment) and prints the path or "cancel"
//   shell_peer drop-target         shows a drop target for "VidmoraCapsuleTape"
//                                  at (300, 10), 100 x 100, titled "drop here";
//                                  prints "drop EFFECT HEX" for each drop (killed)
//   shell_peer drop-target-dies    the same window, whose process ends as soon
//                                  as a drag enters it
#include "support/drag_support.h"

#include "platform/com/objbase.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static int clipSet(const char *Name, const char *Hex) {
  UINT Format = RegisterClipboardFormat(Name);
  std::string Bytes;
  for (size_t I = 0; Hex[I] && Hex[I + 1]; I += 2)
    Bytes += static_cast<char>(std::stoi(std::string(Hex + I, 2), nullptr, 16));
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  std::memcpy(GlobalLock(Block), Bytes.data(), Bytes.size());
  GlobalUnlock(Block);
  if (!OpenClipboard(nullptr))
    return 2;
  EmptyClipboard();
  const bool Set = SetClipboardData(Format, Block) != nullptr;
  CloseClipboard();
  return Set ? 0 : 3;
}

static int clipGet(const char *Name) {
  UINT Format = RegisterClipboardFormat(Name);
  if (!OpenClipboard(nullptr))
    return 2;
  HANDLE Data = GetClipboardData(Format);
  if (!Data) {
    std::printf("none\n");
  } else {
    const auto *Bytes = static_cast<const unsigned char *>(GlobalLock(Data));
    for (SIZE_T I = 0; I < GlobalSize(Data); ++I)
      std::printf("%02x", Bytes[I]);
    std::printf("\n");
    GlobalUnlock(Data);
  }
  CloseClipboard();
  return 0;
}

static int trayAdd(const char *Tip) {
  WNDCLASS C{};
  C.lpfnWndProc = DefWindowProc;
  C.lpszClassName = "ShellPeer";
  RegisterClass(&C);
  HWND W = CreateWindowEx(0, "ShellPeer", "peer", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                          nullptr, nullptr, nullptr);
  NOTIFYICONDATA D{};
  D.cbSize = 488;
  D.hWnd = W;
  D.uID = 7;
  D.uFlags = NIF_TIP | NIF_MESSAGE;
  D.uCallbackMessage = WM_USER + 1;
  std::strncpy(D.szTip, Tip, sizeof D.szTip - 1);
  if (!Shell_NotifyIcon(NIM_ADD, &D))
    return 2;
  MSG M;
  while (GetMessage(&M, nullptr, 0, 0) > 0)
    DispatchMessage(&M);
  return 0;
}

static int openDialog() {
  char File[MAX_PATH] = "";
  OPENFILENAME O{};
  O.lStructSize = sizeof O;
  O.lpstrFile = File;
  O.nMaxFile = sizeof File;
  O.lpstrInitialDir = "C:\\";
  O.Flags = OFN_FILEMUSTEXIST;
  std::printf("%s\n", GetOpenFileName(&O) ? File : "cancel");
  return 0;
}

// A target that takes its process down when a drag enters it.
class DyingTarget final : public IDropTarget {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **Object) override {
    *Object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *, DWORD, POINTL, DWORD *) override {
    ::_exit(3);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject *, DWORD, POINTL, DWORD *) override { return S_OK; }
};

static int dropTarget(bool Dies) {
  OleInitialize(nullptr);
  WNDCLASS C{};
  C.lpfnWndProc = DefWindowProc;
  C.lpszClassName = "ShellPeerDrop";
  RegisterClass(&C);
  HWND W = CreateWindowEx(0, "ShellPeerDrop", "drop here", WS_POPUP, 300, 10, 100, 100, nullptr,
                          nullptr, nullptr, nullptr);
  const CLIPFORMAT Format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("VidmoraCapsuleTape"));
  tavisk::shell::test::TestDropTarget Target(Format);
  DyingTarget Dying;
  if (RegisterDragDrop(W, Dies ? static_cast<IDropTarget *>(&Dying) : &Target) != S_OK)
    return 2;
  // Drops arrive as messages sent to the drop host, inside GetMessage.
  Target.OnDrop = [&Target] {
    std::printf("drop %lu %s\n", static_cast<unsigned long>(Target.DropEffect),
                Target.Dropped.c_str());
    std::fflush(stdout);
    Target.Dropped.clear();
  };
  ShowWindow(W, SW_SHOW);
  MSG M;
  while (GetMessage(&M, nullptr, 0, 0) > 0)
    DispatchMessage(&M);
  return 0;
}

int main(int Argc, char **Argv) {
  const std::string Command = Argc > 1 ? Argv[1] : "";
  if (Command == "clip-set" && Argc == 4)
    return clipSet(Argv[2], Argv[3]);
  if (Command == "clip-get" && Argc == 3)
    return clipGet(Argv[2]);
  if (Command == "clip-hold") {
    // The test polls the clipboard meanwhile, so the first tries may find it
    // open there; keep trying for a while.
    int Tries = 0;
    while (!OpenClipboard(nullptr)) {
      if (++Tries == 2000)
        return 2;
      Sleep(10);
    }
    std::printf("open\n");
    std::fflush(stdout);
    ::pause();
    return 0;
  }
  if (Command == "tray-add" && Argc == 3)
    return trayAdd(Argv[2]);
  if (Command == "open-dialog")
    return openDialog();
  if (Command == "drop-target" || Command == "drop-target-dies")
    return dropTarget(Command == "drop-target-dies");
  return 64;
}
