/*
 * Builds status bars and toolbars on the common controls and keeps their items in step with the
 * frame's update handlers. createBar makes the control window and has a parent frame lay itself
 * out again; CalcFixedLayout then reports the size the control chose. On WM_IDLEUPDATECMDUI,
 * OnWndMsg calls the bar's OnUpdateCmdUI, which walks the items and lets a CCmdUI helper apply the
 * handlers' answers. The status bar holds its panes in Panes and pushes them to the control with
 * layoutPanes and showPane, while the toolbar reads its buttons back from the control through
 * fetch. Toolbar image sizes must be set before the bitmap is loaded.
 */
#include "platform/mfc/control_bars.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/resource_types.h"
#include "platform/mfc/control_classes.h"
#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/win_app.h"

#include <algorithm>

namespace {

// The string of Id in the program's resources; empty when it has none.
std::string resourceString(UINT Id) {
  char Buffer[512] = {};
  // The result is the length without the terminator. LoadString cuts a longer string to the 511
  // characters that fit beside it.
  const int N = ::LoadString(AfxGetResourceHandle(), Id, Buffer, sizeof Buffer);
  return N > 0 ? std::string(Buffer, static_cast<size_t>(N)) : std::string();
}

} // namespace

// ---- CControlBar --------------------------------------------------------------------------

BOOL CControlBar::createBar(LPCSTR ClassName, DWORD dwCtrlStyle, DWORD dwStyle, CWnd *pParentWnd,
                            UINT nID) {
  tavisk::mfc::registerControlClasses(ICC_BAR_CLASSES);
  // The CBRS bits are kept here and not passed on as window style, where the same values mean
  // other things: CBRS_BORDER_BOTTOM and TBSTYLE_FLAT are both 0x0800. alongTop answers from this
  // field, so it is set before the frame is asked for a layout.
  m_dwStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS |
                         CBRS_FLYBY | CBRS_SIZE_DYNAMIC | CBRS_GRIPPER);
  // The frame places the bar; the control only sizes itself.
  const DWORD Style = (dwStyle & (WS_VISIBLE | WS_CHILD | WS_CLIPSIBLINGS | WS_DISABLED)) |
                      WS_CHILD | CCS_NOPARENTALIGN | CCS_NODIVIDER | dwCtrlStyle;
  // The rectangle is just a starting size, since the control resizes itself when CalcFixedLayout
  // sends WM_SIZE.
  if (!CWnd::Create(ClassName, nullptr, Style, CRect(0, 0, 100, 20), pParentWnd, nID))
    return FALSE;
  // A parent that is not a frame, or a null one, makes the cast yield null, and the bar then stays
  // where it was created.
  if (CFrameWnd *Frame = dynamic_cast<CFrameWnd *>(pParentWnd))
    Frame->RecalcLayout();
  return TRUE;
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
  // Told the parent's size changed, the control gives itself its natural
  // height (and the parent's width) where it stands.
  ::SendMessage(m_hWnd, WM_SIZE, 0, 0);
  CRect Now;
  GetWindowRect(&Now);
  return CSize(Now.Width(), Now.Height());
}

BOOL CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  if (message == WM_IDLEUPDATECMDUI) {
    // The bar's items follow the handlers of the frame that holds it.
    if (IsVisible())
      if (CFrameWnd *Frame = GetParentFrame())
        OnUpdateCmdUI(Frame, static_cast<BOOL>(wParam));
    if (pResult)
      *pResult = 0;
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- CStatusBar ---------------------------------------------------------------------------

// A status pane asked about by an update handler: enabled, it shows its
// id's string; disabled, nothing.
class CStatusCmdUI : public CCmdUI {
public:
  CStatusBar *Bar = nullptr;
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    const int Index = static_cast<int>(m_nIndex);
    UINT &Style = Bar->Panes[Index].Style;
    const UINT Was = Style;
    Style = bOn ? Style & ~SBPS_DISABLED : Style | SBPS_DISABLED;
    // Handlers are asked again at each idle update, so the pane is redrawn only when its bit
    // really changed; otherwise it would repaint without need.
    if (Style != Was)
      Bar->showPane(Index);
  }
  void SetCheck(int nCheck) override {
    const int Index = static_cast<int>(m_nIndex);
    UINT &Style = Bar->Panes[Index].Style;
    const UINT Was = Style;
    Style = nCheck ? Style | SBPS_POPOUT : Style & ~SBPS_POPOUT;
    if (Style != Was)
      Bar->showPane(Index);
  }
  void SetText(LPCSTR lpszText) override { Bar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }
};

