/*
 * Moves the active graph's video into a child window over the desktop and gives it back on
 * leaving. OnInitDialog remembers the window the video had and attaches the video to Clip; leave
 * undoes this, and both Esc and a click end there. Keys reach the hidden button, become
 * accelerator commands in translateKey and are filtered by OnCommand, which sends the playback
 * ones to the main window.
 */
#include "roamview/app/full_screen_dialog.h"

#include "roamview/app/player_app.h"
#include "roamview/res/resource_ids.h"

#include "platform/mfc/dc.h"

namespace roamview {
namespace {

constexpr UINT NopButton = 1017, ClipId = 1, AcceleratorTable = 128;

// The playback keys go on to the view; every other accelerator, the size
// keys among them, does nothing here.
bool passedOn(UINT Command) {
  switch (Command) {
  case 32773: // pause
  case 32774: // next channel
  case 32775: // previous channel
  case 32785:
  case 32788:
  case 32823:
  case 32824: // the arrow keys
  case 32832: // stop
  case 33002: // start playback
    return true;
  default:
    return false;
  }
}

} // namespace

RECT FitFourThree(int Width, int Height) {
  // 1920 by 1080 compares 5760 with 4320, so the width becomes 1440 and Left 240. 1280 by 1024
  // compares 3840 with 4096, so the height becomes 960 and Top 32.
  int W = Width, H = Height;
  // Compared in whole numbers: W / H against 4 / 3.
  if (int64_t(Width) * 3 < int64_t(Height) * 4)
    H = int(Width * 0.75);
  else if (int64_t(Width) * 3 > int64_t(Height) * 4)
    W = int(Height * 4.0 / 3.0);
  const int Left = (Width - W) / 2, Top = (Height - H) / 2;
  return RECT{Left, Top, Left + W, Top + H};
}

// The hidden default button holds the focus; its keys are the dialog's.
class CFullScreenDialog::KeySink : public CWnd {
public:
  explicit KeySink(CFullScreenDialog &Owner) : Owner(Owner) {}
  LRESULT WindowProc(UINT Message, WPARAM wParam, LPARAM lParam) override {
    // A key that was an accelerator ends here; the others go on to the button itself.
    if ((Message == WM_KEYDOWN || Message == WM_SYSKEYDOWN) && Owner.translateKey(Message, wParam, lParam))
      return 0;
    return CWnd::WindowProc(Message, wParam, lParam);
  }

private:
  CFullScreenDialog &Owner;
};

BEGIN_MESSAGE_MAP(CFullScreenDialog, CDialog)
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_CTLCOLOR()
ON_WM_PAINT()
END_MESSAGE_MAP()

CFullScreenDialog::CFullScreenDialog() : CDialog(res::FullScreenDialog) {}

// Defined here because unique_ptr needs the complete KeySink to delete it.
CFullScreenDialog::~CFullScreenDialog() = default;

// Found from the player's state at each call, so leave does not touch a graph that is no longer
// built.
CPlaybackGraph *CFullScreenDialog::ActiveGraph() {
  CPlayerApp &App = thePlayer();
  if (App.State.deck == 1 && App.liveGraph.IsBuilt())
    return &App.liveGraph;
  if (!App.State.sourceName.empty() && App.playbackGraph.IsBuilt())
    return &App.playbackGraph;
  return nullptr;
}

BOOL CFullScreenDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  Accelerators = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(AcceleratorTable));
  for (UINT Hidden : {NopButton, UINT(IDCANCEL)})
    if (CWnd *Button = GetDlgItem(Hidden))
      Button->ShowWindow(SW_HIDE);
  Sink = std::make_unique<KeySink>(*this);
  // The button's messages now pass through KeySink first. The object must live as long as the
  // button is subclassed, which is why a member holds it.
  Sink->SubclassDlgItem(NopButton, this);
  CRect Desktop;
  ::GetClientRect(GetDesktopWindow(), &Desktop);
  MoveWindow(&Desktop);
  ShowWindow(SW_SHOW);
  // Enter then sends NopButton, which OnCommand drops.
  SetDefID(NopButton);

  CPlaybackGraph *Graph = ActiveGraph();
  // Without a graph Clip is an empty rectangle and the dialog is plain black.
  const RECT Area = Graph ? FitFourThree(Desktop.Width(), Desktop.Height()) : RECT{0, 0, 0, 0};
  Clip.Create(nullptr, "CLIP", WS_CHILD | WS_VISIBLE, Area, this, ClipId);
  if (Graph) {
    Graph->Hide(1, 1);
    // Read before the video is detached, so that leave can attach it there again.
    VideoOwnerBefore = Graph->VideoOwner();
    Graph->DetachVideo();
    CRect Client;
    Clip.GetClientRect(&Client);
    // A clip of 1440 by 1080 gives H 32 and V 36: the video becomes 1504 by 1152 at -32, -36, and
    // its edges fall outside Clip.
    const int H = Client.Width() / 45, V = Client.Height() / 30;
    Graph->AttachVideo(Clip.GetSafeHwnd());
    Graph->MessageDrain(GetSafeHwnd());
    Graph->VideoPosition(-H, -V, Client.Width() + 2 * H, Client.Height() + 2 * V);
    Graph->Show(1, 1);
  }
  Black.CreateSolidBrush(RGB(0, 0, 0));
  GotoDlgCtrl(GetDlgItem(NopButton));
  // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose another
  // control.
  return FALSE;
}

bool CFullScreenDialog::translateKey(UINT Message, WPARAM Key, LPARAM Flags) {
  if (!Accelerators)
    return false;
  // TranslateAccelerator wants a whole message, so one is put together from the parts. On a match
  // it sends WM_COMMAND to this dialog, which arrives in OnCommand.
  MSG M{};
  M.hwnd = GetSafeHwnd();
  M.message = Message;
  M.wParam = Key;
  M.lParam = Flags;
  return TranslateAccelerator(GetSafeHwnd(), Accelerators, &M) != 0;
}

void CFullScreenDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!translateKey(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags)))
    CDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CFullScreenDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT Command = LOWORD(wParam);
  // The base class turns this into OnCancel, and so into leave.
  if (Command == IDCANCEL)
    return CDialog::OnCommand(wParam, lParam);
  // The 1 in the high word marks the command as coming from an accelerator.
  if (passedOn(Command))
    if (CWnd *Main = AfxGetMainWnd())
      Main->SendMessage(WM_COMMAND, MAKEWPARAM(Command, 1), 0);
  // The commands not passed on count as handled too, so nothing else acts on them.
  return TRUE;
}

void CFullScreenDialog::OnLButtonUp(UINT, CPoint) { leave(); }

void CFullScreenDialog::OnCancel() { leave(); }

// The video goes back to where it came from.
void CFullScreenDialog::leave() {
  if (CPlaybackGraph *Graph = ActiveGraph()) {
    Graph->Hide(1, 1);
    Graph->DetachVideo();
    if (VideoOwnerBefore)
      Graph->AttachVideo(VideoOwnerBefore);
    Graph->Show(1, 1);
  }
  Black.DeleteObject();
  EndDialog(0);
}

HBRUSH CFullScreenDialog::OnCtlColor(CDC *pDC, CWnd *, UINT) {
  pDC->SetBkColor(RGB(0, 0, 0));
  return static_cast<HBRUSH>(Black.GetSafeHandle());
}

void CFullScreenDialog::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, RGB(0, 0, 0));
  // Each paint brings the focus back to the button, without which the keys would not reach
  // KeySink.
  if (CWnd *Nop = GetDlgItem(NopButton))
    Nop->SetFocus();
}

} // namespace roamview
