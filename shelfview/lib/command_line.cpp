#include "shelfview/lib/command_line.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace shelfview {

namespace {

bool blank(char C) { return C == ' ' || C == '\t'; }

std::string trimmed(const std::string &Text) {
  size_t First = 0, Last = Text.size();
  while (First < Last && blank(Text[First]))
    ++First;
  while (Last > First && blank(Text[Last - 1]))
    --Last;
  return Text.substr(First, Last - First);
}

// The decimal value at the start of Text (0 when it has no digits), kept
// within an int.
int leadingNumber(const std::string &Text) {
  const char *P = Text.c_str();
  while (blank(*P))
    ++P;
  const long long Value = std::strtoll(P, nullptr, 10);
  if (Value > 0x7FFFFFFF)
    return 0x7FFFFFFF;
  if (Value < -0x7FFFFFFF)
    return -0x7FFFFFFF;
  return int(Value);
}

// The base name of a path: without folders and extension.
std::string baseName(const std::string &Path) {
  const size_t Slash = Path.find_last_of("\\/:");
  std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  const size_t Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

} // namespace

StartRequest parseCommandLine(const std::string &Text) {
  StartRequest Request;
  std::string Rest = trimmed(Text);
  while (!Rest.empty()) {
    size_t End = 0;
    while (End < Rest.size() && !blank(Rest[End]))
      ++End;
    const std::string Word = Rest.substr(0, End);
    Rest = trimmed(Rest.substr(End));
    if (strcasecmp(Word.c_str(), "ssfile") == 0) {
      const std::string Base = baseName(Rest);
      if (Base.size() >= 5 && Base[4] == '-') {
        Request.Capsule = leadingNumber(Base);
        return Request;
      }
      continue; // the path's words are read as further words
    }
    if (strcasecmp(Word.c_str(), "markvis") == 0) {
      Request.Markvis = leadingNumber(Rest);
      return Request;
    }
    if (strcasecmp(Word.c_str(), "mount") == 0) {
      // The letter is then read as a word of its own, which sets the
      // capsule to 0; a mount does not look at it.
      if (!Rest.empty())
        Request.Mount = char(std::toupper(static_cast<unsigned char>(Rest[0])));
      continue;
    }
    Request.Capsule = leadingNumber(Word);
  }
  return Request;
}

std::string autoMountLetters(const std::string &Value) {
  std::string Letters;
  size_t Start = 0;
  while (Start <= Value.size()) {
    size_t Comma = Value.find(',', Start);
    if (Comma == std::string::npos)
      Comma = Value.size();
    if (Comma > Start && std::isalpha(static_cast<unsigned char>(Value[Start])))
      Letters += char(std::toupper(static_cast<unsigned char>(Value[Start])));
    Start = Comma + 1;
  }
  return Letters;
}

} // namespace shelfview
