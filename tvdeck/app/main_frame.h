// CMainFrame: the viewer's top-level window, made from resource 128. Here a
// plain frame: it stands in for the view in what the start-up needs of it
// (reading the command line, the database registration, the capture
// component's client registration) until the view and the frame's own
// handling arrive.
#pragma once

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
  bool DatabaseOpen = false;
};

} // namespace tvdeck
