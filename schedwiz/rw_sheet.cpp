/*
 * Runs the wizard's window from creation to destruction around one shared WizardState. Prepare
 * fills in qualities, channels and defaults; PreSubclassWindow then registers with the database
 * through registerWindow, which creates the book and applies the call's argument. A posted message
 * lets OnInitialised pick the first page and add the extra button afterwards. Book is null until
 * registration has succeeded, so book() must not be used earlier. When registerWindow returns
 * false the dialog ends, and OnDestroy closes whatever registration was made.
 */
#include "schedwiz/rw_sheet.h"

#include "schedwiz/programme_file.h"
#include "schedwiz/reserve_info_dlg.h"
#include "schedwiz/res/resource_ids.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/comctl.h"
#include "platform/shell/help.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>

namespace schedwiz {

namespace {

constexpr const char *WizardKey = "Software\\Corvane Corporation\\Tavisk\\Schedwiz";
constexpr UINT WM_SHEET_INITIALISED = WM_APP + 0x101;
constexpr UINT WM_EXTRA_BUTTON = 1788;
constexpr UINT MsgNoChannel = 3164, MsgDbFailed = 3231, MsgDbBusy = 3232, MsgNoReservation = 3162;
constexpr UINT ExtraDefaultText = 3296, ExtraText = 3297, CaptionId = 3107;
constexpr DWORD ErrorSetupLock = 10016;

struct PageTitle {
  int Page; // 0 selection, 1-3 new pages, 4 confirmation, 5 end, 6 move, 7 extension
  UINT Title;
};

} // namespace

// Only a text of exactly one character can name a mode: "n" gives ModeNew, while "New", an empty
// text and null give ModeChoose. The empty check comes before the look at the second character,
// which would otherwise lie past the terminator.
uint32_t ParseModeLetter(const char *ModeText) {
  if (!ModeText || ModeText[0] == '\0' || ModeText[1] != '\0')
    return ModeChoose;
  switch (ModeText[0]) {
  case 'N': case 'n': return ModeNew;
  case 'C': case 'c': return ModeChange;
  case 'M': case 'm': return ModeMove;
  case 'E': case 'e': return ModeExtend;
  case 'R': case 'r': return ModeDelete;
  case 'V': case 'v': return ModeView;
  default: return ModeChoose;
  }
}

BEGIN_MESSAGE_MAP(CRwSheet, CPropertySheet)
  ON_MESSAGE(WM_SHEET_INITIALISED, &CRwSheet::OnInitialised)
END_MESSAGE_MAP()

CRwSheet::CRwSheet(UINT Caption, HWND Parent, const WizardCall &TheCall)
    : CPropertySheet(Caption, Parent ? CWnd::FromHandle(Parent) : nullptr), Call(TheCall), ExtensionPage(*this), EndPage(*this), ConfirmPage(*this),
      SelectPage(*this), RepeatPage(*this), EndTimePage(*this), StartPage(*this), MovePage(*this), ModePage(*this) {}

// Controls go on using the font handle they were sent, so the font lives as long as the sheet. The
// icon needs no release, because LoadIcon hands out a shared one.
CRwSheet::~CRwSheet() {
  Book.reset();
  if (Font)
    DeleteObject(Font);
}

// Works without a window; a message shown before there is one simply has no owner. False means
// there is no channel to offer, and the state's channel and time fields have then not been filled
// in.
bool CRwSheet::Prepare() {
  // The pages' lists, date pickers, up-down controls and sliders.
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  InitCommonControlsEx(&Classes);
  HMODULE From = textModule() ? textModule() : AfxGetResourceHandle();
  Icon = LoadIcon(From, MAKEINTRESOURCE(res::WizardIcon));
  const int Country = QualtabGetCountryCode();
  State.isJapan = Country == 81;
  State.isUs = Country == 1;
  Font = State.isJapan ? CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                    "MS UI Gothic")
                       : CreateFont(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                    "MS Sans Serif");

  State.qualityCount = QualtabGetAvailableTapeQualityNum();
  const int Default = QualtabGetDefaultTapeQuality();
  // The default quality goes first and the loop skips it, so it is not listed twice. Available
  // qualities 3, 5, 7 with default 5 give the list 5, 3, 7. The list stops at 10 entries.
  State.qualities = {uint32_t(Default)};
  if (State.qualityCount > 0 && State.qualityCount != 1)
    for (int I = 0; I < State.qualityCount && State.qualities.size() < 10; ++I)
      if (const int Q = QualtabGetAvailableTapeQuality(I); Q != Default)
        State.qualities.push_back(uint32_t(Q));
  State.quality = uint32_t(Default);

