// The start page: date, hour, minute, channel and start margin of the
// programme. The state keeps the programme's times; the margins are put on
// when the reservation is stored.
#include "schedwiz/wizard_pages.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "common/registry_key.h"
#include "platform/comctl/comctl.h"

#include <cstdlib>

namespace schedwiz {

namespace {

constexpr const char *WizardKey = "Software\\Corvane Corporation\\Tavisk\\Schedwiz";
constexpr const char *ClockCheckKey = "Software\\Corvane Corporation\\Tavisk\\Tickwise0";
constexpr UINT RecordingStartFormat = 3133;
constexpr UINT MsgChannelGone = 3165, MsgStartsTooSoon = 3166, MsgTooLate = 3201, MsgStartsSoon = 3198,
               MsgStarted = 3205;
constexpr UINT ClockUnreadable = 3233, ClockWrong = 3234, ClockSetOn = 3235;
// The default start loses its seconds, so DefaultStartAhead needs a minute to spare over
// LeadSeconds: at 12:00:59 the default is 12:05:00, 241 seconds ahead and still past the 180
// required.
constexpr int64_t LeadSeconds = 180, DefaultStartAhead = 300;
constexpr const char *MarginChoices[] = {"1", "3", "5"};

int64_t nowSeconds() { return civilSeconds(localNow()); }

// The last start the date picker allows: 31 December of next year, 23:56.
int64_t latestStart() { return civilSeconds(WizTime{localNow().Year + 1, 12, 31, 23, 56, 0}); }

int itemNumber(HWND Page, int Id) { return EditNumber(Page, Id); }

bool itemEmpty(HWND Page, int Id) { return ::GetWindowTextLength(::GetDlgItem(Page, Id)) == 0; }

void setNumber(HWND Page, int Id, int Value) { ::SetDlgItemText(Page, Id, std::to_string(Value).c_str()); }

std::string comboText(HWND Combo) {
  const int At = int(::SendMessage(Combo, CB_GETCURSEL, 0, 0));
  if (At < 0)
    return {};
  char Text[512] = "";
  // 511 characters and the terminator just fit the buffer; a longer item is treated as no text and
  // is not copied.
  if (::SendMessage(Combo, CB_GETLBTEXTLEN, WPARAM(At), 0) >= LRESULT(sizeof Text))
    return {};
  ::SendMessage(Combo, CB_GETLBTEXT, WPARAM(At), reinterpret_cast<LPARAM>(Text));
  return Text;
}

// Selects the item that is exactly Text; false when there is none.
bool selectExact(HWND Combo, const std::string &Text) {
  // CB_FINDSTRINGEXACT ignores case, so the item is read back and compared. No match gives -1,
  // which makes CB_SETCURSEL clear the selection. An item that differs only in case stays selected
  // although the result is false.
  const int At = int(::SendMessage(Combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(Text.c_str())));
  ::SendMessage(Combo, CB_SETCURSEL, WPARAM(At), 0);
  return At >= 0 && comboText(Combo) == Text;
}

} // namespace

BEGIN_MESSAGE_MAP(CNewReserve1, CWizPage)
  ON_MESSAGE(WM_VSCROLL, &CNewReserve1::OnSpinScroll)
END_MESSAGE_MAP()

CNewReserve1::CNewReserve1(CRwSheet &Sheet) : CWizPage(Sheet, res::StartPage) {}

// Highest hour the edit and its spin accept. For Japan the hours run on to 29, and shownStart
// passes values above 23 on with the date unchanged.
int CNewReserve1::hourMaximum() const {
  const WizardState &State = Sheet.state();
  return State.isUs ? 12 : State.isJapan ? 29 : 23;
}

// The checkbox is not in this list, as it must stay usable to turn the group back on.
void CNewReserve1::enableMarginGroup(bool Enable) {
  for (int Id : {res::StartMarginBy, res::StartMarginUnit, res::StartRecordLabel, res::StartRecordText,
                 res::StartMarginList})
    ::EnableWindow(::GetDlgItem(m_hWnd, Id), Enable);
}

BOOL CNewReserve1::OnInitDialog() {
  CWizPage::OnInitDialog();
  WizardState &State = Sheet.state();
  Margin = State.startMargin != 0;
  ::CheckDlgButton(m_hWnd, res::StartMarginCheck, Margin ? BST_CHECKED : BST_UNCHECKED);
  enableMarginGroup(Margin);
  HWND Margins = ::GetDlgItem(m_hWnd, res::StartMarginList);
  for (const char *Choice : MarginChoices)
    ::SendMessage(Margins, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Choice));

