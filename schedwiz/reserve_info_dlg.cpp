/*
 * Shows a programme already read into the sheet's WizardState and rates whether it can be stored
 * unchanged. OnInitDialog fills the fields, then has decideStatus pick the status, which also
 * settles whether OK is enabled. The dialog stores no reservation itself: the button handlers
 * record a choice for the sheet to act on. Both methods write straight into the shared state, so a
 * changed title, end or channel outlasts the dialog.
 */
#include "schedwiz/reserve_info_dlg.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/rw_sheet.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

namespace schedwiz {

namespace {

constexpr UINT StatusOk = 3152, StatusNoRoom = 3153, StatusTooSoon = 3154, StatusUnknownChannel = 3155,
               StatusConflict = 3156, StatusTooShort = 3404, StatusTooLong = 3405, StatusImminent = 3417;
// Seconds with the margins counted in: 3 minutes to 12 hours, both limits allowed.
constexpr int64_t MinLength = 180, MaxLength = 43200;

} // namespace

CReserveInfoDlg::CReserveInfoDlg(CRwSheet &Sheet) : CDialog(res::InfoDialog, nullptr), Sheet(Sheet) {}

BOOL CReserveInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Sheet.ApplyDialogFont(m_hWnd);
  if (HICON Icon = LoadIcon(textModule() ? textModule() : AfxGetResourceHandle(), MAKEINTRESOURCE(res::WizardIcon))) {
    ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
    ::SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
  }
  WizardState &State = Sheet.state();
  if (State.title.empty())
    State.title = Sheet.book().DescribeDraft(State.repeatType, State.dayMask);
  ::SetDlgItemText(m_hWnd, res::InfoTitle, State.title.c_str());
  ::SetDlgItemText(m_hWnd, res::InfoCabinet, Sheet.CabinetName(State.chosenCabinet).c_str());
  char Quality[QUALTAB_CAPTION_SIZE] = "";
  if (QualtabGetCaptionFromTQ(Quality, int(State.quality)) < 0)
    Quality[0] = '\0';
  ::SetDlgItemText(m_hWnd, res::InfoQuality, Quality);
  const std::string Text = decideStatus();
  ::SetDlgItemText(m_hWnd, res::InfoStatus, Text.c_str());
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), Storable);
  return TRUE;
}

// The checks run in order and the first that fails gives the status; Storable turns true only
// after the last one has passed.
std::string CReserveInfoDlg::decideStatus() {
  WizardState &State = Sheet.state();
  ReservationBook &Book = Sheet.book();
  const int64_t Start = civilSeconds(State.start), End = civilSeconds(State.end);
  const int64_t Recorded = (End + int64_t(State.endMargin) * 60) - (Start - int64_t(State.startMargin) * 60);
  Storable = false;
  // One minute with one-minute margins records 60 + 60 + 60 = 180 seconds and passes. Without
  // margins it fails, and for a 20:00 start the end moves from 20:01 to 20:03; OK stays disabled.
  if (Recorded < MinLength) {
    State.end = fromCivil(Start + MinLength);
    State.lengthSeconds = int32_t(MinLength);
    Status = StatusTooShort;
    return wizText(Status);
  }
  if (Recorded > MaxLength) {
    Status = StatusTooLong;
    return wizText(Status);
  }
  if (Book.HasImminentConflict()) {
    Status = StatusImminent;
    return wizText(Status);
  }
  MediaInfo Info{};
  DWORD Time = 0;
  // A failed query counts as no free space and so ends as StatusNoRoom.
  const int64_t FreeBytes =
      KavoGetTotalMediaInfo3(Sheet.GetSafeHwnd(), State.quality, &Info, &Time, State.chosenCabinet) == 0
          ? Info.FreeBytes
          : 0;
  if (FreeBytes <= int64_t(Book.DiskSpaceFor(End - Start, State.quality))) {
    Status = StatusNoRoom;
    return wizText(Status);
  }
  if (Start < civilSeconds(localNow()) + MinLength) {
    Status = StatusTooSoon;
    return wizText(Status);
  }
  if (Book.HasConflict(0)) {
    Status = StatusConflict;
    return wizText(Status);
  }
  Storable = true;
  if (Sheet.channels().NameOfCaption(State.channelName) != State.fallbackCaption) {
    Status = StatusOk;
    return wizText(Status);
  }
  // The reservation stays storable. The text has to be formed before the caption is replaced,
  // since it names the channel being given up.
  Status = StatusUnknownChannel;
  const std::string Text = State.isUs ? formatText(wizText(Status), {State.channelName})
                                      : formatText(wizText(Status), {State.channelName, State.fallbackCaption});
  State.channelName = State.fallbackCaption;
  return Text;
}

void CReserveInfoDlg::OnOK() {
  Choice = InfoStore;
  EndDialog(IDOK);
}

void CReserveInfoDlg::OnCancel() {
  Choice = InfoGiveUp;
  EndDialog(IDCANCEL);
}

BOOL CReserveInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == res::InfoEditButton && HIWORD(wParam) == BN_CLICKED) {
    // Editing closes with IDOK just as storing does, so a caller must read choice() and not
    // DoModal's result.
    Choice = InfoEdit;
    EndDialog(IDOK);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

} // namespace schedwiz
