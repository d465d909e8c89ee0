/*
 * Runs the page that lists the timer recordings stored on this computer and lets the user add,
 * change, delete or forward them to the server. Reserves holds the records, and the list box shows
 * them in the same order, so a list position serves as record index. Each change is committed and
 * the list is then built anew. Forwarding is driven by messages: OnSequenceState turns the
 * server's answers into steps, and OnTransReserve acts on them while the count dialog runs.
 */
#include "roamview/sheet/reserve_local_page.h"

#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"
#include "roamview/sheet/reserve_times.h"

#include <cstdio>

namespace roamview::sheet {

namespace {

// The numbers of registered messages are known only at run time. The message map refers to these
// variables, so the constructor can fill them before the window gets its first message.
UINT TransReserveMessage = 0;
UINT SequenceStateMessage = 0;

constexpr int ConnectionLost = 2001;
constexpr int ForwardDone = 1102;
constexpr int ListsDone = 1001;

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

std::string twoDigits(int Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02d", Value);
  return Text;
}

uint32_t nowSeconds() { return uint32_t(std::max<int64_t>(0, schedwiz::epochSecondsOf(schedwiz::localNow()))); }

// Rectangles (left, top, width, height) in pixels, as the page places them.
struct Place {
  int Id, Left, Top, Width, Height;
};
constexpr Place Places[] = {
    {res::ReserveNamesLabel, 13, 50, 200, 15},      {res::ReserveInfoLabel, 230, 50, 200, 15},
    {res::ReserveList, 13, 70, 200, 225},           {res::ReserveForwardButton, 13, 299, 100, 20},
    {res::ReserveNewButton, 13, 321, 100, 20},      {res::ReserveModifyButton, 118, 321, 100, 20},
    {res::ReserveDeleteButton, 225, 321, 100, 20},  {res::ReserveUpdateButton, 330, 321, 100, 20},
};

} // namespace

// Handles a few strftime codes itself; an unknown code is copied with its percent sign, and so is
// a lone percent sign at the end. At 14:07 "%I:%M %p" gives "02:07 PM".
std::string formatRecordTime(const std::string &Pattern, uint32_t Seconds) {
  const schedwiz::WizTime T = localTimeOfSeconds(Seconds);
  std::string Out;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] != '%' || I + 1 == Pattern.size()) {
      Out += Pattern[I];
      continue;
    }
    switch (Pattern[++I]) {
    case 'm': Out += twoDigits(T.Month); break;
    case 'd': Out += twoDigits(T.Day); break;
    case 'Y': Out += std::to_string(T.Year); break;
    case 'H': Out += twoDigits(T.Hour); break;
    // Hours 0 and 12 both read 12 on a twelve-hour clock; 13 reads 01.
    case 'I': Out += twoDigits(T.Hour % 12 == 0 ? 12 : T.Hour % 12); break;
    case 'M': Out += twoDigits(T.Minute); break;
    case 'S': Out += twoDigits(T.Second); break;
    case 'p': Out += T.Hour < 12 ? "AM" : "PM"; break;
    case '%': Out += '%'; break;
    default:
      Out += '%';
      Out += Pattern[I];
      break;
    }
  }
  return Out;
}

BEGIN_MESSAGE_MAP(CReserveLocalPage, CPropertyPage)
ON_REGISTERED_MESSAGE(TransReserveMessage, &CReserveLocalPage::OnTransReserve)
ON_REGISTERED_MESSAGE(SequenceStateMessage, &CReserveLocalPage::OnSequenceState)
END_MESSAGE_MAP()

CReserveLocalPage::CReserveLocalPage(ReserveProfile &Profile, ReserveServerLink *Server, ChannelSource Channels,
                                     PassedStartCheck &StartCheck)
    : CPropertyPage(res::ReserveLocalPage), Profile(Profile), Server(Server), Channels(std::move(Channels)),
      Reserves(Profile), StartCheck(StartCheck) {
  TransReserveMessage = PlayerMessageId(MsgTransReserveToServer);
  SequenceStateMessage = PlayerMessageId(MsgSequenceStateChange);
}

