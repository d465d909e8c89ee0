/*
 * Ties the drop target, the tray icon, the panels and the conversion queue to one window. A drop
 * or a recording notice becomes a posted message that leads to OnExportStart(), where Queue.work()
 * takes over and borrows settings, texts, the progress window and convert() from this class. While
 * a conversion pumps messages, the handlers here can be entered in the midst of it. Progress is
 * set between openProgress() and closeProgress() and decides whether cancel or exit is available.
 */
#include "mpegdown/app/converter_wnd.h"

#include "mpegdown/app/converter_panels.h"
#include "mpegdown/engine/convert_capsule.h"
#include "mpegdown/engine/thumbnail_picture.h"
#include "mpegdown/res/resource_ids.h"
#include "platform/mfc/dc.h"
#include "platform/mfc/menu.h"
#include "platform/shell/shell.h"
#include "shelfview/transcode/transcoder_calls.h"

#include <cstring>

namespace mpegdown {

namespace {

constexpr const char *kSection = "Settings";
const UINT kTrayIcons[6] = {res::MainFrame,  res::TrayFrame1, res::TrayFrame2,
                            res::TrayFrame3, res::TrayFrame4, res::TrayFrame5};

std::string loadText(UINT Id) {
  CString Text;
  Text.LoadString(Id);
  return Text.GetString();
}

uint32_t readId(HGLOBAL Block, size_t At) {
  uint32_t Value = 0;
  // A null block, or one that ends before At + 4 bytes, reads as 0. With At at 8 the block must
  // hold 12 bytes.
  if (!Block || GlobalSize(Block) < At + 4)
    return 0;
  const auto *Bytes = static_cast<const uint8_t *>(GlobalLock(Block));
  std::memcpy(&Value, Bytes + At, 4);
  GlobalUnlock(Block);
  return Value;
}

} // namespace

ConverterMessages ConverterMsgs;

const ConverterMessages &converterMessages() {
  // CapsuleDropped doubles as the mark that all four are registered. Windows returns the same
  // number for the same string in every program of the session, so another program can send these
  // messages.
  if (!ConverterMsgs.CapsuleDropped) {
    ConverterMsgs.CapsuleDropped = RegisterWindowMessage("VidmoraVideoCapsuleDropped");
    ConverterMsgs.ExportStart = RegisterWindowMessage("VidmoraMpeg2To1ExportStartMessage");
    ConverterMsgs.RecordingStart = RegisterWindowMessage("VidmoraRecordingStartMessage");
    ConverterMsgs.WindowModeChange = RegisterWindowMessage("VidmoraWindowModeChange");
  }
  return ConverterMsgs;
}

// ---- Drop target ----------------------------------------------------------

CConverterDropTarget::CConverterDropTarget()
    : Tape(RegisterClipboardFormat("VidmoraCapsuleTape")), List(RegisterClipboardFormat("VidmoraCapsuleList")),
      Multi(RegisterClipboardFormat("VidmoraCapsuleMulti")),
      NotPlay(RegisterClipboardFormat("VidmoraCapsuleNotPlay")) {}

DROPEFFECT CConverterDropTarget::OnDragEnter(CWnd *Wnd, COleDataObject *Data, DWORD KeyState, CPoint Point) {
  return OnDragOver(Wnd, Data, KeyState, Point);
}

DROPEFFECT CConverterDropTarget::OnDragOver(CWnd *, COleDataObject *Data, DWORD, CPoint) {
  if (Data->IsDataAvailable(CLIPFORMAT(List)) || Data->IsDataAvailable(CLIPFORMAT(Tape)) ||
      Data->IsDataAvailable(CLIPFORMAT(Multi)))
    return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

BOOL CConverterDropTarget::OnDrop(CWnd *Wnd, COleDataObject *Data, DROPEFFECT, CPoint) {
  CWaitCursor Wait;
  const UINT Dropped = converterMessages().CapsuleDropped;
  // Tape is looked at before List, and either carries one ID at the start of the block. The ID
  // travels in the message itself, so Ids is not touched.
  for (UINT Single : {Tape, List}) {
    if (!Data->IsDataAvailable(CLIPFORMAT(Single)))
      continue;
    HGLOBAL Block = Data->GetGlobalData(CLIPFORMAT(Single));
    const uint32_t Id = readId(Block, 0);
    if (Block)
      GlobalFree(Block);
    Wnd->PostMessage(Dropped, 0, LPARAM(int32_t(Id)));
    return TRUE;
  }
  if (Data->IsDataAvailable(CLIPFORMAT(Multi))) {
    HGLOBAL Block = Data->GetGlobalData(CLIPFORMAT(Multi));
    Ids.clear();
    const uint32_t Count = readId(Block, 0);
    // Pairs of {kind, capsule ID}; a count beyond the block's bytes is cut.
    const size_t Size = Block ? GlobalSize(Block) : 0;
    // With a count of 3 in a block of 20 bytes, the pairs ending at 12 and 20 fit and the one
    // ending at 28 does not, so the IDs at offsets 8 and 16 are taken.
    for (uint32_t I = 0; I < Count && 4 + 8 * size_t(I) + 8 <= Size; ++I)
      Ids.push_back(readId(Block, 4 + 8 * size_t(I) + 4));
    if (Block)
      GlobalFree(Block);
    // Zero tells OnCapsuleDropped() to fetch the IDs from Ids, which must stay filled until then.
    Wnd->PostMessage(Dropped, 0, 0);
    return TRUE;
  }
  return Data->IsDataAvailable(CLIPFORMAT(NotPlay));
}

// ---- Main window ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CConverterWnd, CWnd)
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_PAINT()
ON_MESSAGE(kTrayCallback, &CConverterWnd::OnTrayNotify)
ON_REGISTERED_MESSAGE(ConverterMsgs.CapsuleDropped, &CConverterWnd::OnCapsuleDropped)
ON_REGISTERED_MESSAGE(ConverterMsgs.ExportStart, &CConverterWnd::OnExportStart)
ON_REGISTERED_MESSAGE(ConverterMsgs.RecordingStart, &CConverterWnd::OnRecordingStart)
ON_REGISTERED_MESSAGE(ConverterMsgs.WindowModeChange, &CConverterWnd::OnWindowModeChange)
END_MESSAGE_MAP()

CConverterWnd::CConverterWnd(const std::string &DocumentsFolder) : Documents(DocumentsFolder) {
  // The message map matches against ConverterMsgs, so its numbers have to be registered before the
  // window receives anything.
  converterMessages();
  ServerAvailable = Server.create();
  // The program's own icons; the resource library's when the program
  // carries none (as when the windows run inside another program).
  for (int I = 0; I < 6; ++I) {
    Icons[I] = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kTrayIcons[I]));
    if (!Icons[I])
      Icons[I] = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kTrayIcons[I]));
  }
}

