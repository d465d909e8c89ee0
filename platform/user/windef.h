// Geometry and interface handle types shared by the user and gdi families.
// The user family owns them; gdi includes this header rather than repeating
// them, so each type has one definition (HGDIOBJ, a plain pointer that every
// gdi handle converts to, is gdi's own).
#pragma once

#include "platform/kernel/types.h"

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;

DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HRGN);
typedef HICON HCURSOR;
DECLARE_HANDLE(HIMC);
