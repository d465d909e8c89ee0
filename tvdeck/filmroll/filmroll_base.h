// CFilmrollBaseWnd: the small tool window the film-roll panel lives in
// while it floats. Its caption docks the panel again (a double-click, or a
// drag into the lower third of the view) and offers a menu to dock, float
// or hide the film roll; the close button hides the film roll through the
// view; wheel turns roll the film; the viewer's accelerators reach the view.
// The view decides docking and floating on command 32924 and moves the
// panel between this window and itself with SetPanelParent.
//
// User-interface thread only.
#pragma once

#include "tvdeck/filmroll/filmroll_area.h"

namespace tvdeck::filmroll {

enum : UINT {
  CommandHideFilmroll = 32786,
  MenuDocking = 1025,
  MenuHide = 1026,
  TimerCaptionGuard = 1027,
};

class CFilmrollBaseWnd : public CWnd {
public:
  // Notify: the view, which gets the commands; DockTarget: the window into
  // whose lower third a caption drag docks the panel.
  CFilmrollBaseWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, PanelServices Services, HWND Notify,
                   HWND DockTarget);
  ~CFilmrollBaseWnd() override;

  BOOL CreateFloatingWindow(const RECT &Rect, CWnd *Parent);
  // The panel's parent: Window, or none for the desktop.
  void SetPanelParent(CWnd *Window);
  void MovePanel(int X, int Y);
  void SetPanelRect(int A, int B, int Width, int Height);
  void RepaintAll();
  void InvalidatePanel();
  void BringPanelToTop();
  void ShowPanel(int Show);
  HWND GetPanelWindow() const { return Panel.GetSafeHwnd(); }
  void LockPanelUpdate(BOOL Lock);
  // The panel, for every operation the view drives through this window.
  CFilmrollAreaWnd &panel() { return Panel; }

  BOOL PreTranslateMessage(MSG *Msg) override;
  bool captionPressed() const { return CaptionPress; }

protected:
  int OnCreate(LPCREATESTRUCT Create) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR Id) override;
  void OnClose() override;
  LRESULT WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) override;
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  afx_msg void OnNcLButtonDown(UINT HitTest, CPoint Point);
  afx_msg LRESULT OnNcHitTest(CPoint Point);
  afx_msg void OnNcLButtonDblClk(UINT HitTest, CPoint Point);
  afx_msg BOOL OnMouseWheel(UINT Flags, short Delta, CPoint Point);
  DECLARE_MESSAGE_MAP()

private:
  void captionMenu(CPoint Screen);
  void send(UINT Command);
  // Strictly inside the dock target's horizontal extent and lower third,
  // or with its edges counting.
  bool inDockTarget(CPoint Screen, bool EdgesCount) const;

  FilmrollViewer &Viewer;
  PanelServices Services;
  HICON Icon = nullptr;
  CFilmrollAreaWnd Panel;
  HACCEL Accelerators = nullptr;
  HWND Notify;
  HWND DockTarget;
  bool CaptionPress = false;
  bool HitTestGuard = false;
  bool DoubleClickGuard = false;
  // SetPanelRect's values: the panel floats at x = B, y = A.
  struct {
    int A = 0, B = 0, Width = 0, Height = 0;
  } PanelRect;
};

} // namespace tvdeck::filmroll
