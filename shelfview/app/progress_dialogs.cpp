/*
 * Shows the progress of long operations in modeless dialogs while the rest of the program is kept
 * from use. Position updates and IsCancelled run the virtual Pump, which drains the thread's
 * message queue; a Cancel click is handled there and sets m_bCancelled, which the operation polls.
 * Ranges and titles are kept in fields, so they can be set before the window exists and
 * OnInitDialog applies them. CreateFor disables the owner and DestroyWindow gives it back, also
 * when the destructor ends the window. Workers reach the percent dialog through an adapter made by
 * percentDialogProgress.
 */
#include "shelfview/app/progress_dialogs.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/lib/capsule_transfers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "vaultdb/kavo_records.h"

#include <cstdlib>

namespace shelfview {

// ---- both dialogs ----------------------------------------------------------

CProgressDlgBase::CProgressDlgBase(UINT Template, UINT Title) : m_nTemplate(Template), m_nTitle(Title) {
  // Follows the object's life, not the window's: the flag is on before CreateFor and stays on
  // after a failed creation until the object is destroyed.
  explorerFlags().Busy = true;
}

CProgressDlgBase::~CProgressDlgBase() {
  explorerFlags().Busy = false;
  // Must happen here: once this destructor has finished, a base class destroying the window would
  // no longer reach the override below, and the owner would stay disabled.
  if (GetSafeHwnd())
    DestroyWindow();
}

bool CProgressDlgBase::CreateFor(CWnd *Parent) {
  HWND Start = Parent ? Parent->GetSafeHwnd() : nullptr;
  if (!Start) {
    CWnd *Main = AfxGetMainWnd();
    Start = Main ? Main->GetSafeHwnd() : nullptr;
  }
  // The top-level window is disabled, not just the child pane passed in, so menus and sibling
  // panes are blocked too.
  m_hOwner = Start ? ::GetAncestor(Start, GA_ROOT) : nullptr;
  m_bOwnerDisabled = false;
  // An owner that is already disabled belongs to some other modal state. It is left alone, and
  // m_bOwnerDisabled stays false so that DestroyWindow does not enable it either.
  if (m_hOwner && ::IsWindowEnabled(m_hOwner)) {
    ::EnableWindow(m_hOwner, FALSE);
    m_bOwnerDisabled = true;
  }
  if (!Create(m_nTemplate, CWnd::FromHandle(m_hOwner))) {
    if (m_bOwnerDisabled)
      ::EnableWindow(m_hOwner, TRUE);
    m_bOwnerDisabled = false;
    return false;
  }
  return true;
}

// The owner is enabled before the window goes; with the owner still disabled, Windows would
// activate some other window instead. Clearing the flag makes a second call harmless to an owner
// that has been disabled again since.
BOOL CProgressDlgBase::DestroyWindow() {
  if (m_bOwnerDisabled && m_hOwner)
    ::EnableWindow(m_hOwner, TRUE);
  m_bOwnerDisabled = false;
  return CDialog::DestroyWindow();
}

// Pumps first, so a Cancel click still waiting in the queue already counts in this answer.
bool CProgressDlgBase::IsCancelled() {
  Pump();
  return m_bCancelled;
}

void CProgressDlgBase::SetTitleText() {
  if (GetSafeHwnd())
    SetWindowText(resText(m_nTitle).c_str());
}

void CProgressDlgBase::DispatchWaiting() {
  MSG Msg;
  while (::PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Msg.message == WM_QUIT) {
      // The program's own loop ends the run.
      ::PostQuitMessage(int(Msg.wParam));
      // The quit message was just posted again; staying in the loop would fetch it again without
      // end.
      return;
    }
    // Gives the dialog its keyboard handling, Esc to OnCancel included. The handle is tested for
    // each message because a dispatched one may have destroyed the window.
    if (GetSafeHwnd() && ::IsDialogMessage(GetSafeHwnd(), &Msg))
      continue;
    ::TranslateMessage(&Msg);
    ::DispatchMessage(&Msg);
  }
}

// ---- CItemProgressDlg --------------------------------------------------------

BEGIN_MESSAGE_MAP(CItemProgressDlg, CDialog)
ON_MESSAGE(WmTransferProgress, &CItemProgressDlg::OnTransferProgress)
END_MESSAGE_MAP()

CItemProgressDlg::CItemProgressDlg(UINT Title)
    : CProgressDlgBase(ids::ItemProgressDialog, Title ? Title : UINT(ids::ItemTransferCaption)) {}

