// The view's own drawing: the background around the video window and the
// channel caption under it. Kept apart from the sources that include the
// media filter headers, whose bitmap types are their own.
#include "tvdeck/view/child_view.h"

#include "platform/mfc/dc.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tvdeck {

namespace {

constexpr DWORD NoTime = 0xFFFFFFFF;
constexpr COLORREF RecordRed = RGB(204, 0, 0);

std::string clockText(DWORD Ms) {
  if (Ms == NoTime)
    return "--:--:--";
  const DWORD Seconds = Ms / 1000;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%u:%02u:%02u", unsigned(Seconds / 3600), unsigned(Seconds / 60 % 60),
                unsigned(Seconds % 60));
  return Text;
}

} // namespace

// Under the video: deck A's strip, the channel on the left; on the right the
// recording mark and the times (elapsed, then the time left or the planned
// length while recording).
void CChildView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, GetSysColor(COLOR_BTNFACE));
  const CRect VideoRect = videoWindowRect();
  const int StripTop = VideoRect.bottom + 6, StripBottom = StripTop + 22;
  Dc.SetBkMode(TRANSPARENT);
  Dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  // The strip ends with the video or with the view, whichever is narrower.
  const int StripRight = std::min<int>(VideoRect.right, Client.right - 4);
  CRect Times(StripRight - 150, StripTop, StripRight, StripBottom);
  const std::string TimeLine = clockText(Gui.UpperTime) + " / " + clockText(Gui.LowerTime);
  Dc.DrawText(TimeLine.c_str(), -1, &Times, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  int CaptionRight = Times.left - 8;
  if (Gui.RecLook) {
    const int Mark = 10, MarkTop = StripTop + (StripBottom - StripTop - Mark) / 2;
    CRect Label(Times.left - 44, StripTop, Times.left - 4, StripBottom);
    CBrush Red(RecordRed);
    CBrush *Old = Dc.SelectObject(&Red);
    Dc.Ellipse(Label.left - Mark - 4, MarkTop, Label.left - 4, MarkTop + Mark);
    Dc.SelectObject(Old);
    Dc.SetTextColor(RecordRed);
    Dc.DrawText("REC", -1, &Label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    Dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    CaptionRight = Label.left - Mark - 12;
  }
  CRect Caption(VideoRect.left, StripTop, CaptionRight, StripBottom);
  const std::string Line = ChannelCaption + (StripTitle.empty() ? "" : "  " + StripTitle);
  Dc.DrawText(Line.c_str(), -1, &Caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

} // namespace tvdeck