BOOL CStatusBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, nID);
}

BOOL CStatusBar::CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
  if ((dwStyle & CBRS_ALIGN_ANY) == 0)
    dwStyle |= CBRS_BOTTOM;
  return createBar(STATUSCLASSNAME, dwCtrlStyle, dwStyle, pParentWnd, nID);
}

BOOL CStatusBar::SetIndicators(const UINT *lpIDArray, int nIDCount) {
  if (nIDCount < 0 || nIDCount > 255)
    return FALSE;
  // Old panes are dropped with their texts and styles, so earlier SetPaneText and SetPaneInfo
  // changes do not survive this call.
  Panes.assign(static_cast<size_t>(nIDCount), Pane{});
  HDC Dc = ::GetDC(m_hWnd);
  HGDIOBJ Old = nullptr;
  // A fresh device context carries the system font, so the control's own font is selected to make
  // the measured widths match what it draws. The old font goes back before the context is
  // released.
  if (HFONT Font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)))
    Old = ::SelectObject(Dc, Font);
  BOOL Ok = TRUE;
  for (int I = 0; I < nIDCount; ++I) {
    Pane &P = Panes[static_cast<size_t>(I)];
    P.Id = lpIDArray ? lpIDArray[I] : ID_SEPARATOR;
    if (P.Id == ID_SEPARATOR) {
      // With null ids each pane lands here, because the missing id is taken as ID_SEPARATOR. The
      // first pane also loses its border.
      P.Style = SBPS_STRETCH | (I == 0 ? SBPS_NOBORDERS : 0);
      continue;
    }
    P.Text = resourceString(P.Id);
    // A missing string makes the result FALSE but does not stop the loop: the pane stays, 6 pixels
    // wide and blank, and the rest are still set up.
    if (P.Text.empty())
      Ok = FALSE; // an indicator without its string, as the platform reports
    SIZE Size{};
    ::GetTextExtentPoint32(Dc, P.Text.c_str(), static_cast<int>(P.Text.size()), &Size);
    P.Width = Size.cx + 6;
  }
  if (Old)
    ::SelectObject(Dc, Old);
  ::ReleaseDC(m_hWnd, Dc);
  layoutPanes();
  for (int I = 0; I < nIDCount; ++I)
    showPane(I);
  return Ok;
}

// Turns pane widths into the right edges that SB_SETPARTS expects. For a client width of 416 and
// panes of stretch, 40 and 60, Fixed is 100 and Spare is 416 - 100 - 16 = 300, so the edges run
// 300, 340 and then -1. It does nothing without panes or a window, which also keeps Edges.back()
// valid.
void CStatusBar::layoutPanes() {
  if (Panes.empty() || !m_hWnd)
    return;
  CRect Client;
  GetClientRect(&Client);
  int Fixed = 0, Stretching = 0;
  for (const Pane &P : Panes)
    (P.Style & SBPS_STRETCH) ? ++Stretching : Fixed += P.Width;
  const int Spare = std::max(0, Client.Width() - Fixed - 16);
  std::vector<int> Edges;
  int X = 0, Shared = 0;
  for (const Pane &P : Panes) {
    int Width = P.Width;
    if (P.Style & SBPS_STRETCH) {
      // The spare width is shared by the stretching panes, the last taking
      // what division leaves.
      Width += ++Shared == Stretching ? Spare - Spare / Stretching * (Stretching - 1) : Spare / Stretching;
    }
    X += Width;
    Edges.push_back(X);
  }
  Edges.back() = -1; // the last pane reaches the right end
  ::SendMessage(m_hWnd, SB_SETPARTS, Edges.size(), reinterpret_cast<LPARAM>(Edges.data()));
}

