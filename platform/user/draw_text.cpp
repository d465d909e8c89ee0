// DrawText: UTF-8 text laid out in a rectangle with alignment, line and
// word breaks, tab expansion, mnemonic prefixes and end ellipses.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk::user {

namespace {

// Tab stops are counted in characters, not pixels.
constexpr int TabColumns = 8;

// Underline indexes Text as it stands, so a step that cuts Text must also move or drop the offset.
// Width stays 0 until DrawText has finished wrapping and cutting.
struct Line {
  std::string Text;
  int Underline = -1; // byte offset of the character a prefix marks, or -1
  LONG Width = 0;
};

LONG widthOf(HDC Dc, std::string_view Text) {
  if (Text.empty())
    return 0;
  SIZE Size{};
  GetTextExtentPoint32(Dc, Text.data(), static_cast<int>(Text.size()), &Size);
  return Size.cx;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in the pair C3 A9, A9 is one and C3 is not.
bool continuation(unsigned char C) { return (C & 0xC0) == 0x80; }

// The byte length of the UTF-8 character at Text[I] (1 for a stray byte).
size_t charLength(std::string_view Text, size_t I) {
  size_t N = 1;
  while (I + N < Text.size() && continuation(static_cast<unsigned char>(Text[I + N])))
    ++N;
  return N;
}

// Removes '&' prefixes: "&&" is one '&', "&x" marks x.
Line stripPrefixes(std::string_view Text, bool Mark) {
  // "A&&B &Open" becomes "A&B Open" with Underline 4. Only the first mark is kept; later prefixes
  // are removed without marking. With Mark false the prefixes still go, but nothing is underlined.
  Line Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '&') {
      Out.Text += Text[I];
      continue;
    }
    if (I + 1 >= Text.size())
      break; // a prefix with nothing after it
    if (Text[I + 1] == '&') {
      Out.Text += '&';
      ++I;
      continue;
    }
    if (Mark && Out.Underline < 0)
      Out.Underline = static_cast<int>(Out.Text.size());
  }
  return Out;
}

std::string expandTabs(std::string_view Text) {
  std::string Out;
  size_t Column = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\t') {
      // A tab always adds at least one blank: after "ab" it adds six, and at column 8 a full
      // eight.
      do {
        Out += ' ';
      } while (++Column % TabColumns);
      continue;
    }
    Out += Text[I];
    if (!continuation(static_cast<unsigned char>(Text[I])))
      ++Column;
  }
  return Out;
}

// CR, LF and CR LF each count as one break, so "a\r\nb\n" gives "a", "b" and an empty last line.
// Empty text gives one empty line. The pieces are views into Text and must not outlive it.
std::vector<std::string_view> splitLines(std::string_view Text) {
  std::vector<std::string_view> Out;
  size_t Start = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\r' && Text[I] != '\n')
      continue;
    Out.push_back(Text.substr(Start, I - Start));
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
      ++I;
    Start = I + 1;
  }
  Out.push_back(Text.substr(Start));
  return Out;
}

// Breaks a line at blanks so each piece fits Width; a word wider than Width
// stays whole on its own line.
void wrap(HDC Dc, const Line &Whole, LONG Width, std::vector<Line> &Out) {
  const std::string &T = Whole.Text;
  size_t Start = 0;
  while (Start < T.size()) {
    size_t End = Start, LastFit = std::string::npos;
    // Takes words while they fit. If 7 characters fit, "one two three" stops with LastFit at 7,
    // giving "one two", then "three". The first word is accepted whatever its width, since LastFit
    // is still npos; otherwise there would be no place to break.
    while (End < T.size()) {
      size_t Next = T.find(' ', End);
      size_t WordEnd = Next == std::string::npos ? T.size() : Next;
      if (widthOf(Dc, std::string_view(T).substr(Start, WordEnd - Start)) > Width &&
          LastFit != std::string::npos)
        break;
      LastFit = WordEnd;
      End = WordEnd == T.size() ? WordEnd : WordEnd + 1;
    }
    Line Piece;
    Piece.Text = T.substr(Start, LastFit - Start);
    // The underline goes to the piece that holds its character, counted from that piece's start.
    if (Whole.Underline >= static_cast<int>(Start) && Whole.Underline < static_cast<int>(LastFit))
      Piece.Underline = Whole.Underline - static_cast<int>(Start);
    Out.push_back(std::move(Piece));
    Start = LastFit;
    while (Start < T.size() && T[Start] == ' ')
      ++Start; // the blanks at a break belong to neither line
  }
  // The loop makes nothing of an empty line, so it is passed on here to keep its height.
  if (T.empty())
    Out.push_back(Whole);
}

