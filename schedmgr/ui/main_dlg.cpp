/*
 * Builds the reservation dialog's controls once in OnInitDialog, then keeps them current from two
 * sides: a timer refreshes buttons and elapsed time, and the host calls in to refill the list or
 * change one row. Rows are copies held in Model, and a list item's index serves directly as the
 * index into Model, so sorting or filtering the control alone would break the pairing. List
 * commands find their entry through that index and test it with selectionAllows before calling
 * RostrelHost. Menu items go through the same test when their popup opens.
 */
#include "schedmgr/ui/main_dlg.h"

#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"

#include "platform/comctl/comctl.h"
#include "platform/gdi/gdi.h"

namespace schedmgr::ui {

namespace {

struct Column {
  UINT TextId;
  int Width;
};
// Order matters: FillList writes stage, time, caption, quality and repeat to subitems 0 to 4 by
// number, so moving an entry here alone puts texts under the wrong headings. The widths are
// pixels, 470 in total.
constexpr Column Columns[] = {{5545, 70}, {5546, 175}, {5542, 75}, {5543, 65}, {5544, 85}};

constexpr int ButtonSide = 38;

} // namespace

// The range macros pass the command id to the handler, which OnWizard needs to choose its mode.
// That is why ID_RM_VIEW is a range of one, and why the numeric order of the ids matters.
BEGIN_MESSAGE_MAP(CRWMainDlg, CDialog)
  ON_BN_CLICKED(res::CloseButton, &CRWMainDlg::OnCloseButton)
  ON_BN_CLICKED(res::PowerActionButton, &CRWMainDlg::OnPowerButton)
  ON_BN_CLICKED(res::StopButton, &CRWMainDlg::OnStopButton)
  ON_COMMAND(ID_RM_CLOSE_MAIN, &CRWMainDlg::OnCloseButton)
  ON_COMMAND(ID_RM_EXIT, &CRWMainDlg::OnExit)
  ON_COMMAND(ID_RM_POWER_ACTION, &CRWMainDlg::OnPowerAction)
  ON_COMMAND(ID_RM_STOP_REC, &CRWMainDlg::OnStopRec)
  ON_COMMAND(ID_RM_POWER_SETTINGS, &CRWMainDlg::OnPowerSettings)
  ON_COMMAND(ID_RM_NEW, &CRWMainDlg::OnNew)
  ON_COMMAND_RANGE(ID_RM_CHANGE, ID_RM_DELETE, &CRWMainDlg::OnWizard)
  ON_COMMAND_RANGE(ID_RM_VIEW, ID_RM_VIEW, &CRWMainDlg::OnWizard)
  ON_COMMAND(ID_RM_PLAY, &CRWMainDlg::OnPlay)
  ON_COMMAND(ID_RM_ABOUT, &CRWMainDlg::OnAbout)
  ON_COMMAND(ID_RM_TEST2, &CRWMainDlg::OnTest2)
  ON_UPDATE_COMMAND_UI_RANGE(ID_RM_CHANGE, ID_RM_PLAY, &CRWMainDlg::OnUpdateSelection)
  ON_UPDATE_COMMAND_UI_RANGE(ID_RM_VIEW, ID_RM_TEST2, &CRWMainDlg::OnUpdateSelection)
  ON_UPDATE_COMMAND_UI(ID_RM_EXIT, &CRWMainDlg::OnUpdateExit)
  ON_UPDATE_COMMAND_UI(ID_RM_POWER_ACTION, &CRWMainDlg::OnUpdatePowerAction)
  ON_UPDATE_COMMAND_UI(ID_RM_STOP_REC, &CRWMainDlg::OnUpdateStopRec)
  ON_WM_HELPINFO()
  ON_MESSAGE(WM_SETMESSAGESTRING, &CRWMainDlg::OnSetMessageString)
  ON_MESSAGE(WM_POPMESSAGESTRING, &CRWMainDlg::OnPopMessageString)
  ON_MESSAGE(WM_ENTERIDLE, &CRWMainDlg::OnEnterIdle)
END_MESSAGE_MAP()

CRWMainDlg::CRWMainDlg(RostrelHost &Host) : CDialog(res::MainDialog), Host(Host) {}

CRWMainDlg::~CRWMainDlg() {
  if (Images)
    ImageList_Destroy(Images);
  // Controls only borrow a font set with WM_SETFONT, so it must outlive them. PostNcDestroy
  // deletes this object once the window is gone, which keeps that order.
  if (Font)
    DeleteObject(Font);
}

BOOL CRWMainDlg::Create() {
  // The classes must be registered before the template is instantiated, or a dialog holding a list
  // view cannot be created. ICC_BAR_CLASSES covers the status bar and the tooltip.
  INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&Classes);
  // OnInitDialog runs inside this call, so the list is already filled when the window is shown.
  if (!CDialog::Create(res::MainDialog, CWnd::FromHandle(Host.window())))
    return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

// ---- Initialisation ------------------------------------------------------------------------

BOOL CRWMainDlg::OnInitDialog() {
  Host.callUiHelper(::GetDlgItem(m_hWnd, res::CloseButton));
  CDialog::OnInitDialog();
  List = ::GetDlgItem(m_hWnd, res::ReserveList);

  // A negative height asks for characters 12 pixels high; a positive one would be taken as the
  // cell height, including internal leading.
  Font = CreateFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS UI Gothic");
  // Reaches just the children that exist now. The status bar is made later and gets the font in
  // makeStatusBar, so the font has to be created before both.
  for (HWND Child = ::GetWindow(m_hWnd, GW_CHILD); Child; Child = ::GetWindow(Child, GW_HWNDNEXT))
    ::SendMessage(Child, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);

  makeStatusBar();

  const HINSTANCE Resources = AfxGetResourceHandle();
  // LoadIcon returns shared icons, which need no destroying, so the handles are not kept.
  for (auto [Button, Icon] : {std::pair{res::StopButton, res::StopIcon}, {res::PowerActionButton, res::PowerIcon}}) {
    HWND Window = ::GetDlgItem(m_hWnd, int(Button));
    ::SendMessage(Window, BM_SETIMAGE, IMAGE_ICON,
                  reinterpret_cast<LPARAM>(LoadIcon(Resources, MAKEINTRESOURCE(Icon))));
    ::SetWindowPos(Window, nullptr, 0, 0, ButtonSide, ButtonSide, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Columns and images have to be in place before FillList adds rows. The direct call to refresh
  // sets the buttons at once instead of at the first tick, 500 ms later.
  makeList();
  SetTimer(RefreshTimer, RefreshMs);
  refresh();
  FillList();
  makeToolTips();
  return TRUE;
}

void CRWMainDlg::makeStatusBar() {
  StatusBar = CreateStatusWindow(WS_CHILD | WS_VISIBLE | CCS_BOTTOM, "", m_hWnd, StatusBarId);
  if (!StatusBar)
    return;
  ::SendMessage(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
  RECT Client{};
  GetClientRect(&Client);
  // SB_SETPARTS takes an array of right edges; with a single part, the address of one int is
  // enough.
  int Right = Client.right;
  ::SendMessage(StatusBar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&Right));
  ::SendMessage(StatusBar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Client.right, Client.bottom));
  showPrompt(res::IdlePrompt);
}

void CRWMainDlg::makeList() {
  if (!List)
    return;
  // Cuts the bitmap into images 16 pixels wide, with magenta as the transparent colour. Rows use
  // images 0 and 2, so the strip must be at least 48 pixels wide.
  Images = ImageList_LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(res::StageImages), 16, 1,
                                RGB(255, 0, 255));
  if (Images)
    ::SendMessage(List, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images));
  ::SendMessage(List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  int Index = 0;
  for (const Column &C : Columns) {
    // LVCOLUMN takes a writable pointer, and Text has to stay alive until the insert message
    // returns.
    std::string Text = resText(C.TextId);
    LVCOLUMN Col{};
    Col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    Col.cx = C.Width;
    Col.pszText = Text.data();
    Col.iSubItem = Index;
    ::SendMessage(List, LVM_INSERTCOLUMN, WPARAM(Index++), reinterpret_cast<LPARAM>(&Col));
  }
}

void CRWMainDlg::makeToolTips() {
  // The tooltip is a popup owned by the dialog, not a child of it; OnDestroy destroys it
  // explicitly.
  ToolTip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                           nullptr, nullptr, nullptr);
  if (!ToolTip)
    return;
  for (auto [Button, TextId] :
       {std::pair{res::PowerActionButton, 400u}, {res::StopButton, 401u}, {res::CloseButton, 403u}}) {
    std::string Text = resText(TextId);
    TOOLINFO Tool{};
    Tool.cbSize = sizeof Tool;
    // With TTF_IDISHWND the id is the button's window handle, so the whole button is the tool and
    // no rectangle is needed.
    Tool.uFlags = TTF_IDISHWND;
    Tool.hwnd = m_hWnd;
    Tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, int(Button)));
    Tool.lpszText = Text.data();
    ::SendMessage(ToolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Tool));
  }
  ::SendMessage(ToolTip, TTM_ACTIVATE, TRUE, 0);
}

