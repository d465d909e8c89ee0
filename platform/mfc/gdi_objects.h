// Drawing objects: each wrapper owns its handle (deleted with the object
// unless detached). FromHandle wraps a handle the caller does not own, for
// the length of the current message.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/types.h"

// Only pointers to it appear below, so the declaration spares this header the device context's
// own.
class CDC;

class TAVISK_PLATFORM_API CGdiObject {
public:
  CGdiObject() = default;
  // Virtual, so deleting a pen or brush through a CGdiObject pointer runs the whole chain of
  // destructors.
  virtual ~CGdiObject();
  // Two wrappers with the same handle would both delete it, so copying is ruled out; hand a handle
  // over with Detach and Attach.
  CGdiObject(const CGdiObject &) = delete;
  CGdiObject &operator=(const CGdiObject &) = delete;

  // Null means empty. Assigning here directly bypasses Attach's check, and whatever is stored will
  // be deleted with the object.
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  // Takes ownership on TRUE; on FALSE the handle is still the caller's.
  BOOL Attach(HGDIOBJ hObject);
  // Returns the handle and leaves the wrapper empty; deleting it is then up to the caller.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int nCount, LPVOID lpObject) const;
  UINT GetObjectType() const;
  BOOL CreateStockObject(int nIndex);
  static CGdiObject *FromHandle(HGDIOBJ hObject);
};

class TAVISK_PLATFORM_API CPen : public CGdiObject {
public:
  CPen() = default;
  // A constructor cannot return the failure, so test GetSafeHandle for null afterwards.
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  // The cast is unchecked: Attach takes any kind of handle, so attaching a pen to a CPen is the
  // caller's duty.
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
  BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
  static CPen *FromHandle(HPEN hPen);
};

// Needed because CBrush names the type before its definition further down.
class CBitmap;

class TAVISK_PLATFORM_API CBrush : public CGdiObject {
public:
  CBrush() = default;
  // Explicit, because COLORREF is a plain integer and could otherwise turn into a brush unnoticed.
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  BOOL CreateSolidBrush(COLORREF crColor);
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
  BOOL CreatePatternBrush(CBitmap *pBitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH *lpLogBrush);
  static CBrush *FromHandle(HBRUSH hBrush);
};

// Has no creating constructor: a font starts empty and needs one of the calls below before use.
class TAVISK_PLATFORM_API CFont : public CGdiObject {
public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  BOOL CreateFontIndirect(const LOGFONT *lpLogFont);
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                  BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                  BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                  LPCSTR lpszFacename);
  // nPointSize in tenths of a point, at the screen's 96 DPI.
  BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC *pDC = nullptr);
  // Returns the platform's byte count, zero on failure, not a BOOL.
  int GetLogFont(LOGFONT *pLogFont) const;
  static CFont *FromHandle(HFONT hFont);
};

class TAVISK_PLATFORM_API CBitmap : public CGdiObject {
public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  // From the resource module (AfxGetResourceHandle).
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCSTR lpszResourceName);
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void *lpBits);
  BOOL CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP *pBitMap) const;
  static CBitmap *FromHandle(HBITMAP hBitmap);
};

class TAVISK_PLATFORM_API CRgn : public CGdiObject {
public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
  BOOL CreateRectRgnIndirect(LPCRECT lpRect);
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
  // Returns the kind of region that results (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR, so
  // an empty result is not a failure.
  int CombineRgn(const CRgn *pRgn1, const CRgn *pRgn2, int nCombineMode);
  BOOL PtInRegion(int x, int y) const;
};
