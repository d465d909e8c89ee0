// Looking at windows without a screen: a window rendered to an image or a
// PNG file, and described as a text tree. Both work for windows of other
// processes too, which render or describe their own windows when asked.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::ui {

// Pixels are 0x00RRGGBB, rows top first.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t at(int X, int Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};

// Paints what is pending first, then takes the window as it shows: its
// frame, client area and visible children, cut by its window region (a
// minimised window shows its minimised caption bar alone); a
// layered window's colour key becomes the colour behind it (black) and its
// alpha darkens it. Nothing, with ERROR_INVALID_WINDOW_HANDLE, for a
// window that is gone.
TAVISK_PLATFORM_API std::optional<Image> renderWindow(HWND Window);
// The same, written as a PNG file (by a temporary and a rename).
TAVISK_PLATFORM_API bool renderWindowToPng(HWND Window, const std::string &Path);

// The window and its children as an indented text tree, one window a line:
// class, id, text, rectangle (screen), styles, visible, enabled, focus.
TAVISK_PLATFORM_API std::optional<std::string> describeWindow(HWND Window);

} // namespace tavisk::ui
