// The gdi family's umbrella header: device contexts, bitmaps, pens, brushes,
// regions and drawing, painted onto image surfaces at 96 DPI.
#pragma once

#include "platform/gdi/gdi_types.h"

extern "C" {
// Device contexts and objects.
TAVISK_PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
// Counterpart of CreateCompatibleDC; pens, brushes, fonts, bitmaps and regions go to DeleteObject
// instead.
TAVISK_PLATFORM_API BOOL DeleteDC(HDC hdc);
TAVISK_PLATFORM_API int SaveDC(HDC hdc);
// By the Win32 convention a positive nSavedDC is a level SaveDC returned, and a negative one
// counts back from the latest, so -1 undoes the last save.
TAVISK_PLATFORM_API BOOL RestoreDC(HDC hdc, int nSavedDC);
// Returns the object previously selected. Callers keep it and select it back before deleting their
// own, so that the DC is not left holding a deleted object. For a region, Win32 returns a
// complexity code such as SIMPLEREGION instead of a handle.
TAVISK_PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
TAVISK_PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
TAVISK_PLATFORM_API BOOL DeleteObject(HGDIOBJ h);
// The structure written depends on the kind of handle, for example BITMAP, LOGPEN, LOGBRUSH or
// LOGFONT, and c is the size of the caller's buffer in bytes.
TAVISK_PLATFORM_API int GetObject(HGDIOBJ h, int c, LPVOID pv);
TAVISK_PLATFORM_API DWORD GetObjectType(HGDIOBJ h);
// The index is one of the stock constants, WHITE_BRUSH to DC_PEN. Callers need not delete what
// they get.
TAVISK_PLATFORM_API HGDIOBJ GetStockObject(int i);
TAVISK_PLATFORM_API int GetDeviceCaps(HDC hdc, int index);

// Attributes.
TAVISK_PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
TAVISK_PLATFORM_API COLORREF GetBkColor(HDC hdc);
TAVISK_PLATFORM_API int SetBkMode(HDC hdc, int mode);
TAVISK_PLATFORM_API int GetBkMode(HDC hdc);
TAVISK_PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
TAVISK_PLATFORM_API COLORREF GetTextColor(HDC hdc);
TAVISK_PLATFORM_API int SetROP2(HDC hdc, int rop2);
TAVISK_PLATFORM_API int GetROP2(HDC hdc);
TAVISK_PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
TAVISK_PLATFORM_API int GetStretchBltMode(HDC hdc);
TAVISK_PLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
TAVISK_PLATFORM_API int GetPolyFillMode(HDC hdc);
TAVISK_PLATFORM_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
TAVISK_PLATFORM_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
// Window and viewport origins act together: device = logical - window origin + viewport origin.
// With a window origin of 10 and a viewport origin of 100, logical 15 lands on device 105.
TAVISK_PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
TAVISK_PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT org);
TAVISK_PLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
TAVISK_PLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
TAVISK_PLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT org);
TAVISK_PLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
TAVISK_PLATFORM_API BOOL GetBrushOrgEx(HDC hdc, LPPOINT org);

// Bitmaps.
TAVISK_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *bits);
// In GDI the format follows the bitmap selected into the DC. A new memory DC holds a monochrome
// one, so callers wanting colour pass the DC they will copy to or from.
TAVISK_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// On success *bits points at the pixels themselves, so code can write them directly. With no
// section handle that memory belongs to the bitmap and ends with it.
TAVISK_PLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **bits,
                                             HANDLE section, DWORD offset);
// A device-dependent bitmap of the DIB's size, filled from it with CBM_INIT.
// It takes the format of the DC's bitmap; without a DC, the screen's colour.
TAVISK_PLATFORM_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                                           const BITMAPINFO *bmi, UINT usage);
// The header in bmi is read as well as written: it states the format wanted, and in Win32 a null
// bits pointer asks for the description alone.
TAVISK_PLATFORM_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi,
                                  UINT usage);
TAVISK_PLATFORM_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void *bits,
                                  const BITMAPINFO *bmi, UINT usage);
TAVISK_PLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                                      int ySrc, int srcWidth, int srcHeight, const void *bits,
                                      const BITMAPINFO *bmi, UINT usage, DWORD rop);
// Copies without scaling, which is why there is one width and height where StretchDIBits takes two
// pairs.
TAVISK_PLATFORM_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                          UINT startScan, UINT lines, const void *bits, const BITMAPINFO *bmi,
                                          UINT usage);

// Pens and brushes.
TAVISK_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
TAVISK_PLATFORM_API HPEN CreatePenIndirect(const LOGPEN *pen);
TAVISK_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
TAVISK_PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
TAVISK_PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP hbm);
TAVISK_PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);

