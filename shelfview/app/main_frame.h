// CMainFrame: the explorer's main window. Its views (calendar, list, icons,
// preview) come with the windows of the explorer; this frame registers
// itself with the database as the explorer's client, builds the library
// index and answers the two requests the start-up and a second start send
// it: select a capsule, mount a removable library.
#pragma once

#include "shelfview/lib/outside_helpers.h"
#include "shelfview/lib/tape_api.h"

#include "platform/mfc/mfc.h"

#include <functional>
#include <memory>
#include <string>

namespace shelfview {

class CMainFrame : public CFrameWnd {
public:
  // Trace: the application's diagnostic log.
  CMainFrame(CTapeApi &Api, std::function<void(const std::string &)> Trace, bool ExtMediaDisabled);

  // False when a system-event hook could not be set (the frame then said so).
  bool IsReady() const { return m_bReady; }
  bool SavedMaximized() const { return m_bMaximized; }
  // After the first show.
  void FinishStart();
  DWORD SelectedTape() const { return m_nSelected; }

protected:
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnSelectTape(WPARAM Tape, LPARAM);
  afx_msg LRESULT OnMountCabinet(WPARAM Letter, LPARAM OnlyRemovable);
  afx_msg void OnToggleTrace();
  // The end of the session is refused while a progress dialog runs; the
  // refusal is explained once the query is over.
  afx_msg BOOL OnQueryEndSession();
  afx_msg LRESULT OnShowEndRefused(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  CTapeApi &Api;
  std::function<void(const std::string &)> Trace;
  bool m_bReady = true;
  bool m_bMaximized = false;
  bool m_bExtMediaDisabled = true;
  DWORD m_nSelected = 0;
  std::unique_ptr<COutsideHelper> m_pHook;
};

} // namespace shelfview
