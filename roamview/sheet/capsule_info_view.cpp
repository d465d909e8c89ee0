/*
 * Paints a capsule's details as eight labelled rows and asks the user before a capsule is deleted.
 * ShowCapsuleInfo formats everything once into Values, and OnPaint just draws those texts, so the
 * capsule's data need not outlive the call. Values and Rows are matched by index and have to
 * change together. The delete dialog is separate: it leaves the user's choice in DeleteAll for its
 * caller.
 */
#include "roamview/sheet/capsule_info_view.h"

#include "roamview/res/resource_ids.h"
#include "roamview/sheet/capsule_info_text.h"
#include "roamview/sheet/reserve_local_page.h"
#include "roamview/sheet/reserve_times.h"

#include "platform/mfc/dc.h"

#include <cstdio>
#include <vector>

namespace roamview::sheet {

namespace {

constexpr COLORREF LabelGrey = RGB(192, 192, 192);
constexpr COLORREF ValueOrange = RGB(255, 148, 8);

struct Row {
  UINT Label;
  int LabelTop, LabelRight;
};
// The order is that of the indexes ShowCapsuleInfo fills, and OnPaint counts on eight entries.
// Tops are in client pixels.
constexpr Row Rows[] = {
    {res::InfoCapsuleName, 1, 200},  {res::InfoCreationDate, 26, 200}, {res::InfoRecordingTime, 52, 189},
    {res::InfoChannel, 78, 200},     {res::InfoRecordingMode, 104, 200}, {res::InfoPlaybackTime, 130, 200},
    {res::InfoStopPosition, 156, 200}, {res::InfoMemo, 182, 200},
};

std::string loadText(UINT Id) {
  CString S;
  S.LoadString(Id);
  return std::string(static_cast<LPCSTR>(S));
}

} // namespace

BEGIN_MESSAGE_MAP(CCapsuleInfoView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CCapsuleInfoView::CreateView(CWnd *Parent, const RECT &Place, HFONT ViewFont) {
  Font = ViewFont;
  return Create(nullptr, "Info", WS_CHILD | WS_VISIBLE, CRect(Place), Parent, 1);
}

// Returns whether a resume entry was found, not whether anything was shown. It may run before the
// window exists: the texts are kept and appear with the first paint.
bool CCapsuleInfoView::ShowCapsuleInfo(const CapsuleDetails &Info, const std::string &Path,
                                       const std::string &CapsuleInfo, const CaptionOf &Caption) {
  const ChannelFormats Formats{loadText(res::ChannelCaptionFormat), loadText(res::CableCaptionFormat),
                               loadText(res::InputCaptionFormat)};
  const int64_t Made =
      secondsOfLocalTime(schedwiz::WizTime{Info.Year, Info.Month, Info.Day, Info.Hour, Info.Minute, Info.Second});
  Values[0] = Info.Name;
  // A date that does not convert to a time above 0 leaves the row blank.
  Values[1] = Made > 0 ? formatRecordTime(loadText(res::ReserveDateFormat), uint32_t(Made)) : std::string();
  Values[2] = capsuleLengthText(Info.LengthMs, loadText(res::InfoRecordingNow));
  Values[3] = capsuleChannelText(Info.ChannelCode, Info.ChannelText, Formats);
  // Caption may be an empty function, which must not be called; that case and an unknown quality
  // both end in the fallback text.
  const std::optional<std::string> Mode = Caption ? Caption(Info.Quality) : std::nullopt;
  Values[4] = Mode ? *Mode : loadText(res::InfoUnknownMode);
  const ResumeEntry Entry = findResumeEntry(CapsuleInfo, Path);
  Values[5] = Entry.PlaybackTime;
  Values[6] = Entry.StopPosition;
  Values[7] = Info.Memo;
  if (GetSafeHwnd())
    Invalidate();
  return Entry.Found;
}

void CCapsuleInfoView::ClearCapsuleInfo() {
  Values = {};
  if (GetSafeHwnd())
    Invalidate();
}

// Claims the background as erased, since OnPaint fills the whole client area itself; erasing here
// as well would flicker.
BOOL CCapsuleInfoView::OnEraseBkgnd(CDC *) { return TRUE; }

void CCapsuleInfoView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, RGB(0, 0, 0));
  // The previous font is kept so that it can be selected back before the device context is
  // released.
  HGDIOBJ Old = Font ? Dc.SelectObject(Font) : nullptr;
  Dc.SetBkMode(TRANSPARENT);
  for (size_t I = 0; I < 8; ++I) {
    const Row &R = Rows[I];
    CString Label;
    Label.LoadString(R.Label);
    // Label and value are 13 pixels high, one under the other: the first label spans 1 to 14 and
    // its value 14 to 27.
    CRect LabelBox(4, R.LabelTop, R.LabelRight, R.LabelTop + 13);
    Dc.SetTextColor(LabelGrey);
    Dc.DrawText(Label, Label.GetLength(), &LabelBox, DT_SINGLELINE | DT_NOPREFIX);
    Dc.SetTextColor(ValueOrange);
    const std::string &Value = Values[I];
    if (I < 7) {
      CRect ValueBox(15, R.LabelTop + 13, 200, R.LabelTop + 26);
      Dc.DrawText(Value.c_str(), int(Value.size()), &ValueBox, DT_SINGLELINE | DT_NOPREFIX);
    } else {
      // The memo alone wraps over several lines, and its box depends on the system's language. It
      // starts at 195, right under the last label (182 + 13).
      CRect MemoBox = GetSystemDefaultLangID() == 0x0411 ? CRect(15, 195, 200, 218) : CRect(15, 195, 203, 221);
      Dc.DrawText(Value.c_str(), int(Value.size()), &MemoBox, DT_WORDBREAK | DT_NOPREFIX);
    }
  }
  if (Old)
    Dc.SelectObject(Old);
}

CDeleteCapsuleDialog::CDeleteCapsuleDialog(std::string Name, bool KeepOption, CWnd *Parent)
    : CDialog(res::DeleteCapsuleDialog, Parent), Name(std::move(Name)), KeepOption(KeepOption) {}

BOOL CDeleteCapsuleDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowText(m_hWnd, loadText(res::DeleteCapsuleTitle).c_str());
  const std::string Format = loadText(res::DeleteCapsuleQuestion);
  // Format, name and one byte for the terminator are enough for a pattern with a single %s.
  std::vector<char> Question(Format.size() + Name.size() + 1);
  std::snprintf(Question.data(), Question.size(), Format.c_str(), Name.c_str());
  ::SetDlgItemText(m_hWnd, res::DeleteCapsuleText, Question.data());
  ::CheckDlgButton(m_hWnd, res::DeleteCapsuleKeep, BST_UNCHECKED);
  ::ShowWindow(::GetDlgItem(m_hWnd, res::DeleteCapsuleKeep), KeepOption ? SW_SHOW : SW_HIDE);
  ::SetWindowContextHelpId(m_hWnd, KeepOption ? 4002 : 4001);
  ::SetFocus(::GetDlgItem(m_hWnd, IDCANCEL));
  // FALSE keeps the focus on Cancel, set just above; TRUE would let the dialog manager move it to
  // the first control.
  return FALSE;
}

void CDeleteCapsuleDialog::OnOK() {
  // Read while the box still exists, before the base class ends the dialog. When the option is
  // hidden the box stays unchecked, so DeleteAll becomes true.
  DeleteAll = ::IsDlgButtonChecked(m_hWnd, res::DeleteCapsuleKeep) != BST_CHECKED;
  CDialog::OnOK();
}

} // namespace roamview::sheet
