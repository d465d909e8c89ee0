/*
 * Drives the property page that lists a folder's capsules, shows the selected one and acts on it.
 * listFolder fills Listed and the list box in the same order, and selection() turns the list box's
 * index into one for Listed, from which play, delete and upload start. The tape file is read anew
 * for each of these instead of being kept. An upload runs on after its request: setWaiting
 * disables the page until a sequence message or the timer ends the wait. The folder history lives
 * in the profile, and the combo box is rebuilt from it.
 */
#include "roamview/sheet/local_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/sheet/capsule_info_text.h"
#include "roamview/store/tape_file.h"

#include "platform/shell/shell.h"

#include <memory>

namespace roamview::sheet {

namespace {

// The constructor fills this in. The message map keeps the variable's address, not its value, so
// the number set later is the one compared at dispatch.
UINT LocalSequenceMessage = 0;

// Completion codes that OnSequenceState receives in wParam.
constexpr int UploadDone = 1400, ConnectionLost = 2001;
// The bit of Host.functionMask() without which the forward button stays disabled, even when
// connected.
constexpr uint32_t CopyToServerFunction = 0x10;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

struct Place {
  int Id, Left, Top, Width, Height;
};
constexpr Place Places[] = {
    // "Folder Name:" needs 70 pixels in the suite's font: the combo starts
    // a little further right and keeps its right edge.
    {res::LocalFolderLabel, 13, 28, 70, 15},    {res::LocalFolders, 85, 25, 233, 15},
    {res::LocalBrowseButton, 323, 25, 53, 20},  {res::LocalNamesLabel, 13, 50, 200, 15},
    {res::LocalInfoLabel, 230, 50, 80, 15},     {res::LocalList, 13, 70, 200, 225},
    {res::LocalForwardButton, 13, 299, 100, 20}, {res::LocalResumeButton, 13, 321, 100, 20},
    {res::LocalPlayButton, 118, 321, 100, 20},  {res::LocalDeleteButton, 225, 321, 100, 20},
    {res::LocalUpdateButton, 330, 321, 100, 20},
};
constexpr int CapsuleButtons[] = {res::LocalForwardButton, res::LocalResumeButton, res::LocalPlayButton,
                                  res::LocalDeleteButton};

CapsuleDetails detailsOf(const roamview::TapeFileInfo &T) {
  CapsuleDetails D;
  D.Id = int32_t(T.TapeID);
  D.Name = T.TapeName;
  D.Year = T.RecDate.Year;
  D.Month = T.RecDate.Month;
  D.Day = T.RecDate.Day;
  D.Hour = T.RecDate.Hour;
  D.Minute = T.RecDate.Minute;
  D.Second = T.RecDate.Second;
  D.MovieSize = T.MovieSize;
  D.IndexSize = T.IndexSize;
  D.LengthMs = T.Length;
  D.Quality = int32_t(T.Quality);
  D.ChannelCode = T.Channel;
  D.ChannelText = T.Caption;
  D.Memo = T.Memo;
  return D;
}

// Null stands for a file that could not be read: the result is dropped on failure, so callers need
// to test only the pointer.
std::unique_ptr<roamview::TapeFileInfo> readTape(const std::string &Path) {
  std::unique_ptr<roamview::TapeFileInfo> Info;
  if (roamview::ReadTapeFile(Path, Info) != 0)
    Info.reset();
  return Info;
}

} // namespace

BEGIN_MESSAGE_MAP(CLocalPage, CPropertyPage)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(LocalSequenceMessage, &CLocalPage::OnSequenceState)
END_MESSAGE_MAP()

CLocalPage::CLocalPage(ReserveProfile &Profile, LocalCapsuleHost &Host)
    : CPropertyPage(res::LocalPage), Profile(Profile), Host(Host) {
  LocalSequenceMessage = PlayerMessageId(MsgSequenceStateChange);
}

CLocalPage::~CLocalPage() { Timer.reset(); }

// Needs the window and its controls to exist. Without the components the two mode radio buttons
// and the forward button are hidden; the other controls keep their places either way.
void CLocalPage::placeControls() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 430, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const bool Ready = Host.componentsReady();
  HWND Playback = ::GetDlgItem(m_hWnd, res::LocalPlaybackRadio), Timer = ::GetDlgItem(m_hWnd, res::LocalTimerRadio);
  if (Ready) {
    ::MoveWindow(Playback, 13, 5, 70, 15, TRUE);
    ::MoveWindow(Timer, 93, 5, 100, 15, TRUE);
    ::CheckRadioButton(m_hWnd, res::LocalPlaybackRadio, res::LocalTimerRadio, res::LocalPlaybackRadio);
  } else {
    ::ShowWindow(Playback, SW_HIDE);
    ::ShowWindow(Timer, SW_HIDE);
  }
  for (const Place &P : Places)
    ::MoveWindow(::GetDlgItem(m_hWnd, P.Id), P.Left, P.Top, P.Width, P.Height, TRUE);
  if (!Ready)
    ::ShowWindow(::GetDlgItem(m_hWnd, res::LocalForwardButton), SW_HIDE);
  // A RECT holds edges, not sizes: 430 - 230 gives 200 wide and 295 - 70 gives 225 high, the same
  // size and top as the capsule list to its left.
  const RECT Info{230, 70, 430, 295};
  InfoView.CreateView(this, Info, reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

// The order matters: placeControls creates the information view that listFolder clears and fills,
// and fillFolders selects the combo entry whose text listFolder reads. The timer needs the window
// handle, so it cannot be made in the constructor.
BOOL CLocalPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Timer.emplace(m_hWnd);
  placeControls();
  ModeSwitchArmed = true;
  fillFolders();
  listFolder();
  return TRUE;
}

// Rebuilds the combo from the profile and selects its first entry, the most recent folder. A
// folder chosen only in the combo is lost here unless saveHistory ran before.
void CLocalPage::fillFolders() {
  HWND Combo = ::GetDlgItem(m_hWnd, res::LocalFolders);
  ::SendMessage(Combo, CB_RESETCONTENT, 0, 0);
  for (const std::string &Folder : offeredFolders(Profile, Host.demoFolder(), Host.documentsFolder()))
    ::SendMessage(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Folder.c_str()));
  ::SendMessage(Combo, CB_SETCURSEL, 0, 0);
}

