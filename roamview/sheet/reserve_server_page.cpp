/*
 * Shows the server's timer recordings and works by request and reply: a method sends a request
 * through Link, and the answer arrives later as a completion code in OnSequenceState, which fills
 * the list, shows the details or carries a delete on. Link posts those codes to its owner window,
 * so the page makes itself the owner before it asks. Listed mirrors the rows of the list box, and
 * selection() is the checked way from a row to its entry. Deleting is set while the modal count
 * dialog of a delete runs, and tells the handlers that one is under way. A recording made here
 * goes into the local store, not to the server.
 */
#include "roamview/sheet/reserve_server_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/sheet/reserve_local_page.h"
#include "roamview/sheet/reserve_times.h"
#include "roamview/sheet/server_capsule_link.h"

#include <cstdio>
#include <cstring>

namespace roamview::sheet {

namespace {

// The message map refers to these variables, not to their values, so it is enough that the
// constructor fills them before the window receives messages.
UINT ReserveSequenceMessage = 0, DeleteServerReserveMessage = 0;
constexpr int ListsDone = 1001, InfoDone = 1002, ReserveListDone = 1100, DeleteDone = 1200, ConnectionLost = 2001;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

struct Place {
  int Id, Left, Top, Width, Height;
};
constexpr Place Places[] = {
    {res::ServerReservePlayback, 13, 5, 70, 15}, {res::ServerReserveTimer, 93, 5, 100, 15},
    {res::ServerReserveNames, 13, 50, 200, 15},  {res::ServerReserveInfo, 230, 50, 200, 15},
    {res::ServerReserveList, 13, 70, 200, 225},  {res::ServerReserveDelete, 13, 321, 100, 20},
    {res::ServerReserveUpdate, 118, 321, 100, 20},
};

std::string entryTime(const int (&T)[5]) {
  const int64_t Seconds = secondsOfLocalTime(schedwiz::WizTime{T[0], T[1], T[2], T[3], T[4], 0});
  return Seconds > 0 ? formatRecordTime(loadText(res::ReserveDateFormat), uint32_t(Seconds)) : std::string();
}

} // namespace

std::optional<ServerReserveEntry> parseServerReserve(const std::string &Text) {
  ServerReserveEntry E;
  int Used = 0;
  // %n does not count towards the 12 conversions and stays 0 if "N=" fails to match, hence the
  // separate test of Used. "7 42 S=2024/5/1,20:00 E=2024/5/1,21:00 N=News" gives ReserveId 7,
  // CapsuleId 42 and Name "News"; the same text ending at "N=" is rejected, as the name would be
  // empty.
  if (std::sscanf(Text.c_str(), "%d %d S=%d/%d/%d,%d:%d E=%d/%d/%d,%d:%d N=%n", &E.ReserveId, &E.CapsuleId,
                  &E.Start[0], &E.Start[1], &E.Start[2], &E.Start[3], &E.Start[4], &E.End[0], &E.End[1], &E.End[2],
                  &E.End[3], &E.End[4], &Used) != 12 ||
      Used <= 0 || size_t(Used) >= Text.size())
    return std::nullopt;
  E.Name = Text.substr(size_t(Used), 512);
  return E;
}

// Codes outside the cases, such as 3 or 9, give 0, which is no text to load: callers test for it
// first, as showInformation does.
unsigned qualityTextId(int32_t Q) {
  switch (Q) {
  case 0: case 4: case 13: return res::ReserveHighQualityText;
  case 1: case 5: case 6: case 14: case 15: case 16: return res::ReserveStandardText;
  case 2: case 7: case 8: case 10: return res::ReserveLongPlayText;
  default: return 0;
  }
}

BEGIN_MESSAGE_MAP(CReserveServerPage, CPropertyPage)
ON_REGISTERED_MESSAGE(ReserveSequenceMessage, &CReserveServerPage::OnSequenceState)
ON_REGISTERED_MESSAGE(DeleteServerReserveMessage, &CReserveServerPage::OnDeleteServerReserve)
END_MESSAGE_MAP()

CReserveServerPage::CReserveServerPage(ReserveProfile &Profile, ServerReserveLink &Link, ChannelSource Channels)
    : CPropertyPage(res::ReserveServerPage), Profile(Profile), Link(Link), Channels(std::move(Channels)) {
  ReserveSequenceMessage = PlayerMessageId(MsgSequenceStateChange);
  DeleteServerReserveMessage = PlayerMessageId(MsgDeleteServerReserve);
}

void CReserveServerPage::SetProgramInfo(const std::string &Path) {
  ProgramInfoMode = true;
  ProgramInfoPath = Path;
}

BOOL CReserveServerPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 430, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Place &P : Places)
    ::MoveWindow(::GetDlgItem(m_hWnd, P.Id), P.Left, P.Top, P.Width, P.Height, TRUE);
  ::ShowWindow(::GetDlgItem(m_hWnd, res::ServerReserveNew), SW_HIDE);
  ::CheckRadioButton(m_hWnd, res::ServerReservePlayback, res::ServerReserveTimer, res::ServerReserveTimer);
  // Same top and height as the list (70 to 295, that is 225), in the column of the information
  // label at 230.
  const RECT Info{230, 70, 430, 295};
  InfoView.CreateView(this, Info, reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerReserveDelete), FALSE);
  // Armed last, so a radio click notified during the set-up above posts no mode change. OnCommand
  // disarms it after the first post, which keeps further clicks from asking the parent again.
  ModeSwitchArmed = true;
  return TRUE;
}

