/*
 * Turns a tape dropped on a window into a play request for the main window. Drag enter and drag
 * over look only at the formats on offer, so a block that is too short still shows the copy cursor
 * and is refused at the drop. OnDrop gets the tape ID from tapeIdOf, posts it and then brings the
 * main window forward.
 */
#include "tvdeck/view/capsule_drop_target.h"

#include "tvdeck/app/command_line.h"

#include <cstring>

namespace tvdeck {

namespace {
constexpr SIZE_T TapeIdBytes = sizeof(DWORD);
} // namespace

CCapsuleDropTarget::CCapsuleDropTarget(std::function<HWND()> Main) : MainWindow(std::move(Main)) {
  m_cfTape = CLIPFORMAT(RegisterClipboardFormat("VidmoraCapsuleTape"));
  m_cfList = CLIPFORMAT(RegisterClipboardFormat("VidmoraCapsuleList"));
  // The default looks the main window up at each drop, so the target may be made before that
  // window exists.
  if (!MainWindow)
    MainWindow = [] {
      CWnd *Main = AfxGetMainWnd();
      return Main ? Main->GetSafeHwnd() : nullptr;
    };
}

bool CCapsuleDropTarget::offers(COleDataObject &Data) const {
  return Data.IsDataAvailable(m_cfTape) || Data.IsDataAvailable(m_cfList);
}

DROPEFFECT CCapsuleDropTarget::OnDragEnter(CWnd *, COleDataObject *pDataObject, DWORD, CPoint) {
  return pDataObject && offers(*pDataObject) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CCapsuleDropTarget::OnDragOver(CWnd *, COleDataObject *pDataObject, DWORD, CPoint) {
  return pDataObject && offers(*pDataObject) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// The block comes from another program: a block too short for the tape ID
// is refused rather than read beyond its end.
std::optional<DWORD> CCapsuleDropTarget::tapeIdOf(COleDataObject &Data) const {
  const CLIPFORMAT Format = Data.IsDataAvailable(m_cfTape) ? m_cfTape : m_cfList;
  if (!Data.IsDataAvailable(Format))
    return std::nullopt;
  HGLOBAL Block = Data.GetGlobalData(Format);
  if (!Block)
    return std::nullopt;
  std::optional<DWORD> Tape;
  if (GlobalSize(Block) >= TapeIdBytes) {
    if (const void *Bytes = GlobalLock(Block)) {
      DWORD Value = 0;
      std::memcpy(&Value, Bytes, sizeof Value);
      Tape = Value;
      GlobalUnlock(Block);
    }
  }
  // GetGlobalData hands the block over to the caller, so it is freed here even when no ID was
  // read.
  GlobalFree(Block);
  return Tape;
}

BOOL CCapsuleDropTarget::OnDrop(CWnd *, COleDataObject *pDataObject, DROPEFFECT, CPoint) {
  if (!pDataObject)
    return FALSE;
  const std::optional<DWORD> Tape = tapeIdOf(*pDataObject);
  if (!Tape)
    return FALSE;
  const HWND Main = MainWindow();
  if (!Main)
    return FALSE;
  ::PostMessage(Main, WM_PLAY_TAPE, WPARAM(*Tape), 0);
  if (IsIconic(Main))
    ShowWindow(Main, SW_RESTORE);
  SetForegroundWindow(Main);
  // An open dialog of the main window gets the activation; without one this is the main window
  // again.
  SetForegroundWindow(GetLastActivePopup(Main));
  return TRUE;
}

} // namespace tvdeck
