/*
 * Works on rectangles as four edges, where the left and top edges belong to the area and the right
 * and bottom edges do not. The calls that write refuse null pointers with FALSE. Intersection and
 * union also use the emptiness test, and clear the target when nothing is left.
 */
#include "platform/user/user.h"

#include <algorithm>

extern "C" {

BOOL SetRect(LPRECT Rect, int Left, int Top, int Right, int Bottom) {
  if (!Rect)
    return FALSE;
  *Rect = RECT{Left, Top, Right, Bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT Rect) { return SetRect(Rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT To, const RECT *From) {
  if (!To || !From)
    return FALSE;
  *To = *From;
  return TRUE;
}

BOOL InflateRect(LPRECT Rect, int Dx, int Dy) {
  if (!Rect)
    return FALSE;
  Rect->left -= Dx;
  Rect->right += Dx;
  Rect->top -= Dy;
  Rect->bottom += Dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT Rect, int Dx, int Dy) {
  if (!Rect)
    return FALSE;
  *Rect = RECT{Rect->left + Dx, Rect->top + Dy, Rect->right + Dx, Rect->bottom + Dy};
  return TRUE;
}

BOOL IsRectEmpty(const RECT *Rect) {
  return !Rect || Rect->right <= Rect->left || Rect->bottom <= Rect->top;
}

BOOL EqualRect(const RECT *A, const RECT *B) {
  return A && B && A->left == B->left && A->top == B->top && A->right == B->right &&
         A->bottom == B->bottom;
}

BOOL PtInRect(const RECT *Rect, POINT P) {
  return Rect && P.x >= Rect->left && P.x < Rect->right && P.y >= Rect->top && P.y < Rect->bottom;
}

BOOL IntersectRect(LPRECT To, const RECT *A, const RECT *B) {
  if (!To || !A || !B)
    return FALSE;
  // The overlap of 0..10 and 5..20 is 5..10; 0..5 and 8..10 give 8..5, which counts as empty.
  // Built in a local, so To may be the same rectangle as A or B.
  RECT R{std::max(A->left, B->left), std::max(A->top, B->top), std::min(A->right, B->right),
         std::min(A->bottom, B->bottom)};
  if (IsRectEmpty(&R)) {
    SetRectEmpty(To);
    return FALSE;
  }
  *To = R;
  return TRUE;
}

BOOL UnionRect(LPRECT To, const RECT *A, const RECT *B) {
  if (!To || !A || !B)
    return FALSE;
  if (IsRectEmpty(A) && IsRectEmpty(B)) {
    SetRectEmpty(To);
    return FALSE;
  }
  // An empty rectangle's coordinates must not stretch the union, so the other one is taken alone.
  if (IsRectEmpty(A) || IsRectEmpty(B)) {
    *To = IsRectEmpty(A) ? *B : *A;
    return TRUE;
  }
  *To = RECT{std::min(A->left, B->left), std::min(A->top, B->top), std::max(A->right, B->right),
             std::max(A->bottom, B->bottom)};
  return TRUE;
}
}
