/*
 * Runs a property sheet in one of two modes, swapping its pages while the window stays up. Page 0
 * is the local one and page 1, when present, the server's; removing, renaming and activating pages
 * all count on that order. Opening runs from the constructor, which adds the first pages, through
 * PreSubclassWindow, which sets up the buttons, to a posted message that lays them out again and
 * may start connecting or a new entry. Later the sheet's buttons and the sequence messages lead to
 * SheetHost calls, with pages and buttons changed to match.
 */
#include "roamview/sheet/capsule_sheet.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace roamview::sheet {

namespace {

// Zero until the constructor fills them. The message map keeps the addresses of these variables,
// so it works with the numbers looked up later.
UINT ModeChangeMessage = 0, OpenNewReserveMessage = 0, ForcedToKillMessage = 0, SheetSequenceMessage = 0;
constexpr UINT AfterInitMessage = WM_APP + 0x171;
constexpr int HelpButton = 57670, NewButton = 1026;
constexpr int IndexDone = 1003, ConnectionLost = 2001, LoginRefused = 2002, NoAnswer = 2003;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

// Fits a text with one "%s": the value replaces two characters, so the buffer has two bytes to
// spare.
std::string fillText(UINT Id, const std::string &Value) {
  const std::string Format = loadText(Id);
  std::vector<char> Out(Format.size() + Value.size() + 1);
  std::snprintf(Out.data(), Out.size(), Format.c_str(), Value.c_str());
  return Out.data();
}

} // namespace

BEGIN_MESSAGE_MAP(CVideoCapsuleSheet, CPropertySheet)
ON_REGISTERED_MESSAGE(ModeChangeMessage, &CVideoCapsuleSheet::OnModeChange)
ON_REGISTERED_MESSAGE(OpenNewReserveMessage, &CVideoCapsuleSheet::OnOpenNewReserve)
ON_REGISTERED_MESSAGE(ForcedToKillMessage, &CVideoCapsuleSheet::OnForcedToKill)
ON_REGISTERED_MESSAGE(SheetSequenceMessage, &CVideoCapsuleSheet::OnSequenceState)
ON_MESSAGE(AfterInitMessage, &CVideoCapsuleSheet::OnAfterInit)
END_MESSAGE_MAP()

CVideoCapsuleSheet::CVideoCapsuleSheet(UINT Caption, SheetHost &Host, CPropertyPage &LocalCapsules,
                                       CPropertyPage *ServerCapsules, CPropertyPage &LocalReserves,
                                       CPropertyPage *ServerReserves, CWnd *Parent)
    : CPropertySheet(res::SheetCaption, Parent), Host(Host), LocalCapsules(LocalCapsules),
      LocalReserves(LocalReserves), ServerCapsules(ServerCapsules), ServerReserves(ServerReserves),
      SheetMode(Caption == res::SheetCaptionPlain || Caption == res::SheetCaptionConnect ? CapsuleMode
                                                                                          : ReserveMode) {
  ModeChangeMessage = PlayerMessageId(MsgPropertyModeChange);
  OpenNewReserveMessage = PlayerMessageId(MsgOpenNewReserveMode);
  ForcedToKillMessage = PlayerMessageId(MsgForcedToKill);
  SheetSequenceMessage = PlayerMessageId(MsgSequenceStateChange);
  ConnectAtOpen = Caption == res::SheetCaptionConnect;
  NewAtOpen = Caption == res::SheetCaptionNewReserve;
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  // Has to come before the start page is set, which is taken from the page count. With no pages
  // yet, showPages only adds.
  showPages(SheetMode);
  // Capsule pages open on the server's page when there is one.
  m_psh.nStartPage = SheetMode == CapsuleMode ? UINT(GetPageCount() - 1) : 0;
}

// The new pages go in behind the old ones before the old ones are taken out, so the sheet is not
// left without a page. With two old and two new pages, indexes 1 and 0 are removed and the new
// pair moves down to 0 and 1.
void CVideoCapsuleSheet::showPages(Mode NewMode) {
  const int Count = GetPageCount();
  const int Active = m_hWnd ? GetActiveIndex() : 0;
  SheetMode = NewMode;
  AddPage(localPage(NewMode));
  if (Host.isConnected() && serverPage(NewMode))
    AddPage(serverPage(NewMode));
  if (Count == 0)
    return;
  // From the back, so that a removal does not shift the old pages still to be removed.
  for (int I = Count - 1; I >= 0; --I)
    RemovePage(I);
  renameServerTab();
  // Keeps the tab position across the change of mode; position 1 falls back to 0 when the new mode
  // has no server page.
  SetActivePage(std::min(Active, GetPageCount() - 1));
}

void CVideoCapsuleSheet::ShowCapsulePages() {
  if (SheetMode != CapsuleMode)
    showPages(CapsuleMode);
}

void CVideoCapsuleSheet::ShowReservePages() {
  if (SheetMode != ReserveMode)
    showPages(ReserveMode);
}

