// Keysyms to virtual keys: letters and digits by their own codes, the rest
// from a table. Letters come in either case: the virtual key names the key,
// not the character, which the input router makes with the Shift state.
#include "platform/display/x11/keymap.h"

#include "platform/user/user.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace tavisk::x11 {

namespace {

// One keysym and the key it stands for. Extended tells apart two keys that share a Code: VK_RETURN
// without it is the main Return key, with it the Enter of the numeric pad. The keysym needs its
// full 32 bits, because the XF86 media keysyms lie far above the 16-bit range.
struct Entry {
  uint32_t Keysym;
  uint8_t Code;
  bool Extended;
};

// Searched from the top, and the first row with the keysym wins, so a second row for the same
// keysym would have no effect. Several keysyms may share a result: Shift+Tab arrives as
// ISO_Left_Tab and is still VK_TAB, and ISO_Level3_Shift (AltGr) counts as the right Alt. Both
// Shift keys give the same pair, so a caller cannot tell left from right there, while Control and
// Alt differ in Extended. Navigation keysyms of the pad carry false where those of the separate
// block carry true.
constexpr Entry Table[] = {
    {XKB_KEY_BackSpace, VK_BACK, false},
    {XKB_KEY_Tab, VK_TAB, false},
    {XKB_KEY_ISO_Left_Tab, VK_TAB, false},
    {XKB_KEY_Clear, VK_CLEAR, false},
    {XKB_KEY_Return, VK_RETURN, false},
    {XKB_KEY_Pause, VK_PAUSE, false},
    {XKB_KEY_Scroll_Lock, VK_SCROLL, false},
    {XKB_KEY_Escape, VK_ESCAPE, false},
    {XKB_KEY_space, VK_SPACE, false},
    {XKB_KEY_Prior, VK_PRIOR, true},
    {XKB_KEY_Next, VK_NEXT, true},
    {XKB_KEY_End, VK_END, true},
    {XKB_KEY_Home, VK_HOME, true},
    {XKB_KEY_Left, VK_LEFT, true},
    {XKB_KEY_Up, VK_UP, true},
    {XKB_KEY_Right, VK_RIGHT, true},
    {XKB_KEY_Down, VK_DOWN, true},
    {XKB_KEY_Print, VK_SNAPSHOT, true},
    {XKB_KEY_Insert, VK_INSERT, true},
    {XKB_KEY_Delete, VK_DELETE, true},
    {XKB_KEY_Super_L, VK_LWIN, true},
    {XKB_KEY_Super_R, VK_RWIN, true},
    {XKB_KEY_Menu, VK_APPS, true},
    {XKB_KEY_Num_Lock, VK_NUMLOCK, true},
    {XKB_KEY_Caps_Lock, VK_CAPITAL, false},
    {XKB_KEY_Shift_L, VK_SHIFT, false},
    {XKB_KEY_Shift_R, VK_SHIFT, false},
    {XKB_KEY_Control_L, VK_CONTROL, false},
    {XKB_KEY_Control_R, VK_CONTROL, true},
    {XKB_KEY_Alt_L, VK_MENU, false},
    {XKB_KEY_Alt_R, VK_MENU, true},
    {XKB_KEY_ISO_Level3_Shift, VK_MENU, true},
    {XKB_KEY_Meta_L, VK_MENU, false},
    {XKB_KEY_Meta_R, VK_MENU, true},
    // The numeric pad: digits with Num Lock on, navigation with it off.
    {XKB_KEY_KP_0, VK_NUMPAD0, false},
    {XKB_KEY_KP_1, VK_NUMPAD0 + 1, false},
    {XKB_KEY_KP_2, VK_NUMPAD0 + 2, false},
    {XKB_KEY_KP_3, VK_NUMPAD0 + 3, false},
    {XKB_KEY_KP_4, VK_NUMPAD0 + 4, false},
    {XKB_KEY_KP_5, VK_NUMPAD0 + 5, false},
    {XKB_KEY_KP_6, VK_NUMPAD0 + 6, false},
    {XKB_KEY_KP_7, VK_NUMPAD0 + 7, false},
    {XKB_KEY_KP_8, VK_NUMPAD0 + 8, false},
    {XKB_KEY_KP_9, VK_NUMPAD0 + 9, false},
    {XKB_KEY_KP_Insert, VK_INSERT, false},
    {XKB_KEY_KP_End, VK_END, false},
    {XKB_KEY_KP_Down, VK_DOWN, false},
    {XKB_KEY_KP_Next, VK_NEXT, false},
    {XKB_KEY_KP_Left, VK_LEFT, false},
    {XKB_KEY_KP_Begin, VK_CLEAR, false},
    {XKB_KEY_KP_Right, VK_RIGHT, false},
    {XKB_KEY_KP_Home, VK_HOME, false},
    {XKB_KEY_KP_Up, VK_UP, false},
    {XKB_KEY_KP_Prior, VK_PRIOR, false},
    {XKB_KEY_KP_Delete, VK_DELETE, false},
    {XKB_KEY_KP_Decimal, VK_DECIMAL, false},
    {XKB_KEY_KP_Separator, VK_SEPARATOR, false},
    {XKB_KEY_KP_Multiply, VK_MULTIPLY, false},
    {XKB_KEY_KP_Add, VK_ADD, false},
    {XKB_KEY_KP_Subtract, VK_SUBTRACT, false},
    {XKB_KEY_KP_Divide, VK_DIVIDE, true},
    {XKB_KEY_KP_Enter, VK_RETURN, true},
    // The punctuation keys of the US layout, by the character they give
    // unshifted.
    {XKB_KEY_semicolon, VK_OEM_1, false},
    {XKB_KEY_equal, VK_OEM_PLUS, false},
    {XKB_KEY_comma, VK_OEM_COMMA, false},
    {XKB_KEY_minus, VK_OEM_MINUS, false},
    {XKB_KEY_period, VK_OEM_PERIOD, false},
    {XKB_KEY_slash, VK_OEM_2, false},
    {XKB_KEY_grave, VK_OEM_3, false},
    {XKB_KEY_bracketleft, VK_OEM_4, false},
    {XKB_KEY_backslash, VK_OEM_5, false},
    {XKB_KEY_bracketright, VK_OEM_6, false},
    {XKB_KEY_apostrophe, VK_OEM_7, false},
    // Media keys, as a remote control's receiver sends them.
    {XKB_KEY_XF86AudioMute, VK_VOLUME_MUTE, true},
    {XKB_KEY_XF86AudioLowerVolume, VK_VOLUME_DOWN, true},
    {XKB_KEY_XF86AudioRaiseVolume, VK_VOLUME_UP, true},
    {XKB_KEY_XF86AudioNext, VK_MEDIA_NEXT_TRACK, true},
    {XKB_KEY_XF86AudioPrev, VK_MEDIA_PREV_TRACK, true},
    {XKB_KEY_XF86AudioStop, VK_MEDIA_STOP, true},
    {XKB_KEY_XF86AudioPlay, VK_MEDIA_PLAY_PAUSE, true},
    {XKB_KEY_XF86AudioPause, VK_MEDIA_PLAY_PAUSE, true},
    {XKB_KEY_XF86Back, VK_BROWSER_BACK, true},
    {XKB_KEY_XF86Forward, VK_BROWSER_FORWARD, true},
};

} // namespace

