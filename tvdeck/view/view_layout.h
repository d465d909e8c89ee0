// The view's two layouts, compact and standard, as plain arithmetic: the
// frame's size for where the film roll is, the video window's size, and the
// places of the film roll button and the two separator lines. The extra
// width and height widen the layout for the picture's clipped border (both
// 0 with the 525-line interface).
#pragma once

#include "platform/user/user.h"

namespace tvdeck {

enum class FilmrollPlace { Hidden, Docked, Separate };

struct GuiLayout {
  SIZE Frame{};        // the frame's outer size
  SIZE Video{};        // the video window's size
  POINT FilmButton{};  // the ">>" button's top left corner
  RECT Separator1{};   // left, top, right, bottom
  RECT Separator2{};
};

// The frame's client area is its outer size less these, whatever the
// platform's caption, menu bar and border take.
inline constexpr int FrameNonClientWidth = 6, FrameNonClientHeight = 44;

GuiLayout guiLayout(bool Compact, FilmrollPlace Filmroll, bool CurrentComponent, int ExtraWidth, int ExtraHeight);

// The outer size that gives a frame the client area of Layout's frame size,
// when its caption, menu bar and border take NonClient (outer less client).
SIZE frameSizeFor(SIZE Layout, SIZE NonClient);

// Whether a layout message Now (tick count) runs: more than 500 ms after
// the one that ran last (whose tick is taken when its change has ended).
bool layoutMessageRuns(DWORD Now, DWORD LastRun);

} // namespace tvdeck
