// The repeat page: once, every day or weekly on chosen days (the start's
// weekday always among them), and the title, keep period and memo.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"

#include "platform/comctl/comctl.h"

namespace schedwiz {

namespace {

constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr uint32_t EveryDay = 0x7F;
// The day boxes, Monday (bit 0) to Sunday (bit 6).
constexpr int DayBoxes[] = {res::RepeatMonday,   res::RepeatTuesday,  res::RepeatWednesday, res::RepeatThursday,
                            res::RepeatFriday,   res::RepeatSaturday, res::RepeatSunday};

// The buffer has one byte more than the text because GetWindowText also writes a terminating null;
// the resize at the end drops that byte again.
std::string itemText(HWND Page, int Id) {
  HWND Item = ::GetDlgItem(Page, Id);
  const int Length = ::GetWindowTextLength(Item);
  std::string Text(size_t(Length) + 1, '\0');
  ::GetWindowText(Item, Text.data(), Length + 1);
  Text.resize(size_t(Length));
  return Text;
}

// Monday 0 ... Sunday 6.
int mondayBasedWeekday(const WizTime &T) { return (weekdayOf(normalised(T)) + 6) % 7; }

} // namespace

BEGIN_MESSAGE_MAP(CNewReserve3, CWizPage)
  ON_MESSAGE(WM_EXTRA_BUTTON, &CNewReserve3::OnExtraButton)
END_MESSAGE_MAP()

CNewReserve3::CNewReserve3(CRwSheet &Sheet) : CWizPage(Sheet, res::RepeatPage) {}

// This enables all seven boxes alike, the start day's included, so a caller that passes true has
// to run markStartDay afterwards to lock that box again.
void CNewReserve3::enableDays(bool Enable) {
  for (int Box : DayBoxes)
    ::EnableWindow(::GetDlgItem(m_hWnd, Box), Enable);
}

// Sets the start weekday's bit in the shared state, then ticks and disables its box so that a
// click cannot clear it. A start on a Wednesday gives Day 2 and adds 4 to the mask.
void CNewReserve3::markStartDay() {
  WizardState &State = Sheet.state();
  const int Day = mondayBasedWeekday(State.start);
  State.dayMask |= 1u << Day;
  ::CheckDlgButton(m_hWnd, DayBoxes[Day], BST_CHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, DayBoxes[Day]), FALSE);
}

void CNewReserve3::checkRadio(uint32_t Type) {
  ::CheckDlgButton(m_hWnd, res::RepeatOnceRadio, Type == RepeatOnce ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, res::RepeatDailyRadio, Type == RepeatDaily ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, res::RepeatWeeklyRadio, Type == RepeatWeekly ? BST_CHECKED : BST_UNCHECKED);
}

// The choice is kept in Repeat and reaches State.repeatType only in OnWizardNext, while the day
// mask is changed in the shared state at once.
void CNewReserve3::showRepeat(uint32_t Type) {
  const WizardState &State = Sheet.state();
  Repeat = Type;
  checkRadio(Type);
  if (Type != RepeatWeekly) {
    enableDays(false);
    // An empty mask under daily means that no chosen days are kept, so old ticks are removed. With
    // a mask still set the ticks stay, and match it if the user returns to weekly.
    if (Type == RepeatDaily && State.dayMask == 0)
      for (int Box : DayBoxes)
        ::CheckDlgButton(m_hWnd, Box, BST_UNCHECKED);
    return;
  }
  enableDays(true);
  for (int Bit = 0; Bit < 7; ++Bit)
    if (State.dayMask & (1u << Bit))
      ::CheckDlgButton(m_hWnd, DayBoxes[Bit], BST_CHECKED);
  markStartDay();
}

void CNewReserve3::showDefaultTitle() {
  const WizardState &State = Sheet.state();
  const std::string Title = HadTitle ? State.title : Sheet.book().DescribeDraft(Repeat, State.dayMask);
  ::SetDlgItemText(m_hWnd, res::RepeatTitle, Title.c_str());
}