// onNew imports the file at Path into its dialog. The mode stays on after the path has been used,
// and with it the two radios stay hidden.
void CReserveLocalPage::SetProgramInfo(const std::string &Path) {
  ProgramInfoMode = true;
  ProgramInfoPath = Path;
}

void CReserveLocalPage::placeControls() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 430, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND Playback = ::GetDlgItem(m_hWnd, res::ReservePlaybackRadio);
  HWND Timer = ::GetDlgItem(m_hWnd, res::ReserveTimerRadio);
  if (ProgramInfoMode) {
    ::ShowWindow(Playback, SW_HIDE);
    ::ShowWindow(Timer, SW_HIDE);
  } else {
    ::MoveWindow(Playback, 13, 5, 70, 15, TRUE);
    ::MoveWindow(Timer, 93, 5, 100, 15, TRUE);
    ::CheckRadioButton(m_hWnd, res::ReservePlaybackRadio, res::ReserveTimerRadio, res::ReserveTimerRadio);
  }
  for (const Place &P : Places)
    ::MoveWindow(::GetDlgItem(m_hWnd, P.Id), P.Left, P.Top, P.Width, P.Height, TRUE);
  const RECT Info{230, 70, 430, 295};
  InfoView.CreateView(this, Info, reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

BOOL CReserveLocalPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  placeControls();
  ModeSwitchArmed = true;
  for (int Id : {int(res::ReserveForwardButton), int(res::ReserveModifyButton), int(res::ReserveDeleteButton)})
    ::EnableWindow(::GetDlgItem(m_hWnd, Id), FALSE);
  if (Server) {
    // Only a live connection can deliver a list, so only then is there something to wait for. The
    // flag is cleared before the request, as clearing it later could wipe out an answer already
    // received.
    if (Server->isConnected())
      ChannelsReady = false;
    Server->setOwner(m_hWnd);
    Server->loadChannelCache();
  }
  checkPassedStarts();
  return TRUE;
}

void CReserveLocalPage::checkPassedStarts() {
  StartCheck.run(Reserves, nowSeconds(), [](const ReserveRecord &) {
    return AfxMessageBox(res::ReservePassedStart, MB_YESNO | MB_ICONQUESTION) == IDYES;
  });
}

BOOL CReserveLocalPage::OnSetActive() {
  const BOOL Shown = CPropertyPage::OnSetActive();
  if (Server)
    Server->setOwner(m_hWnd);
  if (ProgramInfoMode) {
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReservePlaybackRadio), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReserveTimerRadio), SW_HIDE);
  }
  // A list that is already filled counts as ready even if the ListsDone message did not reach this
  // page; otherwise onNew could wait for it in vain.
  if (!ChannelsReady && Channels && !Channels().empty())
    ChannelsReady = true;
  loadAndList();
  return Shown;
}

// Resetting the list box drops the selection, so the view is cleared and the buttons that need a
// selection are disabled until the user picks a line again.
void CReserveLocalPage::loadAndList() {
  Reserves.load();
  HWND List = ::GetDlgItem(m_hWnd, res::ReserveList);
  ::SendMessage(List, LB_RESETCONTENT, 0, 0);
  InfoView.ClearReserveInfo();
  for (const ReserveRecord &R : Reserves.records())
    ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(R.Name));
  updateButtons();
}

void CReserveLocalPage::commitAndList() {
  // The commit has to come first, since loadAndList loads the records again and a change made only
  // in memory could be lost.
  Reserves.commit();
  loadAndList();
}

int CReserveLocalPage::selection() const {
  const LRESULT Index = ::SendDlgItemMessage(m_hWnd, res::ReserveList, LB_GETCURSEL, 0, 0);
  return Index == LB_ERR || size_t(Index) >= Reserves.records().size() ? -1 : int(Index);
}

std::string CReserveLocalPage::lineText(int Index) const {
  return Index < 0 ? std::string() : fieldText(Reserves.records()[size_t(Index)].Name);
}

