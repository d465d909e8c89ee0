// The main view's commands: each runs only while its menu rule enables it,
// so a command that arrives by accelerator, toolbar or a posted message with
// nothing (or a capsule deleted meanwhile) selected does nothing.
#include "shelfview/app/find_dialog.h"
#include "shelfview/app/password_dialogs.h"
#include "shelfview/app/explorer_app.h"
#include "shelfview/app/explorer_view.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/suite_programs.h"
#include "shelfview/res/resource_ids.h"

#include "platform/shell/shell.h"

#include <algorithm>

namespace shelfview {

namespace {

// The reservation wizard's library, loaded for each call: it is modal, and
// a library installed meanwhile is found the next time.
int startWizardLibrary(HWND Parent, const char *Mode, const char *Argument) {
  using StartWiz3Fn = int (*)(HWND, const char *, const char *);
  // The library stays loaded only for this one call. A missing library and a missing export both
  // come back as -1, and the result is kept in a local because the function's code is gone once
  // FreeLibrary has run.
  HMODULE Library = LoadLibrary("schedwiz.dll");
  if (!Library)
    return -1;
  auto *Start = reinterpret_cast<StartWiz3Fn>(reinterpret_cast<void *>(GetProcAddress(Library, "StartWiz3")));
  const int Result = Start ? Start(Parent, Mode, Argument) : -1;
  FreeLibrary(Library);
  return Result;
}

bool isOneOf(UINT Command, std::initializer_list<UINT> Commands) {
  return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
}

// Gives -1 when there is no application object or it is not a CExplorerApp. GatherState stores the
// value as the state's PlugIn, from where both the menu rule and the CurrentPlugIn command take
// it.
int currentPlugIn() {
  auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp());
  return App ? App->GetDvdPlugIn() : -1;
}

} // namespace

// Overwrites four of the hooks, so replacements have to be assigned after this has run. Launch and
// StartWizard are later called without a test and must not be empty, whereas an empty AskPassword
// or AskFindText counts as a cancelled dialog. KeyHeld and TrackingContextMenu are not set here;
// their users test them first. The lambdas hold this, so copies of them must not outlive the view.
void CExplorerView::InstallDefaultDialogs() {
  Launch = [](int Index, const std::string &Arguments) { return StartProgram(Index, Arguments, false); };
  StartWizard = startWizardLibrary;
  AskPassword = [this](DWORD Capsule) {
    CRemovePasswordDialog Dialog(&m_api, Capsule, this);
    return Dialog.DoModal() == IDOK;
  };
  // The caller's text and flag are written only on OK; a cancelled dialog leaves them as they
  // were.
  AskFindText = [this](std::string &Text, bool &WithMemo) {
    CFindDialog Dialog(this);
    if (Dialog.DoModal() != IDOK)
      return false;
    Text = Dialog.m_strText;
    WithMemo = Dialog.m_bWithMemo;
    return true;
  };
}

// The gate for running and for updating: an id that is not covered here never reaches the switch
// in RunCommand, even if it has a case there. Two of the tests are ranges, so a new resource id
// placed between their ends is claimed by the view as well.
bool CExplorerView::IsViewCommand(UINT Command) {
  if (isSortCommand(Command) || (Command >= cmd::FirstPlugIn && Command <= cmd::LastPlugIn))
    return true;
  if (Command >= cmd::RemoveMarkvis && Command <= cmd::RemoveReservation)
    return true;
  return isOneOf(Command, {cmd::IconView, cmd::ReportView, cmd::CalendarView, cmd::SelectAll, cmd::Refresh,
                           cmd::Password, cmd::MountCabinet, cmd::InitializeMedium, cmd::Unmount, cmd::Disconnect,
                           cmd::DiskDefault, cmd::Servers, cmd::Accept4, cmd::DefaultCabinetDialog,
                           cmd::CurrentPlugIn, cmd::MakeDefault, cmd::DiskCabinet, cmd::DiskNone, cmd::IconSort});
}

