#include "tools/testing/ui/input.h"

#include "tools/testing/pump.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace tavisk::testing::ui {

namespace {

struct ButtonFlags {
  DWORD Down, Up;
};

ButtonFlags flagsOf(MouseButton Button) {
  switch (Button) {
  case MouseButton::Right:
    return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
  case MouseButton::Middle:
    return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP};
  case MouseButton::Left:
    break;
  }
  return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
}

// The smallest absolute coordinate (0 to 65535 across the screen) that the
// router maps back onto pixel Pixel of a screen Extent pixels wide.
LONG absolute(LONG Pixel, int Extent) {
  return static_cast<LONG>((static_cast<int64_t>(Pixel) * 65536 + Extent - 1) / Extent);
}

INPUT mouseInput(DWORD Flags, LONG Dx = 0, LONG Dy = 0, DWORD Data = 0) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dx = Dx;
  In.mi.dy = Dy;
  In.mi.mouseData = Data;
  In.mi.dwFlags = Flags;
  return In;
}

INPUT keyInput(WORD Key, bool Up) {
  INPUT In{};
  In.type = INPUT_KEYBOARD;
  In.ki.wVk = Key;
  In.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  return In;
}

// A move to the screen point under Client of Window, or nothing when the
// window is gone or the point lies off the screen.
std::optional<INPUT> moveInput(HWND Window, POINT Client) {
  POINT Screen = Client;
  if (!ClientToScreen(Window, &Screen))
    return std::nullopt;
  const int Width = GetSystemMetrics(SM_CXSCREEN), Height = GetSystemMetrics(SM_CYSCREEN);
  if (Screen.x < 0 || Screen.y < 0 || Screen.x >= Width || Screen.y >= Height)
    return std::nullopt;
  return mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absolute(Screen.x, Width),
                    absolute(Screen.y, Height));
}

// Each event is handled before the next is sent, as with a real user, so
// what a window does on one (taking the capture, moving) shapes the next.
bool send(std::vector<INPUT> Inputs) {
  for (INPUT &In : Inputs) {
    if (SendInput(1, &In, static_cast<int>(sizeof(INPUT))) != 1)
      return false;
    pumpMessages();
  }
  return true;
}

// The key and Shift of a character on the US layout.
struct Stroke {
  WORD Key = 0;
  bool Shifted = false;
};

std::optional<Stroke> strokeOf(char C) {
  if (C >= 'a' && C <= 'z')
    return Stroke{static_cast<WORD>(C - 'a' + 'A'), false};
  if (C >= 'A' && C <= 'Z')
    return Stroke{static_cast<WORD>(C), true};
  if (C >= '0' && C <= '9')
    return Stroke{static_cast<WORD>(C), false};
  static constexpr char ShiftedDigits[] = ")!@#$%^&*(";
  if (const char *At = std::strchr(ShiftedDigits, C); At && C)
    return Stroke{static_cast<WORD>('0' + (At - ShiftedDigits)), true};
  struct Punctuation {
    char Plain, Shifted;
    WORD Key;
  };
  static constexpr Punctuation Keys[] = {
      {' ', ' ', VK_SPACE},      {'`', '~', VK_OEM_3},       {'-', '_', VK_OEM_MINUS},
      {'=', '+', VK_OEM_PLUS},   {'[', '{', VK_OEM_4},       {']', '}', VK_OEM_6},
      {'\\', '|', VK_OEM_5},     {';', ':', VK_OEM_1},       {'\'', '"', VK_OEM_7},
      {',', '<', VK_OEM_COMMA},  {'.', '>', VK_OEM_PERIOD},  {'/', '?', VK_OEM_2},
      {'\n', '\n', VK_RETURN},   {'\t', '\t', VK_TAB},       {'\b', '\b', VK_BACK},
  };
  for (const Punctuation &P : Keys) {
    if (C == P.Plain)
      return Stroke{P.Key, false};
    if (C == P.Shifted)
      return Stroke{P.Key, true};
  }
  return std::nullopt;
}

