// Icons and cursors of this process: images with straight-through alpha
// kept premultiplied (as Cairo keeps them), each with its hot spot.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavisk::user {

struct IconImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels; // premultiplied ARGB, row after row
  POINT Hot{0, 0};
  bool IsIcon = true;
  bool Shared = false; // a system icon or cursor: destroying it does nothing
};

// Stores an image and returns its new handle (null when the table is full).
HICON addIcon(IconImage Image);
// The image of a live handle, or null.
std::shared_ptr<const IconImage> iconOf(HICON Handle);

// As large as an icon file may hold; a larger PNG is no icon.
constexpr int LargestIconSide = 256;

// A PNG as premultiplied ARGB, or nullopt when it is not one or a side is
// larger than LargestSide.
std::optional<IconImage> decodePng(const BYTE *Data, DWORD Size, int LargestSide);

// The icon or cursor Name of a module's resources, made once and shared;
// null with the resource error when it has none.
HICON resourceIcon(HMODULE Module, LPCSTR Name, bool Icon);

// The system icon or cursor of an id (32512 and up), drawn on first use and
// kept for the process; null for an id that names none.
HICON systemIcon(WORD Id);
HCURSOR systemCursor(WORD Id);

// Draws system icon or cursor Id into a fresh image, or nothing for an
// unknown id.
std::optional<IconImage> drawSystemIcon(WORD Id);
std::optional<IconImage> drawSystemCursor(WORD Id);

// DefWindowProc's WM_SETCURSOR: the parent first, then the class cursor in
// the client area or the frame's sizing cursor on its edges.
LRESULT defaultSetCursor(HWND Window, WPARAM W, LPARAM L);

} // namespace tavisk::user