// The tools are added without TTF_SUBCLASS, so the tooltip sees the mouse only through the
// messages relayed here. Without this relay no tip would appear.
BOOL CRWMainDlg::PreTranslateMessage(MSG *pMsg) {
  if (ToolTip && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    ::SendMessage(ToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
  return CDialog::PreTranslateMessage(pMsg);
}

// ---- The list ------------------------------------------------------------------------------

void CRWMainDlg::setItemText(int Item, int Column, const std::string &Text) {
  // LVM_SETITEMTEXT takes the item from wParam and reads just the subitem and text here, so the
  // mask can stay zero.
  LVITEM It{};
  It.iSubItem = Column;
  It.pszText = const_cast<char *>(Text.c_str());
  ::SendMessage(List, LVM_SETITEMTEXT, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
}

// Rebuilds the model and the control together. The selection is not carried over, and pointers
// obtained earlier from selected() are no longer valid.
void CRWMainDlg::FillList() {
  if (!List)
    return;
  // Hidden while it fills, the list loses the focus: it gets it back after.
  const bool Focused = ::GetFocus() == List;
  ::ShowWindow(List, SW_HIDE);
  ::SendMessage(List, LVM_DELETEALLITEMS, 0, 0);
  // Every reservation is listed: the task list schedules them all.
  Model.fill(Host.reservations());
  for (size_t Position = 0; Position < Model.size(); ++Position) {
    const ListRow Row = rowOf(Model.at(Position));
    LVITEM It{};
    It.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    // Inserting at the model's position keeps item index and Model index equal, which selected()
    // and UpdateItemStage depend on.
    It.iItem = int(Position);
    It.pszText = const_cast<char *>(Row.Stage.c_str());
    It.iImage = Row.Image;
    It.lParam = LPARAM(Position);
    const int Item = int(::SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&It)));
    if (Item < 0)
      continue;
    setItemText(Item, 1, Row.Time);
    setItemText(Item, 2, Row.Caption);
    setItemText(Item, 3, Row.Quality);
    setItemText(Item, 4, Row.Repeat);
  }
  ::ShowWindow(List, SW_SHOW);
  if (Focused)
    GotoDlgCtrl(CWnd::FromHandle(List));
}

void CRWMainDlg::UpdateItemStage(DWORD Stage, DWORD ReserveID) {
  // The model is updated before the checks below, so command rules follow the new stage even when
  // the row's text stays as it is. An id that is not listed changes nothing.
  const std::optional<size_t> Position = Model.setStage(ReserveID, Stage);
  const std::optional<std::string> Text = stageChangeText(Stage);
  if (!List || !Position || !Text)
    return;
  setItemText(int(*Position), 0, *Text);
  // Stage 6 moves a row from image 2 to image 0. Stage 7 also uses image 0, so going from 6 to 7
  // needs no image change.
  if (Stage == 6) {
    LVITEM It{};
    It.mask = LVIF_IMAGE;
    It.iItem = int(*Position);
    It.iImage = 0;
    ::SendMessage(List, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&It));
  }
}