  if (State.mode == ModeNew && !State.directStart) {
    DWORD Minutes = 0;
    CRegistryKey Key;
    const bool Read = Key.Open(HKEY_CURRENT_USER, WizardKey) == ERROR_SUCCESS &&
                      Key.ReadDword("DefaultRecoredSpan", Minutes) == ERROR_SUCCESS;
    // The registry value is in minutes, so 90 gives 5400 seconds; without a readable value the
    // length is one hour.
    State.lengthSeconds = Read ? int32_t(Minutes * 60) : 3600;
    WizTime Start = fromCivil(nowSeconds() + DefaultStartAhead);
    Start.Second = 0;
    State.start = Start;
    State.end = fromCivil(civilSeconds(Start) + State.lengthSeconds);
    State.repeatType = RepeatOnce;
    State.dayMask = 0;
  }

  ::SendDlgItemMessage(m_hWnd, res::StartMinuteSpin, UDM_SETRANGE, 0, MAKELPARAM(59, 0));
  ::SendDlgItemMessage(m_hWnd, res::StartHourSpin, UDM_SETRANGE, 0,
                       State.isUs ? MAKELPARAM(12, 1) : MAKELPARAM(hourMaximum(), 0));

  const WizTime Now = localNow();
  SYSTEMTIME Range[2] = {};
  Range[0] = SYSTEMTIME{WORD(Now.Year), WORD(Now.Month), 0, WORD(Now.Day), WORD(Now.Hour), WORD(Now.Minute),
                        WORD(Now.Second), 0};
  // The picker limits only the date; the lead time and the last permitted start are checked in
  // OnWizardNext.
  Range[1] = SYSTEMTIME{WORD(Now.Year + 1), 12, 0, 31, 23, 59, 59, 999};
  ::SendDlgItemMessage(m_hWnd, res::StartDate, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(Range));

  HWND Channels = ::GetDlgItem(m_hWnd, res::StartChannel);
  for (const std::string &Name : State.channelNames)
    ::SendMessage(Channels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name.c_str()));

  // Comes after the defaults above, because the draft description depends on repeatType and
  // dayMask; a title that merely repeats it is dropped.
  if (State.title == Sheet.book().DescribeDraft(State.repeatType, State.dayMask))
    State.title.clear();
  showClockNote();
  return TRUE;
}

