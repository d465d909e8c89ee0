// The confirmation page: the reservation as it will be stored, and the one
// write of the wizard (new, change, move, extend or delete) on Next, with
// the margins applied exactly once and taken off again when it is refused.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/schedule_warn_dlg.h"
#include "schedwiz/wizard_text.h"

#include "common/registry_key.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"

namespace schedwiz {

namespace {

constexpr const char *WizardKey = "Software\\Corvane Corporation\\Tavisk\\Schedwiz";
constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr UINT WM_CHECK_SCHEDULERS = 0x6FD;
constexpr UINT DateTimeFormat = 3111, StartMarginFormat = 3119, EndMarginFormat = 3120, ExtraText = 3297;
constexpr UINT MsgStarted = 3205, MsgStartsSoon = 3198, MsgStartsTooSoon = 3166, MsgGone = 3167, MsgOverlap = 3200;
constexpr UINT OnceText = 3237, DailyText = 3238, WeeklyText = 3239, MondayCaption = 3240;
// In seconds: 3 minutes before a new, deleted or viewed reservation, 5 minutes before a changed or
// moved one, and a longest recording of 12 hours.
constexpr int64_t LeadSeconds = 180, ChangeLeadSeconds = 300, MaxLength = 43200;

// 0 stands for a mode without a caption; showReservation then leaves the field empty.
UINT modeCaption(uint32_t Mode) {
  switch (Mode) {
  case ModeNew: return 3142;
  case ModeChange: return 3143;
  case ModeMove: return 3144;
  case ModeExtend: return 3145;
  case ModeDelete: return 3146;
  case ModeView: return 3148;
  default: return 0;
  }
}

// The weekday captions must be seven consecutive resources in the order of the mask bits, Monday
// first: mask 5 adds 3240 and 3242. A zero mask leaves the weekly text with no day after it.
std::string repeatText(uint32_t Repeat, uint32_t Mask) {
  if (Repeat == RepeatOnce)
    return wizText(OnceText);
  if (Repeat == RepeatDaily)
    return wizText(DailyText);
  std::string Text = wizText(WeeklyText) + " ";
  for (int Bit = 0; Bit < 7; ++Bit)
    if (Mask & (1u << Bit))
      Text += wizText(MondayCaption + UINT(Bit));
  return Text;
}

} // namespace

BEGIN_MESSAGE_MAP(CConfirmReserve, CWizPage)
  ON_MESSAGE(WM_EXTRA_BUTTON, &CConfirmReserve::OnExtraButton)
  ON_MESSAGE(WM_CHECK_SCHEDULERS, &CConfirmReserve::OnCheckSchedulers)
END_MESSAGE_MAP()

CConfirmReserve::CConfirmReserve(CRwSheet &Sheet) : CWizPage(Sheet, res::ConfirmPage) {}

// Delete and view are tested against the clock here, when the page opens, and close the wizard if
// the start is past or less than 3 minutes away. New, change and move are tested in OnWizardNext
// instead, because time goes on while the page is open.
BOOL CConfirmReserve::OnSetActive() {
  WizardState &State = Sheet.state();
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  Sheet.EnableExtraButton(false);
  Sheet.SetExtraButtonText(wizText(ExtraText).c_str());
  if (State.mode == ModeDelete || State.mode == ModeView) {
    const int64_t Start = civilSeconds(State.start), Now = civilSeconds(localNow());
    if (Start < Now + LeadSeconds) {
      Sheet.ShowMessage(Start <= Now ? MsgStarted : MsgStartsSoon);
      Sheet.EndDialog(IDCANCEL);
      return CPropertyPage::OnSetActive();
    }
  }
  showReservation();
  // Other programs that wake the computer are named once the page is up.
  if (State.mode != ModeDelete)
    ::PostMessage(m_hWnd, WM_CHECK_SCHEDULERS, 0, 0);
  return CPropertyPage::OnSetActive();
}

LRESULT CConfirmReserve::OnCheckSchedulers(WPARAM, LPARAM) {
  CScheduleWarnDlg Warning(this);
  Warning.Show(true);
  return 0;
}

// Shows the shifted times without storing them: 20:00 to 21:00 moved by 30 minutes reads 20:30 to
// 21:30 while the state keeps 20:00. Both shifts are added without looking at the mode, so the one
// that does not apply must be zero for the page to match what Next stores. The margins are not in
// the times but in fields of their own, greyed at zero.
void CConfirmReserve::showReservation() {
  const WizardState &State = Sheet.state();
  const int64_t Move = int64_t(State.moveMinutes) * 60, Extend = int64_t(State.extendMinutes) * 60;
  const std::string Format = wizText(DateTimeFormat);
  auto set = [&](int Id, const std::string &Text) { ::SetDlgItemText(m_hWnd, Id, Text.c_str()); };
  set(res::ConfirmMode, modeCaption(State.mode) ? wizText(modeCaption(State.mode)) : "");
  set(res::ConfirmStart, formatWizTime(Format, fromCivil(civilSeconds(State.start) + Move)));
  set(res::ConfirmEnd, formatWizTime(Format, fromCivil(civilSeconds(State.end) + Move + Extend)));
  set(res::ConfirmChannel, State.channelName);
  char Quality[QUALTAB_CAPTION_SIZE] = "";
  if (QualtabGetCaptionFromTQ(Quality, int(State.quality)) < 0)
    Quality[0] = '\0';
  set(res::ConfirmQuality, Quality);
  set(res::ConfirmRepeat, repeatText(State.repeatType, State.dayMask));
  set(res::ConfirmTitle, State.title);
  set(res::ConfirmCabinet, Sheet.CabinetName(State.chosenCabinet));
  set(res::ConfirmKeep, State.keepPeriod);
  set(res::ConfirmMemo, State.memo);
  set(res::ConfirmStartMargin,
      State.startMargin ? formatText(wizText(StartMarginFormat), {int64_t(State.startMargin)}) : "");
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ConfirmStartMargin), State.startMargin != 0);
  set(res::ConfirmEndMargin, State.endMargin ? formatText(wizText(EndMarginFormat), {int64_t(State.endMargin)}) : "");
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ConfirmEndMargin), State.endMargin != 0);
}