// Index must be valid, as it is not checked here. A disabled pane is sent an empty string while
// P.Text keeps the real one, so enabling it brings the text back.
void CStatusBar::showPane(int Index) {
  const Pane &P = Panes[static_cast<size_t>(Index)];
  const char *Text = (P.Style & SBPS_DISABLED) ? "" : P.Text.c_str();
  // The control takes the pane index in the low byte of wParam and the drawing flags above it,
  // which is why SetIndicators stops at 255 panes. SBPS_DISABLED and SBPS_STRETCH belong to this
  // class and are masked out.
  const UINT Kind = P.Style & (SBT_NOBORDERS | SBT_POPOUT | SBT_OWNERDRAW);
  ::SendMessage(m_hWnd, SB_SETTEXT, static_cast<WPARAM>(Index) | Kind, reinterpret_cast<LPARAM>(Text));
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (size_t I = 0; I < Panes.size(); ++I)
    if (Panes[I].Id == nIDFind)
      return static_cast<int>(I);
  return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
  // An index out of range gives 0, the same value as ID_SEPARATOR, so the result alone does not
  // tell the two apart.
  return nIndex >= 0 && nIndex < GetCount() ? Panes[static_cast<size_t>(nIndex)].Id : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  ::SendMessage(m_hWnd, SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

CString CStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount())
    return CString();
  return CString(Panes[static_cast<size_t>(nIndex)].Text.c_str());
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL) {
  if (nIndex < 0 || nIndex >= GetCount())
    return FALSE;
  Pane &P = Panes[static_cast<size_t>(nIndex)];
  const std::string Text = lpszNewText ? lpszNewText : "";
  // Equal text returns early, which spares a redraw when a handler sets the same text at each idle
  // update. Text set on a disabled pane is stored and appears once the pane is enabled.
  if (P.Text == Text)
    return TRUE;
  P.Text = Text;
  showPane(nIndex);
  return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const {
  if (nIndex < 0 || nIndex >= GetCount())
    return;
  const Pane &P = Panes[static_cast<size_t>(nIndex)];
  nID = P.Id;
  nStyle = P.Style;
  cxWidth = P.Width;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  if (nIndex < 0 || nIndex >= GetCount())
    return;
  Pane &P = Panes[static_cast<size_t>(nIndex)];
  P.Id = nID;
  P.Style = nStyle;
  P.Width = std::max(0, cxWidth);
  // A new width or stretch bit moves the other panes' edges too, so the whole bar is laid out
  // before this pane is shown.
  layoutPanes();
  showPane(nIndex);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? Panes[static_cast<size_t>(nIndex)].Style : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount())
    return;
  Panes[static_cast<size_t>(nIndex)].Style = nStyle;
  layoutPanes();
  showPane(nIndex);
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  // The base call comes first because it makes the control take the parent's new width, which
  // layoutPanes then reads from the client area.
  const CSize Size = CControlBar::CalcFixedLayout(bStretch, bHorz);
  layoutPanes();
  return Size;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL) {
  CStatusCmdUI State;
  State.Bar = this;
  State.m_pOther = this;
  State.m_nIndexMax = static_cast<UINT>(Panes.size());
  for (size_t I = 0; I < Panes.size(); ++I) {
    // Separator panes have no command to ask about, so the prompt in the first one is left alone.
    if (Panes[I].Id == ID_SEPARATOR)
      continue;
    State.m_nID = Panes[I].Id;
    State.m_nIndex = static_cast<UINT>(I);
    // A pane without a handler keeps showing its text.
    State.DoUpdate(pTarget, FALSE);
  }
}

// ---- CToolBar -----------------------------------------------------------------------------

// A toolbar button asked about by an update handler.
class CToolCmdUI : public CCmdUI {
public:
  HWND Bar = nullptr;
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    change(bOn ? TBSTATE_ENABLED : 0, TBSTATE_ENABLED);
  }
  void SetCheck(int nCheck) override {
    // Any value other than 1 or 2 clears both bits, so a button is never checked and indeterminate
    // at once.
    change(nCheck == 1 ? TBSTATE_CHECKED : nCheck == 2 ? TBSTATE_INDETERMINATE : 0,
           TBSTATE_CHECKED | TBSTATE_INDETERMINATE);
  }
  void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
  void SetText(LPCSTR) override {} // toolbar buttons show no text

