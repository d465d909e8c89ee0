/*
 * Drives the property page on which the user picks a cabinet and a capsule of the server and
 * plays, resumes, deletes or copies the capsule. The work is a chain of requests: the page turns
 * busy, asks the link, and OnSequenceState takes the posted answer and either starts the next step
 * or makes the page ready. Arrived lists fill the cabinet box, the chosen cabinet fills Listed,
 * and the selected capsule's information enables the buttons. The page must be the link's owner
 * window when a request goes out, because the answer is posted to that window.
 */
#include "roamview/sheet/server_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/sheet/capsule_info_text.h"
#include "roamview/sheet/forward_destination.h"

#include <cstdio>
#include <vector>

namespace roamview::sheet {

namespace {

// The message map refers to this variable, not to a fixed number, so the constructor must fill it
// before the window receives messages.
UINT SequenceMessage = 0;

constexpr int ListsDone = 1001, InfoDone = 1002, PlayOpened = 1004, Deleted = 1200, DownloadBegins = 1401;
// ConnectionLost arrives from the link and is passed on. LoginRefused is only sent to the sheet,
// when ListsDone brings anything but 1.
constexpr int ConnectionLost = 2001, LoginRefused = 2002;
constexpr uint32_t CopyFromServerFunction = 0x08;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

std::string fillText(UINT Id, const std::string &Value) {
  const std::string Format = loadText(Id);
  // The format's own length plus the value's is enough for one %s, with one byte for the
  // terminator.
  std::vector<char> Out(Format.size() + Value.size() + 1);
  std::snprintf(Out.data(), Out.size(), Format.c_str(), Value.c_str());
  return Out.data();
}

struct Place {
  int Id, Left, Top, Width, Height;
};
constexpr Place Places[] = {
    {res::ServerPlaybackRadio, 13, 5, 70, 15},   {res::ServerTimerRadio, 93, 5, 100, 15},
    {res::ServerCabinetLabel, 13, 28, 65, 15},   {res::ServerCabinets, 78, 25, 180, 15},
    {res::ServerNamesLabel, 13, 50, 200, 15},    {res::ServerInfoLabel, 230, 50, 80, 15},
    {res::ServerList, 13, 70, 200, 225},         {res::ServerForwardButton, 13, 299, 100, 20},
    {res::ServerResumeButton, 13, 321, 100, 20}, {res::ServerPlayButton, 118, 321, 100, 20},
    {res::ServerDeleteButton, 225, 321, 100, 20}, {res::ServerUpdateButton, 330, 321, 100, 20},
};
// These buttons need a selected capsule. The update button is left out, so the lists can be
// fetched again even when a cabinet is empty.
constexpr int CapsuleButtons[] = {res::ServerForwardButton, res::ServerResumeButton, res::ServerPlayButton,
                                  res::ServerDeleteButton};

} // namespace

BEGIN_MESSAGE_MAP(CServerPage, CPropertyPage)
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(SequenceMessage, &CServerPage::OnSequenceState)
END_MESSAGE_MAP()

CServerPage::CServerPage(ServerCapsuleLink &Link) : CPropertyPage(res::ServerPage), Link(Link) {
  SequenceMessage = PlayerMessageId(MsgSequenceStateChange);
}

CServerPage::~CServerPage() { Timer.reset(); }

void CServerPage::placeControls() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 430, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Place &P : Places)
    ::MoveWindow(::GetDlgItem(m_hWnd, P.Id), P.Left, P.Top, P.Width, P.Height, TRUE);
  ::CheckRadioButton(m_hWnd, res::ServerPlaybackRadio, res::ServerTimerRadio, res::ServerPlaybackRadio);
  // The view ends level with the capsule list beside it: 70 + 225 = 295.
  const RECT Info{230, 70, 430, 295};
  InfoView.CreateView(this, Info, reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

BOOL CServerPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The timer must exist before becomeBusy, which uses it without a check.
  Timer.emplace(m_hWnd);
  placeControls();
  // Armed after the radio buttons are set; the first click on the timer radio uses it up, so the
  // mode change is posted once.
  ModeSwitchArmed = true;
  Link.setOwner(m_hWnd);
  // Without lists at hand the page sends no request of its own. It waits busy for ListsDone, and
  // the timer ends the wait if nothing comes.
  if (Link.isConnected() && !Link.cabinets().empty())
    listsArrived();
  else
    becomeBusy();
  return TRUE;
}

