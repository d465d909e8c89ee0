// The extension page: the chosen reservation's recording made to end up to
// two hours later, by a slider or by a typed end, never earlier than the
// programme's own end and never more than 12 hours after its start.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"


namespace schedwiz {

namespace {

constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr UINT StartFormat = 3111, EndDateFormat = 3112;
constexpr UINT MinutesText = 3117, HoursText = 3131, WholeDayText = 3132;
constexpr UINT MsgInvalid = 3168, MsgEndsSoon = 3199, MsgOverlap = 3200;
constexpr int64_t Window = 7200, MaxLength = 43200, EndLeadSeconds = 300;

int itemNumber(HWND Page, int Id) { return EditNumber(Page, Id); }

// Less than an hour is given in minutes and exactly 1440 minutes has a text of its own; other
// lengths are split into hours and minutes, so 125 gives 2 and 5.
std::string lengthText(int64_t Minutes) {
  if (Minutes <= 59)
    return formatText(wizText(MinutesText), {Minutes});
  if (Minutes == 1440)
    return wizText(WholeDayText);
  return formatText(wizText(HoursText), {Minutes / 60, Minutes % 60});
}

} // namespace

// The slider reports through WM_HSCROLL and the spins through WM_VSCROLL; OnSpinScroll tells the
// hour spin from the other one by its window handle.
BEGIN_MESSAGE_MAP(CExtensionReserve, CWizPage)
  ON_MESSAGE(WM_HSCROLL, &CExtensionReserve::OnSlider)
  ON_MESSAGE(WM_VSCROLL, &CExtensionReserve::OnSpinScroll)
  ON_MESSAGE(WM_EXTRA_BUTTON, &CExtensionReserve::OnExtraButton)
END_MESSAGE_MAP()

CExtensionReserve::CExtensionReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::ExtendPage) {}

BOOL CExtensionReserve::OnInitDialog() {
  CWizPage::OnInitDialog();
  const WizardState &State = Sheet.state();
  HWND Slider = ::GetDlgItem(m_hWnd, res::ExtendSlider);
  ::SendMessage(Slider, TBM_SETRANGEMIN, FALSE, 0);
  ::SendMessage(Slider, TBM_SETRANGEMAX, FALSE, 120);
  ::SendMessage(Slider, TBM_SETPAGESIZE, 0, 15);
  ::SendMessage(Slider, TBM_SETTICFREQ, 15, 0);
  ::SendMessage(Slider, TBM_SETPOS, TRUE, State.extendMinutes);
  ::SendDlgItemMessage(m_hWnd, res::ExtendMinuteSpin, UDM_SETRANGE, 0, MAKELPARAM(59, 0));
  ::SendDlgItemMessage(m_hWnd, res::ExtendHourSpin, UDM_SETRANGE, 0,
                       State.isUs ? MAKELPARAM(12, 1) : MAKELPARAM(23, 0));
  Base = State.end;
  return TRUE;
}

