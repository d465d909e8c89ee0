/*
 * Runs the modal dialog in which one timer recording is entered or edited. The caller sets or
 * imports a record before it is shown; OnInitDialog then builds Times from that record, or from
 * the present time, and fills the controls. An edit travels from its control into Times, and
 * showFields writes the resulting values back, with Showing set so that its own writes are not
 * taken for further edits. OnOK copies Times and the controls into Record, which the caller then
 * fetches.
 */
#include "roamview/sheet/reserve_dialog.h"

#include "roamview/res/resource_ids.h"
#include "roamview/sheet/programme_import.h"

#include "platform/comctl/comctl.h"

#include <cctype>
#include <cstdio>

namespace roamview::sheet {

namespace {

// The radios in the order of the recording modes they stand for.
constexpr int ModeRadios[] = {res::ReserveStandardRadio, res::ReserveHighRadio, res::ReserveLongPlayRadio};
// In seconds: a new recording is offered to start ten minutes from now.
constexpr uint32_t NewRecordAhead = 600;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

bool sameStartNoCase(const std::string &A, const std::string &B, size_t Count) {
  if (A.size() < Count || B.size() < Count)
    return false;
  for (size_t I = 0; I < Count; ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

// The commas make a search hit whole names only: ",TV," is found in ",News,TV," but not in
// ",News,TVX,".
std::string enclosedInCommas(const std::string &Text) {
  std::string Out;
  Out.reserve(Text.size() + 2);
  Out += ',';
  Out += Text;
  Out += ',';
  return Out;
}

// Seconds of the local clock. A negative value is raised to 0 first, since the cast to unsigned
// would turn it into a huge one.
uint32_t nowSeconds() { return uint32_t(std::max<int64_t>(0, schedwiz::epochSecondsOf(schedwiz::localNow()))); }

} // namespace

// For "  12 News One" the first word starts at index 2 and ends at the blank at 4, which leaves
// "News One". A text of one word or of blanks alone gives an empty station; a second blank after
// the first word stays in the result.
std::string stationOfChannel(const std::string &Channel) {
  size_t At = Channel.find_first_not_of(' ');
  if (At == std::string::npos)
    return {};
  At = Channel.find(' ', At);
  if (At == std::string::npos)
    return {};
  return Channel.substr(At + 1);
}

CReserveDialog::CReserveDialog(ReserveProfile &Profile, std::vector<ReserveChannel> Channels, CWnd *Parent)
    : CDialog(res::ReserveDialog, Parent), Profile(Profile), Channels(std::move(Channels)),
      Language(GetSystemDefaultLangID()) {
  // The date picker and the up-down controls of the template.
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_UPDOWN_CLASS | ICC_DATE_CLASSES};
  // The classes have to be registered before DoModal, because a dialog whose template names an
  // unknown window class cannot be created.
  InitCommonControlsEx(&Classes);
}

bool CReserveDialog::ProgramInfoImport(const std::string &Path) {
  const uint32_t Mode = uint32_t(Profile.number("RecMode", 0));
  if (ImportProgramInfo(Path, Language, Mode, Record) != ProgramInfoOk) {
    AfxMessageBox(res::ProgramInfoUnusable, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  Imported = !Path.empty();
  return true;
}

std::string CReserveDialog::text(UINT Id) const {
  char Buffer[256] = "";
  ::GetDlgItemText(m_hWnd, int(Id), Buffer, sizeof Buffer);
  return Buffer;
}

// Writing an edit control puts the caret at its start and reports a change, so a text that is
// already there is left alone. Otherwise the caret would jump while the user types.
void CReserveDialog::setText(int Id, const std::string &Value) {
  if (text(UINT(Id)) != Value)
    ::SetDlgItemText(m_hWnd, Id, Value.c_str());
}

void CReserveDialog::fillChannels() {
  HWND Combo = ::GetDlgItem(m_hWnd, res::ReserveChannel);
  if (Channels.empty()) {
    const std::string Format = loadText(res::ChannelNumberFormat);
    // Without a channel list the numbers 1 to 62 are offered, each through a format that has to
    // take one int.
    for (int N = 1; N <= 62; ++N) {
      char Caption[32];
      std::snprintf(Caption, sizeof Caption, Format.c_str(), N);
      ::SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Caption));
    }
    return;
  }
  for (const ReserveChannel &C : Channels)
    ::SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(C.Caption.c_str()));
}

// Tries an item that starts with Channel, then a channel that has its station among its names,
// then, on a US English system (0x0409), five equal leading characters. If all fail, the text is
// inserted at the top, so a stored record keeps its channel. Positions in Channels are used as
// positions in the combo box, so its items must stand in the order fillChannels added them; the
// insertion ends that agreement.
void CReserveDialog::selectChannel(const std::string &Channel) {
  HWND Combo = ::GetDlgItem(m_hWnd, res::ReserveChannel);
  LRESULT Found = ::SendMessage(Combo, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(Channel.c_str()));
  if (Found == CB_ERR) {
    const std::string Station = enclosedInCommas(stationOfChannel(Channel));
    for (size_t I = 0; I < Channels.size() && Found == CB_ERR; ++I)
      if (enclosedInCommas(Channels[I].Raw).find(Station) != std::string::npos)
        Found = LRESULT(I);
  }
  if (Found == CB_ERR && Language == 0x0409)
    for (size_t I = 0; I < Channels.size() && Found == CB_ERR; ++I)
      if (sameStartNoCase(Channels[I].Caption, Channel, 5))
        Found = LRESULT(I);
  if (Found == CB_ERR)
    Found = ::SendMessage(Combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(Channel.c_str()));
  ::SendMessage(Combo, CB_SETCURSEL, WPARAM(Found), 0);
}

BOOL CReserveDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const int PrevDuration = Profile.number("PrevDuration", 60);
  int Mode = Profile.number("RecMode", 0);
  // The mode is an index into ModeRadios, so a stored value outside 0 to 2 falls back to 0.
  if (Mode < 0 || Mode > 2)
    Mode = 0;
  // Times has to exist before the spin ranges are set, as it supplies the hour limits.
  Times.emplace(Language, PrevDuration, loadText(res::ReserveMinutesFormat), loadText(res::ReserveHoursFormat));

