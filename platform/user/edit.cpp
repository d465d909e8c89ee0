// "Edit": single- and multi-line text fields. The text is the window's own
// text (so another process reads it as any window's), a selection of byte
// offsets on character boundaries, and a limit counted in UTF-8 bytes that
// never cuts a character. Cut, copy and paste go through the clipboard.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/utf8.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/system_classes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace tavisk::user {

namespace {

// The limit a new field has, and the largest one EM_LIMITTEXT(0) gives.
constexpr size_t DefaultLimit = 30000;
constexpr size_t LargestLimit = 0x7FFFFFFE;

struct EditState {
  size_t Start = 0, End = 0; // the selection; End is where the caret is
  size_t Limit = DefaultLimit;
  bool Modified = false;
  bool Focused = false;
  char Password = 0;
  // A masked field's text is kept here, not as the window's text, so it
  // never reaches the shared window directory or another process.
  std::string Secret;
  // Multi-line: the x the caret keeps while it moves up and down, and the
  // first line shown.
  int WantedX = -1;
  size_t FirstLine = 0;
  HFONT Font = nullptr;
};

ControlStates<EditState> &states() {
  static auto *S = new ControlStates<EditState>; // never destroyed
  return *S;
}


bool masked(const EditState &S) { return S.Password != 0; }

std::string textOf(HWND Edit) {
  if (auto S = states().get(Edit); masked(*S))
    return S->Secret;
  std::string Text(static_cast<size_t>(GetWindowTextLength(Edit)) + 1, '\0');
  Text.resize(static_cast<size_t>(GetWindowText(Edit, Text.data(), static_cast<int>(Text.size()))));
  return Text;
}

bool continuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// The nearest character boundary at or before Offset.
size_t boundary(const std::string &Text, size_t Offset) {
  Offset = std::min(Offset, Text.size());
  while (Offset > 0 && Offset < Text.size() && continuation(Text[Offset]))
    --Offset;
  return Offset;
}

size_t nextBoundary(const std::string &Text, size_t Offset) {
  if (Offset >= Text.size())
    return Text.size();
  ++Offset;
  while (Offset < Text.size() && continuation(Text[Offset]))
    ++Offset;
  return Offset;
}

size_t previousBoundary(const std::string &Text, size_t Offset) {
  if (Offset == 0)
    return 0;
  --Offset;
  while (Offset > 0 && continuation(Text[Offset]))
    --Offset;
  return Offset;
}

std::string utf8Of(unsigned Code) {
  std::string Out;
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x110000) {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
  return Out;
}

// Stores the text: a masked field's privately, with an empty window text.
void storeText(HWND Edit, const std::string &Text) {
  auto S = states().get(Edit);
  if (masked(*S))
    S->Secret = Text;
  DefWindowProc(Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(masked(*S) ? "" : Text.c_str()));
}

void setText(HWND Edit, const std::string &Text) {
  storeText(Edit, Text);
  InvalidateRect(Edit, nullptr, TRUE);
}

// Whether the message being handled is another process's asking for this
// window's text.
bool askedFromOutside(HWND Edit) {
  ThreadQueue &Q = currentQueue();
  return !Q.Handling.empty() && Q.Handling.back()->FromOtherProcess &&
         Q.Handling.back()->Window == Edit;
}

// Masks the field (Mask non-zero) or shows its text again.
void setMask(HWND Edit, char Mask) {
  auto S = states().get(Edit);
  if (styleOf(Edit) & ES_MULTILINE)
    Mask = 0; // a multi-line field is never masked
  const std::string Text = textOf(Edit);
  S->Password = Mask;
  S->Secret.clear();
  storeText(Edit, Text);
  const DWORD Style = styleOf(Edit);
  const DWORD Want = Mask ? Style | ES_PASSWORD : Style & ~static_cast<DWORD>(ES_PASSWORD);
  if (Want != Style)
    SetWindowLong(Edit, GWL_STYLE, static_cast<LONG>(Want));
  InvalidateRect(Edit, nullptr, TRUE);
}

// A multi-line field's lines as shown: broken at line ends and wrapped at
// spaces (or inside a word too long for a line) to the client width,
// unless the field scrolls sideways.
struct Line {
  size_t From, To; // bytes; To excludes the line end
};

class Measure {
public:
  explicit Measure(HWND Edit) : Edit(Edit), Dc(GetDC(Edit)) {
    auto S = states().get(Edit);
    Old = S->Font ? SelectObject(Dc, S->Font) : nullptr;
    TEXTMETRIC Metrics{};
    GetTextMetrics(Dc, &Metrics);
    LineHeight = std::max<int>(Metrics.tmHeight, 1);
  }
  ~Measure() {
    if (Old)
      SelectObject(Dc, Old);
    ReleaseDC(Edit, Dc);
  }
  Measure(const Measure &) = delete;
  Measure &operator=(const Measure &) = delete;
  int width(const std::string &Text, size_t From, size_t To) const {
    SIZE Size{};
    GetTextExtentPoint32(Dc, Text.c_str() + From, static_cast<int>(To - From), &Size);
    return Size.cx;
  }
  int LineHeight = 1;

private:
  HWND Edit;
  HDC Dc;
  HGDIOBJ Old = nullptr;
};

std::vector<Line> linesOf(HWND Edit, const std::string &Text, const Measure &M) {
  RECT Client;
  GetClientRect(Edit, &Client);
  const int Width = std::max<int>(1, Client.right - Client.left - 2);
  const bool Wrap = !(styleOf(Edit) & ES_AUTOHSCROLL);
  std::vector<Line> Lines;
  size_t Start = 0;
  for (;;) {
    size_t End = Text.find('\n', Start);
    const size_t ParagraphEnd = End == std::string::npos ? Text.size() : End;
    const size_t ShownEnd = ParagraphEnd > Start && Text[ParagraphEnd - 1] == '\r' ? ParagraphEnd - 1 : ParagraphEnd;
    size_t From = Start;
    while (Wrap && M.width(Text, From, ShownEnd) > Width) {
      // The longest run that fits, broken after a space when there is one.
      size_t Fit = From, Space = std::string::npos;
      for (size_t Next = nextBoundary(Text, Fit); Next <= ShownEnd && M.width(Text, From, Next) <= Width;
           Next = nextBoundary(Text, Next)) {
        if (Text[Fit] == ' ')
          Space = Next;
        Fit = Next;
        if (Next == ShownEnd)
          break;
      }
      size_t Break = Space != std::string::npos ? Space : std::max(Fit, nextBoundary(Text, From));
      Lines.push_back(Line{From, Break});
      From = Break;
    }
    Lines.push_back(Line{From, ShownEnd});
    if (End == std::string::npos)
      return Lines;
    Start = End + 1;
  }
}

size_t lineOf(const std::vector<Line> &Lines, size_t Offset) {
  for (size_t I = 0; I < Lines.size(); ++I) {
    const bool Last = I + 1 == Lines.size();
    // An offset at a wrapped line's end belongs to the next line.
    if (Offset < Lines[I].To || (Offset == Lines[I].To && (Last || Lines[I + 1].From != Offset)))
      return I;
  }
  return Lines.empty() ? 0 : Lines.size() - 1;
}

// The offset on Line nearest to x pixels from its start.
size_t offsetOnLine(const std::string &Text, const Line &L, int X, const Measure &M) {
  size_t At = L.From;
  while (At < L.To) {
    const size_t Next = nextBoundary(Text, At);
    if (X < (M.width(Text, L.From, At) + M.width(Text, L.From, Next)) / 2)
      return At;
    At = Next;
  }
  return L.To;
}

int visibleLines(HWND Edit, const Measure &M) {
  RECT Client;
  GetClientRect(Edit, &Client);
  return std::max(1, static_cast<int>(Client.bottom - Client.top) / M.LineHeight);
}

// Up, Down, Home, End and the page keys of a multi-line field: by the lines
// shown, the caret keeping its x as it goes up and down. False for any
// other key.
bool moveByLines(HWND Edit, EditState &S, const std::string &Text, WPARAM Key, size_t &To) {
  const bool Control = GetKeyState(VK_CONTROL) & 0x8000;
  if ((Key == VK_HOME || Key == VK_END) && Control) {
    To = Key == VK_HOME ? 0 : Text.size();
    S.WantedX = -1;
    return true;
  }
  if (Key != VK_UP && Key != VK_DOWN && Key != VK_HOME && Key != VK_END && Key != VK_PRIOR &&
      Key != VK_NEXT)
    return false;
  Measure M(Edit);
  const std::vector<Line> Lines = linesOf(Edit, Text, M);
  const size_t Current = lineOf(Lines, S.End);
  const Line &Here = Lines[Current];
  if (Key == VK_HOME || Key == VK_END) {
    To = Key == VK_HOME ? Here.From : Here.To;
    // A wrapped line ends before the next one starts, on its space.
    if (Key == VK_END && Current + 1 < Lines.size() && Lines[Current + 1].From == Here.To && Here.To > Here.From)
      To = previousBoundary(Text, Here.To);
    S.WantedX = -1;
    return true;
  }
  if (S.WantedX < 0)
    S.WantedX = M.width(Text, Here.From, S.End);
  const long long Step = Key == VK_UP ? -1 : Key == VK_DOWN ? 1 : Key == VK_PRIOR ? -visibleLines(Edit, M) : visibleLines(Edit, M);
  const long long Target = std::clamp<long long>(static_cast<long long>(Current) + Step, 0,
                                                 static_cast<long long>(Lines.size()) - 1);
  const size_t Row = static_cast<size_t>(Target);
  To = offsetOnLine(Text, Lines[Row], S.WantedX, M);
  // Past a wrapped line's end is the next line's start: stay on its space.
  if (To == Lines[Row].To && Row + 1 < Lines.size() && Lines[Row + 1].From == To && To > Lines[Row].From)
    To = previousBoundary(Text, To);
  // The caret's line stays in view.
  const size_t Visible = static_cast<size_t>(visibleLines(Edit, M));
  if (Row < S.FirstLine)
    S.FirstLine = Row;
  else if (Row >= S.FirstLine + Visible)
    S.FirstLine = Row - Visible + 1;
  return true;
}

// Replaces the selection with Insert, cut to what the limit leaves room for
// (at a character boundary); EN_MAXTEXT when anything had to be left out.
void replaceSelection(HWND Edit, std::string Insert) {
  auto S = states().get(Edit);
  std::string Text = textOf(Edit);
  const size_t From = std::min(S->Start, S->End), To = std::max(S->Start, S->End);
  const size_t Kept = Text.size() - (To - From);
  const size_t Room = S->Limit > Kept ? S->Limit - Kept : 0;
  bool Refused = false;
  if (Insert.size() > Room) {
    Insert.resize(kernel::utf8PrefixLength(Insert, Room));
    Refused = true;
  }
  if (Insert.empty() && From == To) {
    if (Refused)
      notifyParent(Edit, EN_MAXTEXT);
    return;
  }
  Text.replace(From, To - From, Insert);
  S->Start = S->End = From + Insert.size();
  S->Modified = true;
  setText(Edit, Text);
  if (Refused)
    notifyParent(Edit, EN_MAXTEXT);
  notifyParent(Edit, EN_UPDATE);
  notifyParent(Edit, EN_CHANGE);
}

void typeCharacter(HWND Edit, unsigned Code) {
  const DWORD Style = styleOf(Edit);
  if (Style & ES_READONLY)
    return;
  auto S = states().get(Edit);
  if (Code == '\b') {
    if (S->Start == S->End) {
      const std::string Text = textOf(Edit);
      S->Start = previousBoundary(Text, S->End);
    }
    replaceSelection(Edit, "");
    return;
  }
  const bool Multi = Style & ES_MULTILINE;
  if (Code == '\r' && Multi) {
    replaceSelection(Edit, "\r\n");
    return;
  }
  if (Code < 0x20 && !(Code == '\t' && Multi))
    return; // control keys (Ctrl+letters) type nothing
  if ((Style & ES_NUMBER) && (Code < '0' || Code > '9'))
    return;
  if (Code < 0x80 && (Style & ES_UPPERCASE))
    Code = static_cast<unsigned>(std::toupper(static_cast<int>(Code)));
  if (Code < 0x80 && (Style & ES_LOWERCASE))
    Code = static_cast<unsigned>(std::tolower(static_cast<int>(Code)));
  replaceSelection(Edit, utf8Of(Code));
}

void moveCaret(HWND Edit, WPARAM Key) {
  auto S = states().get(Edit);
  const std::string Text = textOf(Edit);
  const bool Extend = GetKeyState(VK_SHIFT) & 0x8000;
  size_t To = S->End;
  if ((styleOf(Edit) & ES_MULTILINE) && moveByLines(Edit, *S, Text, Key, To)) {
    S->End = To;
    if (!Extend)
      S->Start = To;
    InvalidateRect(Edit, nullptr, FALSE);
    return;
  }
  S->WantedX = -1;
  switch (Key) {
  case VK_LEFT:
    To = !Extend && S->Start != S->End ? std::min(S->Start, S->End) : previousBoundary(Text, S->End);
    break;
  case VK_RIGHT:
    To = !Extend && S->Start != S->End ? std::max(S->Start, S->End) : nextBoundary(Text, S->End);
    break;
  case VK_HOME:
    To = 0;
    break;
  case VK_END:
    To = Text.size();
    break;
  default:
    return;
  }
  S->End = To;
  if (!Extend)
    S->Start = To;
  InvalidateRect(Edit, nullptr, FALSE);
}

// The clipboard moves. A masked field never gives its text away (cut and
// copy do nothing), a read-only one takes nothing; the pasted text goes
// through replaceSelection, so the limit cuts it at a character boundary
// with EN_MAXTEXT. A number field takes pasted text as it comes: only typing
// is filtered, as on the platform.
void copySelection(HWND Edit) {
  auto S = states().get(Edit);
  if (masked(*S) || S->Start == S->End)
    return;
  const std::string Text = textOf(Edit);
  const size_t From = std::min(S->Start, S->End), To = std::max(S->Start, S->End);
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, To - From + 1);
  if (!Block)
    return;
  auto *Bytes = static_cast<char *>(GlobalLock(Block));
  std::memcpy(Bytes, Text.data() + From, To - From);
  Bytes[To - From] = 0;
  GlobalUnlock(Block);
  if (!OpenClipboard(Edit)) {
    GlobalFree(Block);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, Block))
    GlobalFree(Block);
  CloseClipboard();
}

