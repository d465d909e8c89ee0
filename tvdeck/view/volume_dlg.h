// CVolumeDlg: the small modeless pop-up at the mouse cursor with a vertical
// slider for the sound card's master volume (top is full volume) and a mute
// box, both working on the mixer at once. It can be dragged by its body,
// keeps on the screen near its bottom edge, and closes itself 2 s after it
// opens or 1 s after the last slider movement. It deletes itself when its
// window is gone. User-interface thread only.
#pragma once

#include "platform/mfc/mfc.h"

struct IQvxlMixer;

namespace tvdeck {

class CVolumeDlg : public CDialog {
public:
  static constexpr UINT TemplateId = 154;
  static constexpr int IdcVolume = 1032, IdcMute = 1033;
  static constexpr UINT_PTR CloseTimer = 123;
  static constexpr int MaxVolume = 32767;

  // Mixer may be null: the pop-up then changes nothing.
  explicit CVolumeDlg(IQvxlMixer *Mixer);
  // Made modeless at the cursor position At.
  BOOL CreateAt(POINT At);

  // The top of a pop-up of client height Height opened at Y on a desktop
  // of client height Screen: centred on Y, or 40 pixels above the bottom
  // when it would reach below.
  static int topFor(int Y, int Height, int Screen);

  CPoint m_ptPos;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  afx_msg LRESULT OnNcHitTest(CPoint Point);
  afx_msg void OnVScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg void OnMuteClicked();
  afx_msg void OnTimer(UINT_PTR Id) override;
  afx_msg LRESULT OnMixerControlChange(WPARAM, LPARAM);
  afx_msg LRESULT OnMixerLineChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  // The mixer's calls (volume_mixer.cpp: the component's header brings
  // bitmap types of its own).
  int GetVolume();
  void SetVolume(int Volume);
  bool GetMute();
  void putMute(bool On);

  void showMixer();
  void closeAfter(DWORD Ms);

  IQvxlMixer *Mixer;
  DWORD m_dwCloseTick = 0;
  UINT_PTR m_nTimer = 0;
  int TrackedPos = 0; // the last slider position seen during a drag
};

} // namespace tvdeck