  ::SendDlgItemMessage(m_hWnd, res::ReserveHourStartSpin, UDM_SETRANGE32, Times->hourLow(), Times->hourHigh());
  ::SendDlgItemMessage(m_hWnd, res::ReserveHourStopSpin, UDM_SETRANGE32, Times->hourLow(), Times->hourHigh());
  for (int Spin : {int(res::ReserveMinuteStartSpin), int(res::ReserveMinuteStopSpin)})
    ::SendDlgItemMessage(m_hWnd, Spin, UDM_SETRANGE32, 0, 59);
  for (int Edit : {int(res::ReserveHourStart), int(res::ReserveMinuteStart), int(res::ReserveHourStop),
                   int(res::ReserveMinuteStop)})
    ::SendDlgItemMessage(m_hWnd, Edit, EM_LIMITTEXT, 2, 0);

  fillChannels();
  const schedwiz::WizTime Now = schedwiz::localNow();
  SYSTEMTIME Range[2] = {};
  // The third member is the day of the week, left at 0. The choice runs from now to the last
  // second of next year.
  Range[0] = SYSTEMTIME{WORD(Now.Year), WORD(Now.Month), 0, WORD(Now.Day), WORD(Now.Hour), WORD(Now.Minute),
                        WORD(Now.Second), 0};
  Range[1] = SYSTEMTIME{WORD(Now.Year + 1), 12, 0, 31, 23, 59, 59, 0};
  ::SendDlgItemMessage(m_hWnd, res::ReserveDate, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(Range));

  uint32_t Start = 0, Stop = 0;
  if (Record.exists()) {
    Start = Record.Start;
    Stop = Record.Stop;
    selectChannel(fieldText(Record.Channel));
    if (Imported) {
      HelpContext = 5000;
    } else {
      ::SetWindowText(m_hWnd, loadText(res::ReserveModifyTitle).c_str());
      HelpContext = 6000;
    }
    // A name the dialog made itself is made again from the new values.
    const schedwiz::WizTime S = localTimeOfSeconds(Start);
    int Month = 0, Day = 0, Hour = 0, Minute = 0;
    char Word[256] = "";
    const std::string Channel = fieldText(Record.Channel);
    if (std::sscanf(Record.Name, loadText(res::ReserveNameFormat).c_str(), &Month, &Day, &Hour, &Minute, Word) == 5 &&
        Month == S.Month && Day == S.Day && Hour == S.Hour && Minute == S.Minute && Channel.size() >= 5 &&
        Channel.substr(5) == Word)
      Record.Name[0] = '\0';
  } else {
    // With a last duration of 60 the recording runs from 10 to 70 minutes ahead; a negative
    // duration counts as 0.
    Start = nowSeconds() + NewRecordAhead;
    Stop = Start + uint32_t(std::max(PrevDuration, 0)) * 60;
    HelpContext = 5000;
    ::SendDlgItemMessage(m_hWnd, res::ReserveChannel, CB_SETCURSEL, 0, 0);
  }
  ::SetWindowContextHelpId(m_hWnd, HelpContext);

