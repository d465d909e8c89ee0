/*
 * Builds a main window from resources, then lays out its bars and view, routes commands,
 * translates accelerators and writes prompts to the status bar. LoadFrame or Create makes the
 * window; from then on size changes lead to RecalcLayout, which gives the bars their strips and
 * the view pane the rest. GetActiveView decides who is offered commands and focus first, so both
 * follow the view last set for as long as it has a window.
 */
#include "platform/mfc/frame_wnd.h"

#include "platform/mfc/control_bars.h"
#include "platform/mfc/frame_menu.h"
#include "platform/mfc/win_app.h"

#include <algorithm>
#include <string>
#include <vector>

// Zero right and bottom beside CW_USEDEFAULT are the mark by which Create recognises a default
// size.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// OnNcDestroy and OnWndMsg are virtual overrides, so they need no entry here.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
  // The title is set apart from the style bit that asks for it.
  cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
  return CWnd::PreCreateWindow(cs);
}

// Unlike LoadFrame, a menu that was asked for by name and cannot be loaded makes the call fail
// before any window exists.
BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                       const RECT &rect, CWnd *pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle,
                       CCreateContext *pContext) {
  HMENU Menu = nullptr;
  if (lpszMenuName) {
    Menu = tavisk::mfc::loadFrameMenu(AfxGetResourceHandle(), lpszMenuName);
    if (!Menu)
      return FALSE;
  }
  // CW_USEDEFAULT must be passed on as it is: subtracting it from a zero right edge would give a
  // meaningless width. Other rectangles give right minus left, so 100 to 500 is 400 wide.
  const int Width = rect.right == 0 && rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  const int Height = rect.bottom == 0 && rect.top == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, Width,
                Height, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, Menu, pContext)) {
    // A window that was made takes the menu with it when it is destroyed; without one, the menu
    // has to be freed here.
    tavisk::mfc::destroyFrameMenu(Menu);
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd,
                          CCreateContext *pContext) {
  HINSTANCE Resources = AfxGetResourceHandle();
  m_nIDHelp = nIDResource;
  // The title is the string's first line; further lines are for documents.
  CString Title;
  Title.LoadString(nIDResource);
  const int Break = Title.Find('\n');
  if (Break >= 0)
    Title = Title.Left(Break);
  LPCSTR Id = MAKEINTRESOURCE(nIDResource);
  HMENU Menu = tavisk::mfc::loadFrameMenu(Resources, Id); // a frame without a menu is fine
  if (!CreateEx(0, nullptr, Title, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                CW_USEDEFAULT, pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, Menu, pContext)) {
    tavisk::mfc::destroyFrameMenu(Menu);
    return FALSE;
  }
  if (HICON Icon = LoadIcon(Resources, Id)) {
    SetIcon(Icon, TRUE);
    SetIcon(Icon, FALSE);
  }
  // Null when the resources have no such table; PreTranslateMessage then lets every key through.
  m_hAccelTable = LoadAccelerators(Resources, Id);
  RecalcLayout();
  return TRUE;
}

CWnd *CFrameWnd::GetActiveView() const {
  // A view that was set but has lost its window, or has none yet, is passed over in favour of the
  // pane found by id.
  if (m_pViewActive && m_pViewActive->GetSafeHwnd())
    return m_pViewActive;
  // Without one set, the view is the bound pane.
  return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
}

// Only records the pointer: the focus does not move, and the frame never deletes the view.
void CFrameWnd::SetActiveView(CWnd *pViewNew, BOOL) { m_pViewActive = pViewNew; }