private:
  // Replaces the bits in Mask with those in Set and leaves the others. For an enabled, checked
  // button (0x05), SetCheck(2) clears 0x11 and sets 0x10, giving 0x14. The button is addressed by
  // command id, not by position.
  void change(BYTE Set, BYTE Mask) {
    const auto Was = static_cast<BYTE>(::SendMessage(Bar, TB_GETSTATE, m_nID, 0));
    const BYTE Now = static_cast<BYTE>((Was & ~Mask) | Set);
    if (Now != Was)
      ::SendMessage(Bar, TB_SETSTATE, m_nID, MAKELPARAM(Now, 0));
  }
};

BOOL CToolBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

// The border rectangle is accepted but has no effect. Create passes 0 as control style, so its
// bars lack the TBSTYLE_FLAT that is the default here.
BOOL CToolBar::CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
  if ((dwStyle & CBRS_ALIGN_ANY) == 0)
    dwStyle |= CBRS_TOP;
  if (dwStyle & CBRS_TOOLTIPS)
    dwCtrlStyle |= TBSTYLE_TOOLTIPS;
  if (!createBar(TOOLBARCLASSNAME, dwCtrlStyle, dwStyle, pParentWnd, nID))
    return FALSE;
  ::SendMessage(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadToolBar(LPCSTR lpszResourceName) {
  HINSTANCE Module = AfxGetResourceHandle();
  HRSRC Found = ::FindResource(Module, lpszResourceName, RT_TOOLBAR);
  if (!Found)
    return FALSE;
  const auto *Template = static_cast<const TaviskToolbarTemplate *>(::LockResource(::LoadResource(Module, Found)));
  if (!Template)
    return FALSE;
  std::vector<UINT> Ids(Template->Ids, Template->Ids + Template->Count);
  // This has to precede LoadBitmap, which divides the strip's width by the image width set here. A
  // 16 by 15 image gives a 23 by 22 button. If the bitmap fails to load, SetButtons is not run and
  // the old buttons remain.
  SetSizes(CSize(Template->ButtonWidth + 7, Template->ButtonHeight + 7),
           CSize(Template->ButtonWidth, Template->ButtonHeight));
  return LoadBitmap(lpszResourceName) && SetButtons(Ids.data(), static_cast<int>(Ids.size()));
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadBitmap(LPCSTR lpszResourceName) {
  if (!IS_INTRESOURCE(lpszResourceName))
    return FALSE; // the strips are numbered resources
  // The control is told how many images the strip holds: its width in
  // images of the set size.
  HINSTANCE Module = AfxGetResourceHandle();
  // The bitmap is loaded only to measure it and is deleted again; the control gets the module and
  // resource id instead. A strip 160 pixels wide with 16 pixel images counts as 10.
  HBITMAP Bitmap = ::LoadBitmap(Module, lpszResourceName);
  if (!Bitmap)
    return FALSE;
  BITMAP Info{};
  ::GetObject(Bitmap, sizeof Info, &Info);
  ::DeleteObject(Bitmap);
  const int Count = ImageSize.cx > 0 ? Info.bmWidth / ImageSize.cx : 0;
  TBADDBITMAP Strip{Module, reinterpret_cast<UINT_PTR>(lpszResourceName)};
  return Count > 0 && ::SendMessage(m_hWnd, TB_ADDBITMAP, static_cast<WPARAM>(Count),
                                    reinterpret_cast<LPARAM>(&Strip)) >= 0;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  ButtonSize = sizeButton;
  ImageSize = sizeImage;
  ::SendMessage(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
  ::SendMessage(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

BOOL CToolBar::SetButtons(const UINT *lpIDArray, int nIDCount) {
  if (nIDCount < 0)
    return FALSE;
  // Deleting at position 0 works until the bar is empty, since the remaining buttons move down.
  while (::SendMessage(m_hWnd, TB_BUTTONCOUNT, 0, 0) > 0)
    ::SendMessage(m_hWnd, TB_DELETEBUTTON, 0, 0);
  std::vector<TBBUTTON> Buttons(static_cast<size_t>(nIDCount));
  int Image = 0;
  for (int I = 0; I < nIDCount; ++I) {
    TBBUTTON &B = Buttons[static_cast<size_t>(I)];
    B.idCommand = lpIDArray ? static_cast<int>(lpIDArray[I]) : 0;
    if (B.idCommand == ID_SEPARATOR) {
      B.fsStyle = TBSTYLE_SEP;
      continue;
    }
    B.fsStyle = TBSTYLE_BUTTON;
    B.fsState = TBSTATE_ENABLED;
    // Image advances for real buttons alone: with a button, a separator and a button, the two
    // buttons use images 0 and 1.
    B.iBitmap = Image++;
  }
  const BOOL Done = Buttons.empty() ||
                    ::SendMessage(m_hWnd, TB_ADDBUTTONS, Buttons.size(), reinterpret_cast<LPARAM>(Buttons.data()));
  // The new buttons may change the bar's height, so the frame is asked to lay out again.
  if (CFrameWnd *Frame = GetParentFrame())
    Frame->RecalcLayout();
  return Done;
}

int CToolBar::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, TB_BUTTONCOUNT, 0, 0)); }

int CToolBar::CommandToIndex(UINT nIDFind) const {
  return static_cast<int>(::SendMessage(m_hWnd, TB_COMMANDTOINDEX, nIDFind, 0));
}

bool CToolBar::fetch(int Index, TBBUTTON &Button) const {
  // A negative index, such as the -1 of a failed CommandToIndex, is refused before the cast would
  // turn it into a huge position.
  return Index >= 0 && ::SendMessage(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Button));
}

UINT CToolBar::GetItemID(int nIndex) const {
  TBBUTTON Button{};
  return fetch(nIndex, Button) ? static_cast<UINT>(Button.idCommand) : 0;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  ::SendMessage(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect));
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  TBBUTTON Button{};
  if (!fetch(nIndex, Button))
    return 0;
  // The enabled bit is turned around into TBBS_DISABLED.
  return Button.fsStyle | (static_cast<UINT>(Button.fsState ^ TBSTATE_ENABLED) << 8);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  UINT Id = 0, Style = 0;
  int Image = 0;
  GetButtonInfo(nIndex, Id, Style, Image);
  // With a bad index both calls return early, so the placeholder id and image are never applied.
  SetButtonInfo(nIndex, Id, nStyle, Image);
}