CConverterWnd::~CConverterWnd() = default;

BOOL CConverterWnd::PreCreateWindow(CREATESTRUCT &Create) {
  // Takes away the border that CreateIn() asks for, so the client area is as large as the window
  // and ApplyWindowMode() can size it by the panel alone.
  Create.style &= ~WS_BORDER;
  Create.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return CWnd::PreCreateWindow(Create);
}

BOOL CConverterWnd::CreateIn(CWnd *Frame) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), Frame,
                      AFX_IDW_PANE_FIRST);
}

int CConverterWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  // Settled before the panels are created, because CConverterPanel::OnInitDialog() asks
  // automaticAvailable().
  if (ServerAvailable && !Server.IsNotice())
    AutoAvailable = false;
  Panel = std::make_unique<CConverterPanel>(*this);
  MiniPanel = std::make_unique<CConverterMiniPanel>(*this);
  Panel->CreateIn(this);
  MiniPanel->CreateIn(this);
  ApplyWindowMode();
  DropTarget.Register(this);
  // Gives the server this window and the message number that leads to OnRecordingStart(). The
  // handle survives the cast to LONG because window handles use 32 significant bits.
  Server.SetRecStartMessage(LONG(uintptr_t(GetSafeHwnd())), LONG(converterMessages().RecordingStart));
  addTrayIcon();
  Messages.Create(this);
  if (profileInt("BootMsg", 1) == 1) {
    auto Boot = std::make_unique<CBootMessageDlg>();
    if (Boot->CreateFor(this))
      BootMessage = std::move(Boot);
  }
  if (!ServerAvailable || !shelfview::CheckTranscoderVersion()) {
    AfxMessageBox(res::NotInstalled);
    // Exit is posted and 0 returned, so creation finishes in order and the frame acts on the
    // command later, from the message loop.
    if (CWnd *Frame = GetParent())
      Frame->PostMessage(WM_COMMAND, res::CmdExit, 0);
  }
  return 0;
}