void CConfirmReserve::restoreTimes(const WizTime &Start, const WizTime &End, int32_t Length) {
  // The programme times as they were before Next, not worked back from the
  // stored window: a 12-hour trim that took the whole end margin and more
  // would otherwise move the programme's end earlier on every refusal.
  WizardState &State = Sheet.state();
  State.start = Start;
  State.end = End;
  State.lengthSeconds = Length;
}

// Returns 0 on success, DWORD(-1) when the refusal has already been shown, and any other value as
// an error code that OnWizardNext turns into text. Existence is tested before overlap, so a
// reservation that has vanished is reported as gone and not as overlapping. The final window must
// be in the wizard state before the call, since the book is handed no more than an id.
DWORD CConfirmReserve::act() {
  WizardState &State = Sheet.state();
  ReservationBook &Book = Sheet.book();
  switch (State.mode) {
  case ModeNew:
    if (Book.HasConflict(0)) {
      Sheet.ShowMessage(MsgOverlap);
      return DWORD(-1);
    }
    return Book.SaveNew();
  case ModeChange:
  case ModeMove:
  case ModeExtend:
    if (!Book.Exists(State.reservationId)) {
      Sheet.ShowMessage(MsgGone);
      return DWORD(-1);
    }
    if (Book.HasConflict(State.reservationId)) {
      Sheet.ShowMessage(MsgOverlap);
      return DWORD(-1);
    }
    return Book.Modify(State.reservationId);
  case ModeDelete:
    if (!Book.Exists(State.reservationId)) {
      Sheet.ShowMessage(MsgGone);
      return DWORD(-1);
    }
    return Book.Delete(State.reservationId);
  // Viewing writes nothing and counts as success.
  default:
    return 0;
  }
}

