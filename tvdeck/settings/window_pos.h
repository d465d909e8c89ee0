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

} // namespace tvdeck