void CConverterWnd::OnDestroy() {
  // Destroying the notice runs its Finish(), which saves the check box; the object may be released
  // only after that.
  if (BootMessage && BootMessage->GetSafeHwnd())
    BootMessage->DestroyWindow();
  BootMessage.reset();
  if (TrayAdded) {
    NOTIFYICONDATA Data{};
    Data.cbSize = sizeof Data;
    Data.hWnd = GetSafeHwnd();
    Data.uID = kTrayIconId;
    Shell_NotifyIcon(NIM_DELETE, &Data);
    TrayAdded = false;
  }
  DropTarget.Revoke();
  CWnd::OnDestroy();
}

void CConverterWnd::addTrayIcon() {
  TrayTip = loadText(res::AppName);
  NOTIFYICONDATA Data{};
  Data.cbSize = sizeof Data;
  Data.hWnd = GetSafeHwnd();
  Data.uID = kTrayIconId;
  Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  Data.uCallbackMessage = kTrayCallback;
  Data.hIcon = Icons[0];
  std::strncpy(Data.szTip, TrayTip.c_str(), 127);
  TrayAdded = Shell_NotifyIcon(NIM_ADD, &Data) != FALSE;
}

void CConverterWnd::AnimateTrayIcon(const std::string &Text, bool Reset) {
  std::string Tip = Text;
  if (Reset) {
    Tip = loadText(res::AppName);
    TrayFrame = 0;
  } else {
    // Frames go 1, 2, 3, 4, 5 and back to 1; frame 0 comes back only with a reset.
    TrayFrame = TrayFrame >= 5 ? 1 : TrayFrame + 1;
  }
  NOTIFYICONDATA Data{};
  Data.cbSize = sizeof Data;
  Data.hWnd = GetSafeHwnd();
  Data.uID = kTrayIconId;
  Data.uFlags = NIF_ICON;
  Data.hIcon = Icons[TrayFrame];
  if (!Tip.empty()) {
    Data.uFlags |= NIF_TIP;
    std::strncpy(Data.szTip, Tip.c_str(), 127);
    TrayTip = Tip;
  }
  Shell_NotifyIcon(NIM_MODIFY, &Data);
}

