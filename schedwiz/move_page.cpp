// The move page: the chosen reservation moved up to two hours either way by
// a slider or by a typed start, its length kept.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"


namespace schedwiz {

namespace {

constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr UINT StartFormat = 3112, EndFormat = 3111;
constexpr UINT MsgInvalid = 3169, MsgTooSoon = 3188, MsgStarted = 3205, MsgStartsSoon = 3198, MsgOverlap = 3200;
// All in seconds. LeadSeconds is the least distance from now to the new start; ChangeLeadSeconds
// is the least distance from now to the original start for a change to be accepted.
constexpr int64_t Window = 7200, LeadSeconds = 180, ChangeLeadSeconds = 300;

int itemNumber(HWND Page, int Id) { return EditNumber(Page, Id); }

} // namespace

BEGIN_MESSAGE_MAP(CMoveReserve, CWizPage)
  ON_MESSAGE(WM_HSCROLL, &CMoveReserve::OnSlider)
  ON_MESSAGE(WM_VSCROLL, &CMoveReserve::OnSpinScroll)
  ON_MESSAGE(WM_EXTRA_BUTTON, &CMoveReserve::OnExtraButton)
END_MESSAGE_MAP()

CMoveReserve::CMoveReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::MovePage) {}

// The slider's range is signed, negative positions meaning an earlier start. The hour spin runs
// from 1 to 12 on the US clock and from 0 to 23 otherwise.
BOOL CMoveReserve::OnInitDialog() {
  CWizPage::OnInitDialog();
  const WizardState &State = Sheet.state();
  HWND Slider = ::GetDlgItem(m_hWnd, res::MoveSlider);
  ::SendMessage(Slider, TBM_SETRANGEMIN, FALSE, -120);
  ::SendMessage(Slider, TBM_SETRANGEMAX, FALSE, 120);
  ::SendMessage(Slider, TBM_SETPAGESIZE, 0, 15);
  ::SendMessage(Slider, TBM_SETTICFREQ, 15, 0);
  ::SendMessage(Slider, TBM_SETPOS, TRUE, State.moveMinutes);
  ::SendDlgItemMessage(m_hWnd, res::MoveMinuteSpin, UDM_SETRANGE, 0, MAKELPARAM(59, 0));
  ::SendDlgItemMessage(m_hWnd, res::MoveHourSpin, UDM_SETRANGE, 0, State.isUs ? MAKELPARAM(12, 1) : MAKELPARAM(23, 0));
  Base = State.start;
  return TRUE;
}

