/*
 * Fetches strings from a resource module, fills in their placeholders and builds the message for a
 * result code. setTextModule has to come first, since until then wizText returns empty strings.
 * SaveErrorText maps a code and a mode to string IDs and joins the two texts that wizText finds.
 */
#include "schedwiz/wizard_text.h"

#include <atomic>
#include <cstdio>

namespace schedwiz {

namespace {
// Only the handle is held here; whoever loaded the module frees it. Being atomic, it can be read
// on one thread while another sets it.
std::atomic<HMODULE> Module{nullptr};
} // namespace

void setTextModule(HMODULE M) { Module = M; }
HMODULE textModule() { return Module; }

std::string wizText(UINT Id) {
  // Read once, so the handle tested is the handle used.
  HMODULE From = Module;
  if (!From)
    return {};
  const char *Text = nullptr;
  // With a size of 0, LoadString stores a pointer to the resource's own text instead of copying
  // it. That text need not end in a null, so the length bounds the copy returned.
  const int Length = LoadString(From, Id, reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

// The argument's type, not the letter, decides how it is written: %d given a string inserts the
// string. Surplus arguments are ignored, and a placeholder with none left writes nothing.
std::string formatText(const std::string &Pattern, std::initializer_list<TextArg> Args) {
  std::string Out;
  auto Next = Args.begin();
  for (size_t At = 0; At < Pattern.size(); ++At) {
    if (Pattern[At] != '%') {
      Out += Pattern[At];
      continue;
    }
    size_t End = At + 1;
    if (End < Pattern.size() && Pattern[End] == '%') {
      Out += '%';
      At = End;
      continue;
    }
    bool Zero = false;
    if (End < Pattern.size() && Pattern[End] == '0') {
      Zero = true;
      ++End;
    }
    int Width = 0;
    // Reading stops once the width reaches 100, so it cannot exceed 999.
    while (End < Pattern.size() && Pattern[End] >= '0' && Pattern[End] <= '9' && Width < 100)
      Width = Width * 10 + (Pattern[End++] - '0');
    // A pattern that ends inside a placeholder keeps that tail as text.
    if (End >= Pattern.size()) {
      Out += Pattern.substr(At);
      break;
    }
    const char Code = Pattern[End];
    At = End;
    if (Code != 'd' && Code != 'u' && Code != 's') {
      Out += '%';
      Out += Code;
      continue;
    }
    if (Next == Args.end())
      continue;
    const TextArg &Arg = *Next++;
    std::string Piece;
    if (const auto *Number = std::get_if<int64_t>(&Arg)) {
      char Field[64];
      // The width is a minimum: 42 under "%05d" gives 00042. Strings are padded with spaces even
      // when the zero is given.
      std::snprintf(Field, sizeof Field, Zero ? "%0*lld" : "%*lld", Width, static_cast<long long>(*Number));
      Piece = Field;
    } else {
      Piece = std::get<std::string>(Arg);
      if (Piece.size() < size_t(Width))
        Piece.insert(0, size_t(Width) - Piece.size(), ' ');
    }
    Out += Piece;
  }
  return Out;
}

namespace {

// Ranges map by offset: 4005 gives 3179 + 4 = 3183. Codes outside them, such as 4012 and 4023,
// give 0, and SaveErrorText then uses its fixed text.
UINT resultTextId(DWORD Code) {
  if (Code == 1003)
    return 3230;
  if (Code >= 1004 && Code <= 1024)
    return 3209 + UINT(Code - 1004);
  if (Code == 11001 || Code == 11003)
    return 3211;
  if (Code == 11002)
    return 3212;
  if (Code >= 4001 && Code <= 4011)
    return 3179 + UINT(Code - 4001);
  if (Code >= 4013 && Code <= 4018)
    return 3190 + UINT(Code - 4013);
  if (Code == 4019 || Code == 4024)
    return 3202;
  if (Code >= 4020 && Code <= 4022)
    return 3204;
  if (Code == 4025)
    return 3197;
  if (Code == 4026)
    return 3206;
  return 0;
}

// Modes 5 and 6 have no text of their own; their 0 leaves the message without a second part.
UINT modeTextId(uint32_t Mode) {
  switch (Mode) {
  case 0: return 3172;
  case 1: return 3174;
  case 2: return 3175;
  case 3: return 3176;
  case 4: return 3173;
  case 7: return 3177;
  default: return 0;
  }
}

} // namespace

std::string SaveErrorText(DWORD Code, uint32_t Mode) {
  const UINT Result = resultTextId(Code);
  const UINT ModeText = modeTextId(Mode);
  return (Result ? wizText(Result) : std::string("エラーメッセージ未定義")) + (ModeText ? wizText(ModeText) : "");
}

} // namespace schedwiz