void CConverterWnd::ApplyWindowMode() {
  const bool Full = profileInt("WindowMode", 0) == 0;
  Panel->ShowWindow(SW_HIDE);
  MiniPanel->ShowWindow(SW_HIDE);
  CDialog &Shown = Full ? static_cast<CDialog &>(*Panel) : static_cast<CDialog &>(*MiniPanel);
  Shown.ShowWindow(SW_SHOW);
  CRect PanelRect;
  Shown.GetWindowRect(&PanelRect);
  CWnd *Frame = GetParent();
  if (Frame) {
    CRect Outer, Inner;
    Frame->GetWindowRect(&Outer);
    Frame->GetClientRect(&Inner);
    // The frame's border and caption are what its outer size exceeds its client size by. A panel
    // 300 wide in a frame of 216 outside and 200 inside gives 300 + 216 - 200 = 316.
    const int W = PanelRect.Width() + Outer.Width() - Inner.Width();
    const int H = PanelRect.Height() + Outer.Height() - Inner.Height();
    Frame->SetWindowPos(nullptr, 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(0, 0, PanelRect.Width(), PanelRect.Height());
  }
  SetFocus();
}

void CConverterWnd::ShowProgram() {
  CWnd *Frame = GetParent();
  if (!Frame)
    return;
  ::SetForegroundWindow(::GetLastActivePopup(Frame->GetSafeHwnd()));
  if (Frame->IsIconic())
    Frame->ShowWindow(SW_RESTORE);
  if (!Frame->IsWindowVisible())
    Frame->ShowWindow(SW_SHOW);
  // CmdMinimize hides the progress window along with the frame, so it has to be shown again here.
  if (Progress) {
    Progress->ShowWindow(SW_SHOW);
    Progress->CenterWindow();
  }
}

bool CConverterWnd::CommandEnabled(UINT Id) const {
  const CWnd *Frame = GetParent();
  switch (Id) {
  case res::CmdDisplayWindow:
    return !(Frame && Frame->IsWindowVisible());
  case res::CmdMinimize:
    return Frame && Frame->IsWindowVisible();
  // A progress window makes cancelling possible and exit impossible, so CmdExit cannot close the
  // program in the middle of a conversion.
  case res::CmdCancelConverting:
    return Progress != nullptr;
  case res::CmdExit:
    return Progress == nullptr;
  default:
    return true;
  }
}

// Returns true for each command it knows, even one that is unavailable and ignored, so callers
// pass on only foreign IDs.
bool CConverterWnd::HandleCommand(UINT Id) {
  switch (Id) {
  case res::CmdDisplayWindow:
  case res::CmdMinimize:
  case res::CmdCancelConverting:
  case res::CmdAbout:
  case res::CmdExit:
  case res::CmdLog:
    break;
  default:
    return false;
  }
  // A command that is not available is not carried out, however it came.
  if (!CommandEnabled(Id))
    return true;
  switch (Id) {
  case res::CmdDisplayWindow:
    ShowProgram();
    break;
  case res::CmdMinimize:
    if (Progress)
      Progress->ShowWindow(SW_HIDE);
    if (CWnd *Frame = GetParent())
      Frame->ShowWindow(SW_HIDE);
    break;
  case res::CmdCancelConverting:
    // CommandEnabled() has already made sure that Progress is not null. The posted IDCANCEL only
    // sets the cancel flag.
    Progress->PostMessage(WM_COMMAND, IDCANCEL, 0);
    break;
  case res::CmdAbout: {
    CAboutDlg About(GetParent());
    About.DoModal();
    break;
  }
  case res::CmdExit:
    if (CWnd *Frame = GetParent())
      Frame->PostMessage(WM_CLOSE, 0, 0);
    break;
  case res::CmdLog: {
    CConvertLogDlg Dialog(Log, GetParent());
    Dialog.DoModal();
    break;
  }
  default:
    break;
  }
  return true;
}

BOOL CConverterWnd::OnCommand(WPARAM W, LPARAM L) {
  if (HandleCommand(LOWORD(W)))
    return TRUE;
  return CWnd::OnCommand(W, L);
}

void CConverterWnd::trayMenu() {
  CMenu Menu;
  if (!Menu.LoadMenu(res::TrayMenu))
    return;
  CMenu *Popup = Menu.GetSubMenu(0);
  CWnd *Frame = GetParent();
  if (!Popup || !Frame)
    return;
  for (UINT Id : {res::CmdDisplayWindow, res::CmdMinimize, res::CmdCancelConverting, res::CmdExit})
    Popup->EnableMenuItem(Id, MF_BYCOMMAND | (CommandEnabled(Id) ? MF_ENABLED : MF_GRAYED));
  ::SetForegroundWindow(::GetLastActivePopup(Frame->GetSafeHwnd()));
  POINT At{};
  GetCursorPos(&At);
  // The menu closes on a click elsewhere only because the program was brought to the foreground
  // first.
  Popup->TrackPopupMenu(TPM_RIGHTBUTTON, At.x, At.y, Frame);
}

LRESULT CConverterWnd::OnTrayNotify(WPARAM, LPARAM L) {
  if (L == WM_LBUTTONDBLCLK)
    ShowProgram();
  else if (L == WM_RBUTTONDOWN)
    trayMenu();
  return 0;
}

void CConverterWnd::OnTimer(UINT_PTR Id) {
  if (Id == kAnimationTimer)
    AnimateTrayIcon(TrayTip, false);
}

void CConverterWnd::OnSetFocus(CWnd *) {
  if (Panel && Panel->IsWindowVisible())
    Panel->SetFocus();
  else if (MiniPanel && MiniPanel->IsWindowVisible())
    MiniPanel->SetFocus();
}

// The paint context marks the window as painted; without it Windows would send WM_PAINT over and
// over.
void CConverterWnd::OnPaint() { CPaintDC Dc(this); }

LRESULT CConverterWnd::OnCapsuleDropped(WPARAM, LPARAM L) {
  // Zero stands for the list left in DropTarget.Ids, a positive value for one ID; a negative one
  // adds nothing.
  if (L == 0) {
    Queue.add(DropTarget.Ids);
    DropTarget.Ids.clear();
  } else if (L > 0) {
    Queue.add(int32_t(L));
  }
  PostMessage(converterMessages().ExportStart, 0, 0);
  return 1;
}

LRESULT CConverterWnd::OnRecordingStart(WPARAM W, LPARAM L) {
  // The flag is OR-ed into the value from L, so that one number carries both the recording and its
  // automatic origin to OnExportStart().
  if (profileInt("EnableAuto", 0) != 0 && W == 0)
    PostMessage(converterMessages().ExportStart, 0, LPARAM(int32_t(uint32_t(L) | kAutomaticRequest)));
  return 1;
}

LRESULT CConverterWnd::OnExportStart(WPARAM, LPARAM L) {
  Queue.add(int32_t(L));
  Queue.work(Server, *this);
  return 1;
}

LRESULT CConverterWnd::OnWindowModeChange(WPARAM, LPARAM) {
  ApplyWindowMode();
  return 1;
}

// ---- What the queue and the engine borrow ----------------------------------

int CConverterWnd::profileInt(const char *Entry, int Default) {
  return int(AfxGetApp()->GetProfileInt(kSection, Entry, Default));
}

std::string CConverterWnd::profileString(const char *Entry, const std::string &Default) {
  return AfxGetApp()->GetProfileString(kSection, Entry, Default.c_str()).GetString();
}

bool CConverterWnd::japaneseSystem() { return GetSystemDefaultLangID() == 0x0411; }

std::string CConverterWnd::text(unsigned Id) { return loadText(Id); }

void CConverterWnd::showMessage(const std::string &Text) {
  if (Messages.GetSafeHwnd())
    Messages.ShowMessage(Text);
}

void CConverterWnd::startAnimation(unsigned PeriodMs) {
  // Animating stays false when no timer could be set, and stopAnimation() then does nothing.
  Animating = SetTimer(kAnimationTimer, PeriodMs, nullptr) != 0;
}

void CConverterWnd::stopAnimation() {
  if (!Animating)
    return;
  KillTimer(kAnimationTimer);
  Animating = false;
  AnimateTrayIcon("", true);
}

void CConverterWnd::setTrayTip(const std::string &Text) {
  // Stored because the animation timer passes TrayTip on each tick and would otherwise bring the
  // old text back.
  TrayTip = Text;
  NOTIFYICONDATA Data{};
  Data.cbSize = sizeof Data;
  Data.hWnd = GetSafeHwnd();
  Data.uID = kTrayIconId;
  Data.uFlags = NIF_TIP;
  std::strncpy(Data.szTip, Text.c_str(), 127);
  Shell_NotifyIcon(NIM_MODIFY, &Data);
}

bool CConverterWnd::convert(LONG Handle, const std::string &Target, int Kind) {
  return ConvertCapsule(Server, *this, Handle, Target, Kind);
}

// Each successful call needs a closeProgress() before the next, as the pointer is overwritten. On
// failure Progress stays null, and the calls below then do without a window: isCancelled() answers
// false and setPos() does nothing.
void CConverterWnd::openProgress() {
  auto *Window = new CConvertProgressDlg;
  if (!Window->Create(this)) {
    delete Window;
    return;
  }
  CWnd *Frame = GetParent();
  // A hidden frame means the program sits in the tray, so the progress window stays hidden as well
  // until ShowProgram().
  if (Frame && !Frame->IsWindowVisible())
    Window->ShowWindow(SW_HIDE);
  else
    Window->ShowWindow(SW_SHOW);
  Progress = Window;
}

void CConverterWnd::closeProgress() {
  if (!Progress)
    return;
  // Destroy() enables this window again and must come before the delete, since it works on the
  // object's own window.
  Progress->Destroy();
  delete Progress;
  Progress = nullptr;
}

bool CConverterWnd::isCancelled() { return Progress ? Progress->IsCancelled() : false; }

void CConverterWnd::cancel() {
  // Sent and not posted, so the cancel flag is set when this returns.
  if (Progress)
    Progress->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

void CConverterWnd::setMarquee() {
  if (Progress)
    Progress->SetMarqueeMode();
}

void CConverterWnd::setPos(int Percent) {
  if (Progress)
    Progress->SetPos(Percent);
}

void CConverterWnd::pumpMessages(unsigned WaitMs) {
  // Without a progress window this returns at once, neither waiting nor dispatching.
  if (Progress)
    Progress->Pump(WaitMs);
}

std::string CConverterWnd::fsList() { return profileString("FS list", ""); }

void CConverterWnd::thumbnail(const uint8_t *Data, size_t Length, uint8_t (&Picture)[kThumbnailPixelBytes]) {
  // Made at the first thumbnail and kept for later ones.
  if (!Thumbnails)
    Thumbnails = std::make_unique<shelfview::CMpegThumbnail>();
  MakeThumbnailPicture(*Thumbnails, Data, Length, Picture);
}

} // namespace mpegdown
