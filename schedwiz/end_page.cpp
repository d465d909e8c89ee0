// The end page: the programme's end (late-night hours kept in Japan), an
// end margin, the quality and the cabinet, with the length, the room the
// recording needs and the free room of every cabinet.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"
#include "platform/gdi/gdi.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>

namespace schedwiz {

namespace {

constexpr UINT WM_RECOMPUTE = WM_USER + 0xDB;
constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr UINT StartFormat = 3111, EndDateFormat = 3112, RecordingEndFormat = 3133;
constexpr UINT MinutesText = 3117, HoursText = 3131, WholeDayText = 3132;
constexpr UINT MsgNoRoom = 3170, MsgTooLate = 3187, NoteNoRoom = 3178, NoticeLong = 3403;
constexpr int64_t MinLength = 180, MaxLength = 43200;
constexpr int HardwareWithHourWrap = 3;
// Plain decimal minutes: the chosen text is read back with atoi, and showEndMargin looks a margin
// up by its exact text.
constexpr const char *MarginChoices[] = {"30", "60", "90"};
constexpr int QualityButtons[] = {res::EndQuality1, res::EndQuality2, res::EndQuality3};

int itemNumber(HWND Page, int Id) { return EditNumber(Page, Id); }

void setNumber(HWND Page, int Id, int Value) { ::SetDlgItemText(Page, Id, std::to_string(Value).c_str()); }

// No selection gives an empty text, which atoi reads as margin 0. The length is tested first
// because CB_GETLBTEXT takes no buffer size; 511 characters and the terminator just fit.
std::string comboText(HWND Combo) {
  const int At = int(::SendMessage(Combo, CB_GETCURSEL, 0, 0));
  if (At < 0)
    return {};
  char Text[512] = "";
  if (::SendMessage(Combo, CB_GETLBTEXTLEN, WPARAM(At), 0) >= LRESULT(sizeof Text))
    return {};
  ::SendMessage(Combo, CB_GETLBTEXT, WPARAM(At), reinterpret_cast<LPARAM>(Text));
  return Text;
}

// Whole kilobytes first, so a part of a kilobyte is dropped: 1572864 bytes are 1536 KB and give
// 1.5.
float megabytes(uint64_t Bytes) { return float(Bytes / 1024) / 1024.0f; }

// A whole day of the calendar, with Hour 0.
WizTime dayOf(const WizTime &T) { return WizTime{T.Year, T.Month, T.Day, 0, 0, 0}; }

// Drops whole characters (never part of one) from the end of a UTF-8 text.
void dropLastCharacter(std::string &Text) {
  while (!Text.empty()) {
    const unsigned char Last = static_cast<unsigned char>(Text.back());
    Text.pop_back();
    // Bytes of the form 10xxxxxx continue a character; removal stops after the byte that begins
    // it. For the two bytes C3 A9 both go.
    if ((Last & 0xC0) != 0x80)
      return;
  }
}

} // namespace

BEGIN_MESSAGE_MAP(CNewReserve2, CWizPage)
  ON_MESSAGE(WM_VSCROLL, &CNewReserve2::OnSpinScroll)
  ON_MESSAGE(WM_RECOMPUTE, &CNewReserve2::OnRecompute)
  ON_MESSAGE(WM_EXTRA_BUTTON, &CNewReserve2::OnExtraButton)
END_MESSAGE_MAP()

CNewReserve2::CNewReserve2(CRwSheet &Sheet) : CWizPage(Sheet, res::EndPage) {}

void CNewReserve2::enableMarginGroup(bool Enable) {
  for (int Id : {res::EndMarginBy, res::EndMarginUnit, res::EndRecordLabel, res::EndRecordText, res::EndMarginList})
    ::EnableWindow(::GetDlgItem(m_hWnd, Id), Enable);
}

BOOL CNewReserve2::OnInitDialog() {
  CWizPage::OnInitDialog();
  WizardState &State = Sheet.state();
  Margin = State.endMargin != 0;
  ::CheckDlgButton(m_hWnd, res::EndMarginCheck, Margin ? BST_CHECKED : BST_UNCHECKED);
  enableMarginGroup(Margin);
  HWND Margins = ::GetDlgItem(m_hWnd, res::EndMarginList);
  for (const char *Choice : MarginChoices)
    ::SendMessage(Margins, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Choice));
  ::SendMessage(Margins, CB_SETCURSEL, 0, 0);
  // Must be set before fillCabinets, which passes it on when it asks for the free room.
  Quality = State.quality;
  fillCabinets(true);
  for (size_t I = 0; I < 3; ++I) {
    if (int(I) >= State.qualityCount || I >= State.qualities.size())
      break;
    char Caption[QUALTAB_CAPTION_SIZE] = "";
    if (QualtabGetCaptionFromTQ(Caption, int(State.qualities[I])) >= 0)
      ::SetDlgItemText(m_hWnd, QualityButtons[I], Caption);
  }
  return TRUE;
}

