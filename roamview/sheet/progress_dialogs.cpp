/*
 * Holds three small dialogs: a progress window, a caution and a text naming a capsule's location.
 * The progress window is modeless but disables its top owner, and it handles waiting messages only
 * when the working code calls SetProgress or CheckCancelled, so long work must call them
 * regularly. The caution leaves its closing to its owner when there is one. The location must be
 * set before its dialog opens, because the text is built during initialisation.
 */
#include "roamview/sheet/progress_dialogs.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/comctl/comctl.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace roamview::sheet {

namespace {

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

std::string fillThree(const std::string &Format, const std::string &A, const std::string &B, const std::string &C) {
  // Each "%s" gives way to its argument, so the lengths added together plus the ending zero are
  // enough for a format that uses each argument once.
  std::vector<char> Out(Format.size() + A.size() + B.size() + C.size() + 1);
  std::snprintf(Out.data(), Out.size(), Format.c_str(), A.c_str(), B.c_str(), C.c_str());
  return Out.data();
}

} // namespace

CProgressDialog::CProgressDialog(UINT Caption)
    : CDialog(res::ProgressDialog), CaptionId(Caption ? Caption : DefaultCaption) {
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&Classes);
}

CProgressDialog::~CProgressDialog() {
  // The owner comes back before the window goes, so the focus returns to it.
  if (DisabledOwner)
    ::EnableWindow(DisabledOwner, TRUE);
  if (m_hWnd)
    DestroyWindow();
}

bool CProgressDialog::CreateProgress(CWnd *Parent) {
  HWND Top = Parent ? ::GetAncestor(Parent->GetSafeHwnd(), GA_ROOTOWNER) : nullptr;
  // An owner that is already disabled is left alone and not remembered, so the destructor does not
  // enable what someone else disabled.
  if (Top && ::IsWindowEnabled(Top)) {
    ::EnableWindow(Top, FALSE);
    DisabledOwner = Top;
  }
  if (Create(res::ProgressDialog, Parent)) {
    ShowWindow(SW_SHOW);
    return true;
  }
  if (DisabledOwner)
    ::EnableWindow(DisabledOwner, TRUE);
  // Cleared so that the destructor does not enable the owner a second time.
  DisabledOwner = nullptr;
  return false;
}

BOOL CProgressDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SendDlgItemMessage(m_hWnd, res::ProgressBar, PBM_SETRANGE32, WPARAM(Lower), LPARAM(Upper));
  ::SendDlgItemMessage(m_hWnd, res::ProgressBar, PBM_SETSTEP, WPARAM(Step), 0);
  ::SendDlgItemMessage(m_hWnd, res::ProgressBar, PBM_SETPOS, WPARAM(Lower), 0);
  Position = Lower;
  ::SetWindowText(m_hWnd, loadText(CaptionId).c_str());
  return TRUE;
}

void CProgressDialog::pump() {
  MSG Msg;
  // The handle is tested on each round because a dispatched message may destroy the window.
  while (m_hWnd && ::PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    // Posted again for the outer message loop, which would otherwise never see the request to
    // quit.
    if (Msg.message == WM_QUIT) {
      ::PostQuitMessage(int(Msg.wParam));
      return;
    }
    if (!::IsDialogMessage(m_hWnd, &Msg)) {
      ::TranslateMessage(&Msg);
      ::DispatchMessage(&Msg);
    }
  }
}

std::string CProgressDialog::percentText(int At, int Low, int High) {
  const int Span = High - Low;
  // Multiplied in 64 bits so that a wide range cannot overflow; an empty range gives 0. From 0 to
  // 200, a position of 50 gives 25%, 200 gives 100%, and 250 gives 125, which wraps to 25%.
  int Percent = Span != 0 ? int(int64_t(At - Low) * 100 / Span) : 0;
  if (Percent != 100)
    Percent %= 100;
  char Text[16];
  std::snprintf(Text, sizeof Text, "%d%c", Percent, '%');
  return Text;
}

