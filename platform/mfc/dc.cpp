/*
 * Wraps a GDI device context handle in an object and forwards drawing, text, clipping and mapping
 * calls to the matching Win32 functions. Attach and Detach are the gate through which m_hDC gains
 * and loses its handle; the other methods pass that handle on. Overloads that take a rectangle, a
 * CString or a wrapper object unpack it and end in the plain call. The window-bound classes at the
 * end acquire a DC in the constructor and must detach it in the destructor, or the base destructor
 * would try to delete a DC it does not own.
 */
#include "platform/mfc/dc.h"

#include "platform/mfc/wnd.h"

// Finds m_hDC already null for the window DC classes below, whose destructors run first and
// detach.
CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC hDC) {
  // A held handle is not overwritten, since nothing would then be left to delete it. A null
  // handle, as a failed create call returns, also gives FALSE.
  if (m_hDC || !hDC)
    return FALSE;
  m_hDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC Old = m_hDC;
  // Cleared so that the destructor no longer deletes the handle; from here on the caller owns it.
  m_hDC = nullptr;
  return Old;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC)
    return FALSE;
  // Detach clears m_hDC before the handle is destroyed, so a second call, or the destructor after
  // an explicit call, finds null and stops.
  return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC *pDC) {
  // A null pDC gives a memory DC compatible with the screen. A new memory DC holds a 1 by 1
  // monochrome bitmap, so select a real bitmap before drawing.
  return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

// The typed overloads below end here: they pass an HGDIOBJ, so overload resolution picks this one
// and not themselves.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }

CPen *CDC::SelectObject(CPen *pPen) {
  // Keep the returned pen and select it again before the new one is destroyed; a GDI object should
  // not be deleted while a DC has it selected.
  return CPen::FromHandle(static_cast<HPEN>(SelectObject(pPen ? pPen->m_hObject : nullptr)));
}

CBrush *CDC::SelectObject(CBrush *pBrush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(pBrush ? pBrush->m_hObject : nullptr)));
}

CFont *CDC::SelectObject(CFont *pFont) {
  return CFont::FromHandle(static_cast<HFONT>(SelectObject(pFont ? pFont->m_hObject : nullptr)));
}

CBitmap *CDC::SelectObject(CBitmap *pBitmap) {
  return CBitmap::FromHandle(
      static_cast<HBITMAP>(SelectObject(pBitmap ? pBitmap->m_hObject : nullptr)));
}

CGdiObject *CDC::SelectStockObject(int nIndex) {
  // The kind of object depends on nIndex, so the previous one comes back as the base wrapper.
  return CGdiObject::FromHandle(SelectObject(::GetStockObject(nIndex)));
}

COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
UINT CDC::SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
int CDC::SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
int CDC::SetStretchBltMode(int nMode) { return ::SetStretchBltMode(m_hDC, nMode); }

CPoint CDC::SetViewportOrg(int x, int y) {
  // Starts as (0, 0), which is what the caller gets if the call fails without writing it.
  POINT Old{};
  ::SetViewportOrgEx(m_hDC, x, y, &Old);
  return Old;
}

CPoint CDC::GetViewportOrg() const {
  POINT Org{};
  ::GetViewportOrgEx(m_hDC, &Org);
  return Org;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
  // Relative to the current origin: from (10, 5), an offset of (3, -2) moves it to (13, 3) and
  // returns (10, 5).
  POINT Old{};
  ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &Old);
  return Old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
  POINT Old{};
  ::SetWindowOrgEx(m_hDC, x, y, &Old);
  return Old;
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
  // Can only shrink the clip region. The result is the kind of region left, NULLREGION when
  // nothing remains visible, or ERROR.
  return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::IntersectClipRect(LPCRECT R) { return IntersectClipRect(R->left, R->top, R->right, R->bottom); }
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
  return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::ExcludeClipRect(LPCRECT R) { return ExcludeClipRect(R->left, R->top, R->right, R->bottom); }
int CDC::SelectClipRgn(CRgn *pRgn) {
  // A null region removes the clipping set by the program, so drawing reaches the whole surface
  // again.
  return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr);
}
int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }

CPoint CDC::MoveTo(int x, int y) {
  POINT Old{};
  ::MoveToEx(m_hDC, x, y, &Old);
  return Old;
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::Polyline(const POINT *lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
BOOL CDC::Polygon(const POINT *lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Rectangle(LPCRECT R) { return Rectangle(R->left, R->top, R->right, R->bottom); }
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Ellipse(LPCRECT R) { return Ellipse(R->left, R->top, R->right, R->bottom); }

void CDC::FillRect(LPCRECT lpRect, CBrush *pBrush) {
  ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  // The background colour paints an opaque, empty text run over the rectangle.
  const COLORREF Old = ::SetBkColor(m_hDC, clr);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, Old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  // Turns a size into the exclusive right and bottom edges: x 10, y 20, cx 5, cy 3 gives {10, 20,
  // 15, 23}.
  const RECT R{x, y, x + cx, y + cy};
  FillSolidRect(&R, clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush *pBrush) {
  ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr);
}

void CDC::Draw3dRect(LPCRECT R, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  Draw3dRect(R->left, R->top, R->right - R->left, R->bottom - R->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  // The top and left strips stop one pixel short, leaving the top right and bottom left corners to
  // clrBottomRight. With x 0, y 0, cx 10, cy 5, the top covers x 0 to 8 and the left y 0 to 3; the
  // right column is x 9 and the bottom row y 4, both at full length.
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) {
  return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}
void CDC::DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
  return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) {
  // A null source suits only raster operations that read no source, such as BLACKNESS.
  return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop) {
  return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                      nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
  return ::TextOut(m_hDC, x, y, lpszString, nCount);
}
BOOL CDC::TextOut(int x, int y, const CString &str) {
  // The length is passed along, so the text is not measured again by looking for its terminator.
  return TextOut(x, y, str, str.GetLength());
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     const INT *lpDxWidths) {
  return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}
int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
  return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
}
int CDC::DrawText(const CString &str, LPRECT lpRect, UINT nFormat) {
  return DrawText(str, str.GetLength(), lpRect, nFormat);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
  // Stays 0 by 0 if the measurement fails.
  SIZE Size{};
  ::GetTextExtentPoint32(m_hDC, lpszString, nCount, &Size);
  return Size;
}
CSize CDC::GetTextExtent(const CString &str) const { return GetTextExtent(str, str.GetLength()); }
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hDC, lpMetrics); }

// ---- DCs of a window ------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd->GetSafeHwnd()) {
  // BeginPaint also validates the update region, so create this object only while handling
  // WM_PAINT.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint has already released the DC, using the handle kept in m_ps; this only stops the base
  // destructor from deleting it.
  Detach();
}

CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr) {
  // With a null pWnd the handle is null and GetDC returns the DC of the whole screen.
  Attach(::GetDC(m_hWnd));
}

// Detach runs as the argument is evaluated, so one statement both hands the DC back and leaves
// m_hDC null for the base destructor.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr) {
  // Covers the whole window including title bar and borders, with the origin at the window's top
  // left corner and not the client area's.
  Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