BOOL CItemProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETRANGE32, WPARAM(m_nLow), LPARAM(m_nHigh));
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETSTEP, WPARAM(m_nStep), 0);
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETPOS, WPARAM(m_nLow), 0);
  // The item bar counts in thousandths of the current item.
  SendDlgItemMessage(ids::ProgressItemBar, PBM_SETRANGE32, 0, 1000);
  SendDlgItemMessage(ids::ProgressItemBar, PBM_SETSTEP, 1, 0);
  SendDlgItemMessage(ids::ProgressItemBar, PBM_SETPOS, 1, 0);
  SetTitleText();
  // No control takes the focus: Enter then presses nothing, Esc still
  // cancels.
  return FALSE;
}

void CItemProgressDlg::SetRange(int Low, int High) {
  m_nLow = Low;
  m_nHigh = High;
  if (GetSafeHwnd())
    SendDlgItemMessage(ids::ProgressCountBar, PBM_SETRANGE32, WPARAM(Low), LPARAM(High));
}

// Changes the bar alone; m_nHigh keeps the value of the last SetRange, and without a window
// nothing happens.
void CItemProgressDlg::SetRangeHigh(int High) {
  if (GetSafeHwnd())
    SendDlgItemMessage(ids::ProgressCountBar, PBM_SETRANGE32, WPARAM(m_nLow), LPARAM(High));
}

// Starts from the bar's own upper end, since SetRangeHigh may have moved it past m_nHigh: after
// SetRange(0, 5) and SetRangeHigh(8), ExtendRange(2) gives 0 to 10. PBM_GETRANGE with FALSE
// returns the upper limit.
void CItemProgressDlg::ExtendRange(int Count) {
  const int High = GetSafeHwnd() ? int(SendDlgItemMessage(ids::ProgressCountBar, PBM_GETRANGE, FALSE, 0)) : m_nHigh;
  SetRange(m_nLow, High + Count);
}

void CItemProgressDlg::SetPos(int Position) {
  Pump();
  if (GetSafeHwnd())
    SendDlgItemMessage(ids::ProgressCountBar, PBM_SETPOS, WPARAM(Position), 0);
}

void CItemProgressDlg::SetItemPos(int PerMille) {
  if (GetSafeHwnd())
    SendDlgItemMessage(ids::ProgressItemBar, PBM_SETPOS, WPARAM(PerMille), 0);
  Pump();
}

// The handle is tested after the pump, because the messages handled there may have closed the
// window.
void CItemProgressDlg::NextItem() {
  Pump();
  if (!GetSafeHwnd())
    return;
  SendDlgItemMessage(ids::ProgressCountBar, PBM_STEPIT, 0, 0);
  SendDlgItemMessage(ids::ProgressItemBar, PBM_SETPOS, 1, 0);
}

void CItemProgressDlg::ResetItem() {
  if (GetSafeHwnd())
    SendDlgItemMessage(ids::ProgressItemBar, PBM_SETPOS, 1, 0);
}

void CItemProgressDlg::SetItemText(const std::string &Text) {
  if (GetSafeHwnd())
    SetDlgItemText(ids::ProgressItemName, Text.c_str());
  Pump();
}

void CItemProgressDlg::UseSecondTitle() {
  m_nTitle = ids::ItemSecondCaption;
  SetTitleText();
}

// A zero Record carries only a new per-mille position. Otherwise Record must point to a
// KavoProgressBlock readable in this process for the length of the call.
LRESULT CItemProgressDlg::OnTransferProgress(WPARAM Record, LPARAM PerMille) {
  SendDlgItemMessage(ids::ProgressItemBar, PBM_SETPOS, WPARAM(PerMille), 0);
  if (Record) {
    const auto *Block = reinterpret_cast<const KavoProgressBlock *>(Record);
    // The worker's record: the name is cut at its field whatever it holds.
    const std::string Name(Block->Name, strnlen(Block->Name, sizeof Block->Name));
    SetDlgItemText(ids::ProgressItemName, Name.c_str());
    if (int(Block->Count) != m_nHigh)
      SetRange(m_nLow, int(Block->Count));
    // SetPos pumps, so a Cancel click waiting now is already in the answer returned below.
    SetPos(int(Block->Ordinal));
  }
  return m_bCancelled ? 0 : 1;
}

// ---- CPercentProgressDlg -----------------------------------------------------

CPercentProgressDlg::CPercentProgressDlg(UINT Title) : CProgressDlgBase(ids::PercentProgressDialog, Title) {}

BOOL CPercentProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETRANGE32, WPARAM(m_nLow), LPARAM(m_nHigh));
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETSTEP, WPARAM(m_nStep), 0);
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETPOS, WPARAM(m_nLow), 0);
  SetTitleText();
  // No control takes the focus: Enter then presses nothing, Esc still
  // cancels.
  return FALSE;
}

