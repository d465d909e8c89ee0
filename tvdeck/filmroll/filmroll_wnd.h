// CFilmrollWnd: the film-roll strip. A child window ("filmroll", control
// 1068) that draws the capsule in playback as a strip of film frames, each
// with its thumbnail at its time, a red line at the film-roll position in
// the middle, grey hatching outside the in and out marks, and a scroll
// control below for the capsule's whole length. It holds the index model
// and the thumbnail loader, follows the playback position on a timer, and
// tells its panel (the notify window) about clicks, drags, double-clicks
// and scrolling through the five registered film-roll messages.
//
// User-interface thread only; the loader thread touches nothing here but
// its own block.
#pragma once

#include "tvdeck/filmroll/index_model.h"
#include "tvdeck/filmroll/thumbnail_loader.h"
#include "tvdeck/filmroll/viewer_state.h"

#include "platform/mfc/mfc.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tvdeck::filmroll {

// The registered messages the strip posts to its notify window (wParam 0).
struct FilmrollMessages {
  UINT SingleClick; // lParam: the record under the cursor, -1 when none
  UINT Drag;        // lParam: the film-roll position in ms
  UINT DoubleClick; // lParam: the double-click time in ms
  UINT ScrollTrack; // lParam: the film-roll position in ms
  UINT ScrollEnd;   // lParam: the film-roll position in ms
};
const FilmrollMessages &filmrollMessages();

// Message sent to the view with a growing capsule's length (lParam, ms).
inline constexpr UINT WM_FILMROLL_LENGTH = 0x483;
inline constexpr UINT FilmrollStripId = 1068;
inline constexpr UINT FilmrollScrollId = 1065;
inline constexpr UINT CommandKeyPicture = 32780;

// Strip timers besides the loaders'.
enum : UINT {
  TimerFollow = 1001,
  TimerFreeze = 1002,
  TimerScrollRepaint = 1003,
  TimerDragScroll = 2000,
  TimerFollowScroll = 2002,
  TimerRecordingRepaint = 1066,
};

// The strip's picture lines: the film is 74 pixels high (44 in the
// half-size style) and drawn into a canvas whose first 84 columns are a
// margin, so that a frame entering at the left edge is drawn whole.
inline constexpr int CanvasMargin = 84;
inline constexpr int StripLimit = 1600;

// What the strip needs of the application besides the viewer state.
struct FilmrollServices {
  // The time of a movie byte position of a tape, in ms (0 when unknown).
  std::function<DWORD(DWORD TapeID, uint64_t Bytes)> Byte2Time;
  std::function<void(const std::string &)> Trace;
  // A colour of the skin's colour table (15 background, 18 text, ...);
  // nothing when it cannot be had, and the strip then leaves it undrawn.
  std::function<std::optional<COLORREF>(int Index)> Colour;
};

class CFilmrollWnd : public CWnd, private IIndexModelHost {
public:
  CFilmrollWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, FilmrollServices Services);
  ~CFilmrollWnd() override;

  // A visible child of Parent over Rect.
  BOOL CreateStrip(CWnd *Parent, const RECT &Rect);

  // ---- The model ---------------------------------------------------------------
  CFilmrollIndex &model() { return Model; }
  const CFilmrollIndex &model() const { return Model; }
  BOOL SetTape(DWORD TapeID);
  void ReleaseFilmroll();
  BOOL SetInOut(DWORD In, DWORD Out) { return Model.SetInOut(In, Out); }
  BOOL SetInOutTime(DWORD In, DWORD Out) { return Model.SetInOutTime(In, Out); }
  DWORD AudioKindAt(int64_t Bytes) const { return Model.AudioKindAt(Bytes); }
  DWORD GetPosition() const { return Model.GetPosition(); }
  BOOL SetPosition(DWORD Ms) { return Model.SetPosition(Ms); }
  BOOL SetPositionBytes(int64_t Bytes) { return Model.SetPositionBytes(Bytes); }
  BOOL SetPositionAndScroll(DWORD Ms);
  BOOL SetSpan(DWORD Ms) { return Model.SetSpan(Ms); }
  int64_t GetLastRecordPosition() const { return Model.GetLastRecordPosition(); }
  int64_t GetRecordPosition(DWORD N) const { return Model.GetRecordPosition(N); }

  // ---- The strip ---------------------------------------------------------------
  void StartFollow();
  void Stop();
  void EnableStrip(BOOL Enable);
  void FreezePaint(UINT Ms);
  void ShowCursorLine(BOOL Show);
  void SetHighlight(DWORD Record) { Highlight = Record; }
  void SetNotifyWindow(HWND Window) { Notify = Window; }
  void SetScrollPos(int Value);
  void clearScrollDrag() { Model.setScrollDragging(false); }

  bool following() const { return Following; }
  bool enabled() const { return Enabled; }
  bool cursorLine() const { return CenterLine; }
  bool frozen() const { return Freeze; }
  int mouseState() const { return MouseState; }
  bool timerRunning(UINT Id) const { return Timers.count(Id) != 0; }
  DWORD doubleClickTime() const { return DoubleClickMs; }
  int64_t doubleClickBytes() const { return DoubleClickBytes; }
  CThumbnailLoader &loader() { return Loader; }
  // The scroll control's position.
  int controlPos() const;

  // Draws the strip into Dc at (0, 0) as painting does.
  void DrawFilmroll(CDC &Dc);
  void DrawDisableFilmroll(CDC &Dc);