bool CExplorerView::Held(int VirtualKey) const {
  if (KeyHeld)
    return KeyHeld(VirtualKey);
  // The high bit of GetKeyState means the key is down; the low bit is only the toggle state. The
  // answer belongs to the input message being handled, not to the moment of the call.
  return (GetKeyState(VirtualKey) & 0x8000) != 0;
}

// Takes a fresh snapshot on each call, since selection and database can change between opening a
// menu and choosing from it. ConnectedServers is not filled here; UpdateCommand adds it where it
// is wanted.
CommandState CExplorerView::GatherState(bool TrackingContextMenu) {
  CommandState S;
  ExplorerPane &Icons = *Pane(PaneKind::Icons);
  S.Mode = m_nViewMode;
  S.SubMode = Icons.SubMode();
  S.Current = GetCurrentItem();
  S.Count = GetSelectedCount();
  const auto Facts = [this](DWORD Id) {
    CapsuleFacts F;
    F.Id = Id;
    F.Known = m_api.HasCapsule(Id);
    // A capsule the database no longer has keeps just its id and Known as false; the other facts
    // stay at their defaults and are not asked for.
    if (!F.Known)
      return F;
    F.State = m_api.GetCapsuleState(Id);
    F.List = m_api.IsListCapsule(Id);
    F.Reserved = m_api.IsReservedCapsule(Id);
    F.Password = m_api.HasPassword(Id);
    // These three flags describe the cabinet the capsule lies in. S.Cabinet below is the one
    // current in the icon container, which is gathered separately.
    const int Cabinet = m_api.GetCabinetOfCapsule(Id);
    F.CabinetNetwork = m_api.IsNetworkCabinet(DWORD(Cabinet));
    F.CabinetExternal = m_api.IsOnMountedRemovableLibrary(DWORD(Cabinet));
    F.CabinetReadOnly = m_api.IsReadOnlyCabinet(DWORD(Cabinet));
    F.Size = m_api.GetTapeSize(Id);
    F.Markvis = m_api.GetMarkvisCode(Id);
    F.LastPoint = m_api.GetLastPlayedPoint(Id);
    F.Reservation = m_api.GetReservationOfCapsule(Id);
    return F;
  };
  // -2 and -3 are answers without a single capsule, not ids. Cast to DWORD, -2 would become
  // 4294967294 and be looked up as a capsule, so S.Item keeps its defaults instead.
  if (S.Current != -2 && S.Current != -3)
    S.Item = Facts(DWORD(S.Current));
  if (S.Count > 0)
    for (DWORD Id : GetSelectedIds())
      S.Selected.push_back(Facts(Id));
  // Outside mode 0 the cabinet is 0, and the cabinet flags then keep their defaults.
  S.Cabinet = S.Mode == 0 ? Icons.CurrentCabinet() : 0;
  if (S.Cabinet) {
    S.CabinetNetwork = m_api.IsNetworkCabinet(S.Cabinet);
    S.CabinetExternal = m_api.IsOnMountedRemovableLibrary(S.Cabinet);
    S.CabinetReadOnly = m_api.IsReadOnlyCabinet(S.Cabinet);
    S.CabinetLocal = m_api.IsLocalCabinet(S.Cabinet, false);
    S.CabinetDefault = m_api.IsDefaultCabinet(S.Cabinet);
  }
  if (ExplorerPane *Current = CurrentContainer())
    S.SortKey = Current->SortKey();
  S.HasFindText = !m_strFind.empty();
  S.Tracking = TrackingContextMenu;
  S.IconContextMenu = Icons.ContextMenuOpen();
  S.DiskPage = Pane(PaneKind::DiskInfo)->Page();
  S.PlugIn = currentPlugIn();
  return S;
}