BOOL CExtensionReserve::OnSetActive() {
  WizardState &State = Sheet.state();
  Sheet.EnableExtraButton(false);
  const bool Direct = State.directStart && State.argumentApplied;
  // Back is left out when the wizard was started straight into this mode with its argument
  // applied.
  Sheet.SetWizardButtons(Sheet.calledMode() == ModeExtend && Direct ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
  if (Direct) {
    // A recording that is already running and ends within five minutes
    // cannot be extended in time for the recorder to see it.
    const int64_t Now = civilSeconds(localNow());
    // Both comparisons are strict about the second: at 20:00:00 a running recording that ends at
    // 20:05:00 is still accepted, at 20:00:01 it is refused and the dialog closes.
    if (civilSeconds(State.start) <= Now && civilSeconds(State.end) - EndLeadSeconds < Now) {
      Sheet.ShowMessage(MsgEndsSoon);
      Sheet.EndDialog(IDCANCEL);
      return CPropertyPage::OnSetActive();
    }
  }
  // OnInitDialog runs once for the page's window, but the state may hold another end by the next
  // activation, so Base is taken again here. It must be set before readEdits can run, which
  // measures every typed time from it.
  Base = State.end;
  show();
  ::SetDlgItemText(m_hWnd, res::ExtendChannel, State.channelName.c_str());
  char Quality[QUALTAB_CAPTION_SIZE] = "";
  // On a negative result the buffer is emptied, so the label goes blank.
  if (QualtabGetCaptionFromMQ(Quality, QualtabTQtoMQ(int(State.quality))) < 0)
    Quality[0] = '\0';
  ::SetDlgItemText(m_hWnd, res::ExtendQuality, Quality);
  return CPropertyPage::OnSetActive();
}

// Writes the state's extension into all the controls. The end is computed from the start and
// lengthSeconds, while readEdits works from Base, so the two agree only while lengthSeconds equals
// the distance from start to end. It also refreshes Am and ShownHour, which readEdits and
// OnSpinScroll depend on.
void CExtensionReserve::show() {
  const WizardState &State = Sheet.state();
  const int64_t Start = civilSeconds(State.start);
  const int64_t End = Start + State.lengthSeconds + int64_t(State.extendMinutes) * 60;
  const WizTime NewEnd = fromCivil(End);
  int Hour = NewEnd.Hour;
  if (State.isUs) {
    Am = Hour < 12;
    Hour = Hour % 12 == 0 ? 12 : Hour % 12;
    ::SetDlgItemText(m_hWnd, res::ExtendAmPm, Am ? "AM" : "PM");
  }
  ShownHour = uint16_t(Hour);
  ::SetDlgItemText(m_hWnd, res::ExtendHour, std::to_string(Hour).c_str());
  ::SetDlgItemText(m_hWnd, res::ExtendMinute, std::to_string(NewEnd.Minute).c_str());
  ::SendDlgItemMessage(m_hWnd, res::ExtendSlider, TBM_SETPOS, TRUE, State.extendMinutes);
  ::SetDlgItemText(m_hWnd, res::ExtendStart, formatWizTime(wizText(StartFormat), State.start).c_str());
  ::SetDlgItemText(m_hWnd, res::ExtendNewEnd, formatWizTime(wizText(EndDateFormat) + " %H:%M", NewEnd).c_str());
  ::SetDlgItemText(m_hWnd, res::ExtendLength, lengthText((End - Start) / 60).c_str());
}

// Turns the typed hour and minute into extendMinutes, pulls the result into range and repaints
// through show, so the fields end up showing the accepted time. Valid speaks for this read alone;
// it is cleared when the time was outside the two-hour window, but not when the 12-hour cap or the
// programme's own end adjusted it.
void CExtensionReserve::readEdits() {
  WizardState &State = Sheet.state();
  Valid = true;
  // The fields hold no date, so the date of the end now shown is assumed and the steps below try
  // the day before or after. With Base at 23:30 and no extension, a typed 0:15 first lies 23 hours
  // 15 minutes too early; one day later it is an extension of 45 minutes.
  WizTime Candidate = fromCivil(civilSeconds(Base) + int64_t(State.extendMinutes) * 60);
  int Hour = itemNumber(m_hWnd, res::ExtendHour);
  if (State.isUs) {
    // 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12, so 1 PM becomes 13.
    if (Am && Hour == 12)
      Hour = 0;
    else if (!Am && Hour != 12)
      Hour += 12;
  }
  Candidate.Hour = Hour;
  Candidate.Minute = itemNumber(m_hWnd, res::ExtendMinute);
  Candidate.Second = 0;
  const int64_t B = civilSeconds(Base);
  int64_t C = civilSeconds(Candidate);
  // With Base at 20:00, a typed 23:00 is three hours late and the day before is 21 hours early, so
  // it is cut to 22:00 and marked invalid.
  if (C > B + Window) {
    C -= SecondsPerDay;
    if (C < B - Window) {
      C = B + Window;
      Valid = false;
    }
  }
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
  const int64_t Start = civilSeconds(State.start);
  // The cap comes before the floor at Base, and the order matters: a recording already 13 hours
  // long would be capped an hour before its own end, and the floor then restores that end, giving
  // an extension of 0 instead of a shortened recording.
  if (C > Start + MaxLength)
    C = Start + MaxLength;
  if (C < B)
    C = B;
  State.extendMinutes = int32_t((C - B) / 60);
  show();
}

// Gate for leaving the page forwards. It reads the fields again, so a time still being typed
// counts too, and on success the new end is carried only by extendMinutes.
bool CExtensionReserve::check() {
  readEdits();
  WizardState &State = Sheet.state();
  if (!Valid) {
    Sheet.ShowMessage(MsgInvalid);
    return false;
  }
  if (State.title.empty())
    State.title = Sheet.book().DescribeDraft(State.repeatType, State.dayMask);
  // The overlap check on the extended window, the state's times left as they are.
  const WizTime End0 = State.end;
  // HasConflict is given only the reservation's id, so the extended end has to be in the state
  // during the call. It is put back before the result is looked at, so that both ways out leave
  // the original end.
  State.end = fromCivil(civilSeconds(End0) + int64_t(State.extendMinutes) * 60);
  const bool Overlaps = Sheet.book().HasConflict(State.reservationId);
  State.end = End0;
  if (Overlaps) {
    Sheet.ShowMessage(MsgOverlap);
    return false;
  }
  return true;
}

// -1 keeps the wizard on this page; 0 lets it go on.
LRESULT CExtensionReserve::OnWizardNext() { return check() ? 0 : -1; }

// Going back drops any pending change, so the next reservation chosen does not inherit it.
LRESULT CExtensionReserve::OnWizardBack() {
  Sheet.state().moveMinutes = Sheet.state().extendMinutes = 0;
  return 0;
}

// FALSE keeps the sheet from closing; a passed check presses Next instead, so Finish takes the
// same way forward.
BOOL CExtensionReserve::OnWizardFinish() {
  if (check())
    Sheet.PressButton(PSBTN_NEXT);
  return FALSE;
}

LRESULT CExtensionReserve::OnSlider(WPARAM, LPARAM) {
  Sheet.state().extendMinutes = int32_t(::SendDlgItemMessage(m_hWnd, res::ExtendSlider, TBM_GETPOS, 0, 0));
  // show must come before readEdits, which takes its time from the edit fields: otherwise the old
  // text would override the slider. The second step applies the 12-hour cap, so with an 11-hour
  // recording a slider at 90 goes back to 60.
  show();
  readEdits();
  return 0;
}

LRESULT CExtensionReserve::OnSpinScroll(WPARAM, LPARAM lParam) {
  if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, res::ExtendHourSpin)) {
    const int Hour = itemNumber(m_hWnd, res::ExtendHour);
    // On a 12-hour clock the half of the day changes between 11 and 12, not between 12 and 1.
    // Stepping from 11 PM to 12 therefore has to turn Am on before readEdits runs, or the time
    // would be read as noon rather than midnight.
    if (Sheet.state().isUs && ((ShownHour == 12 && Hour == 11) || (ShownHour == 11 && Hour == 12))) {
      Am = !Am;
      ::SetDlgItemText(m_hWnd, res::ExtendAmPm, Am ? "AM" : "PM");
    }
    ShownHour = uint16_t(Hour);
  }
  readEdits();
  return 0;
}

BOOL CExtensionReserve::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam);
  // Typed text is taken up only when the field loses focus, since readEdits rewrites the fields
  // and would disturb a half-typed number.
  if ((Id == res::ExtendHour || Id == res::ExtendMinute) && HIWORD(wParam) == EN_KILLFOCUS)
    readEdits();
  return CWizPage::OnCommand(wParam, lParam);
}

LRESULT CExtensionReserve::OnExtraButton(WPARAM, LPARAM) {
  Sheet.PressButton(PSBTN_NEXT);
  return 0;
}

} // namespace schedwiz