BOOL CReserveServerPage::OnSetActive() {
  const BOOL Shown = CPropertyPage::OnSetActive();
  Link.setOwner(m_hWnd);
  if (ProgramInfoMode)
    for (int Id : {int(res::ServerReservePlayback), int(res::ServerReserveTimer)})
      ::ShowWindow(::GetDlgItem(m_hWnd, Id), SW_HIDE);
  reload();
  return Shown;
}

// Returns -1 for no selection and also for a row that has no entry in Listed, so a result of 0 or
// more is a valid index at the time of the call.
int CReserveServerPage::selection() const {
  const LRESULT Index = ::SendDlgItemMessage(m_hWnd, res::ServerReserveList, LB_GETCURSEL, 0, 0);
  return Index == LB_ERR || size_t(Index) >= Listed.size() ? -1 : int(Index);
}

// Empties the page and asks for the list anew; the rows come back in fillList when ReserveListDone
// arrives. With Listed empty, selection() is -1 here, so Delete is disabled and the information
// cleared until the user selects again.
void CReserveServerPage::reload() {
  ::SendDlgItemMessage(m_hWnd, res::ServerReserveList, LB_RESETCONTENT, 0, 0);
  Listed.clear();
  Link.setOwner(m_hWnd);
  Link.requestReserveList();
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerReserveDelete), selection() >= 0);
  if (selection() < 0)
    InfoView.ClearReserveInfo();
}

void CReserveServerPage::fillList() {
  HWND List = ::GetDlgItem(m_hWnd, res::ServerReserveList);
  ::SendMessage(List, LB_RESETCONTENT, 0, 0);
  Listed.clear();
  for (const std::string &Text : Link.reservations()) {
    const auto Entry = parseServerReserve(Text);
    // A text that does not parse gets neither a row nor an entry. selection() uses the row number
    // as an index into Listed, so both must grow together and the rows must keep the order in
    // which they are added.
    if (!Entry)
      continue;
    Listed.push_back(*Entry);
    const LRESULT At = ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Entry->Name.c_str()));
    ::SendMessage(List, LB_SETITEMDATA, WPARAM(At), LPARAM(Entry->CapsuleId));
  }
}

void CReserveServerPage::selectionChanged() {
  const int Index = selection();
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerReserveDelete), Index >= 0);
  if (Index < 0) {
    InfoView.ClearReserveInfo();
    return;
  }
  Link.setOwner(m_hWnd);
  Link.requestTapeInfo(Listed[size_t(Index)].CapsuleId);
}

void CReserveServerPage::showInformation() {
  // The reply comes some time after the request, so the selection is read again and may be gone by
  // now. The times come from the list entry, the other texts from the capsule information.
  const int Index = selection();
  if (Index < 0)
    return;
  const ServerReserveEntry &E = Listed[size_t(Index)];
  const CapsuleDetails Info = Link.capsuleInfo();
  const unsigned Quality = qualityTextId(Info.Quality);
  InfoView.ShowReserveInfo(Info.Name, entryTime(E.Start), entryTime(E.End), Info.ChannelText,
                           Quality ? loadText(Quality) : std::string(), Info.Memo);
}