BOOL CNewReserve2::OnSetActive() {
  WizardState &State = Sheet.state();
  Sheet.EnableExtraButton(true);
  // Provisional: the recompute posted below runs after this handler has returned and takes Next
  // away again when the recording does not fit.
  Sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  ::SetDlgItemText(m_hWnd, res::EndChannel, State.channelName.c_str());
  ::SetDlgItemText(m_hWnd, res::EndStart, formatWizTime(wizText(StartFormat), State.start).c_str());
  ::SendDlgItemMessage(m_hWnd, res::EndHourSpin, UDM_SETRANGE, 0,
                       State.isUs ? MAKELPARAM(12, 1) : MAKELPARAM(State.isJapan ? 29 : 23, 0));
  ::SendDlgItemMessage(m_hWnd, res::EndMinuteSpin, UDM_SETRANGE, 0, MAKELPARAM(59, 0));
  // Fills the edit fields from the state first, because adjustEnd reads the end back from those
  // fields. Passing the hour just shown as the previous one means no change of hour is seen.
  showEnd();
  adjustEnd(ShownHour);
  Quality = State.quality;
  const int Offered = State.qualityCount < 1 ? 1 : State.qualityCount;
  for (size_t I = 0; I < 3; ++I) {
    const bool Is = I < State.qualities.size() && State.qualities[I] == Quality;
    ::CheckDlgButton(m_hWnd, QualityButtons[I], Is ? BST_CHECKED : BST_UNCHECKED);
    ::ShowWindow(::GetDlgItem(m_hWnd, QualityButtons[I]), int(I) < Offered ? SW_SHOW : SW_HIDE);
  }
  ::PostMessage(m_hWnd, WM_RECOMPUTE, 0, 0);
  showEndMargin();
  updateRecordingEnd();
  return CPropertyPage::OnSetActive();
}

// Takes hour and minute from the fields and the date from State.end, so that date must be right
// beforehand. In US notation 12 AM becomes 0, 3 PM becomes 15 and 12 PM stays 12; in Japan an hour
// such as 25 is kept as it is.
WizTime CNewReserve2::editedEnd() const {
  const WizardState &State = Sheet.state();
  WizTime End = State.end;
  int Hour = itemNumber(m_hWnd, res::EndHour);
  if (State.isUs) {
    if (Am && Hour == 12)
      Hour = 0;
    else if (!Am && Hour != 12)
      Hour += 12;
  }
  End.Hour = Hour;
  End.Minute = itemNumber(m_hWnd, res::EndMinute);
  End.Second = 0;
  return End;
}

// The end is worked out from start and lengthSeconds and replaces State.end, so a new length must
// be stored before the call.
void CNewReserve2::showEnd() {
  WizardState &State = Sheet.state();
  State.end = fromCivil(civilSeconds(State.start) + State.lengthSeconds);
  setNumber(m_hWnd, res::EndMinute, State.end.Minute);
  int Hour = State.end.Hour;
  if (State.isUs) {
    Am = Hour < 12;
    Hour = Hour % 12 == 0 ? 12 : Hour % 12;
    ::SetDlgItemText(m_hWnd, res::EndAmPm, Am ? "AM" : "PM");
  } else if (State.start.Hour >= 24 && State.end.Hour < 6) {
    // The late-night notation: the early hours stay on the day before.
    WizTime Before = fromCivil(civilSeconds(State.end) - SecondsPerDay);
    // The same moment written on the day before: 02:00 on the 5th becomes 26:00 on the 4th, so
    // lengths worked out from it do not change.
    Before.Hour += 24;
    State.end = Before;
    Hour = Before.Hour;
  }
  ShownHour = uint16_t(Hour);
  setNumber(m_hWnd, res::EndHour, Hour);
}

