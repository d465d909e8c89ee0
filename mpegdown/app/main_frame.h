// CMainFrame: the converter's small fixed-size frame, holding the main
// window as its only pane and routing commands to it first.
#pragma once

#include "mpegdown/app/converter_wnd.h"
#include "mpegdown/app/event_hook.h"
#include "platform/mfc/mfc.h"

#include <memory>
#include <string>

namespace mpegdown {

class CMainFrame : public CFrameWnd {
public:
  explicit CMainFrame(const std::string &DocumentsFolder);
  ~CMainFrame() override;
  CConverterWnd *converterWnd() const { return Main.get(); }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &Create) override;
  int OnCreate(LPCREATESTRUCT Create) override;
  BOOL OnCommand(WPARAM W, LPARAM L) override;
  afx_msg void OnSetFocus(CWnd *Old);
  afx_msg void OnSysCommand(UINT Id, LPARAM L);
  afx_msg LRESULT OnExportStart(WPARAM W, LPARAM L);
  DECLARE_MESSAGE_MAP()

private:
  EventHookRegistration Hook;
  std::string Documents;
  std::unique_ptr<CConverterWnd> Main;
};

} // namespace mpegdown