// All seven days ticked weekly is the same as daily: when the last missing day brings the mask to
// 0x7F, the mask is emptied and the page switches to the daily radio button.
void CNewReserve3::updateButtons() {
  WizardState &State = Sheet.state();
  if (Repeat == RepeatWeekly && State.dayMask == EveryDay) {
    State.dayMask = 0;
    showRepeat(RepeatDaily);
  }
  // Weekly without a day cannot be scheduled, so Next is withheld until the mask has a bit.
  const bool NoDay = Repeat == RepeatWeekly && State.dayMask == 0;
  Sheet.SetWizardButtons(NoDay ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
  showDefaultTitle();
}

BOOL CNewReserve3::OnInitDialog() {
  CWizPage::OnInitDialog();
  const WizardState &State = Sheet.state();
  HWND Keep = ::GetDlgItem(m_hWnd, res::RepeatKeep);
  for (const std::string &Caption : State.keepPeriodCaptions)
    ::SendMessage(Keep, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Caption.c_str()));
  // Remembered once, because OnWizardNext later fills State.title even with a generated text.
  // While this is false, the title is described anew whenever the repeat choice changes.
  HadTitle = !State.title.empty();
  showRepeat(State.repeatType);
  return TRUE;
}

BOOL CNewReserve3::OnSetActive() {
  WizardState &State = Sheet.state();
  updateButtons();
  Sheet.EnableExtraButton(false);
  if (!State.title.empty() && (State.mode != ModeNew || State.directStart))
    ::SetDlgItemText(m_hWnd, res::RepeatTitle, State.title.c_str());
  else
    showDefaultTitle();
  showRepeat(State.repeatType);
  HWND Keep = ::GetDlgItem(m_hWnd, res::RepeatKeep);
  // The search covers the whole list; a caption that is not found yields a negative index, and the
  // first entry is selected instead.
  const int At =
      int(::SendMessage(Keep, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(State.keepPeriod.c_str())));
  ::SendMessage(Keep, CB_SETCURSEL, WPARAM(At >= 0 ? At : 0), 0);
  ::SetDlgItemText(m_hWnd, res::RepeatMemo, State.memo.c_str());
  return CPropertyPage::OnSetActive();
}

BOOL CNewReserve3::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    WizardState &State = Sheet.state();
    if (Id == res::RepeatOnceRadio || Id == res::RepeatDailyRadio) {
      enableDays(false);
      Repeat = Id == res::RepeatOnceRadio ? RepeatOnce : RepeatDaily;
      checkRadio(Repeat);
      showDefaultTitle();
      Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    } else if (Id == res::RepeatWeeklyRadio) {
      enableDays(true);
      Repeat = RepeatWeekly;
      checkRadio(Repeat);
      // The start day is marked before the buttons are updated, so the mask is not empty when Next
      // is decided.
      markStartDay();
      updateButtons();
    } else {
      for (int Bit = 0; Bit < 7; ++Bit)
        if (Id == DayBoxes[Bit]) {
          // Each click flips the day's bit. The start day's box is disabled, so its bit is not
          // flipped here.
          State.dayMask ^= 1u << Bit;
          updateButtons();
        }
    }
  }
  return CWizPage::OnCommand(wParam, lParam);
}

LRESULT CNewReserve3::OnWizardNext() {
  WizardState &State = Sheet.state();
  State.title = itemText(m_hWnd, res::RepeatTitle);
  HWND Keep = ::GetDlgItem(m_hWnd, res::RepeatKeep);
  // With nothing selected the index is negative, and the keep period already in the state stays.
  const int At = int(::SendMessage(Keep, CB_GETCURSEL, 0, 0));
  if (At >= 0 && size_t(At) < State.keepPeriodCaptions.size())
    State.keepPeriod = State.keepPeriodCaptions[size_t(At)];
  State.memo = itemText(m_hWnd, res::RepeatMemo);
  State.repeatType = Repeat;
  return 0;
}

// FALSE keeps the sheet open, so the wizard cannot end on this page.
BOOL CNewReserve3::OnWizardFinish() { return FALSE; }

LRESULT CNewReserve3::OnExtraButton(WPARAM, LPARAM) {
  Sheet.PressButton(PSBTN_NEXT);
  return 0;
}

} // namespace schedwiz