// Takes strips off the client rectangle until only the view's part is left. With a client height
// of 600, a top bar of 30 and a bottom bar of 20, the bars get 0 to 30 and 580 to 600, and the
// view 30 to 580.
void CFrameWnd::RecalcLayout(BOOL) {
  RECT Client{};
  ::GetClientRect(m_hWnd, &Client);
  // Children are listed newest first; bars are laid out in the order they
  // were made.
  std::vector<CControlBar *> Bars;
  // Inserting at the front turns the newest-first list into creation order. Hidden bars are left
  // out and so take no room.
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    if (auto *Bar = dynamic_cast<CControlBar *>(CWnd::FromHandlePermanent(Child)))
      if (Bar->IsVisible())
        Bars.insert(Bars.begin(), Bar);
  const int Width = Client.right - Client.left;
  for (bool Top : {true, false})
    for (CControlBar *Bar : Bars) {
      if (Bar->alongTop() != Top)
        continue;
      ::MoveWindow(Bar->m_hWnd, Client.left, Top ? Client.top : Client.bottom, Width, 1, FALSE);
      // The bar was just given its full width, so a height that depends on the width comes out
      // right. The limit keeps the remaining area from turning negative: with 15 left, a bar of 30
      // gets 15.
      const int Height = std::min<int>(Bar->CalcFixedLayout(FALSE, TRUE).cy, Client.bottom - Client.top);
      const int Y = Top ? Client.top : Client.bottom - Height;
      ::MoveWindow(Bar->m_hWnd, Client.left, Y, Width, Height, TRUE);
      (Top ? Client.top : Client.bottom) += Top ? Height : -Height;
    }
  HWND Pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
  if (!Pane)
    return;
  ::MoveWindow(Pane, Client.left, Client.top, Client.right - Client.left,
               Client.bottom - Client.top, TRUE);
}

CWnd *CFrameWnd::GetMessageBar() { return CWnd::FromHandle(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR)); }

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
  CWnd *Bar = GetMessageBar();
  if (!Bar)
    return;
  // GetMessageBar may return a plain wrapper around a status window that has no CStatusBar object;
  // that one is reached by message instead.
  if (auto *Status = dynamic_cast<CStatusBar *>(Bar))
    Status->SetPaneText(0, lpszText);
  else
    ::SendMessage(Bar->m_hWnd, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszText ? lpszText : ""));
}

void CFrameWnd::SetMessageText(UINT nID) {
  CString Message;
  GetMessageString(nID, Message);
  SetMessageText(Message);
}

void CFrameWnd::GetMessageString(UINT nID, CString &rMessage) const {
  char Buffer[512] = {};
  const int N = ::LoadString(AfxGetResourceHandle(), nID, Buffer, sizeof Buffer);
  std::string Text(Buffer, N > 0 ? static_cast<size_t>(N) : 0);
  // Keeps the prompt, the part before the line break; tipOfCommand shows the part after it.
  // Without a break find gives npos and the whole text stays.
  Text = Text.substr(0, Text.find('\n'));
  // Only the idle message has a fallback; any other id without a string gives an empty text, which
  // clears the pane.
  if (Text.empty() && nID == AFX_IDS_IDLEMESSAGE)
    Text = "Ready";
  rMessage = Text.c_str();
}

void CFrameWnd::showMenuPrompt(UINT Item, UINT Flags, HMENU Menu) {
  // This pair of values is how WM_MENUSELECT reports that the menu has closed.
  if (Flags == 0xFFFF && !Menu) {
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    return;
  }
  // For a popup the low word is a position in the menu, not a command id, so looking it up could
  // show another command's prompt.
  if ((Flags & (MF_POPUP | MF_SEPARATOR)) || Item == 0) {
    SetMessageText("");
    return;
  }
  SetMessageText(Item);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // A minimised frame is restored; otherwise SW_SHOW keeps its present size and place, so a
  // maximised one stays maximised.
  if (nCmdShow == -1)
    nCmdShow = IsIconic() ? SW_RESTORE : SW_SHOW;
  ShowWindow(nCmdShow);
  SetForegroundWindow();
}

// Each stage is asked only when the one before returned FALSE, so a view's handler hides the
// frame's for the same command. The arguments pass through unchanged.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (CWnd *View = GetActiveView())
    if (View->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
      return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  CWinApp *App = AfxGetApp();
  return App && App->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// TRUE means the key has become a command and must not be dispatched as well. The command goes to
// the frame even when the key was meant for a child.
BOOL CFrameWnd::PreTranslateMessage(MSG *pMsg) {
  const bool Key = pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST;
  return Key && m_hAccelTable && TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A minimised frame has no useful client area; skipping it leaves bars and view as they were
  // until the next size message.
  if (nType != SIZE_MINIMIZED)
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd *pOldWnd) {
  // The keys belong to the view.
  if (CWnd *View = GetActiveView())
    View->SetFocus();
  else
    CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnNcDestroy() {
  m_pViewActive = nullptr;
  CWnd::OnNcDestroy();
}