void appendStroke(std::vector<INPUT> &Out, WORD Key, unsigned Modifiers) {
  static constexpr std::array<std::pair<unsigned, WORD>, 3> Held = {
      {{Control, VK_CONTROL}, {Alt, VK_MENU}, {Shift, VK_SHIFT}}};
  for (const auto &[Bit, Modifier] : Held)
    if (Modifiers & Bit)
      Out.push_back(keyInput(Modifier, false));
  Out.push_back(keyInput(Key, false));
  Out.push_back(keyInput(Key, true));
  for (auto It = Held.rbegin(); It != Held.rend(); ++It)
    if (Modifiers & It->first)
      Out.push_back(keyInput(It->second, true));
}

} // namespace

void pumpMessages() {
  // A dialog's keys go through its keyboard interface, as its loop would
  // send them (Tab, Enter, Esc, arrows, mnemonics).
  pumpWaiting([](MSG &Msg) {
    HWND Top = Msg.hwnd ? GetAncestor(Msg.hwnd, GA_ROOT) : nullptr;
    char Class[16] = {};
    return Top && GetClassName(Top, Class, sizeof Class) && std::strcmp(Class, "#32770") == 0 &&
           IsDialogMessage(Top, &Msg);
  });
}

bool moveTo(HWND Window, POINT Client) {
  std::optional<INPUT> Move = moveInput(Window, Client);
  return Move && send({*Move});
}

bool click(HWND Window, POINT Client, MouseButton Button) {
  std::optional<INPUT> Move = moveInput(Window, Client);
  if (!Move)
    return false;
  const ButtonFlags B = flagsOf(Button);
  return send({*Move, mouseInput(B.Down), mouseInput(B.Up)});
}

bool doubleClick(HWND Window, POINT Client, MouseButton Button) {
  std::optional<INPUT> Move = moveInput(Window, Client);
  if (!Move)
    return false;
  const ButtonFlags B = flagsOf(Button);
  return send({*Move, mouseInput(B.Down), mouseInput(B.Up), mouseInput(B.Down),
               mouseInput(B.Up)});
}

bool drag(HWND Window, POINT From, POINT To, int Steps) {
  if (Steps < 1)
    Steps = 1;
  std::optional<INPUT> Start = moveInput(Window, From);
  if (!Start)
    return false;
  std::vector<INPUT> Inputs{*Start, mouseInput(MOUSEEVENTF_LEFTDOWN)};
  // The window may move under the drag (a caption drag), so the path is
  // worked out in screen coordinates before the first step.
  POINT A = From, B = To;
  if (!ClientToScreen(Window, &A) || !ClientToScreen(Window, &B))
    return false;
  POINT At = A;
  for (int I = 1; I <= Steps; ++I) {
    const POINT Next{A.x + (B.x - A.x) * I / Steps, A.y + (B.y - A.y) * I / Steps};
    Inputs.push_back(mouseInput(MOUSEEVENTF_MOVE, Next.x - At.x, Next.y - At.y));
    At = Next;
  }
  Inputs.push_back(mouseInput(MOUSEEVENTF_LEFTUP));
  return send(std::move(Inputs));
}

bool wheel(HWND Window, POINT Client, int Notches) {
  std::optional<INPUT> Move = moveInput(Window, Client);
  if (!Move)
    return false;
  return send({*Move, mouseInput(MOUSEEVENTF_WHEEL, 0, 0,
                                 static_cast<DWORD>(Notches * WHEEL_DELTA))});
}

bool pressKey(WORD VirtualKey, unsigned Modifiers) {
  std::vector<INPUT> Inputs;
  appendStroke(Inputs, VirtualKey, Modifiers);
  return send(std::move(Inputs));
}

bool keyDown(WORD VirtualKey) { return send({keyInput(VirtualKey, false)}); }
bool keyUp(WORD VirtualKey) { return send({keyInput(VirtualKey, true)}); }

bool typeText(const std::string &Text) {
  std::vector<INPUT> Inputs;
  for (char C : Text) {
    std::optional<Stroke> S = strokeOf(C);
    if (!S)
      return false;
    appendStroke(Inputs, S->Key, S->Shifted ? Shift : NoModifier);
  }
  return send(std::move(Inputs));
}

} // namespace tavisk::testing::ui
