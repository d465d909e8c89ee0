// What the family tells the display backend (display.h) of its top-level
// windows. Each call does nothing for a child window.
#pragma once

#include "platform/user/user_types.h"

namespace tavisk::ui {
class DisplayBackend;
// The backend installed now.
DisplayBackend &activeDisplay();
} // namespace tavisk::ui

namespace tavisk::user {

void displayShown(HWND Window);
void displayMoved(HWND Window);
void displayRepainted(HWND Window, const RECT &Dirty);
void displayHidden(HWND Window);
void displayRetitled(HWND Window);
void displayActivated(HWND Window);
void displayRestacked(HWND Window);
void displayCursor(HCURSOR Cursor);
void displayCapture(HWND Window);

// Loads the display backend TAVISK_DISPLAY and DISPLAY call for, once per
// process, before its first top-level window is made.
void loadDisplayOnce();

// Runs the work runOnWindowThread handed over under number Id.
void runHostWork(WPARAM Id);

} // namespace tavisk::user
