// The speakers' volume pop-up (dialog 154) over the machine's mixer: a
// vertical slider (top loudest) and "Mute" that act at once, following
// changes other programs make; dragged by any point; it closes itself 2 s
// after opening, 1 s after a slider move and half a second after a mute
// click, and deletes itself when its window is gone. User-interface thread
// only.
#pragma once

#include "roamview/panel/speaker_mixer.h"

#include "platform/mfc/mfc.h"

#include <memory>

namespace roamview::panel {

inline constexpr UINT_PTR VolumeTimerId = 123;
inline constexpr UINT VolumeTimerPeriod = 500;
inline constexpr DWORD VolumeOpenClose = 2000, VolumeSlideClose = 1000, VolumeMuteClose = 500;

class CVolumePopup : public CDialog {
public:
  CVolumePopup();
  // Made modeless, without owner, at the cursor position At.
  BOOL CreateAt(POINT At);
  int thumb();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg LRESULT OnNcHitTest(CPoint Point);
  afx_msg void OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg void OnMuteClicked();
  afx_msg void OnTimer(UINT_PTR Id) override;
  afx_msg LRESULT OnMixerControlChange(WPARAM, LPARAM);
  afx_msg LRESULT OnMixerLineChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void showMixer();
  void closeAfter(DWORD Ms) { CloseAt = GetTickCount() + Ms; }

  std::unique_ptr<SpeakerMixer> Mixer;
  CPoint OpenPoint;
  DWORD CloseAt = 0;
  UINT_PTR Timer = 0;
  int TrackedPos = 0;
};

} // namespace roamview::panel
