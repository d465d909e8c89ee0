#include "shelfview/app/trace_window.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

namespace {
constexpr int MaxLines = 10000;
}

CTraceWindow::~CTraceWindow() {
  if (GetSafeHwnd())
    DestroyWindow();
}

bool CTraceWindow::CreateHidden() { return Create(ids::TraceDialog, nullptr) != FALSE; }

void CTraceWindow::AddLine(const std::string &Text) {
  HWND List = GetSafeHwnd() ? ::GetDlgItem(GetSafeHwnd(), ids::TraceList) : nullptr;
  if (!List)
    return;
  const std::string Line = formatText("[%d:%d] %s", {++m_nLine, int64_t(GetTickCount()), Text});
  if (::SendMessage(List, LB_GETCOUNT, 0, 0) > MaxLines)
    ::SendMessage(List, LB_DELETESTRING, 0, 0);
  const LRESULT At = ::SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line.c_str()));
  if (At >= 0)
    ::SendMessage(List, LB_SETTOPINDEX, WPARAM(At), 0);
}

void CTraceWindow::Toggle() {
  if (!GetSafeHwnd())
    return;
  ShowWindow(IsWindowVisible() ? SW_HIDE : SW_SHOW);
}

} // namespace shelfview
