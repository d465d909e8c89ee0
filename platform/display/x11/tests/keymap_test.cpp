// Host keys to virtual keys: each kind of key the backend knows, and a key
// it does not.
#include "platform/display/x11/keymap.h"

#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

using tavisk::x11::virtualKeyOf;

// One row of expectations. Code and Extended are checked apart, because two host keys can share a
// code and differ only in the flag: Return and KP_Enter both give VK_RETURN, with false and true.
struct Case {
  uint32_t Keysym;
  int Code;
  bool Extended;
};

TEST(X11KeymapTest, KeysymsBecomeThePlatformsVirtualKeys) {
  // Letters expect the upper-case code whichever case the keysym has, so a gives 'A' as Z gives
  // 'Z'. Right Control and Alt expect the extended flag, while both Shift keys expect false. Home
  // is extended and KP_Home is not, the reverse of Enter, where the keypad's key is the extended
  // one.
  const Case Cases[] = {
      {XKB_KEY_a, 'A', false},          {XKB_KEY_Z, 'Z', false},
      {XKB_KEY_0, '0', false},          {XKB_KEY_9, '9', false},
      {XKB_KEY_F1, VK_F1, false},       {XKB_KEY_F12, VK_F12, false},
      {XKB_KEY_F24, VK_F24, false},     {XKB_KEY_Left, VK_LEFT, true},
      {XKB_KEY_Down, VK_DOWN, true},    {XKB_KEY_Home, VK_HOME, true},
      {XKB_KEY_End, VK_END, true},      {XKB_KEY_Prior, VK_PRIOR, true},
      {XKB_KEY_Next, VK_NEXT, true},    {XKB_KEY_Insert, VK_INSERT, true},
      {XKB_KEY_Delete, VK_DELETE, true}, {XKB_KEY_Shift_L, VK_SHIFT, false},
      {XKB_KEY_Shift_R, VK_SHIFT, false}, {XKB_KEY_Control_L, VK_CONTROL, false},
      {XKB_KEY_Control_R, VK_CONTROL, true}, {XKB_KEY_Alt_L, VK_MENU, false},
      {XKB_KEY_Alt_R, VK_MENU, true},   {XKB_KEY_KP_0, VK_NUMPAD0, false},
      {XKB_KEY_KP_7, VK_NUMPAD0 + 7, false}, {XKB_KEY_KP_Home, VK_HOME, false},
      {XKB_KEY_KP_Add, VK_ADD, false},  {XKB_KEY_KP_Divide, VK_DIVIDE, true},
      {XKB_KEY_KP_Enter, VK_RETURN, true}, {XKB_KEY_Return, VK_RETURN, false},
      {XKB_KEY_Tab, VK_TAB, false},     {XKB_KEY_ISO_Left_Tab, VK_TAB, false},
      {XKB_KEY_Escape, VK_ESCAPE, false}, {XKB_KEY_space, VK_SPACE, false},
      {XKB_KEY_BackSpace, VK_BACK, false}, {XKB_KEY_semicolon, VK_OEM_1, false},
      {XKB_KEY_minus, VK_OEM_MINUS, false}, {XKB_KEY_XF86AudioPlay, VK_MEDIA_PLAY_PAUSE, true},
      {XKB_KEY_XF86AudioStop, VK_MEDIA_STOP, true}, {XKB_KEY_XF86AudioNext, VK_MEDIA_NEXT_TRACK, true},
      {XKB_KEY_XF86AudioRaiseVolume, VK_VOLUME_UP, true}, {XKB_KEY_XF86AudioMute, VK_VOLUME_MUTE, true},
  };
  for (const Case &C : Cases) {
    auto Key = virtualKeyOf(C.Keysym);
    // EXPECT lets the remaining rows run after a mismatch. The keysym is printed because the loop
    // reports its rows from the same source lines.
    EXPECT_EQ(Key.Code, C.Code) << std::hex << C.Keysym;
    EXPECT_EQ(Key.Extended, C.Extended) << std::hex << C.Keysym;
  }
  // A key the platform has no virtual key for types nothing.
  EXPECT_EQ(virtualKeyOf(XKB_KEY_dead_acute).Code, 0);
}

} // namespace