bool CExplorerView::UpdateCommand(CCmdUI &Item, bool TrackingContextMenu) {
  if (!IsViewCommand(Item.m_nID))
    return false;
  CommandState S = GatherState(TrackingContextMenu);
  // The servers are counted for this one item only, so updating the other items goes without that
  // call.
  if (Item.m_nID == cmd::Accept4)
    S.ConnectedServers = m_api.CountConnectedServers();
  const CommandRule Rule = commandRule(Item.m_nID, S);
  Item.Enable(Rule.Enabled);
  // A negative Check leaves the item's mark untouched, and below a Text of 0 leaves its wording
  // untouched.
  if (Rule.Check >= 0) {
    if (Rule.Radio)
      Item.SetRadio(Rule.Check == 1);
    else
      Item.SetCheck(Rule.Check);
  }
  if (Rule.Text)
    Item.SetText(resText(Rule.Text).c_str());
  return true;
}

// MFC passes a handler info when it only asks whether a handler exists, so nothing may be run or
// updated then. Commands that are not the view's fall through to CWnd and its message map.
BOOL CExplorerView::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (nCode == int(CN_COMMAND) && !pHandlerInfo && RunCommand(nID))
    return TRUE;
  if (nCode == int(CN_UPDATE_COMMAND_UI) && IsViewCommand(nID)) {
    if (pHandlerInfo)
      return TRUE;
    return UpdateCommand(*static_cast<CCmdUI *>(pExtra), TrackingContextMenu && TrackingContextMenu());
  }
  return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// True means the command belongs to the view, not that it did something: a disabled command also
