// A memory DC with a colour bitmap selected, for tests that draw and probe.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

struct Canvas {
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Selects an object for the length of a scope.
struct Selected {
  Selected(HDC dc, HGDIOBJ object) : dc(dc), object(object), old(SelectObject(dc, object)) {}
  ~Selected() {
    SelectObject(dc, old);
    DeleteObject(object);
  }
  HDC dc;
  HGDIOBJ object;
  HGDIOBJ old;
};
