// Driving windows as a user would, for tests: clicks, double clicks,
// drags, the wheel, typing and keys, all entered through the input router
// (SendInput), so hit testing, capture, focus and TranslateMessage take part
// as they do for real input. Each helper pumps the calling thread's messages
// after every event, as a user is slow beside the program: a window of this
// thread has handled one event (taken the capture, say) before the next.
//
// Points are in the client coordinates of the window named. Text is typed
// on the US layout with Caps Lock off.
#pragma once

#include "platform/user/user.h"

#include <string>

namespace tavisk::testing::ui {

enum class MouseButton { Left, Right, Middle };

// Dispatches every message waiting in this thread's queue.
void pumpMessages();

// Moves the cursor to a client point of Window (no button).
bool moveTo(HWND Window, POINT Client);
bool click(HWND Window, POINT Client, MouseButton Button = MouseButton::Left);
// Two clicks at once by the kernel clock, at the same point.
bool doubleClick(HWND Window, POINT Client, MouseButton Button = MouseButton::Left);
// Presses the left button at From, moves to To in Steps even moves and lets
// go there; both points in Window's client coordinates.
bool drag(HWND Window, POINT From, POINT To, int Steps = 4);
// Turns the wheel over a point by Notches (positive away from the user).
bool wheel(HWND Window, POINT Client, int Notches);

// A key pressed and let go, with Shift, Control or Alt held around it.
enum KeyModifier : unsigned { NoModifier = 0, Shift = 1, Control = 2, Alt = 4 };
bool pressKey(WORD VirtualKey, unsigned Modifiers = NoModifier);
bool keyDown(WORD VirtualKey);
bool keyUp(WORD VirtualKey);
// Types printable ASCII, '\n' (Return), '\t' (Tab) and '\b' (Backspace);
// false, having typed nothing, when Text holds anything else.
bool typeText(const std::string &Text);

} // namespace tavisk::testing::ui
