/*
 * Keeps windows responsive while a conversion runs on the same thread. The converting code calls
 * SetPos(), Pump() or IsCancelled() on the progress window, and those calls dispatch the thread's
 * waiting messages, which is how repaints, timer ticks and the cancel button get through. The
 * message window is created once, then shown and hidden as texts come, with a timer moving its
 * queue along.
 */
#include "mpegdown/app/converter_dialogs.h"

#include "mpegdown/res/resource_ids.h"
#include "platform/comctl/comctl.h"

#include <cstdio>

namespace mpegdown {

namespace {

constexpr UINT_PTR kMarqueeTimer = 11;
constexpr UINT kMarqueePeriodMs = 1000;
constexpr UINT_PTR kMessageTimer = 101;
constexpr UINT kMessagePeriodMs = 5000;
constexpr int kStep = 10;

} // namespace

BEGIN_MESSAGE_MAP(CConvertProgressDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CConvertProgressDlg::Create(CWnd *OwnerWindow, UINT CaptionId) {
  Caption = CaptionId;
  Owner = OwnerWindow;
  // An owner that is already disabled is left alone and not remembered, so neither a failed
  // Create() nor Destroy() enables a window that something else disabled.
  if (Owner && Owner->IsWindowEnabled()) {
    Owner->EnableWindow(FALSE);
    DisabledOwner = true;
  }
  if (!CDialog::Create(res::ProgressDialog, Owner)) {
    if (DisabledOwner)
      Owner->EnableWindow(TRUE);
    DisabledOwner = false;
    return FALSE;
  }
  return TRUE;
}

BOOL CConvertProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(res::ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendDlgItemMessage(res::ProgressBar, PBM_SETSTEP, kStep, 0);
  SendDlgItemMessage(res::ProgressBar, PBM_SETPOS, 0, 0);
  CString Text;
  if (Text.LoadString(Caption))
    SetWindowText(Text);
  return TRUE;
}

void CConvertProgressDlg::Destroy() {
  if (!GetSafeHwnd())
    return;
  if (TimerRunning)
    KillTimer(kMarqueeTimer);
  TimerRunning = false;
  // The owner is enabled before the window goes, because Windows would otherwise pass activation
  // to another program's window.
  if (DisabledOwner && Owner)
    Owner->EnableWindow(TRUE);
  DisabledOwner = false;
  DestroyWindow();
}

void CConvertProgressDlg::dispatchWaiting() {
  MSG Msg;
  while (::PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Msg.message == WM_QUIT) {
      // Leave the quit for the program's own loop.
      ::PostQuitMessage(int(Msg.wParam));
      // Going on with the loop would fetch the reposted quit again without end.
      return;
    }
    // Lets Tab and Esc work as dialog keys; the handle is checked for each message because a
    // dispatched one may have destroyed the window.
    if (GetSafeHwnd() && ::IsDialogMessage(GetSafeHwnd(), &Msg))
      continue;
    ::TranslateMessage(&Msg);
    ::DispatchMessage(&Msg);
  }
}

void CConvertProgressDlg::Pump(unsigned WaitMs) {
  // The wait wakes only for input that arrives after the last look at the queue, so older messages
  // are dispatched first.
  dispatchWaiting();
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, WaitMs, QS_ALLINPUT);
  dispatchWaiting();
}

bool CConvertProgressDlg::IsCancelled() {
  dispatchWaiting();
  return Cancelled;
}

std::string CConvertProgressDlg::PercentText(int Position, int Lower, int Upper) {
  const int Range = Upper - Lower;
  int Pct = Range ? (Position - Lower) * 100 / Range : 0;
  // Position 110 of 0 to 100 gives 110 and so "10%", while 100 itself stays; an empty range gives
  // "0%".
  if (Pct != 100)
    Pct %= 100;
  char Text[16];
  std::snprintf(Text, sizeof Text, "%d%c", Pct, '%');
  return Text;
}

void CConvertProgressDlg::showPercent(int Position) {
  const std::string Text = PercentText(Position);
  CString Now;
  GetDlgItemText(res::ProgressText, Now);
  if (Text != Now.GetString())
    SetDlgItemText(res::ProgressText, Text.c_str());
}

void CConvertProgressDlg::SetPos(int Position) {
  dispatchWaiting();
  // Marquee mode has no real percentage: the position is ignored and each call moves the bar one
  // step.
  if (Marquee) {
    step();
    return;
  }
  Pos = Position;
  SendDlgItemMessage(res::ProgressBar, PBM_SETPOS, WPARAM(Position), 0);
  showPercent(Position);
}

void CConvertProgressDlg::step() {
  const int Previous = Pos;
  Pos = Previous + kStep > 100 ? 0 : Previous + kStep;
  SendDlgItemMessage(res::ProgressBar, PBM_STEPIT, 0, 0);
  showPercent(Previous + kStep);
}

void CConvertProgressDlg::SetMarqueeMode() {
  Marquee = true;
  if (CWnd *Text = GetDlgItem(res::ProgressText))
    Text->ShowWindow(SW_HIDE);
  SetTimer(kMarqueeTimer, kMarqueePeriodMs, nullptr);
  TimerRunning = true;
}

void CConvertProgressDlg::OnTimer(UINT_PTR Id) {
  if (Id == kMarqueeTimer)
    step();
}

// The base class is not called, so the window stays until Destroy(); the converting code learns of
// the wish through IsCancelled().
void CConvertProgressDlg::OnCancel() { Cancelled = true; }

BEGIN_MESSAGE_MAP(CConvertMessageDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CConvertMessageDlg::Create(CWnd *Parent) { return CDialog::Create(res::MessageDialog, Parent); }

void CConvertMessageDlg::ShowMessage(const std::string &Text) {
  if (IsWindowVisible()) {
    Queue.push_back(Text);
    return;
  }
  SetTimer(kMessageTimer, kMessagePeriodMs, nullptr);
  SetDlgItemText(res::MessageText, Text.c_str());
  CenterWindow();
  ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CConvertMessageDlg::OnTimer(UINT_PTR Id) {
  if (Id != kMessageTimer)
    return;
  // A waiting text replaces the shown one and leaves the timer running, so it gets a full period
  // too; only a tick with an empty queue hides the window.
  if (!Queue.empty()) {
    SetDlgItemText(res::MessageText, Queue.front().c_str());
    Queue.pop_front();
    return;
  }
  KillTimer(kMessageTimer);
  ::SetWindowPos(GetSafeHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

void CConvertMessageDlg::OnCancel() { ShowWindow(SW_HIDE); }

CConvertLogDlg::CConvertLogDlg(const std::vector<std::string> &Lines, CWnd *Parent)
    : CDialog(res::LogDialog, Parent), Lines(Lines) {}

BOOL CConvertLogDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const std::string &Line : Lines)
    SendDlgItemMessage(res::LogList, LB_ADDSTRING, 0, LPARAM(Line.c_str()));
  return TRUE;
}

CAboutDlg::CAboutDlg(CWnd *Parent) : CDialog(res::AboutDialog, Parent) {}

} // namespace mpegdown