const CReserve *CRWMainDlg::selected() const {
  if (!List)
    return nullptr;
  int Last = -1;
  // Starting at -1 searches from the first item, and each hit is the start of the next search.
  // With items 2 and 5 selected, Last ends at 5; with none it stays -1, for which entryAt returns
  // null.
  for (int Item = -1; (Item = int(::SendMessage(List, LVM_GETNEXTITEM, WPARAM(Item), LVNI_SELECTED))) >= 0;)
    Last = Item;
  return Model.entryAt(Last);
}

// ---- Refresh and status bar ----------------------------------------------------------------

void CRWMainDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == RefreshTimer)
    refresh();
}

void CRWMainDlg::refresh() {
  ::EnableWindow(::GetDlgItem(m_hWnd, res::PowerActionButton), Host.powerActionAllowed());
  const bool Recording = Host.isReserveRecording();
  // While a recording runs, each tick overwrites the prompt in the bar; otherwise the bar is left
  // to the prompts.
  if (Recording && StatusBar)
    ::SendMessage(StatusBar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(elapsedText(Host.elapsedMs()).c_str()));
  ::EnableWindow(::GetDlgItem(m_hWnd, res::StopButton), Recording);
}

void CRWMainDlg::showPrompt(UINT Id) {
  if (!StatusBar)
    return;
  // Id 0 clears the bar, so a separator or submenu does not keep the previous item's prompt.
  const std::string Text = Id ? resText(Id) : std::string();
  ::SendMessage(StatusBar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(Text.c_str()));
}

