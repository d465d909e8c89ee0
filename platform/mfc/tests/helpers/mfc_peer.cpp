// The second process of the class library's process tests.
//
//   mfc_peer drop-target   a window taking capsule drops through a
//                          COleDropTarget: copy with Ctrl held, else move;
//                          prints "drop EFFECT HEX" per drop
#include "platform/mfc/mfc.h"
#include "platform/mfc/ole.h"

#include <cstdio>
#include <string>

namespace {

// Accepts drops from another process and reports them on standard output. dropTarget starts OLE,
// creates a window, registers the target and only then shows the window, so a visible window is
// ready for drops. OLE calls the target's methods while the message loop runs; the effect picked
// in OnDragOver is the one offered for the drop that OnDrop prints.
class CapsuleTarget : public COleDropTarget {
public:
  explicit CapsuleTarget(CLIPFORMAT Format) : Format(Format) {}

  DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *Data, DWORD Keys, CPoint At) override {
    return OnDragOver(pWnd, Data, Keys, At);
  }
  DROPEFFECT OnDragOver(CWnd *, COleDataObject *Data, DWORD Keys, CPoint) override {
    if (!Data->IsDataAvailable(Format))
      return DROPEFFECT_NONE;
    return (Keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  }
  BOOL OnDrop(CWnd *, COleDataObject *Data, DROPEFFECT Effect, CPoint) override {
    HGLOBAL Block = Data->GetGlobalData(Format);
    if (!Block)
      return FALSE;
    std::string Hex;
    // Unsigned, so that bytes from 0x80 up still give digit indices from 0 to 15.
    const auto *Bytes = static_cast<const unsigned char *>(GlobalLock(Block));
    static const char Digits[] = "0123456789abcdef";
    for (SIZE_T I = 0; I < GlobalSize(Block); ++I) {
      // High half first: 0x2a gives "2" and then "a". Bytes go out in memory order, so a
      // little-endian 0x2A of four bytes reads 2a000000.
      Hex += Digits[Bytes[I] >> 4];
      Hex += Digits[Bytes[I] & 15];
    }
    GlobalUnlock(Block);
    // The block belongs to the caller of GetGlobalData, so it is freed here after the unlock.
    GlobalFree(Block);
    std::printf("drop %lu %s\n", static_cast<unsigned long>(Effect), Hex.c_str());
    // Output to a pipe is buffered, and a process that is killed would lose the line.
    std::fflush(stdout);
    return TRUE;
  }

private:
  CLIPFORMAT Format;
};

int dropTarget() {
  if (!AfxOleInit())
    return 2;
  CWnd Window;
  if (!Window.CreateEx(0, nullptr, "capsule drop", WS_POPUP, 300, 10, 120, 120, nullptr, nullptr))
    return 3;
  CapsuleTarget Target(static_cast<CLIPFORMAT>(RegisterClipboardFormat("VidmoraCapsuleTape")));
  if (!Target.Register(&Window))
    return 4;
  Window.ShowWindow(SW_SHOW);
  MSG Message;
  // GetMessage returns -1 on an error, which a plain truth test would take for a message.
  while (GetMessage(&Message, nullptr, 0, 0) > 0)
    DispatchMessage(&Message);
  return 0;
}

} // namespace

int main(int Argc, char **Argv) {
  const std::string Command = Argc > 1 ? Argv[1] : "";
  if (Command == "drop-target")
    return dropTarget();
  return 64;
}
