// CPoint, CSize and CRect: the platform's POINT, SIZE and RECT with
// arithmetic. Each derives from its plain structure, so a CRect goes
// wherever a RECT pointer is wanted. Rectangles are half-open: right and
// bottom lie just outside.
#pragma once

#include "platform/user/user.h"

#include <algorithm>

// CPoint's operators return both types before they are defined, so those operators are only
// declared in the class and get their bodies further down.
class CSize;
class CRect;

// Adds neither data nor virtual functions, so it has the layout of a POINT; CRect::TopLeft and
// BottomRight depend on that.
class CPoint : public tagPOINT {
public:
  constexpr CPoint() : tagPOINT{0, 0} {}
  constexpr CPoint(int X, int Y) : tagPOINT{X, Y} {}
  constexpr CPoint(POINT P) : tagPOINT(P) {}
  constexpr CPoint(SIZE S) : tagPOINT{S.cx, S.cy} {}
  // The packed coordinates of a mouse message's lParam, each signed.
  explicit CPoint(LPARAM dwPoint)
      : tagPOINT{static_cast<short>(LOWORD(dwPoint)), static_cast<short>(HIWORD(dwPoint))} {}

  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT P) { Offset(P.x, P.y); }
  void Offset(SIZE S) { Offset(S.cx, S.cy); }
  void SetPoint(int X, int Y) { x = X, y = Y; }

  bool operator==(POINT P) const { return x == P.x && y == P.y; }
  bool operator!=(POINT P) const { return !(*this == P); }
  CPoint &operator+=(SIZE S) { return Offset(S), *this; }
  CPoint &operator-=(SIZE S) { return Offset(-S.cx, -S.cy), *this; }
  CPoint &operator+=(POINT P) { return Offset(P), *this; }
  CPoint &operator-=(POINT P) { return Offset(-P.x, -P.y), *this; }
  CPoint operator+(SIZE S) const { return CPoint(x + S.cx, y + S.cy); }
  CPoint operator-(SIZE S) const { return CPoint(x - S.cx, y - S.cy); }
  CPoint operator+(POINT P) const { return CPoint(x + P.x, y + P.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
  // The distance between two points is a size, while adding two points gives a point again.
  inline CSize operator-(POINT P) const;
  inline CRect operator+(const RECT *R) const;
};

class CSize : public tagSIZE {
public:
  constexpr CSize() : tagSIZE{0, 0} {}
  constexpr CSize(int CX, int CY) : tagSIZE{CX, CY} {}
  constexpr CSize(SIZE S) : tagSIZE(S) {}
  constexpr CSize(POINT P) : tagSIZE{P.x, P.y} {}

  void SetSize(int CX, int CY) { cx = CX, cy = CY; }
  bool operator==(SIZE S) const { return cx == S.cx && cy == S.cy; }
  bool operator!=(SIZE S) const { return !(*this == S); }
  CSize &operator+=(SIZE S) { return cx += S.cx, cy += S.cy, *this; }
  CSize &operator-=(SIZE S) { return cx -= S.cx, cy -= S.cy, *this; }
  CSize operator+(SIZE S) const { return CSize(cx + S.cx, cy + S.cy); }
  CSize operator-(SIZE S) const { return CSize(cx - S.cx, cy - S.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

CSize CPoint::operator-(POINT P) const { return CSize(x - P.x, y - P.y); }

class CRect : public tagRECT {
public:
  constexpr CRect() : tagRECT{0, 0, 0, 0} {}
  constexpr CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  constexpr CRect(const RECT &R) : tagRECT(R) {}
  // Reads through the pointer at once, so it must not be null.
  CRect(const RECT *R) : tagRECT(*R) {}
  // The second argument is an extent, not a corner: (10, 20) with size (30, 40) ends at right 40,
  // bottom 60.
  constexpr CRect(POINT TopLeft, SIZE Size)
      : tagRECT{TopLeft.x, TopLeft.y, TopLeft.x + Size.cx, TopLeft.y + Size.cy} {}
  constexpr CRect(POINT TopLeft, POINT BottomRight)
      : tagRECT{TopLeft.x, TopLeft.y, BottomRight.x, BottomRight.y} {}

  // These two let a CRect be passed without an & where a rectangle pointer is expected. The
  // pointer refers to the object itself, so a call that writes through it changes this rectangle.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  // Negative when the edges are reversed; NormalizeRect puts them in order first.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Views the adjacent left and top fields as a point. The reference is live: changing its x moves
  // the left edge alone and so alters the width.
  CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(&left); }
  CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
  const CPoint &TopLeft() const { return *reinterpret_cast<const CPoint *>(&left); }
  const CPoint &BottomRight() const { return *reinterpret_cast<const CPoint *>(&right); }
  // Integer division drops the half: edges 0 and 5 give 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  // Empty means no area, while IsRectNull asks for four zeros: (5, 5, 5, 9) is empty but not null.
  bool IsRectEmpty() const { return left >= right || top >= bottom; }
  bool IsRectNull() const { return !left && !top && !right && !bottom; }
  // With edges 0 and 10, 9 is inside and 10 is not, so adjoining rectangles never share a point.
  // Reversed edges contain nothing.
  bool PtInRect(POINT P) const { return P.x >= left && P.x < right && P.y >= top && P.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT R) { *static_cast<RECT *>(this) = *R; }
  bool EqualRect(LPCRECT R) const {
    return left == R->left && top == R->top && right == R->right && bottom == R->bottom;
  }

  // Each side moves by the amount, so the width grows by twice dx: 10 to 20 inflated by 5 becomes
  // 5 to 25.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(SIZE S) { InflateRect(S.cx, S.cy); }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  // The four fields serve as amounts for the four sides, not as a position.
  void InflateRect(LPCRECT R) { InflateRect(R->left, R->top, R->right, R->bottom); }
  // Nothing is clamped: 10 to 20 deflated by 6 ends with left 16 and right 14, which IsRectEmpty
  // reports as empty.
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE S) { InflateRect(-S.cx, -S.cy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void DeflateRect(LPCRECT R) { InflateRect(-R->left, -R->top, -R->right, -R->bottom); }
  void OffsetRect(int dx, int dy) { left += dx, top += dy, right += dx, bottom += dy; }
  void OffsetRect(POINT P) { OffsetRect(P.x, P.y); }
  void OffsetRect(SIZE S) { OffsetRect(S.cx, S.cy); }
  // Shifts by the distance from the present corner, so the size is kept.
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  void MoveToX(int x) { OffsetRect(x - left, 0); }
  void MoveToY(int y) { OffsetRect(0, y - top); }
  // Swaps each reversed pair by itself, for instance after a selection dragged up or to the left,
  // so that PtInRect and Width work as expected.
  void NormalizeRect() {
    if (left > right)
      std::swap(left, right);
    if (top > bottom)
      std::swap(top, bottom);
  }

  // Each returns whether the result is non-empty; an empty result is all
  // zeros, as the platform's rectangle calls leave it.
  bool IntersectRect(LPCRECT A, LPCRECT B) { return ::IntersectRect(this, A, B) != FALSE; }
  // The platform's union ignores an empty rectangle, so bounds can be gathered starting from a
  // default CRect.
  bool UnionRect(LPCRECT A, LPCRECT B) { return ::UnionRect(this, A, B) != FALSE; }
  // A minus B, where B takes a whole side of A off; otherwise A.
  bool SubtractRect(LPCRECT A, LPCRECT B) {
    // Works on a copy, since A or B may point at this very object.
    CRect Result(A), Overlap;
    if (Overlap.IntersectRect(A, B)) {
      // B has to span A completely in one direction and touch one of its edges. From (0, 0, 100,
      // 50), taking (0, 0, 30, 50) leaves (30, 0, 100, 50); taking (20, 0, 40, 50) would leave two
      // pieces, so A stays whole.
      const bool FullHeight = Overlap.top == A->top && Overlap.bottom == A->bottom;
      const bool FullWidth = Overlap.left == A->left && Overlap.right == A->right;
      if (FullHeight && Overlap.left == A->left)
        Result.left = Overlap.right;
      else if (FullHeight && Overlap.right == A->right)
        Result.right = Overlap.left;
      else if (FullWidth && Overlap.top == A->top)
        Result.top = Overlap.bottom;
      else if (FullWidth && Overlap.bottom == A->bottom)
        Result.bottom = Overlap.top;
    }
    // When B covers all of A, the first branch moves left onto right; the empty remainder is then
    // set to zeros.
    if (Result.IsRectEmpty())
      Result.SetRectEmpty();
    *this = Result;
    return !IsRectEmpty();
  }

  // Compares the four edges, so two empty rectangles in different places are not equal.
  bool operator==(const RECT &R) const { return EqualRect(&R); }
  bool operator!=(const RECT &R) const { return !EqualRect(&R); }
  // Adding or subtracting a point moves the rectangle and keeps its size; InflateRect is what
  // makes it grow.
  CRect &operator+=(POINT P) { return OffsetRect(P), *this; }
  CRect &operator-=(POINT P) { return OffsetRect(-P.x, -P.y), *this; }
  CRect &operator&=(const RECT &R) { return IntersectRect(this, &R), *this; }
  CRect &operator|=(const RECT &R) { return UnionRect(this, &R), *this; }
  CRect operator+(POINT P) const { return CRect(left + P.x, top + P.y, right + P.x, bottom + P.y); }
  CRect operator-(POINT P) const { return CRect(left - P.x, top - P.y, right - P.x, bottom - P.y); }
  CRect operator&(const RECT &R) const {
    CRect Out;
    Out.IntersectRect(this, &R);
    return Out;
  }
  // Gives the smallest rectangle around both, including area in neither: (0, 0, 10, 10) and (20,
  // 20, 30, 30) give (0, 0, 30, 30).
  CRect operator|(const RECT &R) const {
    CRect Out;
    Out.UnionRect(this, &R);
    return Out;
  }
};

// Placed after CRect because it returns one by value. The result is the rectangle moved by the
// point; R itself is not changed and must not be null.
CRect CPoint::operator+(const RECT *R) const {
  return CRect(R->left + x, R->top + y, R->right + x, R->bottom + y);
}