  // A first run for this user remembers the defaults of a new reservation.
  const bool Existed = Key.Open(HKEY_CURRENT_USER, WizardKey) == ERROR_SUCCESS;
  Key.Close();
  // Create makes the key exist, so Existed has to be found out before it; otherwise each start
  // would overwrite the user's remembered values. registerWindow reads DefaultTapeGrade back.
  if (Key.Create(HKEY_CURRENT_USER, WizardKey) == ERROR_SUCCESS && !Existed) {
    Key.WriteDword("DefaultRecoredSpan", 60);
    Key.WriteDword("DefaultTapeGrade", DWORD(Default));
  }
  Key.Close();

  Channels.Load();
  ChannelFormats Formats;
  if (std::string F = wizText(3116); !F.empty())
    Formats.Terrestrial = F;
  if (std::string F = wizText(3134); !F.empty())
    Formats.CableJapan = F;
  if (Channels.records().empty() || Channels.Build(State.isJapan, Formats) == 0 || Channels.entries().empty()) {
    ShowMessage(MsgNoChannel);
    return false;
  }
  State.fallbackCaption = Channels.defaultCaption();
  State.channelNames.clear();
  for (const ChannelEntry &E : Channels.entries())
    State.channelNames.push_back(E.Caption);
  // There is a first entry here, because an empty channel list has already returned above.
  State.channelName = State.channelNames.front();
  State.start = State.end = localNow();
  State.start.Second = State.end.Second = 0;
  State.argumentApplied = State.directStart = false;
  State.startMargin = State.endMargin = 0;
  State.fileVersion = State.fileChannelNumber = 0;
  return true;
}

// Can be called again to change modes: the pages are members of the sheet, so removing one only
// detaches it and it can be added again.
void CRwSheet::UsePagesOf(uint32_t Mode) {
  // Goes backwards because removing a page moves the later ones down an index. It stops before
  // page 0, the mode page.
  for (int I = GetPageCount() - 1; I >= 1; --I)
    RemovePage(I);
  auto add = [&](CWizPage &Page, UINT Title) {
    Page.UseTitle(Title);
    AddPage(&Page);
  };
  switch (Mode) {
  case ModeNew:
    add(StartPage, 3253), add(EndTimePage, 3254), add(RepeatPage, 3255), add(ConfirmPage, 3256), add(EndPage, 3257);
    break;
  case ModeChange:
    add(SelectPage, 3258), add(StartPage, 3259), add(EndTimePage, 3260), add(RepeatPage, 3261);
    add(ConfirmPage, 3262), add(EndPage, 3263);
    break;
  case ModeMove:
    add(SelectPage, 3264), add(MovePage, 0), add(ConfirmPage, 3265), add(EndPage, 3266);
    break;
  case ModeExtend:
    add(SelectPage, 3267), add(ExtensionPage, 0), add(ConfirmPage, 3268), add(EndPage, 3269);
    break;
  case ModeDelete:
    add(SelectPage, 3270), add(ConfirmPage, 3271), add(EndPage, 3272);
    break;
  case ModeView:
    add(SelectPage, 3273), add(ConfirmPage, 3274), add(EndPage, 3275);
    break;
  default:
    break; // the mode page alone
  }
  State.mode = Mode;
}

void CRwSheet::AddModePage() { AddPage(&ModePage); }

int CRwSheet::ShowText(const std::string &Text, UINT Flags) {
  return ::MessageBox(m_hWnd, Text.c_str(), wizText(CaptionId).c_str(), Flags);
}

int CRwSheet::ShowMessage(UINT StringId, UINT Flags) { return ShowText(wizText(StringId), Flags); }

// Null brings back the default caption. Until createExtraButton has made the button, the call does
// nothing.
void CRwSheet::SetExtraButtonText(const char *Text) {
  if (Extra)
    ::SetWindowText(Extra, Text ? Text : wizText(ExtraDefaultText).c_str());
}

void CRwSheet::EnableExtraButton(bool Enable) {
  if (Extra)
    ::EnableWindow(Extra, Enable);
}