// Moves the folder shown in the combo to the front of the stored history: with A, B, C stored and
// B shown, the profile then holds B, A, C.
void CLocalPage::saveHistory() {
  char Current[MAX_PATH * 2] = "";
  ::GetDlgItemText(m_hWnd, res::LocalFolders, Current, sizeof Current);
  saveFolderHistory(Profile, readFolderHistory(Profile), Current);
}

BOOL CLocalPage::OnSetActive() {
  const BOOL Shown = CPropertyPage::OnSetActive();
  Host.setOwner(m_hWnd);
  updateButtons();
  return Shown;
}

BOOL CLocalPage::OnKillActive() {
  // Saving first puts the folder in use at the top, so the refilled combo still selects it and the
  // capsule list goes on matching.
  saveHistory();
  fillFolders();
  return CPropertyPage::OnKillActive();
}

void CLocalPage::OnDestroy() {
  // The child controls still exist during WM_DESTROY, so the combo's text can be read here, but no
  // later.
  saveHistory();
  CPropertyPage::OnDestroy();
}

void CLocalPage::listFolder() {
  char Folder[MAX_PATH * 2] = "";
  ::GetDlgItemText(m_hWnd, res::LocalFolders, Folder, sizeof Folder);
  InfoView.ClearCapsuleInfo();
  Listed = listLocalCapsules(Folder);
  HWND List = ::GetDlgItem(m_hWnd, res::LocalList);
  ::SendMessage(List, LB_RESETCONTENT, 0, 0);
  for (const LocalCapsule &C : Listed)
    ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(C.Name.c_str()));
  // With nothing to select, the information view stays cleared and the capsule buttons are
  // disabled; Update and Browse remain usable.
  if (Listed.empty()) {
    for (int Id : CapsuleButtons)
      ::EnableWindow(::GetDlgItem(m_hWnd, Id), FALSE);
    return;
  }
  ::SendMessage(List, LB_SETCURSEL, WPARAM(localCapsuleToSelect(Listed, Profile.text("CapsuleInfo"))), 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons and the information must be brought up to
  // date by hand.
  updateButtons();
}

