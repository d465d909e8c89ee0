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
  // The database's change notices arrive here (the frame is the viewer's
  // database client window) and are the view's to handle.
  afx_msg LRESULT OnKavoNotice(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKavoNoticeWide(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  CChildView View;
};

} // namespace tvdeck