LRESULT CRWMainDlg::OnSetMessageString(WPARAM wParam, LPARAM) {
  // Remembered even without a status bar, because menuSelect and OnEnterIdle compare against it to
  // avoid sending the same prompt twice.
  LastPrompt = UINT(wParam);
  showPrompt(LastPrompt);
  return 0;
}

LRESULT CRWMainDlg::OnPopMessageString(WPARAM wParam, LPARAM lParam) {
  if (SuppressPopMessages)
    return 0;
  // The popped message's wParam becomes the next prompt id, and goes through OnSetMessageString so
  // that LastPrompt stays in step.
  return SendMessage(WM_SETMESSAGESTRING, wParam, lParam);
}

LRESULT CRWMainDlg::OnEnterIdle(WPARAM wParam, LPARAM) {
  if (wParam == MSGF_MENU && CurrentPrompt != LastPrompt)
    SendMessage(WM_SETMESSAGESTRING, CurrentPrompt);
  return 0;
}

void CRWMainDlg::menuSelect(UINT ItemId, UINT Flags, HMENU Menu) {
  CurrentPrompt = menuPromptId(ItemId, Flags, Menu);
  // This platform's menu loop never idles, so the prompt is shown as the
  // highlight moves rather than on WM_ENTERIDLE.
  if (CurrentPrompt != LastPrompt)
    SendMessage(WM_SETMESSAGESTRING, CurrentPrompt);
}

BOOL CRWMainDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // A nonzero high word marks the window's system menu, which is left to the system. In both cases
  // the message still continues to the base class.
  if (message == WM_INITMENUPOPUP && !HIWORD(lParam))
    updatePopup(reinterpret_cast<HMENU>(wParam));
  else if (message == WM_MENUSELECT)
    menuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
  return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// The frame-window pattern: every item of a popup asks its update handler
// before the popup opens.
void CRWMainDlg::updatePopup(HMENU Popup) {
  CCmdUI State;
  State.m_hMenu = Popup;
  const int Count = GetMenuItemCount(Popup);
  for (int Index = 0; Index < Count; ++Index) {
    const UINT Id = GetMenuItemID(Popup, Index);
    // Separators report id 0 and items that open a submenu report -1. A submenu is updated by its
    // own WM_INITMENUPOPUP when it opens.
    if (Id == 0 || Id == UINT(-1))
      continue;
    State.m_nIndex = UINT(Index);
    State.m_nIndexMax = UINT(Count);
    State.m_nID = Id;
    // FALSE leaves items without an update handler as they are, instead of graying them.
    State.DoUpdate(this, FALSE);
  }
}

// ---- Commands ------------------------------------------------------------------------------

bool CRWMainDlg::allows(UINT Command) const {
  return selectionAllows(Command, selected(), Host.isReserveRecording(), Host.elapsedMs());
}

void CRWMainDlg::OnUpdateSelection(CCmdUI *pCmdUI) { pCmdUI->Enable(allows(pCmdUI->m_nID)); }
void CRWMainDlg::OnUpdateExit(CCmdUI *pCmdUI) { pCmdUI->Enable(Host.mayQuit()); }
void CRWMainDlg::OnUpdatePowerAction(CCmdUI *pCmdUI) { pCmdUI->Enable(Host.powerActionAllowed()); }
void CRWMainDlg::OnUpdateStopRec(CCmdUI *pCmdUI) { pCmdUI->Enable(Host.isReserveRecording()); }

// Sending waits until the host has handled the command, while OnClose posts and returns at once.
void CRWMainDlg::forward(UINT Command) { ::SendMessage(Host.window(), WM_COMMAND, Command, 0); }

void CRWMainDlg::closeByUser() {
  Host.userPresent();
  // Keep this call last: closing the dialog ends in PostNcDestroy, which deletes this object.
  Host.closeMainDialog();
}

void CRWMainDlg::OnClose() {
  // The close box ends the program, after the Rostrel window asks.
  ::PostMessage(Host.window(), WM_COMMAND, ID_RM_EXIT, 0);
}

void CRWMainDlg::OnNew() {
  Host.ensureChannelTable();
  // A new reservation has no id yet, so null is passed and the selection is not consulted.
  Host.startWizard(m_hWnd, wizardModeOf(ID_RM_NEW), nullptr);
}

