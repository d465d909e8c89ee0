#include "shelfview/app/explorer_panes.h"

namespace shelfview {

bool PlaceholderPane::Create(CWnd &Parent, const char *Name, const CRect &Rect, bool Visible) {
  // Sunken, so that the layout shows until the real window comes.
  const DWORD Style = WS_CHILD | WS_CLIPSIBLINGS | (Visible ? WS_VISIBLE : 0);
  return m_wnd.CreateEx(WS_EX_CLIENTEDGE, nullptr, Name, Style, Rect, &Parent, 0) != FALSE;
}

std::unique_ptr<ExplorerPane> makePlaceholderPane(PaneKind) { return std::make_unique<PlaceholderPane>(); }

} // namespace shelfview