BOOL CServerPage::OnSetActive() {
  const BOOL Shown = CPropertyPage::OnSetActive();
  // Taken again at each activation, so that answers come here even if the owner was changed in the
  // meantime.
  Link.setOwner(m_hWnd);
  updateButtons();
  return Shown;
}

void CServerPage::becomeBusy() {
  // Busy calls can follow one another, as when cabinetSelected goes on to capsuleSelected. Only
  // the first records the focus; a later one would record the label that holds it by then.
  if (Ready)
    FocusBefore = ::GetFocus();
  Ready = false;
  ::SetFocus(::GetDlgItem(m_hWnd, res::ServerCabinetLabel));
  ::EnableWindow(m_hWnd, FALSE);
  Timer->busy();
}

// The page is enabled before the focus goes back, since a disabled window cannot take it. IsChild
// drops a remembered window that is gone or was never on this page.
void CServerPage::becomeReady() {
  Timer->ready();
  Ready = true;
  ::EnableWindow(m_hWnd, TRUE);
  updateButtons();
  if (FocusBefore && ::IsChild(m_hWnd, FocusBefore))
    ::SetFocus(FocusBefore);
}

// Posted rather than sent, so the current handler finishes before the sheet reacts.
void CServerPage::passToSheet(int Code) { ::PostMessage(::GetParent(m_hWnd), SequenceMessage, WPARAM(Code), 0); }

void CServerPage::endSheet() { ::PostMessage(::GetParent(m_hWnd), WM_COMMAND, IDOK, 0); }

void CServerPage::message(UINT Id, UINT Type) { AfxMessageBox(loadText(Id).c_str(), Type); }

void CServerPage::OnTimer(UINT_PTR Id) {
  // Other timers of the window also arrive here; timedOut tells whether this one is the end of the
  // wait.
  if (!Timer || !Timer->timedOut(Id))
    return;
  // No answer within 30 seconds: the page is usable again and the sheet
  // tells the user.
  becomeReady();
  passToSheet(NoAnswerCode);
}

void CServerPage::listsArrived() {
  HWND Combo = ::GetDlgItem(m_hWnd, res::ServerCabinets);
  ::SendMessage(Combo, CB_RESETCONTENT, 0, 0);
  for (const std::string &Text : Link.cabinets())
    if (const auto Cabinet = parseCabinetEntry(Text))
      ::SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cabinet->Name.c_str()));
  ::SendMessage(Combo, CB_SETCURSEL, 0, 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the selection is handled by a direct call.
  cabinetSelected();
}

void CServerPage::cabinetSelected() {
  becomeBusy();
  HWND List = ::GetDlgItem(m_hWnd, res::ServerList);
  ::SendMessage(List, LB_RESETCONTENT, 0, 0);
  Listed.clear();
  InfoReceived = false;
  // A parsed name has at most 512 bytes, so it fits with its terminator.
  char Chosen[600] = "";
  ::GetDlgItemText(m_hWnd, res::ServerCabinets, Chosen, sizeof Chosen);
  std::optional<int32_t> Cabinet;
  // The cabinet is looked up by name, because entries that fail to parse are not in the box and
  // its index need not match the server's list.
  for (const std::string &Text : Link.cabinets()) {
    const auto Entry = parseCabinetEntry(Text);
    if (Entry && Entry->Name == Chosen) {
      Cabinet = Entry->Id;
      break;
    }
  }
  if (Cabinet)
    Listed = capsulesOfCabinet(Link.capsules(), *Cabinet, Link.functionMask());
  // The rows must stay in the order of Listed, because selectedCapsule uses the row number as an
  // index into it.
  for (const CapsuleEntry &E : Listed)
    ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(E.Name.c_str()));
  ++Listings;
  if (Listed.empty()) {
    for (int Id : CapsuleButtons)
      ::EnableWindow(::GetDlgItem(m_hWnd, Id), FALSE);
    InfoView.ClearCapsuleInfo();
    becomeReady();
    return;
  }
  ::EnableWindow(List, TRUE);
  const int First =
      capsuleToSelect(Listed, Link.profileString("CapsuleInfo"), Link.tempFolder(), Link.hostName());
  ::SendMessage(List, LB_SETCURSEL, WPARAM(First), 0);
  // LB_SETCURSEL sends no notification either. The page stays busy from here until the information
  // arrives.
  capsuleSelected();
}

// The result points into Listed and holds only until cabinetSelected clears or refills it; null
// means no usable selection.
const CapsuleEntry *CServerPage::selectedCapsule() const {
  const LRESULT Index = ::SendDlgItemMessage(m_hWnd, res::ServerList, LB_GETCURSEL, 0, 0);
  if (Index == LB_ERR || size_t(Index) >= Listed.size())
    return nullptr;
  return &Listed[size_t(Index)];
}