int CLocalPage::selection() const {
  const LRESULT Index = ::SendDlgItemMessage(m_hWnd, res::LocalList, LB_GETCURSEL, 0, 0);
  // No selection (LB_ERR) and an index beyond Listed both give -1, so a result of 0 or more can
  // index Listed directly.
  return Index == LB_ERR || size_t(Index) >= Listed.size() ? -1 : int(Index);
}

// Reads the selected tape file and sets buttons, information and the sheet's default button from
// it. An unreadable file is treated like no selection.
void CLocalPage::updateButtons() {
  const int Index = selection();
  const auto Tape = Index < 0 ? nullptr : readTape(Listed[size_t(Index)].Path);
  if (!Tape) {
    for (int Id : CapsuleButtons)
      ::EnableWindow(::GetDlgItem(m_hWnd, Id), FALSE);
    return;
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, res::LocalForwardButton),
                 Host.isConnected() && (Host.functionMask() & CopyToServerFunction) != 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::LocalPlayButton), TRUE);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::LocalDeleteButton), TRUE);
  // The view both shows the details and tells whether the capsule can be resumed; that answer
  // enables Resume and makes it the default button, otherwise Play is.
  const bool Resumable = InfoView.ShowCapsuleInfo(detailsOf(*Tape), Listed[size_t(Index)].Path,
                                                  Profile.text("CapsuleInfo"),
                                                  [this](int32_t Q) { return Host.qualityCaption(Q); });
  ::EnableWindow(::GetDlgItem(m_hWnd, res::LocalResumeButton), Resumable);
  ::SendMessage(::GetParent(m_hWnd), DM_SETDEFID, Resumable ? res::LocalResumeButton : res::LocalPlayButton, 0);
}