void CToolBar::GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const {
  TBBUTTON Button{};
  // On a bad index the three outputs keep what the caller put in them.
  if (!fetch(nIndex, Button))
    return;
  nID = static_cast<UINT>(Button.idCommand);
  nStyle = GetButtonStyle(nIndex);
  iImage = Button.iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  TBBUTTON Button{};
  if (!fetch(nIndex, Button))
    return;
  // The control has no call that restyles a button: it is put back anew.
  Button.idCommand = static_cast<int>(nID);
  Button.fsStyle = static_cast<BYTE>(nStyle & 0xFF);
  // Reverses the packing of GetButtonStyle, so a style read there can be written back unchanged. A
  // style without TBBS_DISABLED yields an enabled button.
  Button.fsState = static_cast<BYTE>(((nStyle >> 8) & 0xFF) ^ TBSTATE_ENABLED);
  Button.iBitmap = iImage;
  ::SendMessage(m_hWnd, TB_DELETEBUTTON, static_cast<WPARAM>(nIndex), 0);
  ::SendMessage(m_hWnd, TB_INSERTBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&Button));
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  ::SendMessage(m_hWnd, TB_AUTOSIZE, 0, 0);
  return CControlBar::CalcFixedLayout(bStretch, bHorz);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) {
  CToolCmdUI State;
  State.Bar = m_hWnd;
  State.m_pOther = this;
  const int Count = GetCount();
  State.m_nIndexMax = static_cast<UINT>(Count);
  for (int I = 0; I < Count; ++I) {
    TBBUTTON Button{};
    // Each button is fetched afresh, so a position that no longer exists because a handler removed
    // buttons is passed over.
    if (!fetch(I, Button) || (Button.fsStyle & TBSTYLE_SEP))
      continue;
    State.m_nIndex = static_cast<UINT>(I);
    State.m_nID = static_cast<UINT>(Button.idCommand);
    State.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}