// Cuts characters off the end until the text with "..." fits Width.
void ellipsise(HDC Dc, Line &L, LONG Width) {
  if (widthOf(Dc, L.Text) <= Width)
    return;
  std::string Text = L.Text;
  while (!Text.empty()) {
    // Steps back over continuation bytes so that a whole character goes at once and no broken
    // UTF-8 is left. If even one character with the dots is too wide, the dots stand alone.
    size_t Cut = Text.size() - 1;
    while (Cut > 0 && continuation(static_cast<unsigned char>(Text[Cut])))
      --Cut;
    Text.resize(Cut);
    if (widthOf(Dc, Text + "...") <= Width)
      break;
  }
  // Compared before the dots are added, or a mark on a removed character would land under a dot.
  if (L.Underline >= static_cast<int>(Text.size()))
    L.Underline = -1;
  L.Text = Text + "...";
}

} // namespace

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

int DrawText(HDC Dc, LPCSTR Text, int Count, LPRECT Rect, UINT Format) {
  TEXTMETRIC Metrics{};
  if (!Rect || !Text || !GetTextMetrics(Dc, &Metrics)) {
    SetLastError(Rect && Text ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative Count means Text ends at its null; otherwise Count is in bytes.
  std::string_view All(Text, Count < 0 ? std::strlen(Text) : static_cast<size_t>(Count));
  const bool Single = Format & DT_SINGLELINE;
  const LONG Width = Rect->right - Rect->left;
  const bool Mark = !(Format & DT_NOPREFIX);
  const bool ShowMark = Mark && !(Format & DT_HIDEPREFIX);

  std::vector<Line> Lines;
  std::vector<std::string_view> Raw =
      Single ? std::vector<std::string_view>{All} : splitLines(All);
  for (std::string_view R : Raw) {
    // Tabs are expanded before prefixes are stripped, because blanks added later would shift the
    // underline's offset.
    std::string Expanded = (Format & DT_EXPANDTABS) ? expandTabs(R) : std::string(R);
    Line L = Mark ? stripPrefixes(Expanded, ShowMark) : Line{Expanded, -1, 0};
    if ((Format & DT_WORDBREAK) && !Single)
      wrap(Dc, L, Width, Lines);
    else
      Lines.push_back(std::move(L));
  }
  // Runs after wrapping, so a word too wide for its own line is cut as well.
  if (Format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (Line &L : Lines)
      ellipsise(Dc, L, Width);

  const LONG LineHeight =
      Metrics.tmHeight + ((Format & DT_EXTERNALLEADING) ? Metrics.tmExternalLeading : 0);
  LONG Widest = 0;
  for (Line &L : Lines) {
    L.Width = widthOf(Dc, L.Text);
    Widest = std::max(Widest, L.Width);
  }
  const LONG Total = LineHeight * static_cast<LONG>(Lines.size());
  // Measuring moves only the right and bottom sides and returns before anything is drawn.
  if (Format & DT_CALCRECT) {
    Rect->right = Rect->left + Widest;
    Rect->bottom = Rect->top + Total;
    return Total;
  }

  LONG Y = Rect->top;
  if (Single && (Format & DT_VCENTER))
    Y = Rect->top + (Rect->bottom - Rect->top - LineHeight) / 2;
  else if (Single && (Format & DT_BOTTOM))
    Y = Rect->bottom - LineHeight;

  // Alignment and clipping are changed below; RestoreDC undoes both.
  int Saved = SaveDC(Dc);
  SetTextAlign(Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  if (!(Format & DT_NOCLIP))
    IntersectClipRect(Dc, Rect->left, Rect->top, Rect->right, Rect->bottom);
  HBRUSH Underline = nullptr;
  for (size_t I = 0; I < Lines.size(); ++I) {
    const Line &L = Lines[I];
    LONG X = Rect->left;
    if (Format & DT_CENTER)
      X = Rect->left + (Width - L.Width) / 2;
    else if (Format & DT_RIGHT)
      X = Rect->right - L.Width;
    LONG LineY = Y + LineHeight * static_cast<LONG>(I);
    if (!L.Text.empty())
      TextOut(Dc, X, LineY, L.Text.data(), static_cast<int>(L.Text.size()));
    if (L.Underline < 0 || static_cast<size_t>(L.Underline) >= L.Text.size())
      continue;
    std::string_view T(L.Text);
    // Both ends are measured from the start of the line, so the bar follows the text as laid out
    // up to that character.
    LONG From = X + widthOf(Dc, T.substr(0, static_cast<size_t>(L.Underline)));
    LONG To = X + widthOf(Dc, T.substr(0, static_cast<size_t>(L.Underline) +
                                              charLength(T, static_cast<size_t>(L.Underline))));
    if (!Underline)
      Underline = CreateSolidBrush(GetTextColor(Dc));
    // One pixel high, leaving a row free below the baseline, which lies tmAscent under the line's
    // top.
    RECT Bar{From, LineY + Metrics.tmAscent + 1, To, LineY + Metrics.tmAscent + 2};
    FillRect(Dc, &Bar, Underline);
  }
  if (Underline)
    DeleteObject(Underline);
  RestoreDC(Dc, Saved);
  // Counts from the rectangle's top to the end of the last line: a 14-pixel line centred in 20
  // starts 3 down and returns 17.
  return (Y - Rect->top) + Total;
}

} // extern "C"