void cutSelection(HWND Edit) {
  auto S = states().get(Edit);
  if (masked(*S) || (styleOf(Edit) & ES_READONLY) || S->Start == S->End)
    return;
  copySelection(Edit);
  replaceSelection(Edit, "");
}

void clearSelection(HWND Edit) {
  if (!(styleOf(Edit) & ES_READONLY))
    replaceSelection(Edit, "");
}

// The clipboard's text up to its terminator, or to the block's end when the
// program that put it there left none.
std::optional<std::string> clipboardText(HWND Edit) {
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(Edit))
    return std::nullopt;
  std::optional<std::string> Text;
  if (HANDLE Block = GetClipboardData(CF_TEXT)) {
    const SIZE_T Size = GlobalSize(Block);
    if (const auto *Bytes = static_cast<const char *>(GlobalLock(Block))) {
      Text = std::string(Bytes, strnlen(Bytes, Size));
      GlobalUnlock(Block);
    }
  }
  CloseClipboard();
  return Text;
}

void paste(HWND Edit) {
  const DWORD Style = styleOf(Edit);
  if (Style & ES_READONLY)
    return;
  std::optional<std::string> Text = clipboardText(Edit);
  if (!Text)
    return;
  // A single line takes the text up to its first line break.
  if (!(Style & ES_MULTILINE))
    Text->resize(std::min(Text->size(), Text->find_first_of("\r\n")));
  for (char &C : *Text) {
    if (Style & ES_UPPERCASE)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    else if (Style & ES_LOWERCASE)
      C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  replaceSelection(Edit, *Text);
  InvalidateRect(Edit, nullptr, FALSE);
}

void selectAll(HWND Edit) {
  auto S = states().get(Edit);
  S->Start = 0;
  S->End = textOf(Edit).size();
  InvalidateRect(Edit, nullptr, FALSE);
}

// Ctrl+letters arrive as control characters.
constexpr unsigned CtrlA = 0x01, CtrlC = 0x03, CtrlV = 0x16, CtrlX = 0x18;

std::string shownText(HWND Edit, const EditState &S) {
  std::string Text = textOf(Edit);
  if (!S.Password)
    return Text;
  // One mask character per character, however many bytes it takes.
  size_t Count = 0;
  for (char C : Text)
    Count += continuation(C) ? 0 : 1;
  return std::string(Count, S.Password);
}

// Where a client x falls in a single-line field's text, as a byte offset.
size_t offsetAt(HWND Edit, HDC Dc, const std::string &Shown, const std::string &Text, int X) {
  size_t Bytes = 0, Chars = 0;
  const int Margin = 1;
  while (Bytes < Text.size()) {
    const size_t Next = nextBoundary(Text, Bytes);
    SIZE Before{}, After{};
    const size_t ShownBefore = Shown.size() == Text.size() ? Bytes : Chars;
    const size_t ShownAfter = Shown.size() == Text.size() ? Next : Chars + 1;
    GetTextExtentPoint32(Dc, Shown.c_str(), static_cast<int>(ShownBefore), &Before);
    GetTextExtentPoint32(Dc, Shown.c_str(), static_cast<int>(ShownAfter), &After);
    if (X < Margin + (Before.cx + After.cx) / 2)
      return Bytes;
    Bytes = Next;
    ++Chars;
  }
  return Text.size();
}

void paint(HWND Edit, HDC Dc) {
  auto S = states().get(Edit);
  const DWORD Style = styleOf(Edit);
  RECT Client;
  GetClientRect(Edit, &Client);
  const bool Enabled = IsWindowEnabled(Edit);
  // A read-only or disabled field shows the dialog's face, as a label would.
  HBRUSH Brush = controlColors(Edit, Dc, (Style & ES_READONLY) || !Enabled ? WM_CTLCOLORSTATIC
                                                                           : WM_CTLCOLOREDIT);
  FillRect(Dc, &Client, Brush);
  HGDIOBJ OldFont = S->Font ? SelectObject(Dc, S->Font) : nullptr;
  if (!Enabled)
    SetTextColor(Dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(Dc, TRANSPARENT);
  const std::string Text = textOf(Edit);
  const std::string Shown = shownText(Edit, *S);
  RECT Area = Client;
  InflateRect(&Area, -1, 0);
  if (Style & ES_MULTILINE) {
    // Line by line as the caret moves over them, from the first shown.
    Measure M(Edit);
    const std::vector<Line> Lines = linesOf(Edit, Shown, M);
    int Y = Area.top;
    for (size_t I = std::min(S->FirstLine, Lines.size() - 1); I < Lines.size() && Y < Area.bottom; ++I) {
      RECT Row{Area.left, Y, Area.right, Y + M.LineHeight};
      DrawText(Dc, Shown.c_str() + Lines[I].From, static_cast<int>(Lines[I].To - Lines[I].From), &Row,
               DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
      Y += M.LineHeight;
    }
  } else {
    const UINT Align = (Style & ES_CENTER) ? DT_CENTER : (Style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    DrawText(Dc, Shown.c_str(), static_cast<int>(Shown.size()), &Area,
             Align | DT_SINGLELINE | DT_NOPREFIX);
    const size_t From = std::min(S->Start, S->End), To = std::max(S->Start, S->End);
    if (S->Focused && From != To && Align == DT_LEFT) {
      // The selection, in the highlight colours.
      const auto shownOffset = [&](size_t Bytes) {
        if (!S->Password)
          return Bytes;
        size_t Chars = 0;
        for (size_t I = 0; I < Bytes; ++I)
          Chars += continuation(Text[I]) ? 0 : 1;
        return Chars;
      };
      SIZE Before{}, Through{};
      GetTextExtentPoint32(Dc, Shown.c_str(), static_cast<int>(shownOffset(From)), &Before);
      GetTextExtentPoint32(Dc, Shown.c_str(), static_cast<int>(shownOffset(To)), &Through);
      TEXTMETRIC Metrics{};
      GetTextMetrics(Dc, &Metrics);
      RECT Mark{Area.left + Before.cx, Area.top, Area.left + Through.cx, Area.top + Metrics.tmHeight};
      FillRect(Dc, &Mark, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(Dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      const size_t ShownFrom = shownOffset(From), ShownTo = shownOffset(To);
      TextOut(Dc, Mark.left, Mark.top, Shown.c_str() + ShownFrom, static_cast<int>(ShownTo - ShownFrom));
    }
  }
  if (OldFont)
    SelectObject(Dc, OldFont);
}

// The combo box an edit field is the field of, if any: the keys that work
// its list go to it.
HWND comboOf(HWND Edit) {
  HWND Parent = GetParent(Edit);
  char Class[16] = {};
  return Parent && GetClassName(Parent, Class, sizeof Class) && strcasecmp(Class, "ComboBox") == 0 ? Parent
                                                                                                  : nullptr;
}

bool isListKey(WPARAM Key) {
  return Key == VK_F4 || Key == VK_UP || Key == VK_DOWN || Key == VK_RETURN || Key == VK_ESCAPE;
}

} // namespace

LRESULT CALLBACK editProc(HWND Edit, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_CREATE:
    if ((styleOf(Edit) & ES_PASSWORD) && !(styleOf(Edit) & ES_MULTILINE))
      setMask(Edit, '*'); // the creation text goes private too
    return 0;
  case WM_NCDESTROY:
    states().drop(Edit);
    return DefWindowProc(Edit, Message, W, L);
  case WM_GETDLGCODE: {
    UINT Code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    const auto *Msg = reinterpret_cast<const MSG *>(L);
    if (Msg && Msg->message == WM_KEYDOWN && Msg->wParam == VK_RETURN &&
        (styleOf(Edit) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
      Code |= DLGC_WANTMESSAGE;
    if (HWND Combo = comboOf(Edit))
      Code |= static_cast<UINT>(SendMessage(Combo, WM_GETDLGCODE, W, L)) & DLGC_WANTMESSAGE;
    return Code;
  }
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH: {
    auto S = states().get(Edit);
    if (!masked(*S))
      return DefWindowProc(Edit, Message, W, L);
    // A masked text is its program's: another process gets nothing.
    const std::string Text = askedFromOutside(Edit) ? std::string() : S->Secret;
    if (Message == WM_GETTEXTLENGTH)
      return static_cast<LRESULT>(Text.size());
    char *Buffer = reinterpret_cast<char *>(L);
    if (!Buffer || W == 0)
      return 0;
    size_t N = std::min(Text.size(), static_cast<size_t>(W) - 1);
    while (N > 0 && N < Text.size() && continuation(Text[N]))
      --N;
    std::memcpy(Buffer, Text.data(), N);
    Buffer[N] = 0;
    return static_cast<LRESULT>(N);
  }
  case WM_SETTEXT: {
    auto S = states().get(Edit);
    storeText(Edit, L ? reinterpret_cast<const char *>(L) : "");
    const LRESULT Done = TRUE;
    S->Start = S->End = 0;
    S->Modified = false;
    InvalidateRect(Edit, nullptr, TRUE);
    notifyParent(Edit, EN_UPDATE);
    notifyParent(Edit, EN_CHANGE);
    return Done;
  }
  case WM_CHAR:
    switch (W) {
    case CtrlA:
      selectAll(Edit);
      return 0;
    case CtrlC:
      copySelection(Edit);
      return 0;
    case CtrlV:
      paste(Edit);
      return 0;
    case CtrlX:
      cutSelection(Edit);
      return 0;
    default:
      typeCharacter(Edit, static_cast<unsigned>(W));
      return 0;
    }
  case WM_CUT:
    cutSelection(Edit);
    return 0;
  case WM_COPY:
    copySelection(Edit);
    return 0;
  case WM_PASTE:
    paste(Edit);
    return 0;
  case WM_CLEAR:
    clearSelection(Edit);
    return 0;
  case WM_SYSKEYDOWN:
    if (HWND Combo = comboOf(Edit); Combo && (W == VK_UP || W == VK_DOWN))
      return SendMessage(Combo, WM_SYSKEYDOWN, W, L); // Alt+arrow drops or closes the list
    return DefWindowProc(Edit, Message, W, L);
  case WM_KEYDOWN: {
    if (HWND Combo = comboOf(Edit); Combo && isListKey(W))
      return SendMessage(Combo, WM_KEYDOWN, W, L);
    const bool Shift = GetKeyState(VK_SHIFT) & 0x8000;
    const bool Control = GetKeyState(VK_CONTROL) & 0x8000;
    if (W == VK_DELETE && Shift && !Control) {
      cutSelection(Edit);
      return 0;
    }
    if (W == VK_INSERT) {
      if (Shift && !Control)
        paste(Edit);
      else if (Control && !Shift)
        copySelection(Edit);
      return 0;
    }
    if (W == VK_DELETE) {
      if (styleOf(Edit) & ES_READONLY)
        return 0;
      auto S = states().get(Edit);
      if (S->Start == S->End)
        S->End = nextBoundary(textOf(Edit), S->End);
      replaceSelection(Edit, "");
      return 0;
    }
    moveCaret(Edit, W);
    return 0;
  }
  case WM_LBUTTONDOWN: {
    SetFocus(Edit);
    auto S = states().get(Edit);
    if (!(styleOf(Edit) & ES_MULTILINE)) {
      HDC Dc = GetDC(Edit);
      HGDIOBJ Old = S->Font ? SelectObject(Dc, S->Font) : nullptr;
      const std::string Text = textOf(Edit);
      S->Start = S->End = offsetAt(Edit, Dc, shownText(Edit, *S), Text, GET_X_LPARAM(L));
      if (Old)
        SelectObject(Dc, Old);
      ReleaseDC(Edit, Dc);
    }
    InvalidateRect(Edit, nullptr, FALSE);
    return 0;
  }
  case EM_GETSEL: {
    auto S = states().get(Edit);
    const size_t From = std::min(S->Start, S->End), To = std::max(S->Start, S->End);
    if (W)
      *reinterpret_cast<DWORD *>(W) = static_cast<DWORD>(From);
    if (L)
      *reinterpret_cast<DWORD *>(L) = static_cast<DWORD>(To);
    return MAKELONG(std::min<size_t>(From, 0xFFFF), std::min<size_t>(To, 0xFFFF));
  }
  case EM_SETSEL: {
    auto S = states().get(Edit);
    const std::string Text = textOf(Edit);
    const auto Start = static_cast<long long>(static_cast<intptr_t>(W));
    const auto End = static_cast<long long>(L);
    if (Start < 0) {
      S->Start = S->End; // -1: no selection, the caret stays
    } else {
      S->Start = boundary(Text, static_cast<size_t>(Start));
      S->End = End < 0 ? Text.size() : boundary(Text, static_cast<size_t>(End));
    }
    InvalidateRect(Edit, nullptr, FALSE);
    return 0;
  }
  case EM_REPLACESEL:
    replaceSelection(Edit, L ? reinterpret_cast<const char *>(L) : "");
    return 0;
  case EM_LIMITTEXT:
    states().get(Edit)->Limit = W ? std::min<size_t>(W, LargestLimit) : LargestLimit;
    return 0;
  case EM_GETLIMITTEXT:
    return static_cast<LRESULT>(states().get(Edit)->Limit);
  case EM_GETMODIFY:
    return states().get(Edit)->Modified;
  case EM_SETMODIFY:
    states().get(Edit)->Modified = W != 0;
    return 0;
  case EM_SETREADONLY: {
    const DWORD Style = styleOf(Edit);
    SetWindowLong(Edit, GWL_STYLE, static_cast<LONG>(W ? Style | ES_READONLY : Style & ~ES_READONLY));
    InvalidateRect(Edit, nullptr, TRUE);
    return TRUE;
  }
  case EM_SETPASSWORDCHAR:
    setMask(Edit, static_cast<char>(W));
    return 0;
  case EM_GETPASSWORDCHAR:
    return static_cast<unsigned char>(states().get(Edit)->Password);
  case EM_GETLINECOUNT: {
    if (!(styleOf(Edit) & ES_MULTILINE))
      return 1;
    const std::string Text = textOf(Edit);
    return 1 + std::count(Text.begin(), Text.end(), '\n');
  }
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    states().get(Edit)->Focused = Message == WM_SETFOCUS;
    InvalidateRect(Edit, nullptr, FALSE);
    notifyParent(Edit, Message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
  case WM_SETFONT:
    states().get(Edit)->Font = reinterpret_cast<HFONT>(W);
    if (L)
      InvalidateRect(Edit, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(states().get(Edit)->Font);
  case WM_ENABLE:
    InvalidateRect(Edit, nullptr, TRUE);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Edit, &Paint);
    if (Dc)
      paint(Edit, Dc);
    EndPaint(Edit, &Paint);
    return 0;
  }
  default:
    return DefWindowProc(Edit, Message, W, L);
  }
}

} // namespace tavisk::user
