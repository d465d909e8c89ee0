// CMaxScreenDlg: the picture over the whole desktop, run modally by the view
// for full-screen viewing. The picture is carried by a child "BASE-WINDOW"
// placed on the pattern's rectangle; the on-screen display has a copy of its
// own here. Enter, Esc, Alt+F4, a mouse button released on the picture, a
// command or the private message 0x478 end it, and the video goes back to
// the windowed layout's rectangle first. The mouse wheel changes the channel
// unless another program holds the component's channel-change mutex. The
// cursor is hidden while it runs. User-interface thread only.
#pragma once

#include "tvdeck/view/osd_wnd.h"

#include "platform/mfc/mfc.h"

#include <memory>

namespace tvdeck {

// The picture host: a released mouse button ends full screen.
class CMaxBaseWnd : public CWnd {
public:
  void setOwner(HWND Window) { Owner = Window; }

protected:
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  DECLARE_MESSAGE_MAP()

private:
  void ended();
  HWND Owner = nullptr;
};

class CMaxScreenDlg : public CDialog {
public:
  static constexpr UINT TemplateId = 175;
  static constexpr UINT WM_EXIT_MAX_SCREEN = 0x478;
  static constexpr UINT_PTR DeckTimer = 1054;
  static constexpr UINT ID_LAYOUT_COMPACT = 32829, ID_LAYOUT_STANDARD = 32830;
  static constexpr UINT ID_CHANNEL_UP = 32775, ID_CHANNEL_DOWN = 32776;

  // Facts: the on-screen display's facts, kept current by the view.
  CMaxScreenDlg(CWnd *Parent, OsdFacts &Facts);
  ~CMaxScreenDlg() override;

  // Before the modal run: where the video goes back to, the view, and the
  // pattern's source (the picture, overscan included) and destination (the
  // visible part of the desktop) rectangles.
  void SetRects(HWND RestoreVideo, HWND OwnerView, const RECT &Source, const RECT &Dest);
  // Places the picture for a pattern: the host on Dest, the video on the
  // source's offset and size inside it. A call while one is placing the
  // video does nothing.
  void SetDrawArea(const RECT &Source, const RECT &Dest);
  // Puts the video back into the windowed layout's video rectangle.
  void ExitMaxScreen();
  void ShowOsd(int Kind);
  void ShowOsdNoTimer(int Kind);
  void ResetOsd();
  // x, y, width and height of the video inside the picture host.
  RECT GetVideoRect() const { return m_rcVideo; }
  HWND baseWindow() const { return m_wndBase.GetSafeHwnd(); }

  // The video's place in the host: the source's offset from the
  // destination, and a size reaching that far beyond the destination on
  // each side.
  static RECT videoRectOf(const RECT &Source, const RECT &Dest);
  // The windowed video rectangle full screen ends into, before the
  // overscan margins.
  static RECT windowedVideoRect(bool Small, int ClipWidth, int ClipHeight);
  // The channel command a wheel turn posts to the view, 0 for none: never
  // while another program changes the channel, on the playback deck, during
  // a recording request or with the wheel's channel setting off.
  static UINT wheelCommand(bool ChannelChanging, bool PlaybackDeck, bool RecRequested, bool MouseWheel, short Delta);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  afx_msg LRESULT OnExitMessage(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void end();
  bool createChildren();
  // The application's side (max_screen_calls.cpp: the component's header
  // brings bitmap types of its own).
  void placeVideo(const RECT &Video, HWND Window);
  void repaintVideo(HDC Dc);
  COLORREF fillColour() const;
  COLORREF keyColour() const;
  bool windowedSmall() const;
  void makeFont();

  OsdFacts &Facts;
  COsdWnd m_wndOsd;
  std::shared_ptr<CFont> OsdFont;
  CMaxBaseWnd m_wndBase;
  HWND m_hWndRestoreVideo = nullptr;
  HWND m_hWndOwnerView = nullptr;
  RECT m_rcSource{}, m_rcDest{};
  RECT m_rcVideo{};
  bool m_bPlacing = false;
  bool m_bEnded = false;
  int CursorHides = 0;
};

} // namespace tvdeck
