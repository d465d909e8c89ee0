// The window the demo plays its tape in where a display shows the demo's
// windows: a captioned window whose client area is the picture's size,
// painted in the renderer's colour key, where the windowless renderer
// draws each picture; after every paint the renderer is asked to draw the
// last picture again, as the viewer does.
#pragma once

#include "platform/user/windef.h"

#include <functional>

namespace tavisk::demo {

class VideoWindow {
public:
  // Shows the window with a Width x Height client area in Key; Repaint
  // runs after each paint with the window and its paint DC.
  VideoWindow(const char *Caption, int Width, int Height, COLORREF Key, std::function<void(HWND, HDC)> Repaint);
  ~VideoWindow();
  VideoWindow(const VideoWindow &) = delete;
  VideoWindow &operator=(const VideoWindow &) = delete;

  // Null when it could not be made.
  HWND handle() const { return Window; }
  int width() const { return Width; }
  int height() const { return Height; }

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);

  HWND Window = nullptr;
  int Width, Height;
  COLORREF Key;
  std::function<void(HWND, HDC)> Repaint;
};

} // namespace tavisk::demo
