// Device contexts. CDC owns its DC (deleted with the object unless
// detached); CPaintDC, CClientDC and CWindowDC take theirs from a window
// and give it back when they end.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/gdi_objects.h"

class CWnd;

class TAVISK_PLATFORM_API CDC {
public:
  CDC() = default;
  virtual ~CDC();
  // A copy would hold the same handle, and both destructors would delete it.
  CDC(const CDC &) = delete;
  CDC &operator=(const CDC &) = delete;

  // Null while no DC is held. It is public, but assigning it directly bypasses the ownership check
  // in Attach.
  HDC m_hDC = nullptr;
  // Lets a CDC be passed straight to a Win32 call. Ownership stays here, so the handle must not
  // outlive the object unless it is detached.
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }

  // On TRUE the object owns hDC; on FALSE the caller still does.
  BOOL Attach(HDC hDC);
  HDC Detach();
  BOOL DeleteDC();
  BOOL CreateCompatibleDC(CDC *pDC);
  // The bound wrapper for the length of the current message.
  static CDC *FromHandle(HDC hDC);

  int SaveDC();
  // Takes the value SaveDC returned, or a negative number counted back from the top: -1 undoes the
  // latest save. States saved after the restored one are dropped.
  BOOL RestoreDC(int nSavedDC);
  int GetDeviceCaps(int nIndex) const;

  // Selecting returns the object that was selected before (a temporary
  // wrapper when this DC does not know it).
  CPen *SelectObject(CPen *pPen);
  CBrush *SelectObject(CBrush *pBrush);
  CFont *SelectObject(CFont *pFont);
  CBitmap *SelectObject(CBitmap *pBitmap);
  // Stock objects belong to the system, so the selected one needs no deletion afterwards.
  CGdiObject *SelectStockObject(int nIndex);
  HGDIOBJ SelectObject(HGDIOBJ hObject);

  COLORREF SetBkColor(COLORREF crColor);
  COLORREF GetBkColor() const;
  int SetBkMode(int nBkMode);
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF GetTextColor() const;
  UINT SetTextAlign(UINT nFlags);
  int SetROP2(int nDrawMode);
  int SetStretchBltMode(int nMode);
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const;
  CPoint OffsetViewportOrg(int nWidth, int nHeight);
  CPoint SetWindowOrg(int x, int y);

  int IntersectClipRect(int x1, int y1, int x2, int y2);
  int IntersectClipRect(LPCRECT lpRect);
  int ExcludeClipRect(int x1, int y1, int x2, int y2);
  int ExcludeClipRect(LPCRECT lpRect);
  int SelectClipRgn(CRgn *pRgn);
  // The box is in logical coordinates, so it shifts with the window and viewport origins.
  int GetClipBox(LPRECT lpRect) const;

  CPoint MoveTo(int x, int y);
  // LineTo starts from the position set here and moves it to its own end point.
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  BOOL Polyline(const POINT *lpPoints, int nCount);
  BOOL Polygon(const POINT *lpPoints, int nCount);
  BOOL Rectangle(int x1, int y1, int x2, int y2);
  BOOL Rectangle(LPCRECT lpRect);
  BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  BOOL Ellipse(int x1, int y1, int x2, int y2);
  BOOL Ellipse(LPCRECT lpRect);
  void FillRect(LPCRECT lpRect, CBrush *pBrush);
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void FrameRect(LPCRECT lpRect, CBrush *pBrush);
  // The top and left edges in clrTopLeft, the others in clrBottomRight.
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  // The rectangle is not const because BF_ADJUST in nFlags shrinks it to the area inside the edge.
  BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
  void DrawFocusRect(LPCRECT lpRect);
  BOOL DrawIcon(int x, int y, HICON hIcon);
  COLORREF SetPixel(int x, int y, COLORREF crColor);
  // Yields CLR_INVALID for a point outside the clip region.
  COLORREF GetPixel(int x, int y) const;
  BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop);
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc,
                  int nSrcWidth, int nSrcHeight, DWORD dwRop);

  BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
  BOOL TextOut(int x, int y, const CString &str);
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                  const INT *lpDxWidths);
  // An nCount of -1 means the text is null-terminated. With DT_CALCRECT nothing is drawn and
  // lpRect receives the size needed.
  int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
  int DrawText(const CString &str, LPRECT lpRect, UINT nFormat);
  CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString &str) const;
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
};

class TAVISK_PLATFORM_API CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd *pWnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed unchanged by EndPaint. Its rcPaint member bounds the area to
  // redraw.
  PAINTSTRUCT m_ps{};

protected:
  // Kept because EndPaint needs the same window that BeginPaint was given.
  HWND m_hWnd = nullptr;
};

class TAVISK_PLATFORM_API CClientDC : public CDC {
public:
  explicit CClientDC(CWnd *pWnd);
  ~CClientDC() override;

protected:
  // Null stands for the screen; ReleaseDC gets the same value that GetDC did.
  HWND m_hWnd = nullptr;
};

class TAVISK_PLATFORM_API CWindowDC : public CDC {
public:
  explicit CWindowDC(CWnd *pWnd);
  ~CWindowDC() override;

protected:
  // Remembered at construction, so the destructor does not need the CWnd to be still alive.
  HWND m_hWnd = nullptr;
};
