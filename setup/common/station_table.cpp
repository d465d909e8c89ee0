#include "setup/common/station_table.h"

#include "setup/common/text_encoding.h"

#include "platform/kernel/kernel.h"

#include <array>
#include <functional>
#include <optional>

namespace areatables {

namespace {

// Lines are read into a buffer of 1024 bytes with its terminator.
constexpr size_t LinePieceChars = 1023;

// The line without its control characters. A carriage return inside a
// line (or any other control character) is no part of a station's texts:
// written into the channel table it would end a line there, and the table's
// reader would see a broken station and a line of rubbish.
std::string withoutControls(std::string_view Line) {
  std::string Out;
  Out.reserve(Line.size());
  for (char C : Line) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte >= 0x20 && Byte != 0x7F)
      Out += C;
  }
  return Out;
}

// Calls Each with every line piece of Text that is not a comment, without
// its line end and control characters.
void forEachLine(std::string_view Text, const std::function<void(std::string_view)> &Each) {
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t Newline = Text.find('\n', Start);
    size_t End = Newline == std::string_view::npos ? Text.size() : Newline + 1;
    if (End - Start > LinePieceChars)
      End = Start + LinePieceChars;
    std::string_view Line = Text.substr(Start, End - Start);
    Start = End;
    if (!Line.empty() && Line.front() == '#')
      continue;
    Each(withoutControls(Line));
  }
}

// Splits a line at commas the way strtok does (empty fields vanish). The
// rest after the sixth field is the extra text, kept whole.
struct LineFields {
  std::vector<std::string_view> Field; // at most six
  std::string_view Rest;
};

LineFields splitLine(std::string_view Line) {
  LineFields Out;
  size_t I = 0;
  while (Out.Field.size() < 6) {
    while (I < Line.size() && Line[I] == ',')
      ++I;
    if (I >= Line.size())
      return Out;
    size_t End = Line.find(',', I);
    if (End == std::string_view::npos)
      End = Line.size();
    Out.Field.push_back(Line.substr(I, End - I));
    I = End;
    if (Out.Field.size() == 6 && I < Line.size())
      Out.Rest = Line.substr(I + 1);
  }
  return Out;
}

// A channel number: decimal digits after optional blanks, up to the first
// other character. A negative or oversized number is not a channel.
std::optional<uint16_t> channelOf(std::string_view Field) {
  size_t I = 0;
  while (I < Field.size() && (Field[I] == ' ' || Field[I] == '\t'))
    ++I;
  if (I < Field.size() && Field[I] == '+')
    ++I;
  if (I < Field.size() && Field[I] == '-')
    return std::nullopt;
  uint32_t Value = 0;
  for (; I < Field.size() && Field[I] >= '0' && Field[I] <= '9'; ++I) {
    Value = Value * 10 + uint32_t(Field[I] - '0');
    if (Value > 0xFFFF)
      return std::nullopt;
  }
  return uint16_t(Value);
}

// Follows the prefecture and area of the lines as they go by: a line with a
// new first field starts a prefecture, a new second field an area.
class GroupTracker {
public:
  // False when the line names no prefecture and area.
  bool see(const LineFields &F, std::vector<PrefectureAreas> *Groups) {
    if (F.Field.empty())
      return false;
    if (F.Field[0] != Prefecture) {
      Prefecture = std::string(F.Field[0]);
      Area.clear();
      HasArea = false;
      if (Groups)
        Groups->push_back({Prefecture, {}});
    }
    if (F.Field.size() < 2)
      return false;
    if (!HasArea || F.Field[1] != Area) {
      Area = std::string(F.Field[1]);
      HasArea = true;
      if (Groups)
        Groups->back().Areas.push_back(Area);
    }
    return true;
  }
  const std::string &prefecture() const { return Prefecture; }
  const std::string &area() const { return Area; }

private:
  std::string Prefecture;
  std::string Area;
  bool HasArea = false;
};

} // namespace

bool StationList::load(const std::string &Path) {
  Text.clear();
  Groups.clear();
  Loaded = false;
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  std::string Bytes;
  char Buf[4096];
  DWORD Got = 0;
  bool Ok = true;
  while ((Ok = ReadFile(File, Buf, sizeof Buf, &Got, nullptr)) && Got > 0)
    Bytes.append(Buf, Got);
  CloseHandle(File);
  if (!Ok)
    return false;
  loadText(Bytes);
  return true;
}

void StationList::loadText(std::string_view Bytes) {
  Text = utf8FromJapaneseCodePage(Bytes);
  Groups.clear();
  GroupTracker Tracker;
  forEachLine(Text, [&](std::string_view Line) { Tracker.see(splitLine(Line), &Groups); });
  Loaded = true;
}

const std::vector<std::string> &StationList::areasOf(std::string_view Prefecture) const {
  static const std::vector<std::string> None;
  for (const PrefectureAreas &G : Groups) {
    if (G.Name == Prefecture)
      return G.Areas;
  }
  return None;
}

AreaStations StationList::stationsOf(std::string_view Prefecture, std::string_view Area) const {
  AreaStations Out;
  std::array<bool, MaxButton + 1> Used{};
  GroupTracker Tracker;
  forEachLine(Text, [&](std::string_view Line) {
    LineFields F = splitLine(Line);
    if (!Tracker.see(F, nullptr) || Tracker.prefecture() != Prefecture || Tracker.area() != Area)
      return;
    // A station needs its channel, name and the two skipped fields; a
    // shorter line does not count and reserves nothing.
    if (F.Field.size() < 6)
      return;
    std::optional<uint16_t> Channel = channelOf(F.Field[2]);
    if (!Channel)
      return;
    if (Out.Stations.size() == MaxStations) {
      ++Out.Dropped;
      return;
    }
    StationEntry E;
    E.Channel = *Channel;
    E.Name = std::string(F.Field[3]);
    E.Extra = std::string(F.Rest);
    if (E.Channel <= MaxButton) {
      E.Button = E.Channel;
      Used[E.Channel] = true;
    }
    Out.Stations.push_back(std::move(E));
  });
  for (StationEntry &E : Out.Stations) {
    if (E.Button != 0)
      continue;
    for (uint16_t B = 1; B <= MaxButton; ++B) {
      if (!Used[B]) {
        Used[B] = true;
        E.Button = B;
        break;
      }
    }
  }
  return Out;
}

} // namespace areatables