void CReserveLocalPage::showSelected() {
  const int Index = selection();
  if (Index < 0) {
    InfoView.ClearReserveInfo();
    updateButtons();
    return;
  }
  const ReserveRecord &R = Reserves.records()[size_t(Index)];
  const std::string Pattern = loadText(res::ReserveDateFormat);
  // R.Mode is checked against this table before it is used as an index; a value above 2 is shown
  // as an empty text.
  static constexpr UINT ModeTexts[] = {res::ReserveStandardText, res::ReserveHighQualityText, res::ReserveLongPlayText};
  InfoView.ShowReserveInfo(fieldText(R.Name), formatRecordTime(Pattern, R.Start), formatRecordTime(Pattern, R.Stop),
                           fieldText(R.Channel), R.Mode <= 2 ? loadText(ModeTexts[R.Mode]) : std::string(),
                           fieldText(R.Memo));
  updateButtons();
}

// Runs after the list is rebuilt, after a new selection and after each sequence message, because
// forwarding depends on all of them: it needs a selected record, a connection and a server that
// offers the function.
void CReserveLocalPage::updateButtons() {
  const bool Selected = selection() >= 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ReserveModifyButton), Selected);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ReserveDeleteButton), Selected);
  const bool CanForward =
      Selected && Server && Server->isConnected() && Server->hasFunction(ForwardTimerFunction);
  ::EnableWindow(::GetDlgItem(m_hWnd, res::ReserveForwardButton), CanForward);
}

