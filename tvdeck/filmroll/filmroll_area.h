// CFilmrollAreaWnd: the film-roll panel below the video. It holds the strip,
// four buttons (BWD, FWD, M2F: the film roll to the playback position, F2M:
// the playback to the film-roll position), two time texts and, in the
// normal layout, three grab areas by which the docked panel is dragged out
// of the view. It is the strip's notify window: the film-roll messages
// become jumps of the playback, film-roll positions and texts.
//
// Following: the strip tracks the playback, F2M and M2F are disabled and
// the centre line shows. A click, drag, roll or scroll hands the strip to
// the user until F2M, M2F or a double-click starts following again.
//
// User-interface thread only.
#pragma once

#include "tvdeck/filmroll/filmroll_wnd.h"

#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/mfc.h"

#include <array>
#include <functional>
#include <memory>

namespace tvdeck::filmroll {

inline constexpr UINT IdBwd = 1034, IdFwd = 1035, IdM2F = 1063, IdF2M = 1064;
// Commands the panel sends to the view (or, with the large film roll, to
// its owner window).
enum : UINT {
  CommandJump = 32823,
  CommandForward = 32824,
  CommandBackward = 32825,
  CommandEndTrickPlay = 32826,
  CommandToggleDocking = 32924,
};
// Posted to the view after a jump the panel made itself.
inline constexpr UINT WM_FILMROLL_JUMPED = 0x47D;
// Raises the panel.
inline constexpr UINT WM_FILMROLL_RAISE = 0x480;
inline constexpr UINT TimerTimeTexts = 1000;
// "roll@FilmrollAreaWnd": wParam 0 back, 1 forward; lParam the step in ms.
UINT filmrollRollMessage();

// What the panel needs of the application besides the strip's services.
struct PanelServices {
  FilmrollServices Strip;
  // The capture component's playback position in seconds; false on failure.
  std::function<bool(double &Seconds)> CurrentPos;
  // Seeks the capsule playback; false on failure.
  std::function<bool(double Seconds)> SeekPlay;
  // Starts timer 1056 on the application's graph holder window.
  std::function<void()> StartButtonTimer;
};

class CFilmrollAreaWnd : public CWnd {
public:
  CFilmrollAreaWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, PanelServices Services);
  ~CFilmrollAreaWnd() override;

  // A visible child of Parent (the view, or the floating window).
  BOOL CreatePanel(CWnd *Parent, const RECT &Rect, UINT Id = 1);

  // ---- What the view calls -------------------------------------------------------
  BOOL SetTape(DWORD TapeID);
  BOOL SetPos(DWORD Ms);
  void Enable(BOOL Enable);
  void StartFollowPlayback();
  void StopFollowPlayback();
  void SetFilmrollButtonGui();
  void SetButtonState(UINT Button, BOOL State, BOOL Enable);
  void LayoutPanel();
  void EnableJumpButtons(BOOL F2M, BOOL M2F);
  BOOL GetJumpLock() const { return JumpLock; }
  void SetOwnerWindow(HWND Window) { Owner = Window; }
  void SetViewWindow(HWND Window) { View = Window; }
  void SetDockTargetWindow(HWND Window) { DockTarget = Window; }
  void SetExtraValues(DWORD A, DWORD B) { Extra = {A, B}; }
  // Forwarded to the strip.
  BOOL SetPosition(DWORD Ms);
  BOOL SetPositionBytes(int64_t Bytes);
  BOOL SetPositionAndScroll(DWORD Ms);
  int64_t GetRecordPosition(DWORD N) const { return Strip.GetSafeHwnd() ? Strip.GetRecordPosition(N) : 0; }

  CFilmrollWnd &strip() { return Strip; }
  bool following() const { return Following; }
  bool dragging() const { return PanelDrag; }
  CButton &button(UINT Id);
  // The texts of the two time statics.
  std::string timeText(int Which) const;
  // The two texts ShowTimeTexts made last.
  std::string formatTime(int64_t Ms) const;

  // The cursor, relative to the panel's window rectangle, lies strictly
  // inside a grab area.
  bool IsInGrabArea(CPoint Screen) const;
  // The cursor lies in the dock target's horizontal extent and its lower
  // third.
  bool IsInDockTarget(CPoint Screen) const;

protected:
  int OnCreate(LPCREATESTRUCT Create) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR Id) override;
  BOOL OnCommand(WPARAM WParam, LPARAM LParam) override;
  LRESULT WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  afx_msg void OnLButtonDown(UINT Flags, CPoint Point);
  afx_msg void OnLButtonUp(UINT Flags, CPoint Point);
  afx_msg void OnMouseMove(UINT Flags, CPoint Point);
  afx_msg BOOL OnSetCursor(CWnd *Wnd, UINT HitTest, UINT Message);
  afx_msg HBRUSH OnCtlColor(CDC *Dc, CWnd *Wnd, UINT Kind);
  DECLARE_MESSAGE_MAP()

private:
  // The film-roll messages.
  void OnSingleClick(int Record);
  void OnDoubleClk(DWORD Ms);
  void OnDragged(DWORD Ms);
  void OnSbTrack(DWORD Ms) { ShowTimeTexts(Ms); }
  void OnRoll(WPARAM Direction, DWORD Step);
  void OnM2F();
  void OnF2M();
  void ShowTimeTexts(DWORD Ms);
  void clearTimeTexts();
  // The large film roll draws its time texts into the panel itself.
  void drawLargeTimeTexts(CDC &Dc);
  RECT largeTextBand() const;
  // Where commands go: the owner with the large film roll, else the view.
  HWND commandTarget() const;
  void sendCommand(UINT Command, bool Post);
  void enableButton(UINT Id, bool Enable);
  void userControl();
  void drawGrips(CDC &Dc);
  std::optional<COLORREF> colour(int Index) const;
  std::string text(UINT Id) const;

  FilmrollViewer &Viewer;
  PanelServices Services;
  std::shared_ptr<IIndexStore> Store;

  DWORD TapeID = 0;
  HWND Owner = nullptr;
  bool Following = false;
  uint16_t ServerID = 0;
  CFilmrollWnd Strip;
  std::array<CButton, 4> Buttons; // BWD, FWD, M2F, F2M
  std::array<DWORD, 2> Extra{};
  HWND View = nullptr;
  HWND DockTarget = nullptr;
  std::array<CStatic, 2> TimeTexts;
  std::array<RECT, 3> GrabAreas{};
  bool PanelDrag = false;
  CFont SmallFont, LargeFont;
  HBRUSH TextBackground = nullptr;
  // The texts the large film roll shows (labels, then times); none shown
  // while empty.
  std::array<std::string, 4> LargeTexts;
  bool JumpLock = false;
};

} // namespace tvdeck::filmroll
