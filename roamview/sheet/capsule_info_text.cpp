/*
 * Turns a capsule's raw values into display texts and reads its resume entry out of one packed
 * string. The functions share no state and work on their arguments alone. Input that cannot be
 * read gives an empty entry or 0 instead of an error.
 */
#include "roamview/sheet/capsule_info_text.h"

#include <cstdio>
#include <vector>

namespace roamview::sheet {

namespace {

// Pattern must take an int and then a string, in that order; the 24 spare bytes leave room for the
// number and the terminator.
std::string format(const std::string &Pattern, int Number, const std::string &Text) {
  std::vector<char> Out(Pattern.size() + Text.size() + 24);
  std::snprintf(Out.data(), Out.size(), Pattern.c_str(), Number, Text.c_str());
  return Out.data();
}

} // namespace

std::string capsuleChannelText(uint16_t Code, const std::string &Text, const ChannelFormats &Formats) {
  auto input = [&](const char *Name) {
    std::vector<char> Out(Formats.Input.size() + Text.size() + 16);
    std::snprintf(Out.data(), Out.size(), Formats.Input.c_str(), Name, Text.c_str());
    return std::string(Out.data());
  };
  if (Code == 0)
    return Text;
  if (Code == 101)
    return input("Lynqa");
  if (Code == 102)
    return input("Video1");
  if (Code == 103)
    return input("Video2");
  if (Code >= 201 && Code <= 300)
    return format(Formats.Cable, Code - 200, Text);
  // 2228 becomes 128, while 2227 falls through to the remainder and becomes 27.
  if (Code >= 2228)
    return format(Formats.Numbered, Code - 2100, Text);
  return format(Formats.Numbered, Code % 100, Text);
}

// Part seconds are dropped and hours are not wrapped into days: 3723000 ms gives "001:02:03".
std::string capsuleLengthText(int64_t LengthMs, const std::string &Recording) {
  if (LengthMs == 0)
    return Recording;
  const int64_t Seconds = LengthMs / 1000;
  char Text[48];
  std::snprintf(Text, sizeof Text, "%03lld:%02d:%02d", static_cast<long long>(Seconds / 3600),
                int(Seconds / 60 % 60), int(Seconds % 60));
  return Text;
}

ResumeEntry findResumeEntry(const std::string &Value, const std::string &Path) {
  ResumeEntry Entry;
  if (Path.size() < 4)
    return Entry;
  // The brackets make the match cover the whole path: "C:\a.xyz" looks for "<C:\a>", which
  // "<C:\ab>" does not match.
  std::string Key(1, '<');
  Key.append(Path, 0, Path.size() - 4);
  Key += '>';
  const size_t At = Value.find(Key);
  if (At == std::string::npos)
    return Entry;
  const size_t Open = Value.find('>', At);
  const size_t Next = Value.find('<', At + 1);
  const size_t From = Open + 1;
  // The writer ends the value with a blank, which the last entry leaves out.
  const size_t To = Next != std::string::npos ? Next : Value.size() - 1;
  const std::string Text = From < To ? Value.substr(From, To - From) : std::string();
  // The last backslash parts time from position; without one, the whole text is the stop position.
  const size_t Slash = Text.rfind('\\');
  Entry.Found = true;
  if (Slash == std::string::npos) {
    Entry.StopPosition = Text;
  } else {
    Entry.PlaybackTime = Text.substr(0, Slash);
    Entry.StopPosition = Text.substr(Slash + 1);
  }
  return Entry;
}

// Minutes and seconds have no upper limit, so "0:90:0" gives 5400.
int64_t stopPositionSeconds(const std::string &Text) {
  int Hours = 0, Minutes = 0, Seconds = 0;
  if (std::sscanf(Text.c_str(), "%d:%d:%d", &Hours, &Minutes, &Seconds) != 3 || Hours < 0 || Minutes < 0 ||
      Seconds < 0)
    return 0;
  return int64_t(Hours) * 3600 + Minutes * 60 + Seconds;
}

} // namespace roamview::sheet
