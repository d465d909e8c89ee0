#include "platform/user/internal/keyboard.h"

#include "platform/user/display.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace tavisk::user {

namespace {

thread_local std::array<uint8_t, 256> Keys{};
thread_local int LastDown = 0;

// The US layout's punctuation keys: unshifted and shifted characters.
struct Punctuation {
  int Key;
  char Plain, Shifted;
};
constexpr Punctuation PunctuationKeys[] = {
    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
};
constexpr char ShiftedDigits[] = ")!@#$%^&*(";

bool down(int Key) { return Keys[static_cast<size_t>(Key)] & 0x80; }

// The host's layout a display installed; read by every thread that
// translates keys.
std::mutex LayoutLock;
std::shared_ptr<const tavisk::ui::KeyboardLayout> &hostLayout() {
  static auto *Layout = new std::shared_ptr<const tavisk::ui::KeyboardLayout>; // used until exit
  return *Layout;
}

} // namespace

uint32_t characterOfKey(int Key, unsigned Scan) {
  std::shared_ptr<const tavisk::ui::KeyboardLayout> Layout;
  {
    std::lock_guard<std::mutex> Guard(LayoutLock);
    Layout = hostLayout();
  }
  const bool Control = down(VK_CONTROL), Alt = down(VK_MENU);
  // Ctrl with a key (not AltGr) makes the control characters, whatever
  // the layout, and so do Return, Backspace, Tab and Escape (Delete makes
  // none); a key fed without a scan code (by the platform's own callers)
  // is read on the US layout.
  if (Layout && *Layout && Scan && !(Control && !Alt)) {
    const bool Shift = down(VK_SHIFT), Caps = Keys[VK_CAPITAL] & 0x01;
    const uint32_t C = (*Layout)(Scan, Shift, Caps, Control && Alt);
    if (C >= 0x20 && C != 0x7F)
      return C;
    if (C == 0)
      return 0;
  }
  return static_cast<unsigned char>(characterOf(Key));
}

void noteKeyMessage(const MSG &Msg) {
  const bool Down = Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN;
  const bool Up = Msg.message == WM_KEYUP || Msg.message == WM_SYSKEYUP;
  if ((!Down && !Up) || Msg.wParam > 0xFF)
    return;
  const size_t Key = static_cast<size_t>(Msg.wParam);
  if (Down)
    LastDown = static_cast<int>(Key);
  // Caps Lock toggles on each press, not on the repeats of a held key.
  if (Down && !(Keys[Key] & 0x80))
    Keys[Key] ^= 0x01;
  Keys[Key] = static_cast<uint8_t>(Down ? Keys[Key] | 0x80 : Keys[Key] & ~0x80);
  // The left and right keys count as the generic one too.
  auto both = [](int Generic, int Left, int Right) {
    bool Any = down(Left) || down(Right);
    if (Any)
      Keys[static_cast<size_t>(Generic)] |= 0x80;
    else if (Keys[static_cast<size_t>(Left)] || Keys[static_cast<size_t>(Right)])
      Keys[static_cast<size_t>(Generic)] &= static_cast<uint8_t>(~0x80);
  };
  if (Key == VK_LSHIFT || Key == VK_RSHIFT)
    both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  if (Key == VK_LCONTROL || Key == VK_RCONTROL)
    both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  if (Key == VK_LMENU || Key == VK_RMENU)
    both(VK_MENU, VK_LMENU, VK_RMENU);
}

int lastKeyDown() { return LastDown; }

uint8_t keyState(int Key) { return Key >= 0 && Key <= 0xFF ? Keys[static_cast<size_t>(Key)] : 0; }

char characterOf(int Key) {
  const bool Shift = down(VK_SHIFT);
  const bool Caps = Keys[VK_CAPITAL] & 0x01;
  const bool Control = down(VK_CONTROL) && !down(VK_MENU);
  if (Key >= 'A' && Key <= 'Z') {
    if (Control)
      return static_cast<char>(Key - 'A' + 1);
    return static_cast<char>((Shift != Caps) ? Key : Key - 'A' + 'a');
  }
  if (Control)
    return 0;
  if (Key >= '0' && Key <= '9')
    return Shift ? ShiftedDigits[Key - '0'] : static_cast<char>(Key);
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9)
    return static_cast<char>('0' + Key - VK_NUMPAD0);
  for (const Punctuation &P : PunctuationKeys)
    if (P.Key == Key)
      return Shift ? P.Shifted : P.Plain;
  switch (Key) {
  case VK_SPACE:
    return ' ';
  case VK_RETURN:
    return '\r';
  case VK_BACK:
    return '\b';
  case VK_TAB:
    return '\t';
  case VK_ESCAPE:
    return 0x1B;
  case VK_MULTIPLY:
    return '*';
  case VK_ADD:
    return '+';
  case VK_SUBTRACT:
    return '-';
  case VK_DECIMAL:
    return '.';
  case VK_DIVIDE:
    return '/';
  default:
    return 0;
  }
}

} // namespace tavisk::user

namespace tavisk::ui {

void setKeyboardLayout(KeyboardLayout Layout) {
  auto Made = Layout ? std::make_shared<const KeyboardLayout>(std::move(Layout)) : nullptr;
  std::lock_guard<std::mutex> Guard(user::LayoutLock);
  user::hostLayout() = std::move(Made);
}

} // namespace tavisk::ui
