// CBasicOperationPanelWnd: the panel's window. It draws the eleven buttons
// from the states CBasicOperationWnd keeps (enabled, lit) in the compact or
// the standard layout, and hands a click on an enabled button to it. The
// buttons are drawn here as plain faces, the transport buttons with their
// symbols, until the resource library carries the painters' images.
#pragma once

#include "tvdeck/panel/basic_operation.h"

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace tvdeck {

// The buttons' rectangles inside the panel; W is the extra video width.
RECT panelButtonRect(UINT ID, bool Compact, int W);
// The panel's place in the view; H is the extra video height.
RECT panelPlace(bool Compact, int W, int H);

class CBasicOperationPanelWnd {
public:
  CBasicOperationPanelWnd(CBasicOperationWnd &Panel, HFONT Font) : Panel(Panel), Font(Font) {}
  ~CBasicOperationPanelWnd();
  CBasicOperationPanelWnd(const CBasicOperationPanelWnd &) = delete;
  CBasicOperationPanelWnd &operator=(const CBasicOperationPanelWnd &) = delete;

  bool Create(HWND Parent, UINT ID);
  // Places the panel for the window size and repaints it.
  void LayoutButtons(bool Compact, int W, int H);
  HWND hwnd() const { return m_hWnd; }

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT onMessage(UINT Message, WPARAM W, LPARAM L);
  void paint(HDC Dc);

  CBasicOperationWnd &Panel;
  HFONT Font;
  HWND m_hWnd = nullptr;
  bool m_bCompact = false;
  int m_nExtraWidth = 0;
};

} // namespace tvdeck