std::string CServerPage::localName(int32_t Id) const { return capsuleLocalName(Link.tempFolder(), Link.hostName(), Id); }

void CServerPage::capsuleSelected() {
  // Cleared before the request, so the buttons cannot act on the previous capsule's information.
  InfoReceived = false;
  const CapsuleEntry *Capsule = selectedCapsule();
  if (!Capsule) {
    becomeReady();
    return;
  }
  becomeBusy();
  // When the request cannot be sent the page stays busy; a ConnectionLost code or the timer makes
  // it ready again.
  if (!Link.requestTapeInfo(Capsule->Id))
    Link.disconnect();
}

void CServerPage::updateButtons() {
  const CapsuleEntry *Capsule = selectedCapsule();
  HWND Sheet = ::GetParent(m_hWnd);
  // Both are needed: a row may be selected while its information is still on the way. The sheet's
  // default button then goes back to OK.
  if (!Capsule || !InfoReceived) {
    for (int Id : CapsuleButtons)
      ::EnableWindow(::GetDlgItem(m_hWnd, Id), FALSE);
    ::SendMessage(Sheet, DM_SETDEFID, IDOK, 0);
    return;
  }
  // A capsule still being recorded can be played but neither deleted nor copied, even if the
  // function mask has the copy bit.
  const bool Growing = Capsule->Mark == '*';
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerDeleteButton), !Growing);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerForwardButton),
                 !Growing && (Link.functionMask() & CopyFromServerFunction) != 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerPlayButton), TRUE);
  // This call fills the information view and also tells whether resuming is possible, which then
  // decides between Resume and Play as the default button.
  const bool Resumable = InfoView.ShowCapsuleInfo(Link.capsuleInfo(), localName(Capsule->Id) + ".mpg",
                                                  Link.profileString("CapsuleInfo"),
                                                  [this](int32_t Q) { return Link.qualityCaption(Q); });
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ServerResumeButton), Resumable);
  ::SendMessage(Sheet, DM_SETDEFID, Resumable ? res::ServerResumeButton : res::ServerPlayButton, 0);
}