// Brings the edited end into the allowed range and gives it the right date. PreviousHour is the
// hour shown before the edit, needed to tell a step over midnight from an ordinary change. The
// length in the state is updated here just when the end had to be replaced; otherwise takeEnd
// stores it.
void CNewReserve2::adjustEnd(int PreviousHour) {
  WizardState &State = Sheet.state();
  State.end = editedEnd();
  const int64_t Start = civilSeconds(State.start);
  auto storeAndShow = [&](int64_t End) {
    State.lengthSeconds = int32_t(End - Start);
    showEnd();
  };
  if (QualtabGetHardwareNameCodeFromModel() == HardwareWithHourWrap) {
    const int Hour = State.end.Hour;
    int64_t End = civilSeconds(State.end);
    // The fields hold no date, so a step from 23 to 0 would seem to go back 23 hours; a day is
    // added, and taken off again for 0 to 23.
    if (PreviousHour == 23 && Hour == 0)
      End += SecondsPerDay;
    else if (PreviousHour == 0 && Hour == 23)
      End -= SecondsPerDay;
    else if (Hour < PreviousHour && End - Start > MaxLength)
      End = Start + MaxLength;
    storeAndShow(End);
  }
  const int64_t Length = civilSeconds(State.end) - Start;
  // The length wraps round between its limits. With a start of 20:00, an end of 20:02 is under 3
  // minutes and becomes 08:00 the next day, while 08:30 the next day is over 12 hours and becomes
  // 20:03.
  if (Length < MinLength)
    storeAndShow(Start + MaxLength);
  else if (Length > MaxLength)
    storeAndShow(Start + MinLength);

  // The end's date: the day after the start's when its time of day is not
  // later; hours of 24 and more count on the next day for both.
  WizTime S = State.start, E = State.end;
  // Worked out on the true calendar day first. Start 25:00 on the 4th counts as 01:00 on the 5th,
  // and an end of 26:30 as 02:30, which is later, so the day stays the 5th.
  WizTime Day = dayOf(S);
  if (S.Hour >= 24) {
    Day = fromCivil(civilSeconds(Day) + SecondsPerDay);
    S.Hour -= 24;
  }
  if (E.Hour >= 24)
    E.Hour -= 24;
  if (E.Hour < S.Hour || (E.Hour == S.Hour && E.Minute <= S.Minute))
    Day = fromCivil(civilSeconds(Day) + SecondsPerDay);
  // An end written with 24 hours or more belongs to the date before: 26:30 is stored with the 4th,
  // not the 5th.
  if (State.end.Hour >= 24)
    Day = fromCivil(civilSeconds(Day) - SecondsPerDay);
  State.end.Year = Day.Year;
  State.end.Month = Day.Month;
  State.end.Day = Day.Day;
  ::SetDlgItemText(m_hWnd, res::EndDate, formatWizTime(wizText(EndDateFormat), Day).c_str());
}