BOOL CNewReserve1::OnSetActive() {
  WizardState &State = Sheet.state();
  const uint32_t Called = Sheet.calledMode();
  const bool Direct = State.directStart && State.argumentApplied;
  const bool NextOnly = Called == ModeNew || (Called == ModeChange && Direct);
  Sheet.SetWizardButtons(NextOnly ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
  Sheet.EnableExtraButton(false);

  if (State.mode == ModeChange && Direct) {
    const int64_t Start = civilSeconds(State.start), Now = nowSeconds();
    // The selection page applies the same limit on Next; a change that was started directly gets
    // it here, and a refusal ends the whole dialog.
    if (Start < Now + LeadSeconds) {
      Sheet.ShowMessage(Start <= Now ? MsgStarted : MsgStartsSoon);
      Sheet.EndDialog(IDCANCEL);
      return CPropertyPage::OnSetActive();
    }
  }
  // The order matters: updateRecordingStart reads the controls back through shownStart, so date,
  // hour, minute and Am must be set by then.
  chooseChannel();
  showStart();
  showMargin();
  updateRecordingStart();
  return CPropertyPage::OnSetActive();
}

// Settles on the first channel that applies: for the US the set-top box's fixed one, then the
// current name, then, outside the US and Japan, the caption of fileChannelNumber, and last
// fallbackCaption with a message.
void CNewReserve1::chooseChannel() {
  WizardState &State = Sheet.state();
  HWND Combo = ::GetDlgItem(m_hWnd, res::StartChannel);
  const CChannelList &List = Sheet.channels();
  if (State.isUs) {
    const SetTopBoxSettings Box = CChannelList::ReadSetTopBox();
    if (Box.Read && Box.BroadcastType == "stb") {
      std::optional<int32_t> Number;
      // Band 0 takes the number from FixedChannel, and bands 100 to 102 map to fixed negative
      // numbers. Any other band leaves the channel name empty. This branch returns without the
      // message below.
      switch (Box.FixedBand) {
      case 0: Number = int32_t(Box.FixedChannel); break;
      case 100: Number = -2; break;
      case 101: Number = -3; break;
      case 102: Number = -1; break;
      default: break;
      }
      State.channelName = Number ? List.CaptionOfNumber(*Number).value_or("") : "";
      selectExact(Combo, State.channelName);
      return;
    }
  }
  if (!State.channelName.empty() && selectExact(Combo, State.channelName))
    return;
  if (!State.isJapan && !State.isUs) {
    if (std::optional<std::string> Caption = List.CaptionOfNumber(State.fileChannelNumber)) {
      State.channelName = *Caption;
      // Number 0 still sets the name, which the message below then shows, but it does not count as
      // a match.
      if (State.fileChannelNumber != 0 && selectExact(Combo, *Caption))
        return;
    }
  }
  const std::string Text =
      State.isJapan ? formatText(wizText(MsgChannelGone), {State.channelName, State.fallbackCaption})
                    : formatText(wizText(MsgChannelGone), {State.fallbackCaption, State.channelName});
  Sheet.ShowText(Text);
  selectExact(Combo, State.fallbackCaption);
  State.channelName = State.fallbackCaption;
}

void CNewReserve1::showStart() {
  const WizTime &Start = Sheet.state().start;
  setNumber(m_hWnd, res::StartMinute, Start.Minute);
  int Hour = Start.Hour;
  if (Sheet.state().isUs) {
    Am = Hour < 12;
    // Hour 0 becomes 12 AM, 12 becomes 12 PM and 15 becomes 3 PM. Am keeps the half of the day,
    // which shownStart needs to get the hour back.
    Hour = Hour % 12 == 0 ? 12 : Hour % 12;
    ::SetDlgItemText(m_hWnd, res::StartAmPm, Am ? "AM" : "PM");
  }
  ShownHour = uint16_t(Hour);
  setNumber(m_hWnd, res::StartHour, Hour);
  SYSTEMTIME Date{WORD(Start.Year), WORD(Start.Month), 0, WORD(Start.Day), 0, 0, 0, 0};
  ::SendDlgItemMessage(m_hWnd, res::StartDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&Date));
}

void CNewReserve1::showMargin() {
  WizardState &State = Sheet.state();
  HWND Margins = ::GetDlgItem(m_hWnd, res::StartMarginList);
  Margin = State.startMargin != 0;
  // Without a margin the list rests on index 1, "3", so ticking the box later gives three minutes
  // and not an empty choice.
  if (!Margin || !selectExact(Margins, std::to_string(State.startMargin)))
    ::SendMessage(Margins, CB_SETCURSEL, 1, 0);
  ::CheckDlgButton(m_hWnd, res::StartMarginCheck, Margin ? BST_CHECKED : BST_UNCHECKED);
  enableMarginGroup(Margin);
}