// Needs the window and a second page, and does nothing otherwise, so callers need not check. The
// text is a local buffer, which is enough because the message is sent, not posted.
void CVideoCapsuleSheet::renameServerTab() {
  if (!m_hWnd || GetPageCount() < 2)
    return;
  std::string Text = fillText(res::SheetServerTab, Host.hostName());
  TCITEM Item{};
  Item.mask = TCIF_TEXT;
  Item.pszText = Text.data();
  ::SendMessage(GetTabControlHandle(), TCM_SETITEM, 1, reinterpret_cast<LPARAM>(&Item));
}

// Idle means that the sheet takes input: true enables the window, false disables it. A call that
// changes nothing returns at once.
void CVideoCapsuleSheet::SetSheetIdle(bool Now) {
  if (Now == Idle)
    return;
  Idle = Now;
  ::PostMessage(m_hWnd, WM_SETCURSOR, WPARAM(m_hWnd), 0);
  ::EnableWindow(m_hWnd, Now);
}

// The stock OK, Help and Apply buttons are hidden and the stock Cancel button is reused under a
// new text. ProgramInfoStart is read here, while the window is being set up, so it must be set
// before the sheet opens to affect that text.
void CVideoCapsuleSheet::placeButtons() {
  for (int Id : {int(IDOK), int(IDHELP), int(ID_APPLY_NOW)})
    ::ShowWindow(::GetDlgItem(m_hWnd, Id), SW_HIDE);
  HFONT Font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  // Takes the existing control or creates one, so a second call for an Id makes no duplicate. The
  // 10 by 10 size is a placeholder until layoutButtons.
  auto button = [&](int Id, UINT Text, bool Enabled) {
    HWND B = ::GetDlgItem(m_hWnd, Id);
    if (!B)
      B = ::CreateWindowEx(0, "Button", "", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), nullptr, nullptr);
    ::SetWindowText(B, loadText(Text).c_str());
    ::SendMessage(B, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
    ::EnableWindow(B, Enabled);
    ::ShowWindow(B, SW_SHOW);
  };
  if (Host.componentsReady()) {
    button(res::SheetConnectButton, res::SheetConnectText, true);
    button(res::SheetDisconnectButton, res::SheetDisconnectText, Host.isConnected());
  } else {
    ::ShowWindow(::GetDlgItem(m_hWnd, res::SheetConnectButton), SW_HIDE);
  }
  button(IDCANCEL, ProgramInfoStart ? res::SheetCloseText : res::SheetCancelText, true);
  button(HelpButton, res::SheetHelpText, true);
  layoutButtons();
}

void CVideoCapsuleSheet::layoutButtons() {
  // The buttons' row is at 383 of a client area of 469 by 410, unless the
  // pages sit lower in the sheet than that leaves room for (their own
  // buttons end 341 pixels below their top): then row and sheet move down.
  int Row = 383;
  if (CPropertyPage *Page = GetActivePage(); Page && Page->GetSafeHwnd()) {
    RECT R{};
    ::GetWindowRect(Page->GetSafeHwnd(), &R);
    POINT Top{R.left, R.top};
    ::ScreenToClient(m_hWnd, &Top);
    // A page top at 50 gives 50 + 341 + 6 = 397, and the client area becomes 397 + 27 = 424 high
    // instead of 410.
    Row = std::max(Row, int(Top.y) + 341 + 6);
  }
  RECT Window{}, Client{};
  ::GetWindowRect(m_hWnd, &Window);
  ::GetClientRect(m_hWnd, &Client);
  // A client rectangle starts at 0, 0, so its right and bottom are its size; the difference is
  // what borders and title add.
  const int FrameX = (Window.right - Window.left) - Client.right, FrameY = (Window.bottom - Window.top) - Client.bottom;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 469 + FrameX, Row + 27 + FrameY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const struct {
    int Id, Left;
  } Buttons[] = {{res::SheetConnectButton, 24}, {res::SheetDisconnectButton, 129}, {IDCANCEL, 236}, {HelpButton, 341}};
  for (const auto &B : Buttons)
    if (HWND W = ::GetDlgItem(m_hWnd, B.Id))
      ::MoveWindow(W, B.Left, Row, 100, 20, TRUE);
}

void CVideoCapsuleSheet::PreSubclassWindow() {
  CPropertySheet::PreSubclassWindow();
  placeButtons();
  ::PostMessage(m_hWnd, AfterInitMessage, 0, 0);
}

// Repeats the layout because the active page's position can count only once that page has a
// window. Connecting comes before the "New..." message, which is posted and so handled after this
// returns.
LRESULT CVideoCapsuleSheet::OnAfterInit(WPARAM, LPARAM) {
  layoutButtons();
  renameServerTab();
  if (ConnectAtOpen)
    onConnect();
  if (NewAtOpen || ProgramInfoStart)
    ::PostMessage(m_hWnd, OpenNewReserveMessage, 0, 0);
  return 0;
}

// The message's numbers are 1 and 2, not the values 0 and 1 of Mode; other numbers change nothing.
LRESULT CVideoCapsuleSheet::OnModeChange(WPARAM wParam, LPARAM) {
  if (wParam == 1)
    ShowCapsulePages();
  else if (wParam == 2)
    ShowReservePages();
  return 1;
}