// Relies on the date in State.end, so adjustEnd has to come first after an edit. It sets the
// length text, the room needed and the free room, and from these whether Next and the extra button
// can be used.
void CNewReserve2::recompute() {
  WizardState &State = Sheet.state();
  State.end = editedEnd();
  const int64_t Length = civilSeconds(State.end) - civilSeconds(State.start);
  const bool Acceptable = Length <= MaxLength;
  int64_t Total = Length;
  // The margins are recorded too and need room, but the total stops at 12 hours, as the
  // confirmation page cuts it there: 700 minutes with margins of 10 and 30 count as 720. Whether
  // the length is acceptable is judged without them.
  if (State.startMargin != 0 || State.endMargin != 0) {
    Total += (int64_t(State.startMargin) + State.endMargin) * 60;
    if (Total > MaxLength)
      Total = MaxLength;
  }
  const int64_t Minutes = Total / 60;
  std::string LengthText;
  if (Minutes <= 59)
    LengthText = formatText(wizText(MinutesText), {Minutes});
  else if (Minutes == 1440)
    LengthText = wizText(WholeDayText);
  else
    LengthText = formatText(wizText(HoursText), {Minutes / 60, Minutes % 60});
  ::SetDlgItemText(m_hWnd, res::EndLength, LengthText.c_str());
  Needed = megabytes(Sheet.book().DiskSpaceFor(Total, Quality));
  char Room[64];
  std::snprintf(Room, sizeof Room, "%.2f(MB)", double(Needed));
  ::SetDlgItemText(m_hWnd, res::EndRoom, Room);
  // Asks for the free room again at the chosen quality and sets Free, so it must come before the
  // comparison below.
  fillCabinets(false);
  const bool Fits = Free >= Needed && Acceptable;
  if (!State.isJapan)
    ::SetDlgItemText(m_hWnd, res::EndNoRoomNote, Fits ? "" : wizText(NoteNoRoom).c_str());
  Sheet.SetWizardButtons(Fits ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  Sheet.EnableExtraButton(Fits);
}

// Rebuilds the list with the free room of the cabinets. The first time the cabinet from the state
// is selected, later the position selected before; either way the result goes into Free and
// State.chosenCabinet.
void CNewReserve2::fillCabinets(bool Initial) {
  WizardState &State = Sheet.state();
  HWND Combo = ::GetDlgItem(m_hWnd, res::EndCabinet);
  if (!Combo)
    return;
  // Read before the list is emptied, since CB_RESETCONTENT also clears the selection.
  const int Remembered = int(::SendMessage(Combo, CB_GETCURSEL, 0, 0));
  ::SendMessage(Combo, CB_RESETCONTENT, 0, 0);
  RECT Client{};
  ::GetClientRect(Combo, &Client);
  // Width for the text: the client width less its height, about the square of the drop-down
  // button, and 10 pixels more. A box of 200 by 20 leaves 170.
  const int Room = (Client.right - Client.left) - (Client.bottom - Client.top) - 10;
  HDC Dc = ::GetDC(Combo);
  // A new device context measures with the system font; without the dialog's own font the texts
  // would be cut at the wrong place.
  HGDIOBJ Old = Sheet.dialogFont() ? ::SelectObject(Dc, Sheet.dialogFont()) : nullptr;
  auto widthOf = [&](const std::string &Text) {
    SIZE Size{};
    ::GetTextExtentPoint32(Dc, Text.c_str(), int(Text.size()), &Size);
    return int(Size.cx);
  };
  const HWND Db = Sheet.GetSafeHwnd();
  int Selected = -1;
  std::vector<float> FreeOf;
  for (size_t I = 0; I < State.cabinets.size(); ++I) {
    const CabinetEntry &E = State.cabinets[I];
    MediaInfo Info{};
    DWORD Time = 0;
    // A failed query or no free bytes counts as 0, and the cabinet stays in the list so that
    // positions still agree with State.cabinets.
    float Mb = KavoGetTotalMediaInfo3(Db, Quality, &Info, &Time, E.Id) == 0 && Info.FreeBytes > 0
                   ? megabytes(uint64_t(Info.FreeBytes))
                   : 0.0f;
    // The room the reservation already takes on this drive is added when it is changed, as the new
    // version takes its place; a negative answer is ignored.
    if (State.mode == ModeChange && E.DriveId == State.spaceDriveId)
      if (const int64_t Stored = Sheet.book().DiskSpaceOfReservation(State.reservationId); Stored >= 0)
        Mb += megabytes(uint64_t(Stored));
    char Number[64];
    std::snprintf(Number, sizeof Number, "%.2f(MB) ", double(Mb));
    std::string Text = Number + E.Name;
    if (widthOf(Text) > Room) {
      std::string Cut = Text;
      // The dots are part of the measured text, so they fit as well. The loop also ends when no
      // character is left, however narrow the box.
      do {
        dropLastCharacter(Cut);
        Text = Cut + "...";
      } while (!Cut.empty() && widthOf(Text) > Room);
    }
    ::SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text.c_str()));
    // FreeOf, the list and State.cabinets share one index, so the combo box must not sort its
    // entries.
    FreeOf.push_back(Mb);
    if (Initial && E.Id == State.chosenCabinet)
      Selected = int(I);
  }
  if (Old)
    ::SelectObject(Dc, Old);
  ::ReleaseDC(Combo, Dc);
  if (!Initial)
    Selected = Remembered;
  if (Selected < 0 || Selected >= int(FreeOf.size()))
    Selected = 0;
  ::SendMessage(Combo, CB_SETCURSEL, WPARAM(Selected), 0);
  if (!FreeOf.empty()) {
    Free = FreeOf[size_t(Selected)];
    State.chosenCabinet = State.cabinets[size_t(Selected)].Id;
  } else {
    // Without a cabinet the free room is 0, which makes recompute hold back Next for a recording
    // that needs room.
    Free = 0;
  }
}