void CRwSheet::ApplyDialogFont(HWND Window) {
  if (!Font || !Window)
    return;
  // Reaches direct children only; a control nested inside another is not sent the font.
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    ::SendMessage(Child, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
}

std::string CRwSheet::CabinetName(uint32_t Cabinet) {
  char *Name = nullptr;
  if (KavoGetCabinetName(m_hWnd, Cabinet, &Name) != 0 || !Name)
    return {};
  // The name belongs to the database library, so it is copied before being handed back.
  std::string Text = Name;
  KavoFreeCabinetName(m_hWnd, Name);
  return Text;
}

void CRwSheet::SetSpaceCabinet(uint32_t Cabinet) {
  State.spaceCabinet = Cabinet;
  // Cleared first, so that a failed lookup leaves drive 0 and not the drive of the previous
  // cabinet.
  State.spaceDriveId = 0;
  DWORD Folder = 0;
  if (KavoTapelibID2FolderID(m_hWnd, Cabinet, &Folder) != 0)
    return;
  FolderInfo Info{};
  if (KavoGetFolderInfo(m_hWnd, Folder, &Info) != 0)
    return;
  State.spaceDriveId = Info.DriveID;
  KavoFreeFolder(m_hWnd, &Info);
}

void CRwSheet::ShiftDayMask() {
  if (State.repeatType == RepeatWeekly)
    State.dayMask = NextDay(State.dayMask);
}

void CRwSheet::listCabinets() {
  State.cabinets.clear();
  DWORD Id = 0;
  if (KavoFirstTapelib(m_hWnd, &Id) != 0) {
    // Without a first cabinet the list still gets one entry. Its ID 1 is also what registerWindow
    // falls back to as the default cabinet.
    State.cabinets.push_back(CabinetEntry{1, State.isJapan ? "一時保管" : "My Cabinet", 0, 0});
    return;
  }
  while (Id != 0) {
    TapelibInfo *Info = nullptr;
    // A cabinet whose details cannot be read is left out, but the walk still goes on from its ID.
    if (KavoGetTapelibInfo(m_hWnd, Id, &Info) == 0 && Info) {
      CabinetEntry E;
      E.Id = Id;
      E.Name = cutUtf8(Info->TapelibName ? Info->TapelibName : "", 256);
      DWORD Folder = 0;
      if (KavoTapelibID2FolderID(m_hWnd, Id, &Folder) == 0) {
        E.FolderId = Folder;
        FolderInfo F{};
        if (KavoGetFolderInfo(m_hWnd, Folder, &F) == 0) {
          E.DriveId = F.DriveID;
          KavoFreeFolder(m_hWnd, &F);
        }
      }
      State.cabinets.push_back(std::move(E));
      KavoFreeTapelib(m_hWnd, Info);
    }
    // The call overwrites Id, so the position to continue from is passed as a copy. The walk ends
    // on a failure or when the next ID is 0.
    const DWORD Current = Id;
    if (KavoNextTapelib(m_hWnd, &Id, Current) != 0)
      break;
  }
}

// The order matters: the book and the cabinet calls come after the registration, and the argument
// is applied last because the defaults for quality, cabinet, repeat and keep period would
// otherwise overwrite what it loads.
bool CRwSheet::registerWindow() {
  ::SetProp(m_hWnd, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  const DWORD Code = KavoDBInitialize(m_hWnd, 3);
  if (Code != 0) {
    State.dbRegistered = false;
    if (Code == ErrorSetupLock)
      ShowMessage(MsgDbBusy);
    else
      ShowMessage(MsgDbFailed, MB_ICONERROR);
    return false;
  }
  State.dbRegistered = true;
  Book = std::make_unique<ReservationBook>(m_hWnd, State, Channels);
  listCabinets();
  DWORD Default = 0;
  State.defaultCabinet = KavoGetDefaultCabinet(m_hWnd, &Default) == 0 ? Default : 1;
  State.chosenCabinet = State.defaultCabinet;
  SetSpaceCabinet(State.defaultCabinet);
  // Starts as the quality Prepare chose; the remembered grade replaces it only when it can be
  // read.
  DWORD Grade = State.quality;
  if (Key.Open(HKEY_CURRENT_USER, WizardKey) == ERROR_SUCCESS && Key.ReadDword("DefaultTapeGrade", Grade) == 0)
    State.quality = Grade;
  Key.Close();
  State.repeatType = RepeatOnce;
  State.dayMask = 0;
  State.keepPeriodCaptions.clear();
  for (UINT Id = KeepCaptionFirst; Id <= KeepCaptionLast; ++Id)
    State.keepPeriodCaptions.push_back(wizText(Id));
  State.keepPeriod = State.keepPeriodCaptions.front();
  State.moveMinutes = State.extendMinutes = 0;

  if (Call.ModeText && Call.Argument) {
    State.directStart = true;
    switch (ParseModeLetter(Call.ModeText)) {
    case ModeNew: {
      const ImportOutcome Got = ImportProgrammeFile(Call.Argument, State, Channels);
      // A failed import does not refuse the window here. argumentApplied stays false while
      // directStart is set, and with the sheet in ModeNew that makes OnInitialised end the dialog.
      // A failed LoadReservationById works the same way for its modes.
      if (!Got.Ok) {
        ShowText(ImportMessageText(Got.Message));
        break;
      }
      State.argumentApplied = true;
      ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      if (!offerToStoreAtOnce())
        return false;
      break;
    }
    case ModeChange:
    case ModeMove:
    case ModeExtend:
    case ModeDelete:
    case ModeView:
      State.argumentApplied = LoadReservationById();
      break;
    default:
      break;
    }
  }
  return true;
}

// The dialog's choice starts as InfoGiveUp, so one that could not be shown also ends the wizard
// without storing anything.
bool CRwSheet::offerToStoreAtOnce() {
  CReserveInfoDlg Info(*this);
  Info.DoModal();
  switch (Info.choice()) {
  case InfoStore:
    if (const DWORD Code = Book->SaveNew(); Code != 0)
      ShowText(SaveErrorText(Code, ModeNew));
    return false;
  case InfoGiveUp:
    return false;
  default:
    return true; // on to the pages with the programme filled in
  }
}

// Turns a stored reservation back into the wizard's terms: the stored times include the margins,
// the wizard's do not. A text that does not start with a number gives ID 0. When no record is
// found the state is left as it was.
bool CRwSheet::LoadReservationById() {
  const uint32_t Id = uint32_t(std::strtoul(Call.Argument ? Call.Argument : "0", nullptr, 10));
  ReserveInfo *Record = nullptr;
  if (KavoGetReserveInfo(m_hWnd, Id, &Record) != 0 || !Record) {
    ShowMessage(MsgNoReservation);
    return false;
  }
  ReservationEntry Entry;
  Book->ToEntry(*Record, Entry);
  State.start = timeOf(Record->StartDate);
  State.end = timeOf(Record->EndDate);
  State.storedStart = State.start;
  State.startMargin = Record->StartMargin;
  State.endMargin = Record->EndMargin;
  // Has to be judged while State.start still includes the margin. A stored start of 23:58 with a
  // 5-minute margin is a programme at 00:03 the next day, so a weekly day mask must move forward
  // one day as well.
  const bool DayShift = StartMarginShiftsDay(State.start, State.startMargin);
  State.start = fromCivil(civilSeconds(State.start) + int64_t(State.startMargin) * 60);
  State.end = fromCivil(civilSeconds(State.end) - int64_t(State.endMargin) * 60);
  State.lengthSeconds = int32_t(civilSeconds(State.end) - civilSeconds(State.start));
  RepeatFromDatabase(Record->ReserveType, Record->DayField, State.repeatType, State.dayMask);
  if (DayShift)
    ShiftDayMask();
  // Read now, because the record is freed before the tape is looked up.
  const DWORD TapeId = Record->TapeID;
  KavoFreeReserve(m_hWnd, Record);

  TapeInfo *Tape = nullptr;
  // A tape that cannot be read does not fail the load; title, channel, quality, memo, keep period
  // and cabinet then keep the values they had.
  if (KavoGetTapeInfo(m_hWnd, TapeId, &Tape) == 0 && Tape) {
    const std::string Caption = Tape->Caption ? Tape->Caption : "";
    const std::optional<std::string> Listed = Channels.CaptionOfAliasAndCode(Caption, Tape->Channel);
    State.title = Tape->Name ? Tape->Name : "";
    const std::string Channel = State.isJapan ? Caption : Listed.value_or("");
    // A title equal to the generated description is treated as none. If kept, it could go on
    // describing the old reservation after an edit.
    if (State.title == Book->DescribeStart(Channel, State.repeatType, State.dayMask))
      State.title.clear();
    State.quality = Tape->Quality;
    State.channelName = Listed.value_or(Caption);
    State.memo = Tape->Memo ? Tape->Memo : "";
    const bool NoDate = Tape->DeleteDate.Year == 0 && Tape->DeleteDate.Month == 0 && Tape->DeleteDate.Day == 0;
    // An all-zero date means no deletion date and counts as 0 days. Otherwise the days run from
    // the stored start, margin included, and the division drops any part of a day.
    const int64_t Days =
        NoDate ? 0 : (civilSeconds(timeOf(Tape->DeleteDate)) - civilSeconds(State.storedStart)) / SecondsPerDay;
    State.keepPeriod = ReservationBook::KeepCaptionOfDays(Days);
    State.chosenCabinet = Tape->libID;
    SetSpaceCabinet(Tape->libID);
    KavoFreeTape(m_hWnd, Tape);
  }
  State.reservationId = Id;
  State.moveMinutes = State.extendMinutes = 0;
  return true;
}

// The window handle is already attached at this point, which registerWindow relies on for its
// database calls.
void CRwSheet::PreSubclassWindow() {
  CPropertySheet::PreSubclassWindow();
  if (!registerWindow()) {
    Refused = true;
    EndDialog(-1);
    return;
  }
  // The rest once the sheet has shown its first page.
  ::PostMessage(m_hWnd, WM_SHEET_INITIALISED, 0, 0);
}

// Indexes count the mode page as 0. An applied argument also skips the selection page, since the
// reservation is already known: in ModeMove the sheet opens at index 2, which is MovePage.
LRESULT CRwSheet::OnInitialised(WPARAM, LPARAM) {
  ApplyDialogFont(m_hWnd);
  switch (State.mode) {
  case ModeChoose:
  case ModeUnused:
    FirstPage = 0;
    break;
  case ModeNew:
    FirstPage = 1;
    if (State.directStart && !State.argumentApplied) {
      EndDialog(IDCANCEL);
      return 0;
    }
    break;
  default:
    FirstPage = State.argumentApplied ? 2 : 1;
    if (!State.argumentApplied && State.directStart) {
      EndDialog(IDCANCEL);
      return 0;
    }
    break;
  }
  SetActivePage(FirstPage);
  if (Icon) {
    ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
    ::SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
  }
  createExtraButton();
  // Only a direct start with its reservation loaded opens on the move or extension page, so only
  // then does the button begin enabled.
  EnableExtraButton((State.mode == ModeMove || State.mode == ModeExtend) && State.directStart &&
                    State.argumentApplied);
  return 0;
}

// The row reads Back, Next or Finish, the extra button, Cancel: Back and
// Next move left by the gap between Next and Cancel, Finish takes Next's
// new place and the extra button Next's old one.
void CRwSheet::createExtraButton() {
  HWND Cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
  HWND Next = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
  if (Extra || !Cancel || !Next)
    return;
  RECT CancelRect, NextRect;
  ::GetWindowRect(Cancel, &CancelRect);
  ::GetWindowRect(Next, &NextRect);
  // Negative, as Next stands to the left of Cancel. With Next at 200 and Cancel at 290 it is -90:
  // Next goes to 110 and the extra button takes 200.
  const int Shift = NextRect.left - CancelRect.left;
  // Next's old place, kept before the button moves. GetWindowRect gives screen coordinates, while
  // child windows are placed in the parent's client coordinates, hence the mapping.
  RECT Place = NextRect;
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&Place), 2);
  for (HWND Button : {::GetDlgItem(m_hWnd, ID_WIZBACK), Next}) {
    if (!Button)
      continue;
    RECT R;
    ::GetWindowRect(Button, &R);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&R), 2);
    ::SetWindowPos(Button, nullptr, R.left + Shift, R.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (HWND Finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH))
    ::SetWindowPos(Finish, nullptr, Place.left + Shift, Place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The button is then put right after Next in the z-order, which is also the tab order, so the
  // keyboard follows the visible row.
  Extra = ::CreateWindowEx(0, "Button", wizText(ExtraText).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           Place.left, Place.top, Place.right - Place.left, Place.bottom - Place.top, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(res::ExtraButton)), nullptr, nullptr);
  if (!Extra)
    return;
  ::SetWindowPos(Extra, Next, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (Font)
    ::SendMessage(Extra, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
}

BOOL CRwSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == res::ExtraButton && HIWORD(wParam) == BN_CLICKED) {
    // The sheet does not act on the click itself; the active page gets it as a message, sent and
    // not posted, so the page has dealt with it before this returns.
    if (CPropertyPage *Page = GetActivePage(); Page && Page->m_hWnd)
      ::SendMessage(Page->m_hWnd, WM_EXTRA_BUTTON, 0, 0);
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

// The handle is still valid while the window is being destroyed, so the registration can be ended
// with it. dbRegistered keeps the close from running when KavoDBInitialize had failed, and from
// running twice.
void CRwSheet::OnDestroy() {
  CPropertySheet::OnDestroy();
  if (State.dbRegistered) {
    KavoDBClose(m_hWnd);
    State.dbRegistered = false;
  }
  HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

} // namespace schedwiz