// Returns the position before this call. The new one is kept even when there is no window to show
// it.
int CProgressDialog::SetProgress(int At) {
  pump();
  const int Previous = Position;
  Position = At;
  if (!m_hWnd)
    return Previous;
  ::SendDlgItemMessage(m_hWnd, res::ProgressBar, PBM_SETPOS, WPARAM(At), 0);
  const std::string Text = percentText(At, Lower, Upper);
  char Shown[32] = "";
  ::GetDlgItemText(m_hWnd, res::ProgressPercent, Shown, sizeof Shown);
  // The text is set only when it changes, which spares needless repainting over many small steps.
  if (Text != Shown)
    ::SetDlgItemText(m_hWnd, res::ProgressPercent, Text.c_str());
  return Previous;
}

bool CProgressDialog::CheckCancelled() {
  pump();
  // Reading the flag clears it, so one cancellation is reported once; the caller must act on it.
  return std::exchange(Cancelled, false);
}

CCautionDialog::CCautionDialog(CWnd *Owner) : CDialog(res::CautionDialog, nullptr), Owner(Owner) {}

bool CCautionDialog::ShowCaution(const std::string &NewText) {
  // Stored before Create, which runs OnInitDialog, where the text is put into the window.
  Text = NewText;
  if (!Create(res::CautionDialog, nullptr))
    return false;
  ShowWindow(SW_SHOW);
  return true;
}

void CCautionDialog::SetCautionText(const std::string &NewText) {
  Text = NewText;
  if (m_hWnd)
    ::SetDlgItemText(m_hWnd, res::CautionText, Text.c_str());
}

BOOL CCautionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
  ::SetDlgItemText(m_hWnd, res::CautionText, Text.c_str());
  if (Owner && Owner->GetSafeHwnd()) {
    // Centred over the owner.
    RECT O{}, D{};
    ::GetWindowRect(Owner->GetSafeHwnd(), &O);
    ::GetWindowRect(m_hWnd, &D);
    // For an owner from 100 to 500 and a dialog 200 wide, the left edge is (100 + 500 - 200) / 2 =
    // 200.
    const int Width = D.right - D.left, Height = D.bottom - D.top;
    ::SetWindowPos(m_hWnd, nullptr, (O.left + O.right - Width) / 2, (O.top + O.bottom - Height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

// The dialog is modeless, so the base class's EndDialog would not destroy it; without an owner it
// destroys its own window.
void CCautionDialog::OnOK() {
  if (Owner && Owner->GetSafeHwnd()) {
    ::PostMessage(Owner->GetSafeHwnd(), PlayerMessageId(MsgCautionDialog), 0, 0);
    return; // the owner closes it
  }
  DestroyWindow();
}

CForwardLocationDialog::CForwardLocationDialog(CWnd *Parent) : CDialog(res::LocationDialog, Parent) {}

void CForwardLocationDialog::SetServerLocation(const std::string &Computer, const std::string &Cabinet,
                                               const std::string &Capsule) {
  Local = false;
  First = Computer;
  Second = Cabinet;
  Third = Capsule;
}

void CForwardLocationDialog::SetLocalLocation(const std::string &Path) {
  Local = true;
  // "C:\Caps\a" is split into "C:\Caps" and "a"; a path without a backslash leaves the folder
  // empty and is all name.
  const size_t Slash = Path.find_last_of('\\');
  First = Slash == std::string::npos ? std::string() : Path.substr(0, Slash);
  Second = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  Third.clear();
}

BOOL CForwardLocationDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  Shown = Local ? fillThree(loadText(res::LocationLocalFormat), First, Second, "")
                : fillThree(loadText(res::LocationServerFormat), First, Second, Third);
  ::SetDlgItemText(m_hWnd, res::LocationText, Shown.c_str());
  return TRUE;
}

} // namespace roamview::sheet
