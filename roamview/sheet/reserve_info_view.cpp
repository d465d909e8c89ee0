/*
 * Draws the details of one recording as six labelled texts on black. The owner passes the texts,
 * which are kept in Values and drawn again whenever Windows asks for a repaint, so setting them
 * only marks the window invalid.
 */
#include "roamview/sheet/reserve_info_view.h"

#include "roamview/res/resource_ids.h"

#include "platform/mfc/dc.h"

namespace roamview::sheet {

namespace {

constexpr COLORREF LabelGrey = RGB(192, 192, 192);
constexpr COLORREF ValueOrange = RGB(255, 148, 8);
constexpr int Band = 28;
constexpr UINT BandLabels[6] = {res::InfoCapsuleName, res::InfoStartDate, res::InfoStopDate,
                                res::InfoChannel,     res::InfoRecordingMode, res::InfoMemo};

} // namespace

BEGIN_MESSAGE_MAP(CReserveInfoView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CReserveInfoView::CreateView(CWnd *Parent, const RECT &Place, HFONT ViewFont) {
  // The font is used but not deleted here, so its owner must keep it alive as long as the view.
  Font = ViewFont;
  return Create(nullptr, "Info", WS_CHILD | WS_VISIBLE, CRect(Place), Parent, 1);
}

void CReserveInfoView::ShowReserveInfo(const std::string &Name, const std::string &Start, const std::string &Stop,
                                       const std::string &Channel, const std::string &Mode, const std::string &Memo) {
  Values = {Name, Start, Stop, Channel, Mode, Memo};
  // Before the window exists the texts are only kept; the first paint shows them.
  if (GetSafeHwnd())
    Invalidate();
}

void CReserveInfoView::ClearReserveInfo() {
  Values = {};
  if (GetSafeHwnd())
    Invalidate();
}

// OnPaint fills the whole area itself; erasing first would only add flicker.
BOOL CReserveInfoView::OnEraseBkgnd(CDC *) { return TRUE; }

void CReserveInfoView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, RGB(0, 0, 0));
  HGDIOBJ Old = Font ? Dc.SelectObject(Font) : nullptr;
  Dc.SetBkMode(TRANSPARENT);
  for (int I = 0; I < 6; ++I) {
    const int Top = I * Band;
    CString Label;
    Label.LoadString(BandLabels[I]);
    // The band at index 2 starts at 56: its label box ends at 70, and its value sits on the band's
    // bottom edge at 84.
    CRect LabelBox(4, Top, Client.right, Top + 14);
    Dc.SetTextColor(LabelGrey);
    Dc.DrawText(Label, Label.GetLength(), &LabelBox, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
    Dc.SetTextColor(ValueOrange);
    const std::string &Value = Values[size_t(I)];
    if (I < 5) {
      CRect ValueBox(15, Top, Client.right, Top + Band);
      Dc.DrawText(Value.c_str(), int(Value.size()), &ValueBox, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
    } else {
      // The memo fills the rest of the pane below its label.
      CRect MemoBox(15, Top + 14, Client.right - 2, Client.bottom);
      Dc.DrawText(Value.c_str(), int(Value.size()), &MemoBox, DT_WORDBREAK | DT_NOPREFIX);
    }
  }
  if (Old)
    Dc.SelectObject(Old);
}

} // namespace roamview::sheet
