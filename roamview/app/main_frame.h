// CMainFrame: the player's top-level window, made from resource 128. For
// now it shows the playback graph's picture in its client area, plays the
// local capsule a start or a second start asks for, and answers the
// registered messages other programs send the running player.
#pragma once

#include "platform/mfc/mfc.h"

#include <cstdint>

namespace roamview {

class CMainFrame : public CFrameWnd {
public:
  CMainFrame() = default;

  // Builds the playback graph for the local capsule CapsuleId (the source
  // filter reads it through the database access server) and runs it; the
  // title then names the capsule. False when the graph could not be built.
  bool PlayLocalCapsule(uint32_t CapsuleId);
  // The start action of the profile value "Start" (1 by default).
  void RunStartAction(UINT Action);

protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnDestroy() override;
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnCapsuleDropped(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQueryConnectedServer(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void placeVideo();
};

} // namespace roamview
