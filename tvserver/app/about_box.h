// The about box (template 100 of the resource library): the program's icon,
// its title and the version from the program's own version block; and the
// placement the server's windows share.
#pragma once

#include "platform/user/user.h"

#include <string>

namespace tvserver {

// Runs the about box owned by Owner; *Open holds the box while it is open.
// Says so on standard error when the template is missing.
void runAboutBox(HWND Owner, HWND *Open);

// "%d.%d.%d.%d" from the file version of the file at Path; empty without a
// version block.
std::string fileVersionText(const std::string &Path);

// The network player's file version: the player is the first
// ";"-separated item of "NimbelPlayerPath" below "InstalledPath".
std::string readPlayerVersion();

// Centres Window in the work area of the screen.
void centreInWorkArea(HWND Window);

} // namespace tvserver