// Runs in a fixed order: refuse by the clock, remember the programme times, widen them by shift
// and margins, write, and put the times back on failure. Returning -1 keeps the wizard on this
// page, 0 lets it go on.
LRESULT CConfirmReserve::OnWizardNext() {
  WizardState &State = Sheet.state();
  const int64_t Now = civilSeconds(localNow());
  // The stored start counts here, not the edited one, since it is the existing recording that may
  // be about to begin. With the stored start 4 minutes ahead, 240 is under 300 and the change is
  // refused. Extending is not held to this limit.
  if (State.mode == ModeChange || State.mode == ModeMove) {
    const int64_t Stored = civilSeconds(State.storedStart);
    if (Stored < Now + ChangeLeadSeconds) {
      Sheet.ShowMessage(Stored <= Now ? MsgStarted : MsgStartsSoon);
      return -1;
    }
  }
  // The start margin counts, as recording begins that much earlier: at 19:58 a 20:10 programme
  // with a 10-minute margin would start at 20:00, before the 20:01 limit, and is refused.
  if (State.mode == ModeNew && civilSeconds(State.start) - int64_t(State.startMargin) * 60 < Now + LeadSeconds) {
    Sheet.ShowText(formatText(wizText(MsgStartsTooSoon), {int64_t(LeadSeconds / 60)}));
    return -1;
  }
  // Must be copied before the window is written to the state below, or restoreTimes would bring
  // back times that already hold the margins and a second Next would add them again.
  const WizTime ProgrammeStart = State.start, ProgrammeEnd = State.end;
  const int32_t ProgrammeLength = State.lengthSeconds;
  int64_t Start = civilSeconds(State.start), End = civilSeconds(State.end);
  if (State.mode == ModeMove) {
    Start += int64_t(State.moveMinutes) * 60;
    End += int64_t(State.moveMinutes) * 60;
  } else if (State.mode == ModeExtend) {
    End += int64_t(State.extendMinutes) * 60;
  }
  Start -= int64_t(State.startMargin) * 60;
  End += int64_t(State.endMargin) * 60;
  // A programme of 700 minutes with margins of 10 and 30 makes 740; the excess of 20 leaves an end
  // margin of 10 and a window of exactly 720. Without margins the length is not cut here.
  if ((State.startMargin != 0 || State.endMargin != 0) && End - Start > MaxLength) {
    // The recording is cut to 12 hours: the excess comes off the end margin.
    const int64_t Excess = (End - Start - MaxLength) / 60;
    State.endMargin = State.endMargin > Excess ? uint16_t(State.endMargin - Excess) : 0;
    End = Start + MaxLength;
  }
  State.start = fromCivil(Start);
  State.end = fromCivil(End);
  State.lengthSeconds = int32_t(End - Start);

  CRegistryKey Key;
  // Written before the reservation is, so the values are kept even when the write is refused; the
  // span includes the margins. A key that cannot be created does not stop the reservation.
  if (Key.Create(HKEY_CURRENT_USER, WizardKey) == ERROR_SUCCESS) {
    Key.WriteDword("DefaultRecoredSpan", DWORD(State.lengthSeconds / 60));
    Key.WriteDword("DefaultTapeGrade", DWORD(State.quality));
  }
  Key.Close();

  HCURSOR Before = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  const DWORD Code = act();
  ::SetCursor(Before ? Before : ::LoadCursor(nullptr, IDC_ARROW));
  // On success the state keeps the widened window; the programme times come back on refusal alone.
  if (Code == 0)
    return 0;
  if (Code != DWORD(-1))
    Sheet.ShowText(SaveErrorText(Code, State.mode));
  restoreTimes(ProgrammeStart, ProgrammeEnd, ProgrammeLength);
  return -1;
}

// A title equal to the generated description is cleared, so that the end page can generate it anew
// after the times or the repetition change; a title that differs from it is kept.
LRESULT CConfirmReserve::OnWizardBack() {
  WizardState &State = Sheet.state();
  Sheet.SetExtraButtonText(wizText(ExtraText).c_str());
  if (State.title == Sheet.book().DescribeDraft(State.repeatType, State.dayMask))
    State.title.clear();
  return 0;
}

BOOL CConfirmReserve::OnWizardFinish() { return FALSE; }

// Goes through the Next button, so the same checks and the same write run as for a click on Next.
LRESULT CConfirmReserve::OnExtraButton(WPARAM, LPARAM) {
  Sheet.PressButton(PSBTN_NEXT);
  return 0;
}

} // namespace schedwiz