protected:
  int OnCreate(LPCREATESTRUCT Create) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR Id) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  afx_msg void OnSize(UINT Type, int Cx, int Cy);
  afx_msg void OnHScroll(UINT Code, UINT Pos, CScrollBar *Bar);
  afx_msg void OnLButtonDown(UINT Flags, CPoint Point);
  afx_msg void OnMouseMove(UINT Flags, CPoint Point);
  afx_msg void OnLButtonUp(UINT Flags, CPoint Point);
  afx_msg void OnLButtonDblClk(UINT Flags, CPoint Point);
  afx_msg void OnRButtonUp(UINT Flags, CPoint Point);
  afx_msg BOOL OnSetCursor(CWnd *Wnd, UINT HitTest, UINT Message);
  DECLARE_MESSAGE_MAP()

private:
  // ---- IIndexModelHost ---------------------------------------------------------
  FilmrollViewer &viewer() override { return Viewer; }
  DWORD byte2Time(DWORD TapeID, uint64_t Bytes) override;
  void sendLength(DWORD Ms) override;
  void trace(const std::string &Message) override;
  void setTimer(UINT Id, UINT Ms) override;
  void killTimer(UINT Id) override;
  void recordCountChanged(uint32_t Count) override { Loader.setRecordCount(Count); }
  void startThumbnails() override;

  bool fullSize() const { return Viewer.m_bCurrentComponent; }
  int stripWidth() const;
  int filmHeight() const { return fullSize() ? 74 : 44; }
  void loadBitmaps();
  void releaseBitmaps();
  void moveControl();
  void stopFollowing();
  void post(UINT Message, LPARAM Value);
  // Clamps a time to 0 .. the length in use.
  DWORD clampToLength(int64_t Ms) const;

  FilmrollViewer &Viewer;
  FilmrollServices Services;
  CFilmrollIndex Model;
  CThumbnailLoader Loader;

  RECT Desktop{};
  int RepaintCountdown = 0;
  bool Freeze = false;
  DWORD Highlight = 0xFFFFFFFF;
  CPoint LastMouse;
  int MouseState = 0; // 0 idle, 1 pressed, 2 dragging
  int64_t DoubleClickBytes = 0;
  DWORD DoubleClickMs = 0;
  HWND Notify = nullptr;
  bool Enabled = false;
  bool CenterLine = false;
  bool Following = false;
  bool ScrollTracking = false; // a thumb drag has hidden the centre line
  std::set<UINT> Timers;
  RECT Client{};
  DWORD LastFollowed = 0;

  HBITMAP FrameHighlight = nullptr, Frame = nullptr, DisabledTile = nullptr, StripTile = nullptr;
  HBITMAP Canvas = nullptr;
  bool CanvasOwned = false;
  CScrollBar ScrollBar;
  CSliderCtrl Slider;
  bool UsesScrollBar = false;
};

} // namespace tvdeck::filmroll
