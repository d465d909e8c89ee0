/*
 * Keeps diagnostic lines in a dialog's list box, which is their only store. CreateHidden has to
 * succeed first: without a window AddLine drops its text, AllLines returns an empty string and
 * Toggle does nothing. OnCopy builds its clipboard text with AllLines.
 */
#include "shelfview/app/trace_window.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include <cstring>

namespace shelfview {

namespace {
constexpr int MaxLines = 10000;
}

BEGIN_MESSAGE_MAP(CTraceWindow, CDialog)
ON_BN_CLICKED(ids::TraceClear, &CTraceWindow::OnClear)
ON_BN_CLICKED(ids::TraceCopy, &CTraceWindow::OnCopy)
END_MESSAGE_MAP()

CTraceWindow::~CTraceWindow() {
  // Destroyed here, while the object is still a CTraceWindow and its own handlers can run.
  if (GetSafeHwnd())
    DestroyWindow();
}

bool CTraceWindow::CreateHidden() { return Create(ids::TraceDialog, nullptr) != FALSE; }

void CTraceWindow::AddLine(const std::string &Text) {
  HWND List = GetSafeHwnd() ? ::GetDlgItem(GetSafeHwnd(), ids::TraceList) : nullptr;
  if (!List)
    return;
  // The number rises only when a list exists, so dropped text leaves no gap.
  const std::string Line = formatText("[%d:%d] %s", {++m_nLine, int64_t(GetTickCount()), Text});
  // Tested before the new line goes in: at 10001 lines one leaves and one enters, so the list
  // stays at 10001.
  if (::SendMessage(List, LB_GETCOUNT, 0, 0) > MaxLines)
    ::SendMessage(List, LB_DELETESTRING, 0, 0);
  const LRESULT At = ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line.c_str()));
  // Scrolls the new line into view; a failed insertion returns a negative value.
  if (At >= 0)
    ::SendMessage(List, LB_SETTOPINDEX, WPARAM(At), 0);
}

std::string CTraceWindow::AllLines() const {
  HWND List = GetSafeHwnd() ? ::GetDlgItem(GetSafeHwnd(), ids::TraceList) : nullptr;
  if (!List)
    return {};
  std::string All;
  const LRESULT Count = ::SendMessage(List, LB_GETCOUNT, 0, 0);
  for (LRESULT I = 0; I < Count; ++I) {
    const LRESULT Length = ::SendMessage(List, LB_GETTEXTLEN, WPARAM(I), 0);
    if (Length < 0)
      continue;
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes.
    std::string Line(size_t(Length) + 1, '\0');
    const LRESULT Got = ::SendMessage(List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Line.data()));
    Line.resize(Got > 0 ? size_t(Got) : 0);
    All += Line;
    All += "\r\n";
  }
  return All;
}

void CTraceWindow::OnClear() {
  if (HWND List = ::GetDlgItem(GetSafeHwnd(), ids::TraceList))
    ::SendMessage(List, LB_RESETCONTENT, 0, 0);
}

void CTraceWindow::OnCopy() {
  CWaitCursor Wait;
  const std::string All = AllLines();
  // An empty log leaves the clipboard as it was.
  if (All.empty() || !::OpenClipboard(GetSafeHwnd()))
    return;
  ::EmptyClipboard();
  // CF_TEXT needs a movable block that ends in a null byte, hence the extra byte.
  if (HGLOBAL Memory = ::GlobalAlloc(GMEM_MOVEABLE, All.size() + 1)) {
    if (void *At = ::GlobalLock(Memory)) {
      std::memcpy(At, All.c_str(), All.size() + 1);
      ::GlobalUnlock(Memory);
      // The clipboard owns the block from here, or it is ours to free.
      if (!::SetClipboardData(CF_TEXT, Memory))
        ::GlobalFree(Memory);
    } else {
      ::GlobalFree(Memory);
    }
  }
  ::CloseClipboard();
}

void CTraceWindow::Toggle() {
  if (!GetSafeHwnd())
    return;
  ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

} // namespace shelfview
