// CMainFrame: the viewer's top-level window, made from resource 128. Its
// client area is the view, which registers the viewer with the database and
// the capture component and receives every command first.
#pragma once

#include "tvdeck/view/child_view.h"

#include "platform/mfc/mfc.h"

namespace tvdeck {

class CMainFrame : public CFrameWnd {
public:
  CMainFrame() = default;

protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  afx_msg LRESULT OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  CChildView View;
};

} // namespace tvdeck
