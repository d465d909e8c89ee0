/*
 * The popup is created once and reused: ShowMemo fills the field and starts the timer, and OnTimer
 * hides the window without destroying it.
 */
#include "shelfview/app/memo_popup.h"

namespace shelfview {

namespace {
constexpr UINT FieldId = 40000;
}

BEGIN_MESSAGE_MAP(CMemoPopupWnd, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CMemoPopupWnd::~CMemoPopupWnd() {
  // Destroyed here, while m_field and the other members still exist.
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CMemoPopupWnd::CreatePopup(CWnd *Owner, HFONT Font) {
  // Stored first because OnCreate runs inside CreateEx and reads it. The popup does not free the
  // font.
  m_hFont = Font;
  return CreateEx(0, nullptr, "Memo Popup", WS_POPUP | WS_BORDER, 0, 0, 320, 240, Owner ? Owner->GetSafeHwnd() : nullptr,
                  nullptr);
}

BOOL CMemoPopupWnd::PreCreateWindow(CREATESTRUCT &cs) {
  Services.registerClass(cs);
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return CWnd::PreCreateWindow(cs);
}

int CMemoPopupWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  CRect Client;
  GetClientRect(&Client);
  m_field.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL, Client, this,
                 FieldId);
  if (m_hFont)
    m_field.SendMessage(WM_SETFONT, WPARAM(m_hFont), FALSE);
  return 0;
}

void CMemoPopupWnd::ShowMemo(const std::string &Text) {
  m_field.SetWindowText(Text.c_str());
  // Setting a running timer again restarts it, so a new memo gets a full wait.
  SetTimer(TimerId, 100);
  m_count.reset();
}

std::string CMemoPopupWnd::text() const {
  CString Text;
  m_field.GetWindowText(Text);
  return Text.GetString();
}

void CMemoPopupWnd::OnTimer(UINT_PTR Id) {
  if (Id != TimerId) {
    CWnd::OnTimer(Id);
    return;
  }
  POINT Cursor{};
  ::GetCursorPos(&Cursor);
  CRect Box;
  GetWindowRect(&Box);
  // Cursor and rectangle are both in screen coordinates, so they compare directly.
  if (m_count.tick(Box.PtInRect(Cursor) != FALSE)) {
    KillTimer(TimerId);
    ShowWindow(SW_HIDE);
  }
}

} // namespace shelfview
