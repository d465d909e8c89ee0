// The "Window Pos" text: ten colon-separated integers of a window placement
// (flags, show command, minimised x and y, maximised x and y, normal left,
// top, right, bottom). A text that is not exactly that, or that names an
// empty or absurd rectangle, gives the default placement.
#pragma once

#include "platform/user/user.h"

#include <optional>
#include <string>

namespace tvdeck {

std::optional<WINDOWPLACEMENT> parseWindowPos(const std::string &Text);
WINDOWPLACEMENT windowPosOrDefault(const std::string &Text);
std::string formatWindowPos(const WINDOWPLACEMENT &Placement);

// The main frame's placement from its "Window Pos" text: the flags, both
// positions and the normal rectangle's top left corner as stored, the show
// command the program was started with, and the frame's own Width x Height
// (a stored right and bottom are not used). Nothing when the text is not
// ten numbers within the screen's coordinate range: the system then places
// the frame.
std::optional<WINDOWPLACEMENT> frameWindowPos(const std::string &Text, UINT ShowCmd, int Width, int Height);

} // namespace tvdeck
