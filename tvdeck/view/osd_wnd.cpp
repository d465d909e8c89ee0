/*
 * Draws one notice at a time in a small child window that takes its size from the text. PutOsd and
 * PutOsdNoTimer pass a request to fill, which stores the lines and has ShowRequest paint them at
 * once. Painting also does the layout: a first paint measures and moves the window, and a second
 * one draws. DeleteOSD, called directly or by the notice timer, clears the lines and hides the
 * window. Facts is read again while painting, so volume, colour and place follow its values at
 * that moment.
 */
#include "tvdeck/view/osd_wnd.h"

#include "platform/mfc/dc.h"

#include <algorithm>

namespace tvdeck {

namespace {

constexpr COLORREF NoticeGreen = RGB(0, 255, 0);

} // namespace

BEGIN_MESSAGE_MAP(COsdWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
END_MESSAGE_MAP()

COsdWnd::COsdWnd(OsdFacts &Facts, TextOf Texts, bool Max) : Facts(Facts), Texts(std::move(Texts)), Max(Max) {}

// Destroys a window that is still open while this class can still handle its messages; a window
// already destroyed by its owner has no handle and is skipped.
COsdWnd::~COsdWnd() {
  if (GetSafeHwnd()) {
    KillTimer(NoticeTimer);
    DestroyWindow();
  }
}

BOOL COsdWnd::CreateOsd(CWnd *NewOwner, CWnd *NewReference) {
  Owner = NewOwner;
  Reference = NewReference;
  // Created without WS_VISIBLE and at 1 x 1, so nothing appears before the first notice is placed.
  return Create(nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 1, 1), Owner, 0);
}

int COsdWnd::OnCreate(LPCREATESTRUCT Create) { return CWnd::OnCreate(Create) == -1 ? -1 : 0; }

// Nothing is erased here, because the paint routines fill the area with the key colour themselves.
BOOL COsdWnd::OnEraseBkgnd(CDC *) { return FALSE; }

void COsdWnd::OnTimer(UINT_PTR Id) {
  if (Id != NoticeTimer) {
    CWnd::OnTimer(Id);
    return;
  }
  // Windows timers repeat, so this one is stopped to make the notice expire once.
  KillTimer(NoticeTimer);
  DeleteOSD();
}

bool COsdWnd::fill(int Kind) {
  const osd::Notice N = osd::noticeFor(Kind, Facts.PlaybackDeck);
  // Both refusals come before any member changes, so a notice already on the screen stays as it
  // was.
  if (N.What == osd::ShowsNothing)
    return false;
  // Captions belong to the full-screen display; the view's ignores them.
  if (Kind == osd::RequestCaption && !Max)
    return false;
  std::string First = N.Line1 ? Texts(N.Line1) : std::string();
  const std::string Second = N.Line2 ? Texts(N.Line2) : std::string();
  // The Notice has no text id for audio, caption and channel, so their first line is found here.
  // An audio mode without a text gives an empty line.
  if (Kind == osd::RequestAudio) {
    const int Mode = Facts.PlaybackDeck ? Facts.CapsuleAudioMode : Facts.TVAudioMode;
    const unsigned Id = osd::audioTextId(Facts.OtherRegion, Mode);
    First = Id ? Texts(Id) : std::string();
  } else if (Kind == osd::RequestCaption) {
    First = Facts.Caption;
  } else if (Kind == osd::RequestChannel) {
    First = osd::channelText(Facts.Digits, Facts.DigitCount);
  }
  // The members must be complete before ShowRequest, which paints from them before it returns.
  Shown = N.What;
  Corner = N.Corner;
  Line1 = std::move(First);
  Line2 = Second;
  ShowRequest(true);
  return true;
}

void COsdWnd::PutOsd(int Kind) {
  // Stops the previous notice's timer, which would otherwise cut the new notice short.
  KillTimer(NoticeTimer);
  // A model that shows TV while recording needs no record notices, nor
  // their timer; any other kind runs the timer, shown or not.
  const bool RecordNotice = Kind == osd::RequestRecStart || Kind == osd::RequestRecStop;
  if (RecordNotice && !osd::requestShows(Kind, Facts.CanPreviewWhenRecording))
    return;
  fill(Kind);
  SetTimer(NoticeTimer, UINT(osd::noticeTimeoutMs(Kind, Facts.ThreeDigitMs)));
}

// The notice stays until DeleteOSD or a later request replaces it, since no timer is started.
void COsdWnd::PutOsdNoTimer(int Kind) {
  KillTimer(NoticeTimer);
  if (!osd::requestShows(Kind, Facts.CanPreviewWhenRecording))
    return;
  fill(Kind);
}

void COsdWnd::DeleteOSD() {
  Line1.clear();
  Line2.clear();
  Shown = osd::ShowsNothing;
  Corner = true;
  ShowRequest(false);
  // In full screen the owner is repainted at once, so the area the notice covered is filled again
  // without waiting for the next paint message.
  if (Facts.FullScreen && Owner && Owner->GetSafeHwnd()) {
    Owner->Invalidate();
    Owner->UpdateWindow();
  }
}

// Shown at 1 x 1 and painted at once: the paint measures the notice and
// gives the window its size and place.
void COsdWnd::ShowRequest(bool Show) {
  if (!GetSafeHwnd())
    return;
  if (Show) {
    {
      // Fills the old area with the key colour before the window shrinks, so the previous notice's
      // pixels are not left behind. The inner block releases the device context before the window
      // is resized.
      CClientDC Dc(this);
      clearDisp(Dc);
    }
    SetWindowPos(nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    ShowWindow(SW_SHOW);
    Invalidate();
    UpdateWindow(); // places the window
    UpdateWindow(); // draws it there
    return;
  }
  ShowWindow(SW_HIDE);
  // Back to 1 x 1, so the next notice does not appear at the old size.
  SetWindowPos(nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void COsdWnd::OnPaint() {
  // Creating the paint context validates the update region. An Invalidate made later in the same
  // paint therefore survives and causes the second one.
  CPaintDC Dc(this);
  if (Shown == osd::ShowsNothing)
    clearDisp(Dc);
  else if (Shown == osd::ShowsVolume)
    volDisp(Dc);
  else
    textDisp(Dc);
}

void COsdWnd::clearDisp(CDC &Dc) {
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, Facts.Key);
}

osd::Extent COsdWnd::clientOf(CWnd *Window) const {
  CRect Client;
  if (Window && Window->GetSafeHwnd())
    Window->GetClientRect(&Client);
  return {Client.Width(), Client.Height()};
}

// The paint that sizes the window only draws into the old size's update
// region: when the place changes, the window is painted once more at its
// new size.
bool COsdWnd::placeAndClear(CDC &Dc, const osd::Box &At) {
  CRect Now;
  GetWindowRect(&Now);
  // GetWindowRect gives screen coordinates, while the wanted box is in the parent's client area,
  // so they are brought together before comparing.
  if (CWnd *Parent = GetParent())
    Parent->ScreenToClient(&Now);
  const bool Moved = Now != CRect(At.X, At.Y, At.X + At.Width, At.Y + At.Height);
  ::SetWindowPos(GetSafeHwnd(), HWND_TOP, At.X, At.Y, At.Width, At.Height, SWP_NOACTIVATE | SWP_NOREDRAW);
  // False tells the caller to leave without drawing. The box does not depend on this window's own
  // size, so the next paint finds it in place and the repeat ends there.
  if (Moved) {
    Invalidate();
    return false;
  }
  Dc.FillSolidRect(0, 0, At.Width, At.Height, Facts.Key);
  return true;
}

void COsdWnd::textDisp(CDC &Dc) {
  CFont *Old = Font_ ? Dc.SelectObject(Font_) : nullptr;
  const CSize First = Dc.GetTextExtent(Line1.c_str(), int(Line1.size()));
  const CSize Second = Dc.GetTextExtent(Line2.c_str(), int(Line2.size()));
  // Wide enough for the longer line and as high as both together.
  const osd::Extent Text{std::max(First.cx, Second.cx), First.cy + Second.cy};
  if (!placeAndClear(Dc, osd::textBox(Corner, Facts.FullScreen, Text, clientOf(Reference)))) {
    // The previous font goes back on this way out too, so the notice font is not left selected in
    // a context about to be released.
    if (Old)
      Dc.SelectObject(Old);
    return;
  }
  Dc.SetBkColor(Facts.Key);
  Dc.SetTextColor(NoticeGreen);
  Dc.TextOut(0, 0, Line1.c_str(), int(Line1.size()));
  if (!Line2.empty())
    Dc.TextOut(0, First.cy, Line2.c_str(), int(Line2.size()));
  if (Old)
    Dc.SelectObject(Old);
}

void COsdWnd::volDisp(CDC &Dc) {
  CFont *Old = Font_ ? Dc.SelectObject(Font_) : nullptr;
  const std::string Label = Texts(osd::IdsVolumeLabel), Muted = Texts(osd::IdsMuted);
  const CSize LabelSize = Dc.GetTextExtent(Label.c_str(), int(Label.size()));
  const CSize MuteSize = Dc.GetTextExtent(Muted.c_str(), int(Muted.size()));
  const osd::Display Where = Facts.FullScreen ? osd::Display::FullScreen
                             : Facts.SmallLayout ? osd::Display::Small
                                                 : osd::Display::Normal;
  // Uses the stored volume and does not ask the mixer for it. The raise applies only in the
  // windowed view.
  const osd::VolumeLayout L =
      osd::volumeLayout(Where, Facts.Volume, {LabelSize.cx, LabelSize.cy}, {MuteSize.cx, MuteSize.cy},
                        clientOf(Reference), clientOf(Owner), Facts.FullScreen ? 0 : Facts.VolumeRaise);
  if (!placeAndClear(Dc, L.Window)) {
    if (Old)
      Dc.SelectObject(Old);
    return;
  }
  Dc.SetBkColor(Facts.Key);
  Dc.SetTextColor(NoticeGreen);
  Dc.TextOut(L.LabelX, 0, Label.c_str(), int(Label.size()));
  // The mute state is read from the mixer at each paint. When not muted, the space kept for the
  // word stays in the key colour.
  if (IsMute())
    Dc.TextOut(L.MuteX, 0, Muted.c_str(), int(Muted.size()));
  // The layout has already made each box a full bar or a small square, so one fill serves both.
  for (const osd::Box &Mark : L.Marks)
    Dc.FillSolidRect(Mark.X, Mark.Y, Mark.Width, Mark.Height, NoticeGreen);
  if (Old)
    Dc.SelectObject(Old);
}

} // namespace tvdeck
