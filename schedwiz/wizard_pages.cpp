/*
 * Gives the wizard's pages their shared title, font and button handling, and runs the first and
 * last steps of a pass. The mode page remembers the radio button last clicked and has the sheet
 * build the matching pages when Next is pressed. The finish page reads the sheet's WizardState to
 * report what was done; it can also reset part of that state and send the sheet back to its first
 * page. The reservation itself lives in the sheet's state, not in these pages.
 */
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include <algorithm>
#include <cstdlib>

namespace schedwiz {

// The clamp comes before the narrowing to int, so "99999999999" gives 1000000. Text starts empty,
// so an edit that yields nothing reads as 0.
int EditNumber(HWND Page, int Id) {
  char Text[64] = "";
  ::GetDlgItemText(Page, Id, Text, sizeof Text);
  const long long Value = std::strtoll(Text, nullptr, 10); // saturates at the long long limits
  return int(std::clamp<long long>(Value, -EditNumberLimit, EditNumberLimit));
}

CWizPage::CWizPage(CRwSheet &Sheet, UINT Template) : CPropertyPage(Template), Sheet(Sheet), Template(Template) {}

// The page header keeps a bare pointer to the title, so the text must live in the Title member;
// the string from wizText is gone after its statement. The pointer is set again after each
// assignment because the buffer may have moved.
void CWizPage::UseTitle(UINT TitleId) {
  if (TitleId == 0) {
    m_psp.dwFlags &= ~PSP_USETITLE;
    m_psp.pszTitle = nullptr;
    return;
  }
  Title = wizText(TitleId).c_str();
  m_psp.dwFlags |= PSP_USETITLE;
  m_psp.pszTitle = Title;
}

BOOL CWizPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Sheet.ApplyDialogFont(m_hWnd);
  return TRUE;
}

BOOL CWizPage::OnSetActive() {
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

// ---- The mode page ------------------------------------------------------------------------

CModeSelect::CModeSelect(CRwSheet &Sheet) : CWizPage(Sheet, res::ModePage) {}

// Calls CPropertyPage directly: CWizPage's version would turn Back on again, and this page offers
// Next alone.
BOOL CModeSelect::OnSetActive() {
  Sheet.SetWizardButtons(PSWIZB_NEXT);
  Sheet.EnableExtraButton(false);
  return CPropertyPage::OnSetActive();
}

// Records the choice as it is clicked. Chosen starts at 0, which is ModeNew, so Next without a
// click makes a new reservation.
BOOL CModeSelect::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
    case res::ModeNewRadio: Chosen = ModeNew; break;
    case res::ModeChangeRadio: Chosen = ModeChange; break;
    case res::ModeMoveRadio: Chosen = ModeMove; break;
    case res::ModeExtendRadio: Chosen = ModeExtend; break;
    case res::ModeDeleteRadio: Chosen = ModeDelete; break;
    case res::ModeViewRadio: Chosen = ModeView; break;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// The pages must match the choice before the sheet moves on; returning 0 lets it go to the page
// that follows.
LRESULT CModeSelect::OnWizardNext() {
  Sheet.UsePagesOf(Chosen);
  return 0;
}

BOOL CModeSelect::OnWizardFinish() {
  ::MessageBox(m_hWnd, "まだ対応していません。", "", MB_OK);
  // FALSE keeps the sheet open.
  return FALSE;
}

// ---- The pages of the second part ---------------------------------------------------------

CEndReserveWiz::CEndReserveWiz(CRwSheet &Sheet) : CWizPage(Sheet, res::FinishPage) {}

BOOL CEndReserveWiz::OnSetActive() {
  const WizardState &State = Sheet.state();
  Sheet.SetWizardButtons(PSWIZB_FINISH);
  ::EnableWindow(::GetDlgItem(Sheet.GetSafeHwnd(), IDCANCEL), FALSE);
  Sheet.EnableExtraButton(false);
  Sheet.SetExtraButtonText(wizText(3297).c_str());
  UINT Done = 0;
  switch (State.mode) {
  case ModeNew: Done = 3247; break;
  case ModeChange: Done = 3248; break;
  case ModeMove: Done = 3249; break;
  case ModeExtend: Done = 3250; break;
  case ModeDelete: Done = 3251; break;
  case ModeView: Done = 3252; break;
  default: break;
  }
  ::SetDlgItemText(m_hWnd, res::FinishText, Done ? wizText(Done).c_str() : "");
  // Both times are local civil seconds, so they compare directly. The note appears only when an
  // extended recording's end already lies in the past, as with an end of 20:00 at 20:05.
  const bool Ended = State.mode == ModeExtend && civilSeconds(State.end) < civilSeconds(localNow());
  ::SetDlgItemText(m_hWnd, res::FinishNote, Ended ? wizText(3236).c_str() : "");
  ::ShowWindow(::GetDlgItem(m_hWnd, res::FinishAnother), Sheet.calledMode() == ModeChoose ? SW_SHOW : SW_HIDE);
  return CPropertyPage::OnSetActive();
}

BOOL CEndReserveWiz::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == res::FinishAnother && HIWORD(wParam) == BN_CLICKED) {
    anotherReservation();
    return TRUE;
  }
  return CWizPage::OnCommand(wParam, lParam);
}

// Prepares another pass in the same sheet. Cancel, which the finish page disabled, is enabled
// again, and the first page is activated last, once the state has its new values.
void CEndReserveWiz::anotherReservation() {
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
  Sheet.SetExtraButtonText(wizText(3297).c_str());
  Sheet.ForgetCall();
  WizardState &State = Sheet.state();
  // Five minutes ahead with the seconds cut off: 10:57:40 becomes 11:02:00. Going through civil
  // seconds carries 23:58 into the next day.
  WizTime Start = fromCivil(civilSeconds(localNow()) + 300);
  Start.Second = 0;
  State.start = Start;
  State.memo.clear();
  State.title.clear();
  State.chosenCabinet = State.defaultCabinet;
  // front() on an empty vector is undefined, so an empty list gives an empty string, here and for
  // the channel.
  State.keepPeriod = State.keepPeriodCaptions.empty() ? std::string() : State.keepPeriodCaptions.front();
  State.channelName = State.channelNames.empty() ? std::string() : State.channelNames.front();
  State.moveMinutes = State.extendMinutes = 0;
  State.startMargin = State.endMargin = 0;
  ::EnableWindow(::GetDlgItem(Sheet.GetSafeHwnd(), IDCANCEL), TRUE);
  Sheet.SetActivePage(0);
}

} // namespace schedwiz