BOOL CLocalPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  if (Id == res::LocalList && Code == LBN_SELCHANGE) {
    updateButtons();
    return TRUE;
  }
  // CBN_SELENDOK comes when a choice is accepted, so a drop-down closed with Escape does not read
  // the folder again.
  if (Id == res::LocalFolders && Code == CBN_SELENDOK) {
    listFolder();
    return TRUE;
  }
  if (Code == BN_CLICKED) {
    switch (Id) {
    case res::LocalPlayButton: play(false); return TRUE;
    case res::LocalResumeButton: play(true); return TRUE;
    case res::LocalDeleteButton: deleteSelected(); return TRUE;
    case res::LocalForwardButton: forwardToServer(); return TRUE;
    case res::LocalUpdateButton: listFolder(); return TRUE;
    case res::LocalBrowseButton: browse(); return TRUE;
    case res::LocalTimerRadio:
      // The mode change is posted for the first click only; OnInitDialog arms the flag and it is
      // cleared below.
      if (ModeSwitchArmed)
        ::PostMessage(::GetParent(m_hWnd), PlayerMessageId(MsgPropertyModeChange), 2, 0);
      ModeSwitchArmed = false;
      return TRUE;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// Starts no playback itself: it hands the choice to the host, then posts IDOK to the sheet, which
// handles it after this method has returned.
void CLocalPage::play(bool Resume) {
  const int Index = selection();
  if (Index < 0)
    return;
  const auto Tape = readTape(Listed[size_t(Index)].Path);
  if (!Tape)
    return;
  ServerPlayChoice Choice;
  // The player gets the path without its extension: "C:\Caps\a.SDB" becomes "C:\Caps\a".
  Choice.SourceName = capsuleBasePath(Listed[size_t(Index)].Path);
  // Resume takes the position from the text the information view shows; a plain play starts at 0.
  Choice.SavedPosition = Resume ? stopPositionSeconds(InfoView.GetStopPositionText()) : 0;
  Choice.CapsuleId = int32_t(Tape->TapeID);
  Choice.Name = Tape->TapeName;
  Choice.Quality = int32_t(Tape->Quality);
  Choice.MovieSize = Tape->MovieSize;
  Choice.IndexSize = Tape->IndexSize;
  Choice.LengthMs = Tape->Length;
  Host.choosePlay(Choice);
  ::PostMessage(::GetParent(m_hWnd), WM_COMMAND, IDOK, 0);
}

void CLocalPage::deleteSelected() {
  const int Index = selection();
  if (Index < 0)
    return;
  CDeleteCapsuleDialog Ask(Listed[size_t(Index)].Name, false, this);
  if (Ask.DoModal() != IDOK)
    return;
  const std::string Base = capsuleBasePath(Listed[size_t(Index)].Path);
  // The movie's size must be read before the deletion, because the tape file is among the files
  // removed. A negative size is passed as 0.
  const auto Tape = readTape(Listed[size_t(Index)].Path);
  // The capsule open in the player keeps its files.
  if (Base == Host.openSource() || !Tape || !deleteLocalCapsule(Base, uint64_t(std::max<int64_t>(0, Tape->MovieSize))))
    AfxMessageBox(loadText(res::LocalCannotDelete).c_str(), MB_OK | MB_ICONEXCLAMATION);
  // Listed again after a failure too, since some of the files may already be gone.
  listFolder();
  Invalidate();
}

void CLocalPage::forwardToServer() {
  const int Index = selection();
  if (Index < 0)
    return;
  const auto Tape = readTape(Listed[size_t(Index)].Path);
  if (!Tape)
    return;
  // The wait begins before the request, so an answer finds the page already waiting; a request
  // refused at once ends it again.
  setWaiting(true);
  Host.setOwner(m_hWnd);
  if (!Host.copyToServer(int32_t(Tape->Quality), Tape->TapeName, capsuleBasePath(Listed[size_t(Index)].Path)))
    setWaiting(false);
}

void CLocalPage::browse() {
  const std::string Title = loadText(res::LocalBrowseTitle);
  char Name[MAX_PATH] = "";
  BROWSEINFO Info{};
  Info.hwndOwner = m_hWnd;
  Info.pszDisplayName = Name;
  Info.lpszTitle = Title.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE Picked = SHBrowseForFolder(&Info);
  if (!Picked)
    return;
  char Path[MAX_PATH] = "";
  const BOOL HasPath = SHGetPathFromIDList(Picked, Path);
  // The item list belongs to the caller, so it is freed before the result is tested and both ways
  // out release it.
  ILFree(Picked);
  if (!HasPath)
    return;
  // Stored as the most recent folder first: fillFolders then selects it and listFolder reads it
  // from the combo.
  saveFolderHistory(Profile, readFolderHistory(Profile), Path);
  fillFolders();
  listFolder();
}

void CLocalPage::setWaiting(bool On) {
  // A repeated call changes nothing. This keeps FocusBefore from being overwritten and lets
  // OnSequenceState end a wait that is already over.
  if (On == Waiting)
    return;
  Waiting = On;
  if (On) {
    // Remembered before the page is disabled, because disabling it can take the focus away.
    FocusBefore = ::GetFocus();
    ::EnableWindow(m_hWnd, FALSE);
    Timer->busy();
    return;
  }
  // Undone in this order because a disabled window cannot take the focus: the page is enabled, the
  // buttons are set afresh, then the focus goes back to the earlier control, or to the list if
  // that was no child of the page.
  Timer->ready();
  ::EnableWindow(m_hWnd, TRUE);
  updateButtons();
  ::SetFocus(FocusBefore && ::GetParent(FocusBefore) == m_hWnd ? FocusBefore
                                                              : ::GetDlgItem(m_hWnd, res::LocalList));
}

void CLocalPage::OnTimer(UINT_PTR Id) {
  // Timer is empty until OnInitDialog has run, and an Id that brings no timeout is ignored.
  if (!Timer || !Timer->timedOut(Id))
    return;
  // The page is usable again before the sheet learns that no answer came.
  setWaiting(false);
  ::PostMessage(::GetParent(m_hWnd), LocalSequenceMessage, NoAnswerCode, 0);
}

LRESULT CLocalPage::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  switch (int(wParam)) {
  case ConnectionLost:
    setWaiting(false);
    ::PostMessage(::GetParent(m_hWnd), LocalSequenceMessage, ConnectionLost, 0);
    break;
  case UploadDone:
    // An upload that ends with 0 found no space on the server. The message box comes first, while
    // the page is still disabled.
    if (lParam == 0)
      AfxMessageBox(loadText(res::LocalServerFull).c_str(), MB_OK | MB_ICONEXCLAMATION);
    setWaiting(false);
    break;
  case NoAnswerCode: ::PostMessage(::GetParent(m_hWnd), LocalSequenceMessage, NoAnswerCode, 0); break;
  default: break;
  }
  return 0;
}

} // namespace roamview::sheet
