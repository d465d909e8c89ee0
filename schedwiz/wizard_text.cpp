#include "schedwiz/wizard_text.h"

#include <atomic>
#include <cstdio>

namespace schedwiz {

namespace {
std::atomic<HMODULE> Module{nullptr};
} // namespace

void setTextModule(HMODULE M) { Module = M; }
HMODULE textModule() { return Module; }

std::string wizText(UINT Id) {
  HMODULE From = Module;
  if (!From)
    return {};
  const char *Text = nullptr;
  const int Length = LoadString(From, Id, reinterpret_cast<LPSTR>(&Text), 0);
  return Length > 0 && Text ? std::string(Text, size_t(Length)) : std::string();
}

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
    while (End < Pattern.size() && Pattern[End] >= '0' && Pattern[End] <= '9' && Width < 100)
      Width = Width * 10 + (Pattern[End++] - '0');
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

} // namespace schedwiz
