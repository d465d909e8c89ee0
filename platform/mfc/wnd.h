// CWnd: a C++ object bound to a window of this thread. The window's messages
// reach the object's virtual WindowProc, which hands the ones a derived class
// usually wants to named handlers (OnCreate, OnTimer, OnClose, OnDestroy,
// OnNcDestroy) and the rest to DefWindowProc.
//
// Windows made by CreateEx use the library's own window class ("TaviskWnd",
// registered on first use), whose procedure finds the object through a
// process-wide handle map. The object is bound from the very first message
// (WM_NCCREATE), so even the creation messages reach the virtual handlers.
//
// Lifetime: destroying the window (DestroyWindow, or WM_CLOSE, whose default
// handling destroys it) unbinds the object and then calls PostNcDestroy,
// which a self-owning window overrides with `delete this`. Destroying the
// object first destroys its window. When the destroyed window is the main
// window of the thread's CWinThread, the thread's message loop ends.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

// The window procedure of the library's class: routes a message to the bound
// object's WindowProc.
TAVISK_PLATFORM_API LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam,
                                                LPARAM lParam);

class TAVISK_PLATFORM_API CWnd {
public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // ClassName null: the library's window class. A named class must have been
  // registered with AfxWndProc as its procedure. Fails (FALSE) when the
  // object already has a window or the window cannot be made.
  virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                        DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                        HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();

  // The object bound to a window of this process, or null.
  static CWnd *FromHandlePermanent(HWND hWnd);

  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  void SetWindowText(LPCSTR lpszString);

protected:
  // Every message of the window. The default hands the named ones to their
  // handlers and passes everything else to DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

  // -1 refuses the creation.
  virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  virtual void OnTimer(UINT_PTR nIDEvent);
  // The default destroys the window.
  virtual void OnClose();
  virtual void OnDestroy();
  // Unbinds the object from its window, ends the thread's loop when this was
  // its main window, then calls PostNcDestroy.
  virtual void OnNcDestroy();
  // Called once the window is gone; self-owning windows delete themselves here.
  virtual void PostNcDestroy();

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);

private:
  void detach();
};