// Builds the start from the controls, the reverse of showStart: 12 AM gives 0, 12 PM stays 12 and
// 3 PM gives 15. State.start is not touched until OnWizardNext accepts the value.
WizTime CNewReserve1::shownStart() const {
  SYSTEMTIME Date{};
  ::SendDlgItemMessage(m_hWnd, res::StartDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&Date));
  int Hour = itemNumber(m_hWnd, res::StartHour);
  if (Sheet.state().isUs) {
    if (Am && Hour == 12)
      Hour = 0;
    else if (!Am && Hour != 12)
      Hour += 12;
  }
  return WizTime{Date.wYear, Date.wMonth, Date.wDay, Hour, itemNumber(m_hWnd, res::StartMinute), 0};
}

void CNewReserve1::updateRecordingStart() {
  // Subtracting in seconds carries across midnight: 00:01 with a margin of 3 minutes shows 23:58
  // of the day before.
  const int64_t At = civilSeconds(shownStart()) - int64_t(Sheet.state().startMargin) * 60;
  ::SetDlgItemText(m_hWnd, res::StartRecordText, formatWizTime(wizText(RecordingStartFormat), fromCivil(At)).c_str());
}

void CNewReserve1::showClockNote() {
  // Stays empty when the key cannot be opened, the check is off or the result lies outside 4 to 8.
  // It is written even then, so the control never keeps an older note.
  std::string Note;
  CRegistryKey Key;
  if (Key.Open(HKEY_LOCAL_MACHINE, ClockCheckKey) == ERROR_SUCCESS) {
    DWORD Check = 0, Result = 0;
    if (Key.ReadDword("DoCheck", Check) != ERROR_SUCCESS) {
      Note = wizText(ClockUnreadable);
    } else if (Check != 0) {
      if (Key.ReadDword("Result", Result) != ERROR_SUCCESS) {
        Note = wizText(ClockUnreadable);
      } else if (Result >= 4 && Result <= 8) {
        Note = wizText(ClockWrong);
        std::string SetDate;
        if (Key.ReadString("SetDate", SetDate) == ERROR_SUCCESS && !SetDate.empty())
          Note += formatText(wizText(ClockSetOn), {SetDate});
      }
    }
  }
  ::SetDlgItemText(m_hWnd, res::StartClockNote, Note.c_str());
}

// Brings a typed hour into range when the edit loses the focus. An empty edit first becomes 0,
// which the US clock then raises to 1; 13 becomes 12 there, and Am is unchanged.
void CNewReserve1::hourLeft() {
  if (itemEmpty(m_hWnd, res::StartHour))
    setNumber(m_hWnd, res::StartHour, 0);
  const int Hour = itemNumber(m_hWnd, res::StartHour);
  if (Sheet.state().isUs) {
    if (Hour > 12)
      setNumber(m_hWnd, res::StartHour, 12);
    else if (Hour <= 0)
      setNumber(m_hWnd, res::StartHour, 1);
    // A typed hour must also become the reference for hourScrolled, or the next spin step would be
    // compared with an hour no longer shown.
    ShownHour = uint16_t(itemNumber(m_hWnd, res::StartHour));
  } else if (Hour > hourMaximum()) {
    setNumber(m_hWnd, res::StartHour, hourMaximum());
  } else if (Hour < 0) {
    setNumber(m_hWnd, res::StartHour, 0);
  }
  updateRecordingStart();
}

void CNewReserve1::minuteLeft() {
  if (itemEmpty(m_hWnd, res::StartMinute))
    setNumber(m_hWnd, res::StartMinute, 0);
  const int Minute = itemNumber(m_hWnd, res::StartMinute);
  if (Minute >= 60)
    setNumber(m_hWnd, res::StartMinute, 59);
  else if (Minute < 0)
    setNumber(m_hWnd, res::StartMinute, 0);
  updateRecordingStart();
}