BOOL CReserveServerPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  if (Id == res::ServerReserveList && Code == LBN_SELCHANGE) {
    selectionChanged();
    return TRUE;
  }
  if (Code == BN_CLICKED) {
    switch (Id) {
    case res::ServerReserveDelete: onDelete(); return TRUE;
    case res::ServerReserveUpdate: reload(); return TRUE;
    case res::ServerReserveNew: onNew(); return TRUE;
    case res::ServerReservePlayback:
      if (ModeSwitchArmed)
        ::PostMessage(::GetParent(m_hWnd), PlayerMessageId(MsgPropertyModeChange), 1, 0);
      ModeSwitchArmed = false;
      return TRUE;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

void CReserveServerPage::onDelete() {
  if (selection() < 0)
    return;
  CReserveDeleteCountDialog Holder(this);
  Holder.SetTotal(1);
  // The message is posted before DoModal because that call blocks; the dialog's own message loop
  // then delivers it to OnDeleteServerReserve. Holder is a local, so Deleting has to be reset as
  // soon as the loop ends.
  Deleting = &Holder;
  ::PostMessage(m_hWnd, DeleteServerReserveMessage, 0, 0);
  Holder.DoModal();
  Deleting = nullptr;
  reload();
}

// Runs twice for a successful delete. The first pass asks the user, sets the count to 1 and sends
// the request; DeleteDone with lParam 1 posts this message again, and the second pass finds the
// count at 1 and closes the dialog with IDOK. A message that arrives with no delete under way is
// ignored.
LRESULT CReserveServerPage::OnDeleteServerReserve(WPARAM, LPARAM) {
  if (!Deleting)
    return 0;
  if (Deleting->GetCount() == 1) {
    Deleting->EndDialog(IDOK);
    return 0;
  }
  const int Index = selection();
  if (Index < 0) {
    Deleting->EndDialog(IDCANCEL);
    return 0;
  }
  CReserveDeleteDialog Ask(this);
  Ask.SetServerReserve(Listed[size_t(Index)].Name, Link.hostName());
  const INT_PTR Answer = Ask.DoModal();
  if (Answer != IDOK) {
    Deleting->EndDialog(int(Answer));
    return 0;
  }
  Link.setOwner(m_hWnd);
  Deleting->SetCount(1);
  if (!Link.deleteCapsule(Listed[size_t(Index)].CapsuleId, true))
    Deleting->EndDialog(IDCANCEL);
  return 0;
}

void CReserveServerPage::onNew() {
  CReserveDialog Dialog(Profile, Channels ? Channels() : std::vector<ReserveChannel>{}, this);
  Dialog.setServerForm(true);
  Dialog.setServerHost(Link.isConnected() ? Link.hostName() : std::string());
  // Stays true for a plain "New..."; with programme information, a failed import skips the dialog
  // altogether.
  bool Show = true;
  if (ProgramInfoMode) {
    for (int Id : {int(res::ServerReservePlayback), int(res::ServerReserveTimer)})
      ::ShowWindow(::GetDlgItem(m_hWnd, Id), SW_HIDE);
    Show = Dialog.ProgramInfoImport(ProgramInfoPath);
  }
  if (Show && Dialog.DoModal() == IDOK) {
    // The dialog says the recording is saved on this computer, to be
    // forwarded from there: it is kept with the local timer recordings
    // rather than dropped.
    LocalReserves Local(Profile);
    // Local is a new object, so the stored recordings are read in before one is added. The commit
    // follows only a successful add; otherwise the user is told the limit.
    Local.load();
    if (Local.add(Dialog.GetRecord()))
      Local.commit();
    else {
      char Text[512];
      std::snprintf(Text, sizeof Text, loadText(res::ReserveLimitReached).c_str(), LocalReserveSlots);
      AfxMessageBox(Text, MB_OK | MB_ICONEXCLAMATION);
    }
    reload();
  }
  // The path serves one "New...", whether or not the dialog was accepted, while ProgramInfoMode
  // stays set.
  ProgramInfoPath.clear();
}

LRESULT CReserveServerPage::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  switch (int(wParam)) {
  // New channel lists lead to a fresh request: 1001 calls reload(), whose request ends with 1100,
  // and that fills the list.
  case ListsDone: reload(); break;
  case ReserveListDone: fillList(); break;
  case InfoDone:
    if (lParam == 1)
      showInformation();
    break;
  case DeleteDone:
    if (lParam == 1) {
      ::PostMessage(m_hWnd, DeleteServerReserveMessage, 0, 0);
    } else if (Deleting) {
      const std::string Format = loadText(res::ReserveDeleteRefused);
      const std::string Error = Link.lastDeleteError();
      // Room for the format, the error and a zero, which suffices for a format that inserts the
      // error once: "%s" with a 5-byte error gets 8 bytes and needs 6.
      std::vector<char> Text(Format.size() + Error.size() + 1);
      std::snprintf(Text.data(), Text.size(), Format.c_str(), Error.c_str());
      AfxMessageBox(Text.data(), MB_OK | MB_ICONEXCLAMATION);
      Deleting->EndDialog(IDCANCEL);
    }
    break;
  // Passed on to the parent under the same message; the page leaves its own list as it is.
  case ConnectionLost: ::PostMessage(::GetParent(m_hWnd), ReserveSequenceMessage, ConnectionLost, 0); break;
  default: break;
  }
  return 0;
}

} // namespace roamview::sheet