// Regions and clipping.
TAVISK_PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
TAVISK_PLATFORM_API HRGN CreateRectRgnIndirect(const RECT *rect);
TAVISK_PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
TAVISK_PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h);
TAVISK_PLATFORM_API HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode);
// The destination must be an existing region, whose contents are replaced. The result is a
// complexity code, with ERROR (0) for failure, so NULLREGION means success with an empty outcome.
// RGN_COPY uses src1 alone.
TAVISK_PLATFORM_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
TAVISK_PLATFORM_API int OffsetRgn(HRGN rgn, int dx, int dy);
TAVISK_PLATFORM_API int GetRgnBox(HRGN rgn, LPRECT rect);
TAVISK_PLATFORM_API BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
TAVISK_PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
TAVISK_PLATFORM_API BOOL PtInRegion(HRGN rgn, int x, int y);
TAVISK_PLATFORM_API BOOL RectInRegion(HRGN rgn, const RECT *rect);
TAVISK_PLATFORM_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
TAVISK_PLATFORM_API BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
TAVISK_PLATFORM_API BOOL PaintRgn(HDC hdc, HRGN rgn);
// Win32 clips with a copy, so the caller still owns the region afterwards; a null region removes
// the clipping.
TAVISK_PLATFORM_API int SelectClipRgn(HDC hdc, HRGN rgn);
TAVISK_PLATFORM_API int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
TAVISK_PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
TAVISK_PLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
TAVISK_PLATFORM_API int OffsetClipRgn(HDC hdc, int dx, int dy);
TAVISK_PLATFORM_API int GetClipBox(HDC hdc, LPRECT rect);
// Unlike its neighbours this does not return a complexity code in Win32: 1 means a clip region was
// copied into rgn, 0 that there is none, and -1 an error.
TAVISK_PLATFORM_API int GetClipRgn(HDC hdc, HRGN rgn);
TAVISK_PLATFORM_API BOOL PtVisible(HDC hdc, int x, int y);

// Drawing.
TAVISK_PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// Starts at the current position and moves it to the end point, which is itself not drawn.
// Polyline, by contrast, neither uses nor moves the current position.
TAVISK_PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
TAVISK_PLATFORM_API BOOL Polyline(HDC hdc, const POINT *points, int count);
// Closes the figure by itself and fills it with the selected brush, using the mode of
// SetPolyFillMode where edges cross.
TAVISK_PLATFORM_API BOOL Polygon(HDC hdc, const POINT *points, int count);
TAVISK_PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
TAVISK_PLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h);
TAVISK_PLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// The two radial points only give directions from the centre of the box; they need not lie on the
// ellipse.
TAVISK_PLATFORM_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
TAVISK_PLATFORM_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
// The right and bottom edges are excluded, so a rectangle from 0 to 10 covers pixels 0 to 9.
TAVISK_PLATFORM_API int FillRect(HDC hdc, const RECT *rect, HBRUSH brush);
TAVISK_PLATFORM_API int FrameRect(HDC hdc, const RECT *rect, HBRUSH brush);
// There is no source DC, so only codes whose truth table ignores the source make sense, such as
// PATCOPY, PATINVERT, DSTINVERT, BLACKNESS and WHITENESS.
TAVISK_PLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
TAVISK_PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
TAVISK_PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
TAVISK_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);
TAVISK_PLATFORM_API BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc,
                                    int hSrc, DWORD rop);
TAVISK_PLATFORM_API BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc,
                                        int wSrc, int hSrc, UINT transparent);
TAVISK_PLATFORM_API BOOL GdiFlush(void);

// Fonts and text. Strings are UTF-8; a count is in bytes, and the spacing
// array of ExtTextOut has one entry per character (code point).
TAVISK_PLATFORM_API HFONT CreateFontIndirect(const LOGFONT *font);
// The parameters follow the field order of LOGFONT. A height of 16 asks for a cell 16 pixels tall,
// and -16 for an em of 16.
TAVISK_PLATFORM_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                                     DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                                     DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                                     LPCSTR face);
TAVISK_PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
TAVISK_PLATFORM_API UINT GetTextAlign(HDC hdc);
TAVISK_PLATFORM_API BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count);
// A letter "A" followed by one three-byte kanji has a count of 4 but needs only two entries in dx.
TAVISK_PLATFORM_API BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count,
                                    const INT *dx);
TAVISK_PLATFORM_API BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size);
TAVISK_PLATFORM_API BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC metrics);
TAVISK_PLATFORM_API int GetTextFace(HDC hdc, int count, LPSTR face);
}

// Macros, so the preprocessor rewrites these names wherever they appear after this header,
// including members of unrelated classes.
#define CreateFontIndirectA CreateFontIndirect
#define CreateFontA CreateFont
#define TextOutA TextOut
#define ExtTextOutA ExtTextOut
#define GetTextExtentPoint32A GetTextExtentPoint32
#define GetTextMetricsA GetTextMetrics
#define GetObjectA GetObject