BOOL CServerPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  if (Id == res::ServerList && Code == LBN_SELCHANGE) {
    capsuleSelected();
    return TRUE;
  }
  if (Id == res::ServerCabinets && Code == CBN_SELCHANGE) {
    cabinetSelected();
    return TRUE;
  }
  if (Code == BN_CLICKED) {
    switch (Id) {
    case res::ServerPlayButton: play(false); return TRUE;
    case res::ServerResumeButton: play(true); return TRUE;
    case res::ServerDeleteButton: deleteSelected(); return TRUE;
    case res::ServerForwardButton: forwardHere(); return TRUE;
    case res::ServerUpdateButton: refresh(); return TRUE;
    case res::ServerTimerRadio:
      if (ModeSwitchArmed)
        ::PostMessage(::GetParent(m_hWnd), PlayerMessageId(MsgPropertyModeChange), 2, 0);
      ModeSwitchArmed = false;
      return TRUE;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

void CServerPage::play(bool Resume) {
  const CapsuleEntry *Capsule = selectedCapsule();
  if (!Capsule)
    return;
  const CapsuleDetails Info = Link.capsuleInfo();
  ServerPlayChoice Choice;
  Choice.SourceName = localName(Capsule->Id);
  Choice.RecordingNow = Capsule->Mark == '*';
  // The resume position is read back from the text the information view shows, so that view must
  // be filled first; plain Play starts at 0.
  Choice.SavedPosition = Resume ? stopPositionSeconds(InfoView.GetStopPositionText()) : 0;
  Choice.CapsuleId = Capsule->Id;
  Choice.Name = Info.Name;
  Choice.Quality = Info.Quality;
  if (Choice.RecordingNow) {
    // A growing capsule: its assigned totals, and a length from the bit
    // rate of its quality (none when the quality is unknown).
    Choice.MovieSize = Info.AssignedMovieSize;
    Choice.IndexSize = Info.AssignedIndexSize;
    // A negative size is raised to 0 first, as the unsigned cast would turn -1 into a huge length.
    Choice.LengthMs = growingCapsuleLengthMs(uint64_t(std::max<int64_t>(0, Info.AssignedMovieSize)),
                                             Link.qualityBitRate(Info.Quality));
  } else {
    Choice.MovieSize = Info.MovieSize;
    Choice.IndexSize = Info.IndexSize;
    Choice.LengthMs = Info.LengthMs;
  }
  // True means this capsule is already loaded, so the sheet ends without a request. Otherwise it
  // stays open until PlayOpened arrives.
  if (Link.choosePlay(Choice)) {
    endSheet();
    return;
  }
  becomeBusy();
  Link.setOwner(m_hWnd);
  // A request that was not sent brings no answer, so the page is released at once; the delete and
  // copy requests do the same.
  if (!Link.openForPlay(Capsule->Id))
    becomeReady();
}

void CServerPage::deleteSelected() {
  const CapsuleEntry *Capsule = selectedCapsule();
  if (!Capsule)
    return;
  CDeleteCapsuleDialog Ask(Capsule->Name, true, this);
  if (Ask.DoModal() != IDOK)
    return;
  // Busy only after the dialog has closed, so the time the user takes to decide does not count
  // towards the 30 seconds.
  becomeBusy();
  if (!Link.deleteCapsule(Capsule->Id, Ask.deleteAll()))
    becomeReady();
}

void CServerPage::forwardHere() {
  const CapsuleEntry *Capsule = selectedCapsule();
  if (!Capsule)
    return;
  becomeBusy();
  std::string Folder = Link.profileString("DIR0");
  if (Folder.empty())
    Folder = Link.defaultDestination();
  const CapsuleDetails Info = Link.capsuleInfo();
  const uint64_t Movie = uint64_t(std::max<int64_t>(0, Info.MovieSize));
  const uint64_t Index = uint64_t(std::max<int64_t>(0, Info.IndexSize));
  // Folder, size and free space are checked before the server is asked, so a refused copy sends no
  // request.
  switch (checkForwardFolder(Folder, Movie, Index)) {
  case ForwardRefusal::NoFolder:
    AfxMessageBox(fillText(res::ServerNoFolder, Folder).c_str(), MB_OK | MB_ICONEXCLAMATION);
    becomeReady();
    return;
  case ForwardRefusal::TooLarge:
    message(res::ServerTooLarge);
    becomeReady();
    return;
  case ForwardRefusal::NoSpace:
    message(res::ServerNoSpace);
    becomeReady();
    return;
  case ForwardRefusal::None: break;
  }
  const std::string Base = chooseBaseName(Folder, Movie);
  // An empty base name ends the copy without a message. Otherwise the page stays busy until
  // DownloadBegins.
  if (Base.empty() || !Link.copyFromServer(Capsule->Id, Base))
    becomeReady();
}

void CServerPage::refresh() {
  becomeBusy();
  // A sent request leaves the page busy until ListsDone. If it cannot be sent, a new connection is
  // tried, and the page is released only if that fails too.
  if (Link.refreshLists())
    return;
  if (!Link.reconnect()) {
    becomeReady();
    AfxMessageBox(fillText(res::ServerCannotConnect, Link.hostName()).c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
}

LRESULT CServerPage::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  switch (int(wParam)) {
  case ListsDone:
    if (lParam == 1)
      listsArrived();
    else
      passToSheet(LoginRefused);
    break;
  case InfoDone:
    // InfoReceived is still false here, so this call leaves the capsule buttons disabled; the
    // second updateButtons, after the flag is set, enables them.
    becomeReady();
    if (lParam == 1) {
      InfoReceived = true;
      updateButtons();
    } else {
      // The box opens over an enabled page. Afterwards the page turns busy again, because the
      // lists are fetched anew.
      message(res::ServerNoInformation);
      becomeBusy();
      if (!Link.refreshLists())
        becomeReady();
    }
    break;
  case PlayOpened:
    if (lParam == 1) {
      endSheet();
      break;
    }
    becomeReady();
    message(res::ServerCannotPlay);
    becomeBusy();
    // choosePlay has already handed this capsule to the application, so the choice is withdrawn
    // before the lists are fetched again.
    Link.forgetServerSource();
    if (!Link.refreshLists())
      becomeReady();
    break;
  case Deleted:
    // After a successful deletion the page is still busy from deleteSelected. A failure frees it
    // for the message and makes it busy again, so both cases reach the refresh in the same state.
    if (lParam == 0) {
      becomeReady();
      message(res::ServerCannotDelete);
      becomeBusy();
    }
    if (!Link.refreshLists())
      becomeReady();
    break;
  case DownloadBegins: becomeReady(); break;
  case ConnectionLost:
    becomeReady();
    passToSheet(ConnectionLost);
    break;
  case NoAnswerCode: passToSheet(NoAnswerCode); break;
  default: break;
  }
  return 0;
}

} // namespace roamview::sheet