// Tries the contiguous ranges by arithmetic first and scans the table for what is left, so a row
// for a letter, a digit or F1 to F24 would not be reached.
VirtualKey virtualKeyOf(uint32_t Keysym) {
  // The offset from the small letter is added to the capital, since virtual keys for letters are
  // the capital's ASCII codes: XKB_KEY_c is 2 past XKB_KEY_a and gives 'A' + 2, which is 'C'.
  if (Keysym >= XKB_KEY_a && Keysym <= XKB_KEY_z)
    return {static_cast<uint8_t>('A' + (Keysym - XKB_KEY_a)), false};
  // Keysyms of the Latin capitals equal their ASCII codes, so the value is already the virtual
  // key.
  if (Keysym >= XKB_KEY_A && Keysym <= XKB_KEY_Z)
    return {static_cast<uint8_t>(Keysym), false};
  // The same holds for the digits of the main row. The digits of the pad have keysyms of their own
  // and get their codes from the table.
  if (Keysym >= XKB_KEY_0 && Keysym <= XKB_KEY_9)
    return {static_cast<uint8_t>(Keysym), false};
  // Both sides number the function keys consecutively: XKB_KEY_F5 is 4 past XKB_KEY_F1 and gives
  // VK_F1 + 4, which is VK_F5.
  if (Keysym >= XKB_KEY_F1 && Keysym <= XKB_KEY_F24)
    return {static_cast<uint8_t>(VK_F1 + (Keysym - XKB_KEY_F1)), false};
  for (const Entry &E : Table)
    if (E.Keysym == Keysym)
      return {E.Code, E.Extended};
  // The defaults, Code 0 and not extended, mean no key, so callers test Code.
  return {};
}

} // namespace tavisk::x11
