/*
 * Creates drawing objects through the platform and puts their handles under the ownership of a
 * wrapper. The creating methods pass the new handle straight to Attach, which turns it into TRUE,
 * or into FALSE when the platform returned null. DeleteObject and the destructor give the handle
 * back, and Detach releases it without deleting. A wrapper holds one handle at a time, so it must
 * be empty before something new is created in it.
 */
#include "platform/mfc/gdi_objects.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/win_app.h"

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  // Refusing a second handle keeps the first from being overwritten while the wrapper still has to
  // delete it.
  if (m_hObject || !hObject)
    return FALSE;
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ Old = m_hObject;
  m_hObject = nullptr;
  return Old;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject)
    return FALSE;
  // Detach empties the wrapper before the platform call, so the destructor or a second call cannot
  // delete the same handle twice.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
  // The leading :: is needed here and in the creating methods: without it the name would find the
  // member function itself.
  return ::GetObject(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
  return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }

BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
  return Attach(::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreatePatternBrush(CBitmap *pBitmap) {
  // A null bitmap gives FALSE without reaching the platform; otherwise the wrapper converts itself
  // to its HBITMAP.
  return pBitmap && Attach(::CreatePatternBrush(*pBitmap));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH *lpLogBrush) {
  return Attach(::CreateBrushIndirect(lpLogBrush));
}

BOOL CFont::CreateFontIndirect(const LOGFONT *lpLogFont) {
  return Attach(::CreateFontIndirect(lpLogFont));
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                       BYTE nPitchAndFamily, LPCSTR lpszFacename) {
  return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                             bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                             nQuality, nPitchAndFamily, lpszFacename));
}

// A size of 120, or 12 points, becomes (11520 + 360) / 720 = 16 pixels, and 80 becomes 11. The
// context has no influence on the result.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC *) {
  LOGFONT Font{};
  // Tenths of a point to pixels at 96 DPI, rounded; negative asks for the
  // character height rather than the cell height.
  Font.lfHeight = -((nPointSize * 96 + 360) / 720);
  Font.lfWeight = FW_NORMAL;
  Font.lfCharSet = DEFAULT_CHARSET;
  if (lpszFaceName) {
    size_t I = 0;
    // Stops one short of the array so the terminator fits; a longer face name is cut. With a null
    // name the field stays empty from the initialisation.
    for (; lpszFaceName[I] && I + 1 < sizeof(Font.lfFaceName); ++I)
      Font.lfFaceName[I] = lpszFaceName[I];
    Font.lfFaceName[I] = '\0';
  }
  return CreateFontIndirect(&Font);
}

int CFont::GetLogFont(LOGFONT *pLogFont) const {
  return GetObject(sizeof(LOGFONT), pLogFont);
}

// MAKEINTRESOURCE carries the number in a pointer value, which the name overload passes on without
// reading it as text.
BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
  return Attach(::LoadBitmap(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                           const void *lpBits) {
  return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

int CBitmap::GetBitmap(BITMAP *pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
  return Attach(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}

// Writes into the region this object already holds, so there is no Attach: create one first, for
// instance an empty rectangle. Either source may be null, as a mode such as RGN_COPY uses only the
// first.
int CRgn::CombineRgn(const CRgn *pRgn1, const CRgn *pRgn2, int nCombineMode) {
  return ::CombineRgn(*this, pRgn1 ? static_cast<HRGN>(*pRgn1) : nullptr,
                      pRgn2 ? static_cast<HRGN>(*pRgn2) : nullptr, nCombineMode);
}

BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