BOOL CMoveReserve::OnSetActive() {
  WizardState &State = Sheet.state();
  Sheet.EnableExtraButton(false);
  const bool Direct = State.directStart && State.argumentApplied;
  // Back is offered unless the wizard was started directly in move mode with its argument applied.
  Sheet.SetWizardButtons(Sheet.calledMode() == ModeMove && Direct ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
  if (Direct) {
    const int64_t Start = civilSeconds(State.start), Now = civilSeconds(localNow());
    // A direct start has no earlier page on which to choose another reservation, so one that has
    // begun or begins in less than three minutes ends the dialog. The message tells the two cases
    // apart.
    if (Start < Now + LeadSeconds) {
      Sheet.ShowMessage(Start <= Now ? MsgStarted : MsgStartsSoon);
      Sheet.EndDialog(IDCANCEL);
      return CPropertyPage::OnSetActive();
    }
  }
  // Base is the unmoved start, and moveMinutes is always counted from it. It is renewed on each
  // activation because the state may have changed since the page's window was created.
  Base = State.start;
  show();
  ::SetDlgItemText(m_hWnd, res::MoveChannel, State.channelName.c_str());
  char Quality[QUALTAB_CAPTION_SIZE] = "";
  if (QualtabGetCaptionFromMQ(Quality, QualtabTQtoMQ(int(State.quality))) < 0)
    Quality[0] = '\0';
  ::SetDlgItemText(m_hWnd, res::MoveQuality, Quality);
  return CPropertyPage::OnSetActive();
}

// Paints the moved start, and an end that is lengthSeconds after it, which is how the length stays
// the same. Am and ShownHour are brought into line with the painted hour for the next readEdits or
// spin step.
void CMoveReserve::show() {
  const WizardState &State = Sheet.state();
  const int64_t Start = civilSeconds(Base) + int64_t(State.moveMinutes) * 60;
  const WizTime NewStart = fromCivil(Start);
  int Hour = NewStart.Hour;
  if (State.isUs) {
    Am = Hour < 12;
    Hour = Hour % 12 == 0 ? 12 : Hour % 12;
    ::SetDlgItemText(m_hWnd, res::MoveAmPm, Am ? "AM" : "PM");
  }
  ShownHour = uint16_t(Hour);
  ::SetDlgItemText(m_hWnd, res::MoveHour, std::to_string(Hour).c_str());
  ::SetDlgItemText(m_hWnd, res::MoveMinute, std::to_string(NewStart.Minute).c_str());
  ::SendDlgItemMessage(m_hWnd, res::MoveSlider, TBM_SETPOS, TRUE, State.moveMinutes);
  ::SetDlgItemText(m_hWnd, res::MoveNewStart, formatWizTime(wizText(StartFormat) + " %H:%M", NewStart).c_str());
  ::SetDlgItemText(m_hWnd, res::MoveNewEnd,
                   formatWizTime(wizText(EndFormat), fromCivil(Start + State.lengthSeconds)).c_str());
}

// Converts the typed start into moveMinutes relative to Base, then has show repaint the result. A
// time that fits the window on no neighbouring day is pulled to a limit and clears Valid; a start
// merely too close to now is raised without clearing it.
void CMoveReserve::readEdits() {
  WizardState &State = Sheet.state();
  Valid = true;
  // The date comes from the start now shown, and a day is taken off or added when that misses the
  // window. With Base at 0:30, a typed 23:45 first lies 23 hours 15 minutes late; a day earlier it
  // is a move of -45 minutes.
  WizTime Candidate = fromCivil(civilSeconds(Base) + int64_t(State.moveMinutes) * 60);
  int Hour = itemNumber(m_hWnd, res::MoveHour);
  if (State.isUs) {
    // Back to the 24-hour clock: 12 AM becomes 0, 12 PM stays 12, and 11 PM becomes 23.
    if (Am && Hour == 12)
      Hour = 0;
    else if (!Am && Hour != 12)
      Hour += 12;
  }
  Candidate.Hour = Hour;
  Candidate.Minute = itemNumber(m_hWnd, res::MoveMinute);
  Candidate.Second = 0;
  const int64_t B = civilSeconds(Base);
  int64_t C = civilSeconds(Candidate);
  if (C > B + Window) {
    C -= SecondsPerDay;
    if (C < B - Window) {
      C = B + Window;
      Valid = false;
    }
  }
  // With Base at 20:00, a typed 17:00 is three hours early and the next day's 17:00 is 21 hours
  // late, so the start is set to 18:00 and marked invalid.
  if (C < B - Window) {
    C += SecondsPerDay;
    if (C > B + Window || C < B - Window) {
      C = B - Window;
      Valid = false;
    }
  }
  // An hour typed past the clock's range (99) lies days away: one day's try
  // does not bring it back, and it must not move the reservation by days.
  if (C > B + Window) {
    C = B + Window;
    Valid = false;
  }
  WizTime Now = localNow();
  // Seconds are dropped so that the earliest start falls on a whole minute: at 19:58:40 it is
  // 20:01.
  Now.Second = 0;
  if (const int64_t Earliest = civilSeconds(Now) + LeadSeconds; C < Earliest)
    C = Earliest;
  State.moveMinutes = int32_t((C - B) / 60);
  show();
}

// Decides whether the move may go on, after a fresh read of the fields. The tests run from the
// typed time to the clock and then to the other reservations, and the first that fails shows its
// message.
bool CMoveReserve::check() {
  readEdits();
  WizardState &State = Sheet.state();
  if (!Valid) {
    Sheet.ShowMessage(MsgInvalid);
    return false;
  }
  if (State.title.empty())
    State.title = Sheet.book().DescribeDraft(State.repeatType, State.dayMask);
  const int64_t Now = civilSeconds(localNow()), Start = civilSeconds(State.start);
  const int64_t Move = int64_t(State.moveMinutes) * 60;
  // The clock has gone on since the fields were last read, so the new start is tested again, this
  // time with the seconds counted.
  if (Start + Move < Now + LeadSeconds) {
    Sheet.ShowMessage(MsgTooSoon);
    return false;
  }
  // The original start counts as well as the new one. At 19:56 a reservation for 20:00 is refused
  // even when moved to 21:00, because it is less than five minutes away.
  if (Start < Now + ChangeLeadSeconds) {
    Sheet.ShowMessage(Start <= Now ? MsgStarted : MsgStartsSoon);
    return false;
  }
  // The overlap check on the moved window, the state's times left as they are.
  const WizTime Start0 = State.start, End0 = State.end;
  // Start and end shift by the same amount for the call, as HasConflict receives nothing but the
  // id. Both are restored before the result is tested, so a refused move leaves no trace in the
  // times.
  State.start = fromCivil(Start + Move);
  State.end = fromCivil(civilSeconds(End0) + Move);
  const bool Overlaps = Sheet.book().HasConflict(State.reservationId);
  State.start = Start0;
  State.end = End0;
  if (Overlaps) {
    Sheet.ShowMessage(MsgOverlap);
    return false;
  }
  return true;
}

// A failed check returns -1, which holds the wizard on this page.
LRESULT CMoveReserve::OnWizardNext() { return check() ? 0 : -1; }

// Both pending changes are cleared, so a reservation picked afterwards starts unchanged.
LRESULT CMoveReserve::OnWizardBack() {
  Sheet.state().moveMinutes = Sheet.state().extendMinutes = 0;
  return 0;
}

// Finish never closes the sheet from here: the result is FALSE, and a passed check goes on by way
// of Next.
BOOL CMoveReserve::OnWizardFinish() {
  if (check())
    Sheet.PressButton(PSBTN_NEXT);
  return FALSE;
}

LRESULT CMoveReserve::OnSlider(WPARAM, LPARAM) {
  Sheet.state().moveMinutes = int32_t(::SendDlgItemMessage(m_hWnd, res::MoveSlider, TBM_GETPOS, 0, 0));
  // The slider's time is painted first because readEdits looks at the fields, not at the slider.
  // With Base at 20:00 and the clock at 19:30, a slider at -60 shows 19:00, which readEdits raises
  // to 19:33, a move of -27.
  show();
  readEdits();
  return 0;
}

LRESULT CMoveReserve::OnSpinScroll(WPARAM, LPARAM lParam) {
  if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, res::MoveHourSpin)) {
    const int Hour = itemNumber(m_hWnd, res::MoveHour);
    // Only a step between 11 and 12 crosses noon or midnight, so only there does Am flip.
    // ShownHour supplies the hour before the step, as the field already holds the new one.
    if (Sheet.state().isUs && ((ShownHour == 12 && Hour == 11) || (ShownHour == 11 && Hour == 12))) {
      Am = !Am;
      ::SetDlgItemText(m_hWnd, res::MoveAmPm, Am ? "AM" : "PM");
    }
    ShownHour = uint16_t(Hour);
  }
  readEdits();
  return 0;
}

BOOL CMoveReserve::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam);
  // Waiting for the focus to leave lets a two-digit number be typed without show rewriting it
  // after the first digit.
  if ((Id == res::MoveHour || Id == res::MoveMinute) && HIWORD(wParam) == EN_KILLFOCUS)
    readEdits();
  return CWizPage::OnCommand(wParam, lParam);
}

LRESULT CMoveReserve::OnExtraButton(WPARAM, LPARAM) {
  Sheet.PressButton(PSBTN_NEXT);
  return 0;
}

} // namespace schedwiz