BOOL CReserveLocalPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int Id = LOWORD(wParam), Code = HIWORD(wParam);
  if (Id == res::ReserveList && Code == LBN_SELCHANGE) {
    showSelected();
    return TRUE;
  }
  if (Code == BN_CLICKED) {
    switch (Id) {
    case res::ReserveNewButton: onNew(); return TRUE;
    case res::ReserveModifyButton: onModify(); return TRUE;
    case res::ReserveDeleteButton: onDelete(); return TRUE;
    case res::ReserveForwardButton: onForward(); return TRUE;
    case res::ReserveUpdateButton: loadAndList(); return TRUE;
    case res::ReservePlaybackRadio:
      // Posted once until OnInitDialog arms it again, so repeated clicks do not ask the parent to
      // switch a second time.
      if (ModeSwitchArmed)
        ::PostMessage(::GetParent(m_hWnd), PlayerMessageId(MsgPropertyModeChange), 1, 0);
      ModeSwitchArmed = false;
      return TRUE;
    default: break;
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

bool CReserveLocalPage::waitForChannels() {
  // Keeps the interface alive until the server's channel list is in; a
  // lost connection (which clears the wait through 2001) or a page that
  // went away ends it too.
  while (!ChannelsReady && ::IsWindow(m_hWnd) && Server && Server->isConnected()) {
    MSG Msg;
    // WaitMessage sleeps while the queue is empty. The loop's condition is tested again after each
    // message, since its handler may have set ChannelsReady or destroyed the page.
    if (!::PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      ::WaitMessage();
      continue;
    }
    // This loop has taken WM_QUIT from the queue, so it is posted again for the outer loop, which
    // would otherwise keep running.
    if (Msg.message == WM_QUIT) {
      ::PostQuitMessage(int(Msg.wParam));
      return false;
    }
    if (!PreTranslateMessage(&Msg)) {
      ::TranslateMessage(&Msg);
      ::DispatchMessage(&Msg);
    }
  }
  // True does not promise a channel list: a lost connection also ends the wait, and the dialog
  // then opens all the same.
  return ::IsWindow(m_hWnd) != FALSE;
}

void CReserveLocalPage::onNew() {
  if (Reserves.full()) {
    char Text[512];
    std::snprintf(Text, sizeof Text, loadText(res::ReserveLimitReached).c_str(), LocalReserveSlots);
    AfxMessageBox(Text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CReserveDialog Dialog(Profile, Channels ? Channels() : std::vector<ReserveChannel>{}, this);
  if (Server)
    Dialog.setServerHost(Server->isConnected() ? Server->hostName() : std::string());
  if (ProgramInfoMode) {
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReservePlaybackRadio), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, res::ReserveTimerRadio), SW_HIDE);
    if (!Dialog.ProgramInfoImport(ProgramInfoPath))
      return;
  }
  if (!waitForChannels())
    return;
  if (Dialog.DoModal() == IDOK && Reserves.add(Dialog.GetRecord()))
    commitAndList();
  // Used up once the dialog has been shown, so that the next New does not bring in the same file;
  // the early returns above keep it.
  ProgramInfoPath.clear();
}

void CReserveLocalPage::onModify() {
  const int Index = selection();
  if (Index < 0)
    return;
  CReserveDialog Dialog(Profile, Channels ? Channels() : std::vector<ReserveChannel>{}, this);
  Dialog.SetRecord(Reserves.records()[size_t(Index)]);
  if (Dialog.DoModal() != IDOK)
    return;
  Reserves.replace(size_t(Index), Dialog.GetRecord());
  commitAndList();
}

void CReserveLocalPage::onDelete() {
  const int Index = selection();
  if (Index < 0)
    return;
  CReserveDeleteDialog Ask(this);
  Ask.SetLocalReserve(lineText(Index));
  if (Ask.DoModal() == IDOK)
    Reserves.remove(size_t(Index));
  commitAndList();
}

void CReserveLocalPage::onForward() {
  ForwardIndex = selection();
  if (ForwardIndex < 0 || !Server)
    return;
  const std::string Name = lineText(ForwardIndex);
  CReserveCountDialog Count(this);
  Count.SetTotal(1);
  // The first step is posted before DoModal and waits in the queue until the modal loop runs.
  // OnTransReserve reaches the dialog through Counting, which is cleared as soon as DoModal
  // returns, as a late message would otherwise touch a closed dialog.
  Counting = &Count;
  ::PostMessage(m_hWnd, TransReserveMessage, 0, 0);
  const INT_PTR Ended = Count.DoModal();
  Counting = nullptr;
  // The count is raised before the server answers, so after a failure the last one counted was not
  // forwarded: a count of 1 gives 1 when ended by IDOK and 0 when ended by IDCANCEL.
  const int Forwarded = Ended == IDOK ? Count.GetCount() : Count.GetCount() - 1;
  const bool Failed = Ended != IDOK;

  char Header[512];
  std::snprintf(Header, sizeof Header, loadText(res::ReserveReportHeader).c_str(), Server->hostName().c_str());
  std::string Report = Header;
  if (Forwarded > 0) {
    Report += "\r\n    " + Name;
    Reserves.remove(size_t(ForwardIndex));
  }
  if (Failed)
    Report += "\r\n    " + loadText(res::ReserveForwardError) + "\r\n    " + Name;
  LastReport = Report;
  CReserveReportDialog Shown(Report, this);
  Shown.DoModal();
  ForwardIndex = -1;
  commitAndList();
}

// One step of the forward; wParam other than 0 means failure. With 0, the first call finds a count
// of 0, raises it to 1 and sends the record; the next, posted after the server's answer, finds 1
// and ends the dialog with IDOK.
LRESULT CReserveLocalPage::OnTransReserve(WPARAM wParam, LPARAM) {
  if (!Counting)
    return 0;
  if (wParam != 0) {
    Counting->EndDialog(IDCANCEL);
    return 0;
  }
  if (Counting->GetCount() == 1) {
    Counting->EndDialog(IDOK);
    return 0;
  }
  const ReserveRecord Copy = Reserves.records()[size_t(ForwardIndex)];
  Server->setOwner(m_hWnd);
  Counting->SetCount(Counting->GetCount() + 1);
  // A request that could not be sent fails at once instead of waiting for
  // an answer that will never come.
  if (!Server->forwardReservation(Copy))
    ::PostMessage(m_hWnd, TransReserveMessage, 1, 0);
  return 0;
}

LRESULT CReserveLocalPage::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  switch (int(wParam)) {
  case ConnectionLost:
    ::PostMessage(::GetParent(m_hWnd), SequenceStateMessage, ConnectionLost, 0);
    if (Counting)
      Counting->EndDialog(IDCANCEL);
    // Ends waitForChannels, as no list will come over a lost connection.
    ChannelsReady = true;
    break;
  // An lParam of 1 is success and is posted as wParam 0; anything else is posted as 1, which ends
  // the count as failed.
  case ForwardDone:
    ::PostMessage(m_hWnd, TransReserveMessage, lParam == 1 ? 0 : 1, 0);
    break;
  case ListsDone:
    ChannelsReady = true;
    ::EnableWindow(m_hWnd, TRUE);
    break;
  default: break;
  }
  updateButtons();
  return 0;
}

} // namespace roamview::sheet