  const schedwiz::WizTime Day = localTimeOfSeconds(Start);
  SYSTEMTIME Picked{WORD(Day.Year), WORD(Day.Month), 0, WORD(Day.Day), 0, 0, 0, 0};
  ::SendDlgItemMessage(m_hWnd, res::ReserveDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&Picked));
  Times->show(Start, Stop);

  for (int Id : {int(res::ReserveUsedLabel), int(res::ReserveFreeLabel), int(res::ReserveUsedValue),
                 int(res::ReserveFreeValue)})
    ::ShowWindow(::GetDlgItem(m_hWnd, Id), ServerForm ? SW_SHOW : SW_HIDE);
  if (!ServerForm)
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReserveServerName), SW_HIDE);
  if (!ServerHost.empty()) {
    setText(res::ReserveServerName, ServerHost);
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReserveServerName), SW_SHOW);
  }
  ::CheckRadioButton(m_hWnd, res::ReserveHighRadio, res::ReserveLongPlayRadio, ModeRadios[Mode]);
  showFields();
  return TRUE;
}

// The edit controls send EN_CHANGE while they are written, before SetDlgItemText returns, which is
// why a plain flag is enough. Hours are shown without padding and minutes with two digits: hour 9
// and minute 5 read "9" and "05".
void CReserveDialog::showFields() {
  Showing = true;
  auto number = [](int Value, bool Pad) {
    char Text[16];
    std::snprintf(Text, sizeof Text, Pad ? "%02d" : "%d", Value);
    return std::string(Text);
  };
  setText(res::ReserveHourStart, number(Times->startHour(), false));
  setText(res::ReserveMinuteStart, number(Times->startMinute(), true));
  setText(res::ReserveHourStop, number(Times->stopHour(), false));
  setText(res::ReserveMinuteStop, number(Times->stopMinute(), true));
  setText(res::ReserveStartMark, Times->startMeridiem());
  setText(res::ReserveStopMark, Times->stopMeridiem());
  setText(res::ReserveDuration, Times->durationText());
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), Times->okEnabled());
  Showing = false;
}

void CReserveDialog::fieldChanged(int Id) {
  const std::string Value = text(UINT(Id));
  if (Value.empty())
    return; // the user is typing the field anew
  const int Number = std::atoi(Value.c_str());
  switch (Id) {
  case res::ReserveHourStart: Times->startHourChanged(Number); break;
  case res::ReserveMinuteStart: Times->startMinuteChanged(Number); break;
  case res::ReserveHourStop: Times->stopHourChanged(Number); break;
  case res::ReserveMinuteStop: Times->stopMinuteChanged(Number); break;
  default: return;
  }
  // A change of one field may alter others in the model, and whether OK is allowed, so everything
  // is shown again.
  showFields();
}

BOOL CReserveDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  // Times is empty until OnInitDialog has made it, and controls can report changes while the
  // dialog is still being created.
  if (Code == EN_CHANGE && !Showing && Times &&
      (Id == res::ReserveHourStart || Id == res::ReserveMinuteStart || Id == res::ReserveHourStop ||
       Id == res::ReserveMinuteStop)) {
    fieldChanged(Id);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CReserveDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const NMHDR *Header = reinterpret_cast<const NMHDR *>(lParam);
  if (Header && Header->idFrom == res::ReserveDate && Header->code == DTN_DATETIMECHANGE && Times) {
    SYSTEMTIME Picked{};
    if (::SendDlgItemMessage(m_hWnd, res::ReserveDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&Picked)) ==
        GDT_VALID) {
      Times->setDate(Picked.wYear, Picked.wMonth, Picked.wDay);
      showFields();
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

// The index in ModeRadios is the mode number stored in the record and in the profile; with no
// radio checked it is 0.
int CReserveDialog::checkedMode() const {
  for (int Mode = 0; Mode < 3; ++Mode)
    if (::IsDlgButtonChecked(m_hWnd, ModeRadios[Mode]) == BST_CHECKED)
      return Mode;
  return 0;
}

void CReserveDialog::OnOK() {
  // Enter must not store what a disabled OK would refuse.
  if (!Times->okEnabled())
    return;
  Record.Start = Times->start();
  Record.Stop = Times->stop();
  char Channel[256] = "";
  ::GetDlgItemText(m_hWnd, res::ReserveChannel, Channel, sizeof Channel);
  setField(Record.Channel, Channel);
  Record.Mode = uint32_t(checkedMode());
  // The name is also blank for an old recording whose automatic name OnInitDialog cleared, so that
  // it follows the changed date, time and channel.
  if (Record.Name[0] == '\0') {
    const schedwiz::WizTime S = localTimeOfSeconds(Record.Start);
    char Name[512];
    std::snprintf(Name, sizeof Name, loadText(res::ReserveNameFormat).c_str(), S.Month, S.Day, S.Hour, S.Minute,
                  stationOfChannel(Channel).c_str());
    setField(Record.Name, Name);
  }
  Profile.writeNumber("PrevDuration", Times->duration());
  Profile.writeNumber("RecMode", checkedMode());
  AfxMessageBox(res::ReserveSavedLocally, MB_OK | MB_ICONINFORMATION);
  CDialog::OnOK();
}

} // namespace roamview::sheet