// returns true, which ends its routing in OnCmdMsg.
bool CExplorerView::RunCommand(UINT Command) {
  if (!IsViewCommand(Command))
    return false;
  // Accepted, with nothing to do (and no state worth gathering).
  if (isOneOf(Command, {cmd::Accept1, cmd::Accept2, cmd::Accept3, cmd::Accept4}))
    return true;
  // The rule is tested against the state of this moment, not the one the menu was drawn with. The
  // cases below use the same snapshot, while helpers such as Play and RunPlugIn read the current
  // item again.
  const CommandState S = GatherState(false);
  if (!commandRule(Command, S).Enabled)
    return true;
  ExplorerPane &Icons = *Pane(PaneKind::Icons);
  ExplorerPane *Current = CurrentContainer();
  if (isSortCommand(Command) || Command == cmd::IconSort) {
    // Mode 0 takes every sort command, mode 1 all but IconSort, and the calendar none.
    if (Current && (m_nViewMode == 0 || (m_nViewMode == 1 && Command != cmd::IconSort)))
      Current->SortBy(Command);
    return true;
  }
  if (Command >= cmd::FirstPlugIn && Command <= cmd::LastPlugIn) {
    // Plug-ins are numbered from 0 by their distance from the first id, so FirstPlugIn + 2 runs
    // index 2.
    RunPlugIn(int(Command - cmd::FirstPlugIn));
    return true;
  }
  switch (Command) {
  case cmd::IconView:
    Icons.SetSubMode(0);
    SetViewMode(0);
    break;
  case cmd::ReportView:
    // Two different lists lie behind this command: with Ctrl the separate details container (mode
    // 1), otherwise the icon container in its submode 1, which is still mode 0.
    if (Held(VK_CONTROL)) {
      SetViewMode(1);
    } else {
      Icons.SetSubMode(1);
      SetViewMode(0);
    }
    break;
  case cmd::CalendarView:
    SetViewMode(2);
    break;
  case cmd::RemoveMarkvis: {
    const DWORD Id = S.Item.Id;
    const std::string Text = formatText(resText(ids::RemoveMarkvisAsk), {m_api.GetCapsuleName(Id)});
    // No is the default button, so pressing Enter at once does not clear the code.
    if (AfxMessageBox(Text.c_str(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES)
      m_api.ClearMarkvisCode(Id);
    break;
  }
  case cmd::Play:
    Play(false);
    break;
  case cmd::PlayFromPoint:
    Play(true);
    break;
  case cmd::ListBuilder:
    HandToListBuilder();
    break;
  case cmd::NewCabinet:
    Icons.NewCabinet();
    break;
  case cmd::Delete:
    if (Current)
      Current->DeleteSelection();
    break;
  case cmd::Rename:
    if (Current && m_nViewMode != 2)
      Current->BeginRename();
    break;
  case cmd::Find:
    Find();
    break;
  case cmd::FindNext:
    FindNext();
    break;
  case cmd::NewReservation:
    NewReservation();
    break;
  case cmd::ChangeReservation:
    ChangeReservation("C");
    break;
  case cmd::MoveReservation:
    ChangeReservation("M");
    break;
  case cmd::ExtendReservation:
    ChangeReservation("E");
    break;
  case cmd::RemoveReservation:
    ChangeReservation("R");
    break;
  case cmd::SelectAll:
    if (Current && m_nViewMode != 2) {
      Current->SelectAll();
      Current->Window().SetFocus();
    }
    break;
  case cmd::Refresh:
    Refresh();
    break;
  case cmd::Password:
    // The preview is shown again only after the dialog ended with OK.
    if (m_api.HasPassword(S.Item.Id) && AskPassword && AskPassword(S.Item.Id))
      Pane(PaneKind::Preview)->ShowCapsule(S.Item.Id, 0);
    break;
  case cmd::Unmount:
    m_api.UnmountRemovableLibrary(S.Cabinet);
    // The index is rebuilt before the redraw, so the view is not drawn from entries made while the
    // library was still mounted.
    m_api.RebuildIndex();
    RedrawCurrentView();
    break;
  case cmd::Disconnect: {
    const std::string Server = m_api.GetServerNameOfCabinet(S.Cabinet);
    // Posted rather than sent, so the message is handled after this command has returned, and only
    // when the disconnection succeeded.
    if (!Server.empty() && m_api.DisconnectServerByName(Server))
      ::PostMessage(GetSafeHwnd(), explorerMessages()[19], 0, 0);
    break;
  }
  case cmd::DiskDefault:
    Pane(PaneKind::DiskInfo)->ShowPage(1001, m_api.GetDefaultCabinet());
    break;
  case cmd::DiskCabinet: {
    // The signed comparison turns away 0 and also ids with the top bit set, such as 0x80000001.
    // Those, and cabinets that are not local or are read-only, show the default cabinet instead.
    const bool Own = int(S.Cabinet) > 0 && S.CabinetLocal && !S.CabinetReadOnly;
    Pane(PaneKind::DiskInfo)->ShowPage(1002, Own ? S.Cabinet : m_api.GetDefaultCabinet());
    break;
  }
  case cmd::DiskNone:
    Pane(PaneKind::DiskInfo)->ShowPage(1000, 0);
    break;
  case cmd::CurrentPlugIn:
    RunPlugIn(S.PlugIn);
    break;
  case cmd::MakeDefault:
    if (!S.CabinetDefault && m_api.SetDefaultCabinet(S.Cabinet))
      ::PostMessage(GetSafeHwnd(), explorerMessages()[19], 0, 0);
    break;
  default:
    // Accepted without an action here: the commands with no action, and
    // those whose sheets and dialogs open from their own windows.
    break;
  }
  return true;
}

void CExplorerView::Play(bool FromLastPoint) {
  const int Item = GetCurrentItem();
  // The current item is read anew and checked here, so a capsule that vanished after the rule was
  // tested starts nothing.
  if (Item == -2 || Item == -3 || !m_api.HasCapsule(DWORD(Item)))
    return;
  const DWORD Id = DWORD(Item);
  // Playing from the last point shows the same pictures as playing from the
  // start, so it asks for the password as well.
  if (m_api.HasPassword(Id)) {
    if (!AskPassword || !AskPassword(Id))
      return;
    Pane(PaneKind::Preview)->ShowCapsule(Id, 0);
  }
  // OK in the dialog is not enough by itself: the viewer starts only when the database no longer
  // reports a password for the capsule.
  if (m_api.HasPassword(Id))
    return;
  // Capsule 12 with last point 90 gives "play 12 90" from the point and "play 12" from the start.
  const std::string Arguments = FromLastPoint
                                    ? formatText("play %d %d", {int(Id), int(m_api.GetLastPlayedPoint(Id))})
                                    : formatText("play %d", {int(Id)});
  Launch(1, Arguments);
}

// Ids 3 and 15 become "3 15 ", with the closing blank kept. With nothing selected the string stays
// empty and no program starts.
void CExplorerView::HandToListBuilder() {
  std::string Arguments;
  for (DWORD Id : GetSelectedIds())
    Arguments += formatText("%d ", {int(Id)});
  if (!Arguments.empty())
    Launch(4, Arguments);
}

void CExplorerView::NewReservation() {
  CWinApp *App = AfxGetApp();
  std::string Url = App ? static_cast<LPCSTR>(App->GetProfileString("Settings", "ReserveURL", "")) : "";
  // Only a web address is opened; anything else could name a program.
  if (Url.compare(0, 7, "http://") != 0)
    Url.clear();
  // Shift without a usable address still ends in the wizard, as does an address without Shift.
  if (Held(VK_SHIFT) && !Url.empty()) {
    ::ShellExecute(GetSafeHwnd(), "open", Url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  StartWizard(GetSafeHwnd(), "N", nullptr);
}

void CExplorerView::ChangeReservation(const char *Mode) {
  const int Item = GetCurrentItem();
  DWORD Reservation = 0;
  if (Item != -2 && Item != -3 && m_api.HasCapsule(DWORD(Item)))
    Reservation = m_api.GetReservationOfCapsule(DWORD(Item));
  // Reservation 0 stands for none and is passed as a null pointer; reservation 7 is passed as "7".
  // The string is a named local because the wizard is handed a pointer into it.
  const std::string Argument = Reservation ? std::to_string(Reservation) : std::string();
  StartWizard(GetSafeHwnd(), Mode, Reservation ? Argument.c_str() : nullptr);
}

void CExplorerView::Find() {
  std::string Text;
  bool Memo = false;
  if (!AskFindText || !AskFindText(Text, Memo))
    return;
  BeginWaitCursor();
  const int Found = m_api.FindCapsule(Text, Memo);
  EndWaitCursor();
  // -3 is the answer for no match. Returning here keeps the text, memo flag and position of the
  // last successful search, so FindNext can still carry on from it.
  if (Found == -3) {
    AfxMessageBox(resText(ids::NotFound).c_str(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_strFind = Text;
  m_nLastFound = Found;
  m_bFindMemo = Memo;
  SelectCapsule(DWORD(Found), true);
}

// Continues behind m_nLastFound with the text and memo flag that Find stored. A failure leaves the
// position alone, so repeating the command searches from the same capsule.
void CExplorerView::FindNext() {
  BeginWaitCursor();
  const int Found = m_api.FindNextCapsule(m_strFind, m_bFindMemo, DWORD(m_nLastFound));
  EndWaitCursor();
  // Coming round to the last found capsule is not finding it again.
  if (Found == -3 || Found == m_nLastFound) {
    AfxMessageBox(resText(ids::NotFound).c_str(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_nLastFound = Found;
  SelectCapsule(DWORD(Found), true);
}

void CExplorerView::RunPlugIn(int Index) {
  std::string List;
  const int Item = GetCurrentItem();
  if (Item == -3)
    return;
  // A single current item is used by itself; -2 falls back to the whole selection. Each id brings
  // its own leading blank, which also parts the list from Option. Width four is a minimum: 7 is
  // padded to four places, while 12345 keeps all its digits.
  if (Item != -2)
    List = formatText(" %4d", {Item});
  else
    for (DWORD Id : GetSelectedIds())
      List += formatText(" %4d", {int(Id)});
  auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp());
  std::string Name, Path, Option;
  if (List.empty() || !App || !App->GetPlugIn(Index, Name, Path, Option))
    return;
  StartProgramAt(Path, Option + List, false);
}

void CExplorerView::Refresh() {
  // The redraw comes last, so that it shows the rebuilt server list and index.
  m_api.RebuildServerList();
  m_api.RebuildIndex();
  RedrawCurrentView();
}

} // namespace shelfview