void CNewReserve2::showEndMargin() {
  WizardState &State = Sheet.state();
  HWND Margins = ::GetDlgItem(m_hWnd, res::EndMarginList);
  Margin = State.endMargin != 0;
  // An exact search, because CB_FINDSTRING would also accept an entry that merely begins with the
  // text.
  const int At = Margin ? int(::SendMessage(Margins, CB_FINDSTRINGEXACT, WPARAM(-1),
                                            reinterpret_cast<LPARAM>(std::to_string(State.endMargin).c_str())))
                        : -1;
  ::SendMessage(Margins, CB_SETCURSEL, WPARAM(At >= 0 ? At : 0), 0);
  ::CheckDlgButton(m_hWnd, res::EndMarginCheck, Margin ? BST_CHECKED : BST_UNCHECKED);
  enableMarginGroup(Margin);
}

// Puts the end on the start's date, so the result holds for the time of day, not for the date:
// 23:50 with a margin of 30 gives 00:20. The state is not changed.
void CNewReserve2::updateRecordingEnd() {
  const WizardState &State = Sheet.state();
  WizTime End = editedEnd();
  End.Year = State.start.Year;
  End.Month = State.start.Month;
  End.Day = State.start.Day;
  const int64_t At = civilSeconds(End) + int64_t(State.endMargin) * 60;
  ::SetDlgItemText(m_hWnd, res::EndRecordText, formatWizTime(wizText(RecordingEndFormat), fromCivil(At)).c_str());
}

// The order matters: adjustEnd settles the date and range, recompute measures the length from
// them, and the recording end is shown last from the final fields.
void CNewReserve2::editChanged(int PreviousHour) {
  adjustEnd(PreviousHour);
  recompute();
  updateRecordingEnd();
}

LRESULT CNewReserve2::OnSpinScroll(WPARAM, LPARAM lParam) {
  const int Previous = ShownHour;
  if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, res::EndHourSpin)) {
    const int Hour = itemNumber(m_hWnd, res::EndHour);
    // Between 11 and 12 the half of the day changes, as from 11 AM to 12 PM; from 12 to 1 it does
    // not. Am must be flipped before editChanged, which reads the end through it.
    if (Sheet.state().isUs && ((Previous == 12 && Hour == 11) || (Previous == 11 && Hour == 12))) {
      Am = !Am;
      ::SetDlgItemText(m_hWnd, res::EndAmPm, Am ? "AM" : "PM");
    }
    ShownHour = uint16_t(Hour);
  }
  editChanged(Previous);
  return 0;
}

LRESULT CNewReserve2::OnRecompute(WPARAM, LPARAM) {
  recompute();
  return 0;
}

