// Rectangle arithmetic.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/windef.h"

extern "C" {
TAVISK_PLATFORM_API BOOL SetRect(LPRECT Rect, int Left, int Top, int Right, int Bottom);
TAVISK_PLATFORM_API BOOL SetRectEmpty(LPRECT Rect);
TAVISK_PLATFORM_API BOOL CopyRect(LPRECT To, const RECT *From);
TAVISK_PLATFORM_API BOOL InflateRect(LPRECT Rect, int Dx, int Dy);
TAVISK_PLATFORM_API BOOL OffsetRect(LPRECT Rect, int Dx, int Dy);
TAVISK_PLATFORM_API BOOL IsRectEmpty(const RECT *Rect);
TAVISK_PLATFORM_API BOOL EqualRect(const RECT *A, const RECT *B);
TAVISK_PLATFORM_API BOOL PtInRect(const RECT *Rect, POINT Point);
// Both set To to the empty rectangle and return FALSE when the result is empty.
TAVISK_PLATFORM_API BOOL IntersectRect(LPRECT To, const RECT *A, const RECT *B);
TAVISK_PLATFORM_API BOOL UnionRect(LPRECT To, const RECT *A, const RECT *B);
}
