// CPreviewWnd: the explorer's preview of the current capsule, in the upper
// left of the main view. It shows one 80 x 60 scene picture, a slider over
// the capsule's scenes, Stop, Play and Pause buttons that step through the
// scenes every 500 ms as a slide show, and seven labelled rows (name, date,
// length, channel, quality, last played, memo). Resting the cursor on the
// memo opens it in the memo pop-up. Kinds: 0 one capsule, -1 a capsule
// without scene pictures (or waiting for its recording), -2 several
// capsules, -3 none.
#pragma once

#include "shelfview/app/memo_popup.h"
#include "shelfview/app/preview_logic.h"
#include "shelfview/app/view_host.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <string>

namespace shelfview {

// The scene slider: it hands the keyboard focus on to the main window.
class CPreviewSlider : public CSliderCtrl {
public:
  HWND FocusTarget = nullptr;

protected:
  afx_msg void OnSetFocus(CWnd *Old);
  DECLARE_MESSAGE_MAP()
};

class CPreviewWnd : public CWnd {
public:
  explicit CPreviewWnd(ExplorerViewHost &Host);
  ~CPreviewWnd() override;

  BOOL Create(CWnd *Parent, const RECT &Place, UINT Id);

  void SetCapsule(int TapeID, int Kind);
  void Play();

  int capsule() const { return m_nCapsule; }
  int kind() const { return m_nKind; }
  int position() const { return m_nPosition; }
  int playState() const { return m_nPlayState; }
  bool slideShowRuns() const { return m_nTimer != 0; }
  // The bitmap resource shown (130, 133, 134), or 0 for a scene picture,
  // and the scene the picture was read for.
  UINT pictureResource() const { return m_nPictureResource; }
  int pictureScene() const { return m_nPictureScene; }
  const std::string &value(int Row) const { return m_values[size_t(Row)]; }
  CSliderCtrl &slider() { return m_slider; }
  CToolTipCtrl &toolTips() { return m_toolTips; }
  CMemoPopupWnd &memoPopup() { return m_memo; }
  RECT valueRect(int Row) const { return m_valueRects[size_t(Row)]; }

  static constexpr UINT_PTR SlideTimer = 1, HoverTimer = 2;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg void OnHScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg void OnMouseMove(UINT Flags, CPoint Point);
  afx_msg void OnStop();
  afx_msg void OnPlay();
  afx_msg void OnPause();
  DECLARE_MESSAGE_MAP()

private:
  bool SetPlayState(int State);
  void ShowPicture();
  void startSlides();
  void stopSlides();
  void clearValues();
  void fillValues(DWORD Tape);
  void addLongTextTips();
  void focusMainWindow();
  void repaintPictureAndInfo();

  ExplorerViewHost &Host;
  ViewServices Services;
  COutsideHelper m_buttonService{CLSID_ButtonHelper};
  CRect m_rcPicture, m_rcInfo;
  CButton m_stop, m_play, m_pause;
  CPreviewSlider m_slider;
  CToolTipCtrl m_toolTips;
  CMemoPopupWnd m_memo;
  std::array<std::string, 7> m_labels, m_values;
  std::array<RECT, 7> m_labelRects{}, m_valueRects{};
  int m_nCapsule = -3, m_nKind = -3;
  int m_nPosition = 0;
  int m_nPlayState = PlayStopped;
  UINT_PTR m_nTimer = 0;
  CBitmap m_picture;
  UINT m_nPictureResource = 0;
  int m_nPictureScene = 0;
  LONG m_nPlayHandle = 0, m_nStopHandle = 0, m_nPauseHandle = 0;
  bool m_bHover = false;
  POINT m_hoverPoint{};
};

} // namespace shelfview