BOOL CNewReserve2::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  WizardState &State = Sheet.state();
  // Corrected when the field loses the focus, not while digits are typed. An empty field counts as
  // 0, which US notation turns into 1; there 13 and more become 12.
  if (Id == res::EndHour && Code == EN_KILLFOCUS) {
    const int Previous = ShownHour;
    if (::GetWindowTextLength(::GetDlgItem(m_hWnd, Id)) == 0)
      setNumber(m_hWnd, Id, 0);
    const int Hour = itemNumber(m_hWnd, Id), Max = State.isJapan ? 29 : 23;
    if (State.isUs)
      setNumber(m_hWnd, Id, Hour >= 13 ? 12 : Hour <= 0 ? 1 : Hour);
    else if (Hour > Max)
      setNumber(m_hWnd, Id, Max);
    else if (Hour < 0)
      setNumber(m_hWnd, Id, 0);
    // Read again after the correction, so that ShownHour is the hour really in the field; the old
    // one was saved above for adjustEnd.
    ShownHour = uint16_t(itemNumber(m_hWnd, Id));
    editChanged(Previous);
  } else if (Id == res::EndMinute && Code == EN_KILLFOCUS) {
    if (::GetWindowTextLength(::GetDlgItem(m_hWnd, Id)) == 0)
      setNumber(m_hWnd, Id, 0);
    const int Minute = itemNumber(m_hWnd, Id);
    if (Minute >= 60)
      setNumber(m_hWnd, Id, 59);
    else if (Minute < 0)
      setNumber(m_hWnd, Id, 0);
    editChanged(ShownHour);
  } else if (Code == BN_CLICKED && (Id == res::EndQuality1 || Id == res::EndQuality2 || Id == res::EndQuality3)) {
    const size_t I = Id == res::EndQuality1 ? 0 : Id == res::EndQuality2 ? 1 : 2;
    if (I < State.qualities.size())
      Quality = State.qualities[I];
    adjustEnd(ShownHour);
    recompute();
  } else if (Id == res::EndCabinet && Code == CBN_SELCHANGE) {
    adjustEnd(ShownHour);
    recompute();
  } else if (Id == res::EndMarginCheck && Code == BN_CLICKED) {
    Margin = ::IsDlgButtonChecked(m_hWnd, Id) == BST_CHECKED;
    enableMarginGroup(Margin);
    // Clearing the box sets the margin to 0, and checking it takes the selected entry. It goes
    // straight into the state, where recompute and updateRecordingEnd look for it.
    State.endMargin = Margin ? uint16_t(std::atoi(comboText(::GetDlgItem(m_hWnd, res::EndMarginList)).c_str())) : 0;
    recompute();
    updateRecordingEnd();
  } else if (Id == res::EndMarginList && Code == CBN_SELCHANGE) {
    State.endMargin = uint16_t(std::atoi(comboText(::GetDlgItem(m_hWnd, res::EndMarginList)).c_str()));
    recompute();
    updateRecordingEnd();
  }
  return CWizPage::OnCommand(wParam, lParam);
}

// Stores end, length and quality for the pages that follow, even when it then refuses the date.
// Margins are in minutes and the length in seconds, hence the division; over 720 minutes a notice
// appears but the wizard goes on. An end after 31 December of next year, 23:59, is refused.
bool CNewReserve2::takeEnd() {
  WizardState &State = Sheet.state();
  State.end = editedEnd();
  State.lengthSeconds = int32_t(civilSeconds(State.end) - civilSeconds(State.start));
  if (int64_t(State.startMargin) + State.endMargin + State.lengthSeconds / 60 > 720)
    ::MessageBox(Sheet.GetSafeHwnd(), wizText(NoticeLong).c_str(), wizText(3107).c_str(), MB_OK);
  State.quality = Quality;
  const WizTime Now = localNow();
  if (civilSeconds(State.end) > civilSeconds(WizTime{Now.Year + 1, 12, 31, 23, 59, 0})) {
    Sheet.ShowMessage(MsgTooLate);
    return false;
  }
  return true;
}

LRESULT CNewReserve2::OnWizardNext() {
  // Both run again so that Needed and Free belong to what the fields show now, not to an earlier
  // edit.
  adjustEnd(ShownHour);
  recompute();
  if (Needed > Free) {
    Sheet.ShowMessage(MsgNoRoom);
    return -1;
  }
  return takeEnd() ? 0 : -1;
}

BOOL CNewReserve2::OnWizardFinish() { return FALSE; }

// Skips the page in between and so gives the reservation its title here. There is no room test of
// its own: recompute disables the button when the recording does not fit.
LRESULT CNewReserve2::OnExtraButton(WPARAM, LPARAM) {
  if (!takeEnd())
    return 0;
  WizardState &State = Sheet.state();
  // Described after takeEnd, when the state holds the final end. A new reservation that was not
  // started directly gets a fresh title even if one was there.
  if (State.title.empty() || (State.mode == ModeNew && !State.directStart))
    State.title = Sheet.book().DescribeDraft(State.repeatType, State.dayMask);
  // Counts on the order of the pages in the sheet: a page added or removed after this one changes
  // where the jump lands.
  Sheet.SetActivePage(Sheet.GetActiveIndex() + 2);
  return 0;
}

} // namespace schedwiz