// Imitates a click on the active page's own button, so the page handles it in its usual command
// path.
LRESULT CVideoCapsuleSheet::OnOpenNewReserve(WPARAM, LPARAM) {
  if (CPropertyPage *Page = GetActivePage())
    ::PostMessage(Page->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(NewButton, BN_CLICKED), 0);
  return 1;
}

LRESULT CVideoCapsuleSheet::OnForcedToKill(WPARAM, LPARAM) {
  EndDialog(SheetForcedToKill);
  return 1;
}

void CVideoCapsuleSheet::removeServerPage() {
  if (GetPageCount() >= 2)
    RemovePage(1);
}

// True means go on: either no live session runs or the user accepted its end. The view is told
// before the caller disconnects. Cancel is the default button.
bool CVideoCapsuleSheet::askAboutLiveSession(UINT Question) {
  if (!Host.liveSessionRunning())
    return true;
  if (AfxMessageBox(fillText(Question, Host.hostName()).c_str(), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) !=
      IDOK)
    return false;
  Host.tellView(ConnectionLost, 1);
  return true;
}

// The old connection is given up before the new server is asked for, so cancelling the connect
// dialog leaves the sheet disconnected, with the local page alone and the Disconnect button off.
void CVideoCapsuleSheet::onConnect() {
  if (!askAboutLiveSession(res::SheetConnectQuestion))
    return;
  if (Host.isConnected()) {
    Host.disconnect();
    // Sent while the active page is still in the sheet; the server page may be that page and goes
    // next.
    if (SheetMode == ReserveMode && GetActivePage())
      GetActivePage()->SendMessage(SheetSequenceMessage, 0, 0);
  }
  removeServerPage();
  ::EnableWindow(::GetDlgItem(m_hWnd, res::SheetDisconnectButton), FALSE);
  const std::optional<std::string> Server = Host.askServer();
  if (!Server)
    return;
  if (!Host.connect(*Server)) {
    AfxMessageBox(fillText(res::ServerCannotConnect, *Server).c_str(), MB_OK | MB_ICONEXCLAMATION);
    removeServerPage();
    Host.disconnect();
    return;
  }
  // The count guards against adding the server page twice.
  if (GetPageCount() == 1 && serverPage(SheetMode))
    AddPage(serverPage(SheetMode));
  // A timer-recording sheet from the programme-information start stays on its current page;
  // otherwise the server's page comes to the front.
  if (GetPageCount() >= 2 && (SheetMode == CapsuleMode || !ProgramInfoStart))
    SetActivePage(1);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::SheetDisconnectButton), TRUE);
  renameServerTab();
}

void CVideoCapsuleSheet::onDisconnect() {
  if (!askAboutLiveSession(res::SheetDisconnectQuestion))
    return;
  if (Host.isConnected()) {
    Host.disconnect();
    if (SheetMode == ReserveMode && GetActivePage())
      GetActivePage()->SendMessage(SheetSequenceMessage, 0, 0);
  }
  removeServerPage();
  ::EnableWindow(::GetDlgItem(m_hWnd, res::SheetDisconnectButton), FALSE);
}

BOOL CVideoCapsuleSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
  case res::SheetConnectButton: onConnect(); return TRUE;
  case res::SheetDisconnectButton: onDisconnect(); return TRUE;
  case IDCANCEL: EndDialog(IDCANCEL); return TRUE;
  default: return CPropertySheet::OnCommand(wParam, lParam);
  }
}

// IndexDone closes the sheet with IDOK. The three failure codes share one teardown, and other
// codes are ignored.
LRESULT CVideoCapsuleSheet::OnSequenceState(WPARAM wParam, LPARAM) {
  const int Code = int(wParam);
  if (Code == IndexDone) {
    EndDialog(IDOK);
    return 1;
  }
  if (Code != ConnectionLost && Code != LoginRefused && Code != NoAnswer)
    return 1;
  // Taken before the teardown starts, because the message texts below still need it.
  const std::string Server = Host.hostName();
  removeServerPage();
  Host.forgetServerSource();
  if (Code == ConnectionLost) {
    Host.tellView(ConnectionLost, 1);
    AfxMessageBox(fillText(res::SheetDisconnected, Server).c_str(), MB_OK | MB_ICONEXCLAMATION);
  } else if (Code == NoAnswer) {
    // No answer is reported to the view as a lost connection too; a refused login is not reported
    // to it.
    Host.tellView(ConnectionLost, 1);
    AfxMessageBox(fillText(res::SheetNoResponse, Server).c_str(), MB_OK | MB_ICONEXCLAMATION);
  } else {
    AfxMessageBox(loadText(res::SheetLoginRefused).c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, res::SheetDisconnectButton), FALSE);
  // Does nothing when the sheet already counts as idle, hence the separate enabling after it.
  SetSheetIdle(true);
  ::EnableWindow(m_hWnd, TRUE);
  Host.disconnect();
  return 1;
}

} // namespace roamview::sheet