void CRWMainDlg::OnWizard(UINT Command) {
  // A command sent while its menu item would be grayed is refused as well.
  const CReserve *Entry = selected();
  // Passing also means Entry is not null, since the change, move, extend, delete and view cases
  // each demand a reservation. A command added to the range needs such a case too, because unknown
  // ids answer true.
  if (!selectionAllows(Command, Entry, Host.isReserveRecording(), Host.elapsedMs()))
    return;
  const std::string Id = std::to_string(Entry->dwReserveID);
  Host.startWizard(m_hWnd, wizardModeOf(Command), Id.c_str());
}

void CRWMainDlg::OnPlay() {
  const CReserve *Entry = selected();
  // A double click arrives here without passing a menu, so this test is what refuses an empty
  // selection or a recording that cannot be played yet.
  if (!selectionAllows(ID_RM_PLAY, Entry, Host.isReserveRecording(), Host.elapsedMs()))
    return;
  Host.startViewer(m_hWnd, Entry->TapeID);
}

void CRWMainDlg::OnAbout() {
  CDialog About(res::AboutDialog, this);
  About.DoModal();
}

void CRWMainDlg::OnTest2() {
  if (allows(ID_RM_TEST2))
    MessageBox(Test2Text);
}

BOOL CRWMainDlg::OnHelpInfo(HELPINFO *pHelpInfo) {
  if (CWnd *Main = AfxGetMainWnd())
    Main->SendMessage(WM_COMMAND, ID_RM_HELP, 0);
  else
    ::SendMessage(Host.window(), WM_COMMAND, ID_RM_HELP, 0);
  return CDialog::OnHelpInfo(pHelpInfo);
}

BOOL CRWMainDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const NMHDR *Header = reinterpret_cast<const NMHDR *>(lParam);
  if (Header && Header->idFrom == res::ReserveList) {
    // The NM_ codes are negative, while the header's code field is unsigned, hence the cast.
    if (Header->code == UINT(NM_DBLCLK)) {
      OnPlay();
      return TRUE;
    }
    if (Header->code == UINT(NM_RCLICK)) {
      contextMenu();
      return TRUE;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

void CRWMainDlg::contextMenu() {
  Host.userPresent();
  HMENU Menu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(res::MenuTray));
  if (!Menu)
    return;
  // The dialog owns the popup, so WM_INITMENUPOPUP reaches OnWndMsg and the items are enabled or
  // grayed before they show.
  if (HMENU Popup = GetSubMenu(Menu, 1)) {
    SetMenuDefaultItem(Popup, ID_RM_PLAY, FALSE);
    POINT At{};
    GetCursorPos(&At);
    // Without the foreground window as owner, the menu would not close when the user clicks
    // elsewhere. The empty message posted afterwards completes that well-known pattern by forcing
    // a task switch.
    SetForegroundWindow();
    TrackPopupMenu(Popup, TPM_RIGHTBUTTON, At.x, At.y, 0, m_hWnd, nullptr);
    PostMessage(WM_USER);
  }
  DestroyMenu(Menu);
}

void CRWMainDlg::OnDestroy() {
  KillTimer(RefreshTimer);
  if (ToolTip)
    ::DestroyWindow(ToolTip);
  // A null handle stops PreTranslateMessage from relaying to the destroyed tooltip.
  ToolTip = nullptr;
  CDialog::OnDestroy();
}

// ---- Entry points --------------------------------------------------------------------------

CRWMainDlg *CreateMainDialog(RostrelHost &Host) {
  // Once Create succeeds the object belongs to its window, and the returned pointer is valid only
  // as long as that window exists.
  auto *Dialog = new CRWMainDlg(Host);
  if (!Dialog->Create()) {
    delete Dialog;
    return nullptr;
  }
  return Dialog;
}

void DestroyMainDialog(CRWMainDlg *Dialog) {
  // The object deletes itself during this call, so the caller must drop its pointer and not delete
  // it.
  if (Dialog && Dialog->m_hWnd)
    Dialog->DestroyWindow();
}

void FillMainList(CRWMainDlg *Dialog) {
  if (Dialog)
    Dialog->FillList();
}

void UpdateMainItemStage(CRWMainDlg *Dialog, DWORD Stage, DWORD ReserveID) {
  if (Dialog)
    Dialog->UpdateItemStage(Stage, ReserveID);
}

HWND MainDialogWindow(CRWMainDlg *Dialog) { return Dialog ? Dialog->m_hWnd : nullptr; }

} // namespace schedmgr::ui