// With hold enabled the caller is kept here while RecordingStart is set; Cancel ends the wait.
// WaitMessage sleeps until new input arrives, so the conditions are tested again only after a
// message.
void CPercentProgressDlg::Pump() {
  for (;;) {
    DispatchWaiting();
    if (!m_bHold || m_bCancelled || !explorerFlags().RecordingStart)
      return;
    ::WaitMessage();
  }
}

// Works in 64 bits so that the multiplication cannot overflow. Position 50 in 0 to 200 gives 25%,
// an empty range gives 0%, and a position past the end wraps: 250 in 0 to 200 is 125, shown as
// 25%.
std::string CPercentProgressDlg::PercentText(int Position, int Low, int High) {
  const int64_t Range = int64_t(High) - Low;
  int64_t Percent = Range > 0 ? (int64_t(Position) - Low) * 100 / Range : 0;
  if (Percent != 100)
    Percent %= 100;
  return formatText("%d%c", {static_cast<long long>(Percent), int('%')});
}

void CPercentProgressDlg::SetPos(int Position) {
  Pump();
  if (!GetSafeHwnd())
    return;
  SendDlgItemMessage(ids::ProgressCountBar, PBM_SETPOS, WPARAM(Position), 0);
  const std::string Text = PercentText(Position, m_nLow, m_nHigh);
  CString Now;
  // The label is written only when its text differs, which spares a repaint on each call.
  GetDlgItemText(ids::PercentText, Now);
  if (Text != Now.GetString())
    SetDlgItemText(ids::PercentText, Text.c_str());
}

// The text changes only when the estimate has moved by more than a threshold that grows with the
// time left, so it does not flicker. At 8000 seconds it shows 2 hours 0 minutes (13 rounded down
// to a multiple of 20); 7300 moves by 700, within 1200, and changes nothing; 7000 moves by 1000,
// over 300, and shows 1 hour 55.
void CPercentProgressDlg::SetRemaining(int64_t Seconds) {
  const int64_t Days = Seconds / 86400, Hours = Seconds / 3600, Minutes = Seconds / 60;
  const int64_t Moved = std::llabs(Seconds - m_nShownSeconds);
  int64_t Threshold = 10;
  std::string Text;
  if (Days >= 1) {
    Threshold = 3600;
    Text = resFormat(ids::RemainingDays, {static_cast<long long>(Days), static_cast<long long>(Hours - 24 * Days)});
  } else if (Hours >= 2) {
    Threshold = 1200;
    Text = resFormat(ids::RemainingHours, {static_cast<long long>(Hours), static_cast<long long>(Minutes % 60 / 20 * 20)});
  } else if (Hours == 1) {
    Threshold = 300;
    Text = resFormat(ids::RemainingHours, {1, static_cast<long long>(Minutes % 60 / 5 * 5)});
  } else if (Minutes >= 1) {
    Threshold = 60;
    Text = resFormat(ids::RemainingMinutes, {static_cast<long long>(Minutes)});
  } else {
    Text = resFormat(ids::RemainingSeconds, {static_cast<long long>(Seconds)});
  }
  if (Moved <= Threshold)
    return;
  m_nShownSeconds = Seconds;
  // Zero is remembered as the shown value but leaves the last text standing.
  if (Seconds != 0 && GetSafeHwnd())
    SetDlgItemText(ids::RemainingText, Text.c_str());
}

// ---- the workers' progress ---------------------------------------------------

namespace {

// Adapts the percent dialog to the interface the workers report to. The dialog is a member, so
// deleting this object closes the window and enables the owner again.
class PercentDialogProgress : public WorkerProgress {
public:
  explicit PercentDialogProgress(UINT Caption) : Dialog(Caption) {}
  bool Create() override { return Dialog.CreateFor(nullptr); }
  void EnablePause() override { Dialog.EnableHold(); }
  void SetPos(int Percent) override { Dialog.SetPos(Percent); }
  void ShowRemaining(int64_t Seconds) override { Dialog.SetRemaining(Seconds); }
  // Once the inherited flag is set, the answer comes without pumping.
  bool IsCancelled() override { return Cancelled || Dialog.IsCancelled(); }

private:
  CPercentProgressDlg Dialog;
};

} // namespace

ProgressFactory percentDialogProgress() {
  // Each call makes a new object and thereby sets the busy flag; the window appears only with
  // Create.
  return [](UINT Caption) -> std::unique_ptr<WorkerProgress> { return std::make_unique<PercentDialogProgress>(Caption); };
}

} // namespace shelfview