void CNewReserve1::hourScrolled() {
  const int Hour = itemNumber(m_hWnd, res::StartHour);
  // The half of the day changes between 11 and 12, not between 12 and 1: one step up from 11 AM
  // gives 12 PM. ShownHour may be updated only after this comparison.
  if (Sheet.state().isUs && ((ShownHour == 12 && Hour == 11) || (ShownHour == 11 && Hour == 12))) {
    Am = !Am;
    ::SetDlgItemText(m_hWnd, res::StartAmPm, Am ? "AM" : "PM");
  }
  ShownHour = uint16_t(Hour);
  updateRecordingStart();
}

BOOL CNewReserve1::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  WizardState &State = Sheet.state();
  if (Id == res::StartHour && Code == EN_KILLFOCUS) {
    hourLeft();
  } else if (Id == res::StartMinute && Code == EN_KILLFOCUS) {
    minuteLeft();
  } else if (Id == res::StartMarginCheck && Code == BN_CLICKED) {
    Margin = ::IsDlgButtonChecked(m_hWnd, res::StartMarginCheck) == BST_CHECKED;
    enableMarginGroup(Margin);
    // The state follows the controls at once, since updateRecordingStart and OnWizardNext take the
    // margin from there and not from the list.
    State.startMargin =
        Margin ? uint16_t(std::atoi(comboText(::GetDlgItem(m_hWnd, res::StartMarginList)).c_str())) : 0;
    updateRecordingStart();
  } else if (Id == res::StartMarginList && Code == CBN_SELCHANGE) {
    State.startMargin = uint16_t(std::atoi(comboText(::GetDlgItem(m_hWnd, res::StartMarginList)).c_str()));
    updateRecordingStart();
  }
  return CWizPage::OnCommand(wParam, lParam);
}

LRESULT CNewReserve1::OnSpinScroll(WPARAM, LPARAM lParam) {
  // The up-down control has written the buddy's new value by now.
  const HWND From = reinterpret_cast<HWND>(lParam);
  if (From == ::GetDlgItem(m_hWnd, res::StartHourSpin))
    hourScrolled();
  else
    updateRecordingStart();
  return 0;
}

BOOL CNewReserve1::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const NMHDR *Header = reinterpret_cast<const NMHDR *>(lParam);
  if (Header && Header->idFrom == res::StartDate && Header->code == DTN_DATETIMECHANGE) {
    updateRecordingStart();
  }
  return CWizPage::OnNotify(wParam, lParam, pResult);
}

LRESULT CNewReserve1::OnWizardNext() {
  WizardState &State = Sheet.state();
  const WizTime Start = shownStart();
  // The limits apply to the recording, not the programme: at 12:00:00 with a margin of 3, a start
  // at 12:05 would record from 12:02 and is refused, while 12:06 passes.
  const int64_t RecordingStart = civilSeconds(Start) - int64_t(State.startMargin) * 60;
  if (RecordingStart < nowSeconds() + LeadSeconds) {
    Sheet.ShowText(formatText(wizText(MsgStartsTooSoon), {int64_t(LeadSeconds / 60)}));
    return -1;
  }
  if (RecordingStart > latestStart()) {
    Sheet.ShowMessage(MsgTooLate);
    return -1;
  }
  // Written only after both checks, so a refused Next leaves the start and channel in the state as
  // they were.
  State.start = Start;
  State.channelName = comboText(::GetDlgItem(m_hWnd, res::StartChannel));
  return 0;
}

LRESULT CNewReserve1::OnWizardBack() {
  // The selection page loads the margins again from the chosen entry, so none are carried back
  // from here.
  Sheet.state().startMargin = Sheet.state().endMargin = 0;
  return 0;
}

BOOL CNewReserve1::OnWizardFinish() {
  // Jumps three pages ahead; returning FALSE keeps the wizard from closing.
  Sheet.SetActivePage(Sheet.GetActiveIndex() + 3);
  return FALSE;
}

} // namespace schedwiz
